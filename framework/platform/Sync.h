#pragma once
// Counting semaphores and auto-reset events with millisecond time-outs, in the shape the
// framework expects: a wait reports signalled, timed out or abandoned (the object was
// closed while waiting, which is how owners end a waiting thread).
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

enum class WaitResult { Signaled, Timeout, Abandoned };
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Semaphore {
 public:
  Semaphore(int32_t initial, int32_t maximum) : count_(initial), max_(maximum) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Adds `n` to the count; false (and no change) when that would pass the maximum or
  // the semaphore is closed.
  bool Release(int32_t n = 1);
  WaitResult Wait(uint32_t timeoutMs = kInfinite);
  // Wakes every waiter with Abandoned; later waits return Abandoned at once.
  void Close();
  bool closed() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  int32_t count_;
  int32_t max_;
  bool closed_ = false;
};

class AutoResetEvent {
 public:
  explicit AutoResetEvent(bool initial = false) : set_(initial) {}
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void Set();
  void Reset();
  // Returns Signaled and clears the event when it was set within the time-out.
  WaitResult Wait(uint32_t timeoutMs = kInfinite);
  void Close();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_;
  bool closed_ = false;
};

}  // namespace platform
