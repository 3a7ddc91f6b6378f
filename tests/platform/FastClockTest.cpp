#include "framework/platform/FastClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
int64_t Ms(const platform::WallTime& t) { return t.seconds * 1000 + t.milliseconds; }

// Reads the fast clock between two reads of the system clock, for `ms` of time, and checks
// that it always lies between them (one millisecond of slack for the truncation).
void ExpectBracketed(int ms) {
  int64_t until = Ms(platform::Now()) + ms;
  int reads = 0;
  for (;;) {
    platform::WallTime before = platform::Now();
    platform::WallTime fast = platform::NowFast();
    platform::WallTime after = platform::Now();
    ASSERT_LE(Ms(before), Ms(fast) + 1) << "read " << reads;
    ASSERT_LE(Ms(fast), Ms(after) + 1) << "read " << reads;
    ASSERT_LT(fast.milliseconds, 1000);
    ++reads;
    if (Ms(after) >= until) break;
    if (reads % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
}  // namespace

TEST(FastClock, FollowsTheSystemClockAcrossAnchorRenewals) {
  // 250 ms covers the first rate measurement and two renewals of the anchor.
  ExpectBracketed(250);
  GTEST_LOG_(INFO) << (platform::FastClockActive() ? "counter path in use" : "plain clock in use here");
}

TEST(FastClock, DisabledFallsBackToTheSystemClock) {
  platform::SetFastClockEnabled(false);
  EXPECT_FALSE(platform::FastClockActive());
  ExpectBracketed(20);
  platform::SetFastClockEnabled(true);
}

TEST(FastClock, ThreadsReadingTogetherStayBracketed) {
  std::thread other([] { ExpectBracketed(150); });
  ExpectBracketed(150);
  other.join();
}
