#include "framework/platform/Thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

int CurrentNice() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Raising a thread's priority needs privileges (or a nice limit) that a test may not have.
bool CanRaise() {
  const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
  const int was = CurrentNice();
  return setpriority(PRIO_PROCESS, tid, was + 1) == 0 && setpriority(PRIO_PROCESS, tid, was) == 0;
}

}  // namespace

// A thread lowered for a while, and a thread it starts (which inherits its level), run at
// Normal when asked for it.
TEST(ThreadPriority, NormalUndoesAnEarlierLevelAndAnInheritedOne) {
  std::atomic<int> back{99}, started{99}, level{99};
  bool raise = false;
  std::thread outer([&] {
    raise = CanRaise();
    platform::SetCurrentThreadPriority(platform::Priority::BelowNormal);
    level = CurrentNice();
    platform::Thread inner;
    ASSERT_TRUE(inner.Start("NormalChild", platform::Priority::Normal, [&] { started = CurrentNice(); }));
    inner.Join();
    platform::SetCurrentThreadPriority(platform::Priority::Normal);
    back = CurrentNice();
  });
  outer.join();
  EXPECT_EQ(level.load(), 5);
  if (!raise) GTEST_SKIP() << "no privilege to raise a thread's priority here";
  EXPECT_EQ(started.load(), 0) << "a thread started at Normal by a lowered one";
  EXPECT_EQ(back.load(), 0) << "a lowered thread asked for Normal";
}
