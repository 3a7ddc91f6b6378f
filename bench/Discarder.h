#pragma once
// The receiving end of the benchmarks' plain loopback transfers and of the printer
// substitute's data port: optionally a challenge first, then everything is read and
// dropped until the peer closes. Counts are kept for all connections together.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "channels/DataPortWriter.h"
#include "framework/net/HVFsocket.h"

class Discarder : public HVFsocket {
 public:
  explicit Discarder(bool challenge = false) : challenge_(challenge) {}
  HVFsocket* Clone() const override { return new Discarder(*this); }
  void Run() override {
    if (challenge_) {
      uint8_t c[DataPortWriter::kChallengeSize] = {};
      if (Send(c, sizeof c) != static_cast<int>(sizeof c)) return;
    }
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
      int r = Receive(buffer.data(), static_cast<int>(buffer.size()), false);
      if (r <= 0) break;
      received().fetch_add(static_cast<uint64_t>(r), std::memory_order_relaxed);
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
};
