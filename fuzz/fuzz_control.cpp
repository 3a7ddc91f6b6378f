// A RIP's side of the control port (TCP 9102): the input is every byte the RIP sends, 16-
// byte command words and what their exchanges carry (fw_update and copyfile data, file
// names, dates, bv_update packages). The printer answers every word with 1. An update
// package lands below the scratch folder's volume C. The date and file-name checks that
// set_date and copyfile use are read from the input's start as well.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "channels/ControlChannel.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "fuzz/support/FuzzChannelHost.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

struct Server {
  Server() : printer(false), host(printer.port()), control(host) {
    platform::SetVolumeRoot(fuzz::ScratchFolder() + "/volumes");
    platform::MakeDirs(fuzz::ScratchFolder() + "/volumes/c");
    const std::vector<uint8_t> replies(8192, 1);
    printer.Serve(replies.data(), replies.size());
    if (!control.Listen("BV-ControlPort", 0, false, true, "127.0.0.1")) std::abort();
  }
  fuzz::ScriptedPeer printer;
  fuzz::FuzzChannelHost host;
  ControlChannel control;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server* server = new Server;
  fuzz::Exchange(server->control.LocalPort(), data, size, 5000);
  int64_t seconds = 0;
  const char* text = reinterpret_cast<const char*>(data);
  ControlChannel::ParseDate(text, std::min<size_t>(size, ControlChannel::kDateSize), seconds);
  ControlChannel::IsSafeFileName(text, std::min<size_t>(size, ControlChannel::kFileNameSize));
  return 0;
}
