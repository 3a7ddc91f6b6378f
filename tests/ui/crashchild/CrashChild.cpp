// A program that crashes on purpose, for the crash report tests: it opens a headless panel
// with its log in the given folder, installs the crash report and then faults as told, on
// the interface thread or on a thread of its own. Once the restart screen is shown, a
// helper thread double-clicks it, as the operator would.
//
//   crash_child KIND THREAD LOGFOLDER
//   KIND: write0 (a write to address 0), read0, div0 (integer division by zero), abort,
//         inlog (a fault inside the log's Write)
//   THREAD: ui or worker
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "framework/core/HVFlog.h"
#include "framework/platform/Process.h"
#include "framework/platform/Thread.h"
#include "framework/platform/Time.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/system/HVFcrash.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFsod.h"

// Opaque to the compiler, so that the faults below are real accesses and divisions.
int* volatile g_null = nullptr;
volatile int g_zero = 0;
volatile int g_sink = 0;
volatile int g_seven = 7;
std::string g_kind;

// The undefined-behaviour checker would stop at these first: the faults must reach the handler.
#define BV_REAL_FAULT __attribute__((noinline, no_sanitize("undefined")))
BV_REAL_FAULT void CrashByWrite() { *g_null = 1; }
BV_REAL_FAULT void CrashByRead() { g_sink = *g_null; }
BV_REAL_FAULT void CrashByDivision() { g_sink = g_seven / g_zero; }
__attribute__((noinline)) void CrashByAbort() { std::abort(); }
// A fault inside the log itself: a text pointer that points nowhere.
__attribute__((noinline)) void CrashInLog() {
  theLog().Write(0, "%s", reinterpret_cast<const char*>(g_null) + 16);
  g_sink = 0;  // no tail call: this function stays on the stack
}

__attribute__((noinline)) void Fault() {
  if (g_kind == "write0") CrashByWrite();
  else if (g_kind == "read0") CrashByRead();
  else if (g_kind == "div0") CrashByDivision();
  else if (g_kind == "inlog") CrashInLog();
  else CrashByAbort();
  g_sink = 0;  // keeps the call above from being a tail call
}

class CrashPanel : public HVFpanel {
 public:
  bool onInterface = true;
  void Execute(int, intptr_t, int) override {}
  void OnTick(int) override {
    if (onInterface && ++ticks_ == 2) Fault();
  }

 private:
  int ticks_ = 0;
};

int main(int argc, char** argv) {
  if (argc < 4) return 64;
  platform::SetCommandLine(argc, argv);
  g_kind = argv[1];
  bool onInterface = std::strcmp(argv[2], "ui") == 0;
  // The skin is in the program folder beside this program's build.
  platform::SetWorkingDirectory(BREVANT_BIN_DIR);
  theLog().SetFolder(argv[3]);
  HVFcrash::Install(true, nullptr);

  platform::WindowOptions options;
  options.headless = true;
  std::unique_ptr<platform::Window> backend = platform::Window::Open(options);
  auto* headless = static_cast<platform::WindowHeadless*>(backend.get());
  CrashPanel panel;
  panel.onInterface = onInterface;
  panel.SetScreen(1920, 1080, 24, 18);
  if (!panel.Start(backend.get())) return 65;
  theLog().Write(0, "Crash child ready: %s on the %s thread", argv[1], argv[2]);

  std::thread clicker([&] {
    HVFsod* screen = panel.CrashScreen();
    while (!screen || !screen->Shown()) platform::SleepMs(10);
    uint64_t t = backend->Now64();
    headless->InjectDown(960, 540, t);
    headless->InjectUp(960, 540, t + 40);
    headless->InjectDown(960, 540, t + 120);
    headless->InjectUp(960, 540, t + 160);
  });
  clicker.detach();
  platform::Thread worker;
  if (!onInterface) worker.Start("CrashWorker", platform::Priority::Normal, [] {
    platform::SleepMs(300);
    Fault();
  });
  panel.RunModal();
  return 0;  // not reached: the double click ends the process with code 3
}
