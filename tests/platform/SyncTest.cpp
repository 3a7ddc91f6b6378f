/*
 * Tests the Semaphore and AutoResetEvent wrappers: counts and their maximum, zero and timed waits,
 * wake-ups across threads, and Close, after which waits report Abandoned.
 */
#include "framework/platform/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::WaitResult;

TEST(Semaphore, CountsUpToItsMaximum) {
  platform::Semaphore s(1, 3);
  // Starting at 1 with a maximum of 3, releasing 2 reaches 3; a further release and a release of 0
  // are both refused, so exactly three zero-timeout waits succeed.
  EXPECT_TRUE(s.Release(2));
  EXPECT_FALSE(s.Release()) << "a fourth count would pass the maximum";
  EXPECT_FALSE(s.Release(0));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Wait(0), WaitResult::Signaled) << i;
  EXPECT_EQ(s.Wait(0), WaitResult::Timeout);
  EXPECT_EQ(s.Wait(20), WaitResult::Timeout);
  // Once drained, a release of 3 at once fits exactly under the maximum.
  EXPECT_TRUE(s.Release(3));
}

TEST(Semaphore, CloseAbandonsWaitersAndLaterWaits) {
  platform::Semaphore s(0, 100);
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = static_cast<int>(s.Wait()); });
  // Close may come before or after the waiter blocks; either way its Wait returns Abandoned, and
  // Release also fails once closed.
  s.Close();
  waiter.join();
  EXPECT_EQ(result.load(), static_cast<int>(WaitResult::Abandoned));
  EXPECT_TRUE(s.closed());
  EXPECT_EQ(s.Wait(0), WaitResult::Abandoned);
  EXPECT_FALSE(s.Release());
}

TEST(Semaphore, ReleaseWakesAWaitingThread) {
  platform::Semaphore s(0, 1);
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = static_cast<int>(s.Wait()); });
  EXPECT_TRUE(s.Release());
  waiter.join();
  EXPECT_EQ(result.load(), static_cast<int>(WaitResult::Signaled));
  EXPECT_EQ(s.Wait(0), WaitResult::Timeout) << "the count was taken by the waiter";
}

TEST(AutoResetEvent, OneSetReleasesOneWait) {
  platform::AutoResetEvent e;
  EXPECT_EQ(e.Wait(0), WaitResult::Timeout);
  e.Set();
  // Sets do not accumulate: two Sets release one Wait, and Reset clears a pending Set.
  e.Set();  // not counted
  EXPECT_EQ(e.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(e.Wait(10), WaitResult::Timeout);
  e.Set();
  e.Reset();
  EXPECT_EQ(e.Wait(0), WaitResult::Timeout);

  // Constructed with true, the event starts signaled.
  platform::AutoResetEvent initiallySet(true);
  EXPECT_EQ(initiallySet.Wait(0), WaitResult::Signaled);

  std::atomic<int> result{-1};
  std::thread waiter([&] { result = static_cast<int>(e.Wait()); });
  e.Set();
  waiter.join();
  EXPECT_EQ(result.load(), static_cast<int>(WaitResult::Signaled));
  e.Close();
  EXPECT_EQ(e.Wait(), WaitResult::Abandoned);
}
