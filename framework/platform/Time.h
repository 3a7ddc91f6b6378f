#pragma once
// Clocks of the process. Wall-clock time is UTC seconds since 1970; ticks are a
// monotonic millisecond count that never wraps (the 64-bit tick count).
#include <cstdint>
#include <ctime>

namespace platform {

struct WallTime {
  int64_t seconds;       // seconds since 1970-01-01 UTC
  uint16_t milliseconds; // 0..999
};

WallTime Now();                       // wall clock with millisecond resolution
int64_t NowSeconds();                 // wall clock, whole seconds
uint64_t TickCount64();               // monotonic milliseconds since an arbitrary start
int64_t PerfCounter();                // monotonic nanoseconds
inline int64_t PerfFrequency() { return 1000000000; } // counts per second of PerfCounter
void SleepMs(uint32_t ms);

// Breaks `seconds` down as local time (utc false) or UTC.
bool BreakDown(int64_t seconds, bool utc, std::tm& out);

}  // namespace platform
