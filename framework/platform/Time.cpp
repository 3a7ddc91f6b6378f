/*
 * Reads the realtime and monotonic clocks through `clock_gettime`, sleeps, and breaks seconds down
 * into calendar fields.
 */
#include "framework/platform/Time.h"

#include <cerrno>
#include <time.h>

namespace platform {

WallTime Now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Milliseconds are truncated, not rounded, so the result stays within 0..999: 999,999,999 ns
  // gives 999.
  return {static_cast<int64_t>(ts.tv_sec), static_cast<uint16_t>(ts.tv_nsec / 1000000)};
}

int64_t NowSeconds() { return static_cast<int64_t>(::time(nullptr)); }

uint64_t TickCount64() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

int64_t PerfCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepMs(uint32_t ms) {
  // When a signal interrupts the sleep, it resumes with the remaining time, so the full duration
  // is always slept.
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec rem;
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

bool BreakDown(int64_t seconds, bool utc, std::tm& out) {
  time_t t = static_cast<time_t>(seconds);
  return utc ? gmtime_r(&t, &out) != nullptr : localtime_r(&t, &out) != nullptr;
}

}  // namespace platform
