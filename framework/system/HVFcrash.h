#pragma once
// Crash reporting. When a fault escapes (segmentation fault, illegal instruction,
// arithmetic fault, bus error, abort), the fault is named ("FATAL ERROR: %s"), written with
// the call stack (function names and source lines) to the framework's log channel, the log
// is made to reach its file, and the restart screen covers the panel until a double click
// ends the process with exit code 3.
//
// The report runs on the faulting thread (on its alternate signal stack) while the other
// threads keep running, and must not hang when the fault happened inside the log or an
// allocator. So it goes in steps, the safest first:
//   1. the fault line and the raw frame addresses go to standard error with write(2);
//   2. the fault line goes to the log (whose lock is only tried);
//   3. the frames are named in a forked child process, with a time limit;
//   4. the stack lines go to the log; the log is flushed with a time limit, and when its
//      writer does not answer the lines are appended to the file directly;
//   5. the restart screen (when one is set) takes over.
// A watchdog ends the process with code 3 should a step hang nevertheless. Without a
// screen the process then ends by the fault's own signal.
#include <cstddef>

#include "framework/platform/CrashSignals.h"

class HVFcrash {
 public:
  static constexpr int kMaxLines = 113;     // the crash line list
  static constexpr int kLineSize = 120;     // a log line: 119 characters and a terminator
  static constexpr int kSymbolTimeoutMs = 10000;
  static constexpr int kFlushTimeoutMs = 5000;
  static constexpr unsigned kWatchdogSeconds = 30;
  static constexpr int kExitCode = 3;       // the restart screen's double click, the watchdog

  using PreHandler = void (*)();
  // Shows the crash lines and ends the process on the operator's double click; returns
  // only when no screen can be shown. Runs on the faulting thread.
  using Screen = void (*)(const char* const* lines, int count, void* context);

  // Installs the report for the fatal signals (on) or removes it (off); `preHandler` (may
  // be null) runs first in every report.
  static void Install(bool on, PreHandler preHandler);
  // The restart screen (null: none). The panel sets it once its window exists.
  static void SetScreen(Screen screen, void* context);
  // The text of a fault, as the "FATAL ERROR: %s" line names it.
  static const char* Name(const platform::CrashInfo& info);
  // The crash line list: the report's lines in order (null after the last).
  static const char* const* Lines();
  static int LineCount();

  // The report itself (the signal handler calls it; tests may call it on a made-up fault).
  static void Report(const platform::CrashInfo& info);
};
