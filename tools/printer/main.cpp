// brevant-printer: the printer controller substitute (see PrinterController).
#include <cstdio>
#include <string>

#include "framework/platform/Signals.h"
#include "framework/platform/Sync.h"
#include "tools/printer/PrinterController.h"
#include "tools/printer/PrinterLog.h"

namespace {
// Never destroyed: the detached signal thread may still be setting it while main returns.
platform::AutoResetEvent& endEvent = *new platform::AutoResetEvent;

// Runs on the signal thread. It only logs and wakes main, which does the stopping.
void OnEndSignal(int signal, void*) {
  PrinterLog::Write("printer", "signal %d: stopping", signal);
  endEvent.Set();
}
}  // namespace

int main(int argc, char** argv) {
  PrinterOptions options;
  std::string error;
  bool help = false;
  // Exit status 2 for bad options, 1 when the controller cannot start, 0 after a normal stop.
  if (!options.Parse(argc, argv, error, help)) {
    std::fprintf(stderr, "brevant-printer: %s\n", error.c_str());
    return 2;
  }
  if (help) {
    std::fputs(PrinterOptions::Usage(), stdout);
    return 0;
  }
  PrinterLog::SetQuiet(options.quiet);
  platform::StartNetworking();
  PrinterController controller(options);
  if (!controller.Start()) return 1;
  // Signal handlers are installed only after a successful Start, so an early failure returns
  // without them.
  platform::InstallEndSignals(OnEndSignal, nullptr);
  // With no exit time the wait ends only on a signal. With --exit-after 30 it times out after
  // 30000 ms and logs why it is stopping.
  if (endEvent.Wait(options.exitAfterS > 0 ? static_cast<uint32_t>(options.exitAfterS) * 1000 : platform::kInfinite) ==
      platform::WaitResult::Timeout) {
    PrinterLog::Write("printer", "%d s have passed: stopping", options.exitAfterS);
  }
  controller.Stop();
  PrinterLog::Write("printer", "stopped");
  return 0;
}
