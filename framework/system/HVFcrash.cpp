#include "framework/system/HVFcrash.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "framework/platform/StackSymbols.h"
#include "framework/system/HVFlogsink.h"

namespace {

std::atomic<HVFcrash::PreHandler> g_preHandler{nullptr};
std::atomic<HVFcrash::Screen> g_screen{nullptr};
std::atomic<void*> g_screenContext{nullptr};

// The crash line list. Its texts are kept here rather than in the log's ring, which the
// other threads go on filling while the screen shows them.
char g_text[HVFcrash::kMaxLines][HVFcrash::kLineSize];
const char* g_lines[HVFcrash::kMaxLines + 1];
int g_count = 0;
bool g_lineMissing = false;  // a line the log did not take (its lock stayed taken)

constexpr int kLogChannel = 0;  // the framework's channel

// Adds a line to the list and to the log; a full list drops it (a very deep stack).
void AddLine(const char* text) {
  if (g_count >= HVFcrash::kMaxLines) return;
  char* line = g_text[g_count];
  std::strncpy(line, text, HVFcrash::kLineSize - 1);
  line[HVFcrash::kLineSize - 1] = 0;
  g_lines[g_count++] = line;
  g_lines[g_count] = nullptr;
  HVFlogsink* log = HVFlogsink::Connected();
  if (!log || !log->WriteUrgent(kLogChannel, line)) g_lineMissing = true;
}

void OnFrame(const char* function, int line, void*) {
  char text[HVFcrash::kLineSize];
  if (line > 0) std::snprintf(text, sizeof text, "    %s:%d", function, line);
  else std::snprintf(text, sizeof text, "    %s", function);
  AddLine(text);
}

// Step 1: what can be said without the log, the heap or any lock.
void WriteRaw(const char* fatal, const platform::CrashInfo& info) {
  platform::WriteText(2, fatal);
  platform::WriteText(2, " [");
  platform::WriteText(2, platform::SignalName(info.signal));
  platform::WriteText(2, "]\n");
  char hex[24];
  for (int i = 0; i < info.frameCount; ++i) {
    platform::FormatHex(hex, info.frames[i]);
    platform::WriteText(2, "    ");
    platform::WriteText(2, hex);
    platform::WriteText(2, "\n");
  }
}

void OnSignal(const platform::CrashInfo& info, void*) { HVFcrash::Report(info); }

}  // namespace

void HVFcrash::Install(bool on, PreHandler preHandler) {
  g_preHandler.store(preHandler);
  platform::InstallCrashHandler(on ? &OnSignal : nullptr, nullptr);
}

void HVFcrash::SetScreen(Screen screen, void* context) {
  g_screenContext.store(context);
  g_screen.store(screen);
}

const char* HVFcrash::Name(const platform::CrashInfo& info) {
  switch (info.kind) {
    case platform::CrashKind::AccessViolation:
      return info.write ? "EXCEPTION_ACCESS_VIOLATION (WRITE)" : "EXCEPTION_ACCESS_VIOLATION (READ)";
    case platform::CrashKind::StackOverflow: return "EXCEPTION_STACK_OVERFLOW";
    case platform::CrashKind::IllegalInstruction: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case platform::CrashKind::IntDivideByZero: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case platform::CrashKind::FloatDivideByZero: return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case platform::CrashKind::Other: break;
  }
  return "EXCEPTION_UNKNOWN";
}

const char* const* HVFcrash::Lines() { return g_lines; }
int HVFcrash::LineCount() { return g_count; }

void HVFcrash::Report(const platform::CrashInfo& info) {
  platform::ArmCrashWatchdog(kWatchdogSeconds, kExitCode, "Crash report did not finish: the process ends");
  g_count = 0;
  g_lines[0] = nullptr;
  g_lineMissing = false;
  if (PreHandler pre = g_preHandler.load()) pre();

  char fatal[kLineSize];
  std::snprintf(fatal, sizeof fatal, "FATAL ERROR: %s", Name(info));
  WriteRaw(fatal, info);
  AddLine(fatal);
  platform::NameFrames(info.frames, info.frameCount, kSymbolTimeoutMs, &OnFrame, nullptr);

  // The lines reach the file through the writer thread; when it does not answer (it may be
  // the thread that faulted) or the ring could not take them, they are appended directly.
  HVFlogsink* log = HVFlogsink::Connected();
  if (log && (!log->FlushUrgent(kFlushTimeoutMs) || g_lineMissing)) log->WriteDirect(kLogChannel, g_lines, g_count);

  if (Screen screen = g_screen.load()) screen(g_lines, g_count, g_screenContext.load());
  platform::DisarmCrashWatchdog();
}
