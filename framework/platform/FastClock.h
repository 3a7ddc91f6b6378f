#pragma once
// A cheaper read of the wall clock for hot paths (the log's time stamps). When the kernel
// keeps time with the processor's time-stamp counter, the counter is read directly and
// scaled from an anchor pair (counter, CLOCK_REALTIME) that is renewed every 100 ms, so
// the result follows the system clock (its slewing and steps) within that period and is
// precise to microseconds; the counter read skips the fence and the call of the vDSO.
// Elsewhere, and until the rate has been measured (the first 20 ms), it is Now().
#include <cstdint>

#include "framework/platform/Time.h"

namespace platform {

WallTime NowFast();

// Tests: false forces the plain clock (the counter path is used again after true).
void SetFastClockEnabled(bool enabled);
// True when the counter path is in use (the kernel's clock source is the counter and the
// rate is known).
bool FastClockActive();

}  // namespace platform
