/*
 * Counting semaphores and auto-reset events built from one mutex, one condition variable and a
 * `closed_` flag each. Waits go through `WaitFor`, where `kInfinite` means no time limit. Closing
 * sets the flag under the lock and wakes every waiter. Each wait checks the flag before its
 * result, so a closed object reports Abandoned even when it could have been signalled.
 */
#include "framework/platform/Sync.h"

#include <chrono>

namespace platform {

namespace {
template <class Pred>
WaitResult WaitFor(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint32_t timeoutMs,
                   Pred ready) {
  // `kInfinite` selects an untimed wait. `wait_for` returns the predicate's final value, so a
  // predicate that is true at the time-out still counts as Signaled.
  if (timeoutMs == kInfinite) {
    cv.wait(lk, ready);
    return WaitResult::Signaled;
  }
  return cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready) ? WaitResult::Signaled
                                                                      : WaitResult::Timeout;
}
}  // namespace

bool Semaphore::Release(int32_t n) {
  {
    std::lock_guard<std::mutex> lk(m_);
    // Written as `count_ > max_ - n` so that `count_ + n` never overflows. For example, with max
    // 10, count 8 and n 3, 8 > 7 is true and the release is rejected.
    if (closed_ || n <= 0 || count_ > max_ - n) return false;
    count_ += n;
  }
  // Notified after the lock is dropped. Releasing several units wakes all waiters, and each one
  // rechecks the count under the lock.
  if (n == 1) cv_.notify_one(); else cv_.notify_all();
  return true;
}

WaitResult Semaphore::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  WaitResult r = WaitFor(lk, cv_, timeoutMs, [this] { return closed_ || count_ > 0; });
  // A closed semaphore returns Abandoned and leaves its count untouched, even when units remain.
  if (closed_) return WaitResult::Abandoned;
  if (r == WaitResult::Signaled) --count_;
  return r;
}

void Semaphore::Close() {
  {
    std::lock_guard<std::mutex> lk(m_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool Semaphore::closed() const {
  std::lock_guard<std::mutex> lk(m_);
  return closed_;
}

void AutoResetEvent::Set() {
  {
    std::lock_guard<std::mutex> lk(m_);
    set_ = true;
  }
  cv_.notify_one();
}

void AutoResetEvent::Reset() {
  std::lock_guard<std::mutex> lk(m_);
  set_ = false;
}

WaitResult AutoResetEvent::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  WaitResult r = WaitFor(lk, cv_, timeoutMs, [this] { return closed_ || set_; });
  if (closed_) return WaitResult::Abandoned;
  // Clearing the flag on success is what makes the event auto-reset: one Set lets only one waiter
  // through.
  if (r == WaitResult::Signaled) set_ = false;
  return r;
}

void AutoResetEvent::Close() {
  {
    std::lock_guard<std::mutex> lk(m_);
    closed_ = true;
  }
  cv_.notify_all();
}

}  // namespace platform
