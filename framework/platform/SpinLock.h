#pragma once
// A lock for critical sections of a few dozen nanoseconds (the log ring's slot copy):
// taking it free costs one atomic exchange and releasing it one store, against two atomic
// operations of a mutex. A waiter spins briefly and then yields its time slice, so a
// holder that was preempted gets the processor back. Not for sections that may block.
#include <atomic>
#include <thread>

namespace platform {

class SpinLock {
 public:
  void lock() noexcept {
    if (!flag_.exchange(true, std::memory_order_acquire)) return;
    LockContended();
  }
  bool try_lock() noexcept {
    return !flag_.load(std::memory_order_relaxed) && !flag_.exchange(true, std::memory_order_acquire);
  }
  void unlock() noexcept { flag_.store(false, std::memory_order_release); }

 private:
  static void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  void LockContended() noexcept {
    int spins = 0;
    for (;;) {
      while (flag_.load(std::memory_order_relaxed)) {
        if (spins < kSpinsBeforeYield) {
          Pause();
          ++spins;
        } else {
          std::this_thread::yield();
        }
      }
      if (!flag_.exchange(true, std::memory_order_acquire)) return;
    }
  }
  static constexpr int kSpinsBeforeYield = 100;
  std::atomic<bool> flag_{false};
};

}  // namespace platform
