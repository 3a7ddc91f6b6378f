#pragma once
// The receiving end of the benchmarks' plain loopback transfers and of the printer
// substitute's data port: optionally a challenge first, then everything is dropped until
// the peer closes. Counts are kept for all connections together.
//
// As a plain transfer's receiver it reads every byte into its own memory, as a server must.
// As the printer it stands for another machine and spends as little of this one as it
// can: the data is spliced from the socket into a pipe and from there into /dev/null, so
// the kernel hands the received pages on instead of copying them into this process (it
// reads where splicing is not offered).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "channels/DataPortWriter.h"
#include "framework/net/HVFsocket.h"
#include "framework/platform/Thread.h"

namespace bench {
// The benchmarks' RIP and printer stand for other machines: their threads run at the top
// of the scale (above the server's data paths, level with a reception's connection), so
// that they are never what the server's figures wait for (on the network they would not
// share its cores at all).
constexpr platform::Priority kPeerPriority = platform::Priority::TimeCritical;
}  // namespace bench

class Discarder : public HVFsocket {
 public:
  explicit Discarder(bool challenge = false, bool splice = false) : challenge_(challenge), splice_(splice) {}
  HVFsocket* Clone() const override { return new Discarder(*this); }
  void Run() override {
    platform::SetCurrentThreadPriority(bench::kPeerPriority);
    if (challenge_) {
      uint8_t c[DataPortWriter::kChallengeSize] = {};
      if (Send(c, sizeof c) != static_cast<int>(sizeof c)) return;
    }
    if (!splice_ || !Splice()) {
      std::vector<uint8_t> buffer(1 << 20);
      for (;;) {
        int r = Receive(buffer.data(), static_cast<int>(buffer.size()), false);
        if (r <= 0) break;
        received().fetch_add(static_cast<uint64_t>(r), std::memory_order_relaxed);
      }
    }
    std::lock_guard<std::mutex> lock(Mutex());
    Done() = true;
    Cv().notify_all();
  }

  // Bytes received by all connections so far (counted as they arrive).
  static std::atomic<uint64_t>& received() {
    static std::atomic<uint64_t> n{0};
    return n;
  }
  // Before a transfer whose end WaitDone waits for.
  static void Reset() {
    std::lock_guard<std::mutex> lock(Mutex());
    Done() = false;
  }
  // Until a connection has ended since Reset.
  static void WaitDone() {
    std::unique_lock<std::mutex> lock(Mutex());
    Cv().wait(lock, [] { return Done(); });
  }

 private:
  static constexpr size_t kPipeBytes = 1 << 20;

  // Drops everything the socket receives until the peer closes; false when splicing is not
  // available here (nothing has been taken from the socket then).
  bool Splice() {
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0) return false;
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    fcntl(pipe[1], F_SETPIPE_SZ, static_cast<int>(kPipeBytes));  // best effort
    bool spliced = sink >= 0, first = true, draining = true;
    while (spliced && draining) {
      const ssize_t n = splice(NativeHandle(), nullptr, pipe[1], nullptr, kPipeBytes, SPLICE_F_MOVE);
      if (n < 0 && first) spliced = false;  // not offered: read instead
      if (n <= 0) break;
      first = false;
      received().fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
      for (ssize_t left = n; left > 0 && draining;) {
        const ssize_t m = splice(pipe[0], nullptr, sink, nullptr, static_cast<size_t>(left), SPLICE_F_MOVE);
        draining = m > 0;  // a pipe that cannot be drained ends the connection's reading
        left -= m;
      }
    }
    if (sink >= 0) close(sink);
    close(pipe[0]);
    close(pipe[1]);
    return spliced;
  }

  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& Cv() {
    static std::condition_variable c;
    return c;
  }
  static bool& Done() {
    static bool d = false;
    return d;
  }
  bool challenge_ = false;
  bool splice_ = false;
};
