// brevant-rip: sends pictures as a RIP does and speaks the status, control and discovery
// ports (see RipOptions::Usage).
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Signals.h"
#include "framework/platform/Time.h"
#include "tools/rip/ControlClient.h"
#include "tools/rip/DiscoveryClient.h"
#include "tools/rip/JobSender.h"
#include "tools/rip/RipLink.h"
#include "tools/rip/RipOptions.h"
#include "tools/rip/StatusClient.h"

namespace {

// Runtime failures exit with status 1; a bad command line exits with 2 from main instead.
int Fail(const std::string& error) {
  std::fprintf(stderr, "brevant-rip: %s\n", error.c_str());
  return 1;
}

// The link is closed before the reply is printed, and the description is printed even when writing
// the raw copy to outFile then fails.
int Status(const RipOptions& o) {
  const int request = std::stoi(o.arguments[0]);
  RipLink link;
  std::string error;
  std::vector<uint8_t> reply;
  if (!link.Connect("RipStatus", o.host, o.CommandPort(), o.connectTimeoutS, o.timeoutS, error) ||
      !StatusClient::Request(link, request, reply, error)) {
    return Fail(error);
  }
  link.Close();
  std::fputs(StatusClient::Describe(request, reply).c_str(), stdout);
  if (!o.outFile.empty() && !platform::WriteFileAtomic(o.outFile, reply.data(), reply.size())) {
    return Fail("cannot write " + o.outFile);
  }
  return 0;
}

// Replies are listed first; other datagrams are only counted. Finding no reply is a failure whose
// message names the broadcast address or the host, together with the port and the wait.
int Discover(const RipOptions& o) {
  DiscoveryClient client;
  std::vector<DiscoveryClient::Reply> replies;
  int ignored = 0;
  std::string error;
  const int port = o.CommandPort();
  if (!client.Ask(o.host, port, o.broadcast, o.waitMs, replies, ignored, error)) return Fail(error);
  for (const auto& r : replies) std::printf("HereIM from %s: data-port address %s\n", r.from.c_str(), r.address.c_str());
  if (ignored > 0) std::printf("%d other datagram%s ignored\n", ignored, ignored == 1 ? "" : "s");
  if (replies.empty()) {
    return Fail("no \"HereIM\" reply from " + (o.broadcast ? std::string("255.255.255.255") : o.host) + ":" +
                std::to_string(port) + " within " + std::to_string(o.waitMs) + " ms");
  }
  return 0;
}

// Builds the payload by command kind before connecting, so a missing or unreadable file fails
// without opening a link.
int Control(const RipOptions& o) {
  const std::string& word = o.arguments[0];
  const ControlClient::Kind kind = ControlClient::KindOf(word);
  std::vector<uint8_t> payload;
  std::string remoteName = o.remoteName;
  if (kind == ControlClient::Kind::Upload || kind == ControlClient::Kind::CopyFile) {
    if (o.arguments.size() < 2) return Fail(word + " needs a file");
    const std::string& path = o.arguments[1];
    std::string data;
    if (!platform::FileExists(path) || platform::IsDirectory(path) || !platform::ReadFile(path, data)) {
      return Fail("cannot read " + path);
    }
    payload.assign(data.begin(), data.end());
    // Without --remote name the base name after the last slash is used: "/tmp/a/logo.png" becomes
    // "logo.png", and a path without a slash is kept whole.
    if (remoteName.empty()) {
      size_t slash = path.find_last_of('/');
      remoteName = slash == std::string::npos ? path : path.substr(slash + 1);
    }
  } else if (kind == ControlClient::Kind::SetDate) {
    std::string date;
    if (o.arguments.size() > 1) {
      date = o.arguments[1];
    } else {
      // With no date argument the current time is formatted as eight digits, a space and six
      // digits: 15 characters, exactly the limit checked below. If BreakDown or strftime fails,
      // the date stays empty and an empty payload is sent.
      std::tm t{};
      char text[32];
      if (platform::BreakDown(platform::NowSeconds(), false, t) && std::strftime(text, sizeof(text), "%Y%m%d %H%M%S", &t)) {
        date = text;
      }
    }
    if (date.size() > 15) return Fail("a date text has at most 15 characters");
    payload.assign(date.begin(), date.end());
  } else if (o.arguments.size() > 1) {
    return Fail(word + " takes no file");
  }
  RipLink link;
  std::string error;
  std::vector<int> replies;
  if (!link.Connect("RipControl", o.host, o.CommandPort(), o.connectTimeoutS, o.timeoutS, error)) return Fail(error);
  // Replies received before a failure are still printed, ahead of the error.
  const bool ok = ControlClient::Run(link, word, payload, remoteName, replies, error);
  for (int r : replies) std::printf("%s: reply %d\n", word.c_str(), r);
  link.Close();
  if (!ok) return Fail(error);
  // The byte count is reported only for the file kinds, whose payload is file data.
  if (!payload.empty() && kind != ControlClient::Kind::SetDate) {
    std::printf("%s: %zu bytes sent\n", word.c_str(), payload.size());
  }
  return 0;
}

}  // namespace

// Parse errors exit with 2 and --help with 0, both before networking is started. Send, status and
// discover are matched by name, and every other command reaches Control.
int main(int argc, char** argv) {
  RipOptions options;
  std::string error;
  bool help = false;
  if (!options.Parse(argc, argv, error, help)) {
    std::fprintf(stderr, "brevant-rip: %s\n", error.c_str());
    return 2;
  }
  if (help) {
    std::fputs(RipOptions::Usage(), stdout);
    return 0;
  }
  platform::StartNetworking();
  if (options.command == "send") {
    JobSender sender(options);
    if (!sender.Run(error)) return Fail(error);
    return 0;
  }
  if (options.command == "status") return Status(options);
  if (options.command == "discover") return Discover(options);
  return Control(options);
}
