#include "framework/platform/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "framework/platform/CrashSignals.h"

namespace platform {

void SetCurrentThreadName(const char* name) {
  char buf[16];
  std::strncpy(buf, name ? name : "", sizeof(buf) - 1);
  buf[15] = 0;
  pthread_setname_np(pthread_self(), buf);
}

void SetCurrentThreadPriority(Priority priority) {
  int nice = 0;
  switch (priority) {
    case Priority::Idle: nice = 19; break;
    case Priority::Lowest: nice = 10; break;
    case Priority::BelowNormal: nice = 5; break;
    case Priority::Normal: nice = 0; break;
    case Priority::AboveNormal: nice = -5; break;
    case Priority::Highest: nice = -10; break;
    case Priority::TimeCritical: nice = -15; break;
  }
  // Normal is set as well: a thread inherits its creator's value, and a thread that
  // raised or lowered itself for a while goes back to Normal by this call.
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);  // best effort
}

namespace {
std::function<void()> Wrap(const char* name, Priority priority, std::function<void()> body) {
  std::string n = name ? name : "";
  return [n, priority, body = std::move(body)] {
    SetCurrentThreadName(n.c_str());
    SetCurrentThreadPriority(priority);
    // A thread whose stack runs out can still report the fault (when crash reporting is on).
    PrepareCrashStack();
    body();
    ReleaseCrashStack();
  };
}
}  // namespace

Thread::~Thread() {
  if (t_.joinable()) t_.join();
}

bool Thread::Start(const char* name, Priority priority, std::function<void()> body) {
  if (t_.joinable()) return false;
  try {
    t_ = std::thread(Wrap(name, priority, std::move(body)));
  } catch (...) {
    return false;
  }
  return true;
}

void Thread::Join() {
  if (t_.joinable() && t_.get_id() != std::this_thread::get_id()) t_.join();
}

void Thread::Detach() {
  if (t_.joinable()) t_.detach();
}

bool StartDetached(const char* name, Priority priority, std::function<void()> body) {
  try {
    std::thread(Wrap(name, priority, std::move(body))).detach();
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace platform
