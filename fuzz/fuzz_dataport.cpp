// A RIP's side of the data port (TCP 9100): the receiver sends its challenge, and the input
// is what the RIP sends after it: header packets, plane lines, line ends and the end of
// the image. When the input's first byte is odd the harness answers the challenge first
// (XA with the right answer for the default key), so that the commands behind it are
// read; an even first byte leaves the answer to the input. Images that arrive are stored
// on a three-volume array with parity and listed in the source queue; the array and the
// queue start afresh every few hundred inputs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "channels/DataPortFormat.h"
#include "framework/core/HVFparm.h"
#include "queues/SourceQ.h"
#include "receive/DataReceiver.h"
#include "fuzz/support/FuzzArray.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/AnsweringDialogs.h"

namespace {

constexpr int kRunsPerWorld = 300;

char g_key[HVFparm::kTextSize];
unsigned char g_acceptAny;

class World {
 public:
  World() {
    QueueContext context{array.array()};
    context.dialogs = &dialogs;
    queue = std::make_unique<SourceQ>(context);
    queue->Load();
    server = std::make_unique<DataReceiver>(*queue, array.array(), array.modes());
    if (!server->Listen("BV-DataPort", 0, true, true, "127.0.0.1")) std::abort();
  }
  void Remake() {
    server->Close();
    for (int i = 0; i < 2000 && DataReceiver::ActiveCount() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.reset();
    queue.reset();
    array.Remake();
    QueueContext context{array.array()};
    context.dialogs = &dialogs;
    queue = std::make_unique<SourceQ>(context);
    queue->Load();
    server = std::make_unique<DataReceiver>(*queue, array.array(), array.modes());
    if (!server->Listen("BV-DataPort", 0, true, true, "127.0.0.1")) std::abort();
  }

  fuzz::FuzzArray array;
  AnsweringDialogs dialogs;
  std::unique_ptr<SourceQ> queue;
  std::unique_ptr<DataReceiver> server;
};

// The RIP: reads the challenge, answers it when asked, sends the input, then reads until
// the receiver closes the connection.
void Converse(int port, bool answer, const uint8_t* data, size_t size) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A busy machine may refuse a connection for a moment (loopback ports in use by others).
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) std::abort();
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
    const int error = errno;
    close(fd);
    fd = -1;
    if (attempt == 20) {
      std::fprintf(stderr, "data port: cannot connect to port %d: %s\n", port, std::strerror(error));
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  uint8_t challenge[dataport::kChallengeSize];
  size_t got = 0;
  while (got < sizeof challenge) {
    ssize_t n = recv(fd, challenge + got, sizeof challenge - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  std::string out;
  if (answer && got == sizeof challenge) {
    uint8_t key[dataport::kKeySize];
    dataport::ParseKey(dataport::kDefaultKeyHex, key);
    const auto expected = DataReceiver::ExpectedAnswer(challenge, key);
    out += "XA";
    out += static_cast<char>(dataport::kAnswerSize);
    out.append(reinterpret_cast<const char*>(expected.data()), expected.size());
  }
  out.append(reinterpret_cast<const char*>(data), size);
  for (size_t sent = 0; sent < out.size();) {
    ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  char sink[256];
  while (recv(fd, sink, sizeof sink, 0) > 0) {
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  HVFparm::EnableSaveThread(false);
  HVFparm::SetFolder(fuzz::ScratchFolder());
  new HVFparm(dataport::kKeySetting, dataport::kDefaultKeyHex, g_key);
  new HVFparm(DataReceiver::kAcceptAnySetting, 0, 0, 1, &g_acceptAny);
  HVFparm::Load();
  DataReceiver::SetTimeouts(2000, 2000);
  // FUZZ_VERBOSE=1: how each conversation ended (for keeping the seeds useful).
  if (std::getenv("FUZZ_VERBOSE"))
    DataReceiver::SetEndHook([](const DataReceiver::Outcome& o) {
      std::fprintf(stderr, "state %d, %d lines, %s\n", o.state, o.lines, o.message);
    });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  static int runs = 0;
  if (size == 0) return 0;
  if (++runs % kRunsPerWorld == 0) world->Remake();
  const uint64_t ended = DataReceiver::EndedCount();
  Converse(world->server->LocalPort(), data[0] & 1, data + 1, size - 1);
  // The connection's thread reports the end after the socket is closed.
  for (int i = 0; i < 2000 && DataReceiver::EndedCount() == ended; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  return 0;
}
