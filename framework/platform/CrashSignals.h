#pragma once
// The fatal signals of the process (segmentation faults, illegal instructions, arithmetic
// faults, bus errors, aborts), handed to one crash handler that runs on an alternate
// signal stack of the thread that faulted, so that a thread whose stack is used up can
// still report. Besides the installation this file offers what a handler may use while
// the rest of the process may be broken: the fault described, the raw call stack, writes
// with write(2), and a watchdog that ends the process should the report itself hang.
//
// Threads: the handler runs on the faulting thread while the other threads keep running.
// Only one fault is handled: a fault on another thread meanwhile waits for the process to
// end; a fault inside the handler ends the process by that signal's default action.
#include <cstddef>
#include <cstdint>

namespace platform {

// What went wrong, in the terms the report names faults by.
enum class CrashKind : uint8_t {
  AccessViolation,     // an access to memory the process may not touch (SIGSEGV)
  StackOverflow,       // the same, at the end of the thread's stack
  IllegalInstruction,  // SIGILL
  IntDivideByZero,     // SIGFPE of an integer division
  FloatDivideByZero,   // SIGFPE of a floating-point division (with the trap unmasked)
  Other,               // bus errors, aborts, other arithmetic faults
};

struct CrashInfo {
  static constexpr int kMaxFrames = 128;
  CrashKind kind = CrashKind::Other;
  int signal = 0;
  int code = 0;                 // si_code of the signal
  uintptr_t faultAddress = 0;   // the address of the access (SIGSEGV, SIGBUS) or instruction
  bool write = false;           // AccessViolation: the faulting access was a write
  // frames[0] is the faulting instruction, then the return addresses outwards.
  uintptr_t frames[kMaxFrames] = {};
  int frameCount = 0;
};

// Runs on the faulting thread, on its alternate stack, with the crash signals blocked.
// When it returns, the process ends by the signal's default action.
using CrashHandler = void (*)(const CrashInfo& info, void* context);

// Installs `handler` for SIGSEGV, SIGILL, SIGFPE, SIGBUS and SIGABRT and gives the calling
// thread its alternate stack; null puts the default actions back. False when a signal
// action cannot be set.
bool InstallCrashHandler(CrashHandler handler, void* context);
// Gives the calling thread an alternate signal stack (once); threads started through
// platform::Thread get one at start and lose it at their end (ReleaseCrashStack).
void PrepareCrashStack();
void ReleaseCrashStack();

// --- for the handler: async-signal-safe ---
// Writes the whole text to `fd`, retrying short writes and EINTR.
void WriteAll(int fd, const char* text, size_t size);
void WriteText(int fd, const char* text);
// "0x" and the hexadecimal digits of `value` at `out` (19 bytes at most, terminated).
// Returns the terminator's position.
char* FormatHex(char* out, uintptr_t value);
// Ends the process with `exitCode` after `seconds` unless disarmed first; the line
// `reason` goes to standard error then. Re-arming replaces the earlier time.
void ArmCrashWatchdog(unsigned seconds, int exitCode, const char* reason);
void DisarmCrashWatchdog();
// "SIGSEGV" and the like for the crash signals, else "signal".
const char* SignalName(int signal);
// Ends the process by the default action of `signal` (a core file where the system keeps them).
[[noreturn]] void EndBySignal(int signal);
// Ends the process with `exitCode` at once: no exit handlers, no destructors (they could
// meet the state a crash left).
[[noreturn]] void EndProcessNow(int exitCode);
// Waits until the process ends (another thread is reporting its fault).
[[noreturn]] void WaitForever();

}  // namespace platform
