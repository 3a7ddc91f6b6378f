#include "framework/platform/MappedReads.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

thread_local sigjmp_buf* t_guard = nullptr;  // the guarded read of this thread, if any

std::mutex g_installMutex;
struct sigaction g_previous {};  // the handler before ours (written under g_installMutex)

void OnBusError(int sig, siginfo_t* si, void* uc) {
  if (sigjmp_buf* guard = t_guard) {
    t_guard = nullptr;
    siglongjmp(*guard, 1);
  }
  // Not a guarded read: whoever handled it before us does.
  const struct sigaction previous = g_previous;
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(sig, si, uc);
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler != SIG_DFL && previous.sa_handler) {
    previous.sa_handler(sig);
    return;
  }
  // The default action: returning makes the faulting access run again and fault again.
  signal(SIGBUS, SIG_DFL);
}

}  // namespace

bool GuardedRead(void (*fn)(void* arg), void* arg) {
  sigjmp_buf jump;
  // The signal mask is not saved (that would be a system call per read); after a fault
  // the signals the handler ran with blocked are unblocked below.
  if (sigsetjmp(jump, 0) != 0) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGBUS, SIGSEGV, SIGILL, SIGFPE, SIGABRT}) sigaddset(&set, s);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return false;
  }
  t_guard = &jump;
  // The handler sees the guard set before any access of fn, and cleared only after them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fn(arg);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_guard = nullptr;
  return true;
}

void EnsureBusGuard() {
  std::lock_guard<std::mutex> lock(g_installMutex);
  struct sigaction current {};
  if (sigaction(SIGBUS, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &OnBusError) return;
  struct sigaction ours {};
  ours.sa_sigaction = &OnBusError;
  // On the alternate stack where the thread has one, like the crash report it may call.
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ours.sa_mask = current.sa_mask;
  g_previous = current;
  sigaction(SIGBUS, &ours, nullptr);
}

}  // namespace platform
