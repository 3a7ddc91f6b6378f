#include "framework/platform/CrashSignals.h"

#include <errno.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "framework/platform/MappedReads.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGABRT};
// The report may draw the restart screen and run its loop on this stack when the interface
// thread faulted: far more than a bare handler needs. Only touched pages cost memory.
constexpr size_t kAltStackSize = 1024 * 1024;
constexpr size_t kGuardSize = 4096;
// A fault this close to the stack pointer is the stack's guard page being hit.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;

std::atomic<CrashHandler> g_handler{nullptr};
std::atomic<void*> g_context{nullptr};
std::atomic<pid_t> g_owner{0};  // thread reporting a fault (0: none)
CrashInfo g_info;               // written by the owner only

thread_local void* t_altStack = nullptr;  // mapping (guard page first) of this thread's stack

std::atomic<int> g_watchdogCode{3};
std::atomic<const char*> g_watchdogReason{nullptr};

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void OnWatchdog(int) {
  if (const char* reason = g_watchdogReason.load()) {
    WriteText(2, reason);
    WriteText(2, "\n");
  }
  _exit(g_watchdogCode.load());
}

void Describe(int sig, siginfo_t* si, void* uc, CrashInfo& info) {
  info.signal = sig;
  info.code = si ? si->si_code : 0;
  switch (sig) {
    case SIGSEGV: info.kind = CrashKind::AccessViolation; break;
    case SIGILL: info.kind = CrashKind::IllegalInstruction; break;
    case SIGFPE:
      info.kind = info.code == FPE_INTDIV ? CrashKind::IntDivideByZero
                  : info.code == FPE_FLTDIV ? CrashKind::FloatDivideByZero
                                            : CrashKind::Other;
      break;
    default: info.kind = CrashKind::Other; break;
  }
  info.faultAddress = si ? reinterpret_cast<uintptr_t>(si->si_addr) : 0;
  uintptr_t pc = 0;
#if defined(__x86_64__)
  auto* u = static_cast<ucontext_t*>(uc);
  if (u) {
    pc = static_cast<uintptr_t>(u->uc_mcontext.gregs[REG_RIP]);
    uintptr_t sp = static_cast<uintptr_t>(u->uc_mcontext.gregs[REG_RSP]);
    // Bit 1 of the page-fault error code: the access was a write.
    if (sig == SIGSEGV) info.write = (u->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    uintptr_t a = info.faultAddress;
    if (sig == SIGSEGV && a != 0) {
      uintptr_t distance = a > sp ? a - sp : sp - a;
      if (distance < kStackOverflowReach) info.kind = CrashKind::StackOverflow;
    }
  }
#endif
  // The raw stack. backtrace() was called once at installation, so its unwinder is loaded;
  // its first entries are this handler and the signal trampoline, then the faulting
  // instruction, which the machine context names.
  void* raw[CrashInfo::kMaxFrames];
  int n = backtrace(raw, CrashInfo::kMaxFrames);
  int first = -1;
  for (int i = 0; i < n && pc != 0; ++i) {
    if (reinterpret_cast<uintptr_t>(raw[i]) == pc) {
      first = i;
      break;
    }
  }
  info.frameCount = 0;
  if (first >= 0) {
    for (int i = first; i < n; ++i) info.frames[info.frameCount++] = reinterpret_cast<uintptr_t>(raw[i]);
  } else if (pc != 0) {
    info.frames[info.frameCount++] = pc;  // the unwinder could not cross the signal frame
  }
}

void OnCrashSignal(int sig, siginfo_t* si, void* uc) {
  int savedErrno = errno;
  pid_t self = CurrentTid();
  pid_t expected = 0;
  if (!g_owner.compare_exchange_strong(expected, self)) {
    // A fault inside the report itself ends the process at once; a fault of another
    // thread waits for the report that is already being made to end the process.
    if (expected == self) {
      WriteText(2, "Fault inside the crash report: the process ends\n");
      EndBySignal(sig);
    }
    WaitForever();
  }
  Describe(sig, si, uc, g_info);
  if (CrashHandler handler = g_handler.load()) handler(g_info, g_context.load());
  errno = savedErrno;
  EndBySignal(sig);
}

}  // namespace

void WriteAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

char* FormatHex(char* out, uintptr_t value) {
  static const char kDigits[] = "0123456789abcdef";
  *out++ = '0';
  *out++ = 'x';
  int shift = 0;
  while (shift + 4 < static_cast<int>(sizeof value * 8) && (value >> (shift + 4)) != 0) shift += 4;
  for (; shift >= 0; shift -= 4) *out++ = kDigits[(value >> shift) & 0xF];
  *out = 0;
  return out;
}

void PrepareCrashStack() {
  if (t_altStack || !g_handler.load()) return;
  void* map = mmap(nullptr, kAltStackSize + kGuardSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (map == MAP_FAILED) return;
  // A guard page below the stack: a report that overruns it faults instead of writing over
  // whatever lies below.
  mprotect(map, kGuardSize, PROT_NONE);
  stack_t ss{};
  ss.ss_sp = static_cast<char*>(map) + kGuardSize;
  ss.ss_size = kAltStackSize;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(map, kAltStackSize + kGuardSize);
    return;
  }
  t_altStack = map;
}

void ReleaseCrashStack() {
  if (!t_altStack) return;
  stack_t ss{};
  ss.ss_flags = SS_DISABLE;
  sigaltstack(&ss, nullptr);
  munmap(t_altStack, kAltStackSize + kGuardSize);
  t_altStack = nullptr;
}

bool InstallCrashHandler(CrashHandler handler, void* context) {
  if (!handler) {
    g_handler.store(nullptr);
    for (int sig : kSignals) signal(sig, SIG_DFL);
    return true;
  }
  // The unwinder is loaded now, so that the handler's first backtrace does not load it.
  void* warm[4];
  backtrace(warm, 4);
  g_context.store(context);
  g_handler.store(handler);
  PrepareCrashStack();
  struct sigaction sa {};
  sa.sa_sigaction = &OnCrashSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
  bool ok = true;
  for (int sig : kSignals) ok = sigaction(sig, &sa, nullptr) == 0 && ok;
  // Guarded reads of mappings keep their SIGBUS handler in front; it hands every other bus
  // error to this one.
  EnsureBusGuard();
  return ok;
}

void ArmCrashWatchdog(unsigned seconds, int exitCode, const char* reason) {
  g_watchdogCode.store(exitCode);
  g_watchdogReason.store(reason);
  struct sigaction sa {};
  sa.sa_handler = &OnWatchdog;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  alarm(seconds);
}

void DisarmCrashWatchdog() { alarm(0); }

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void EndBySignal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void EndProcessNow(int exitCode) { _exit(exitCode); }

void WaitForever() {
  for (;;) pause();
}

}  // namespace platform
