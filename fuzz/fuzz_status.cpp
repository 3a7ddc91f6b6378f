// The status port (TCP 9101) with the printer behind it: a RIP sends numbered requests,
// which are answered through the printer status channel. The input's first byte n is the
// number of request bytes that follow; the rest is every byte the printer sends on the
// status channel (length fields and replies, in the order they are asked for).
#include <algorithm>
#include <cstdlib>

#include "channels/PrinterStatusChannel.h"
#include "channels/StatusReporter.h"
#include "fuzz/support/FuzzChannelHost.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

struct Server {
  Server() : printer(false), host(0), reporter(host) {
    if (!reporter.Listen("BV-StatusPort", 0, true, false, "127.0.0.1")) std::abort();
  }
  fuzz::ScriptedPeer printer;
  fuzz::FuzzChannelHost host;
  StatusReporter reporter;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server* server = new Server;
  if (size == 0) return 0;
  const size_t requests = std::min<size_t>(data[0], size - 1);
  server->printer.Serve(data + 1 + requests, size - 1 - requests);
  PrinterStatusChannel& channel = server->host.StatusChannel();
  channel.SetReceiveTimeout(2000);
  if (!channel.ConnectLocked("PrinterStatus", "127.0.0.1", server->printer.port(), 5, false)) std::abort();
  fuzz::Exchange(server->reporter.LocalPort(), data + 1, requests, 5000);
  return 0;
}
