// "Exit to shell" from the main panel's maintenance menu, through the application's own
// host: the operator's yes ends the panel's loop with the operator's exit, which the
// application maps to exit code 0; a no leaves the loop running.
#include <gtest/gtest.h>

#include <string>

#include "app/AppOperatorHost.h"
#include "app/BVapp.h"
#include "framework/core/HVFdialogs.h"
#include "framework/platform/window/WindowHeadless.h"
#include "operator/BVpanel.h"
#include "print/PrintHost.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "queues/OutQControl.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "tests/support/AnsweringDialogs.h"
#include "tests/support/DefaultSkinTest.h"
#include "tests/support/QuietArrayHost.h"

namespace {

class NoPrintHost : public PrintHost {
 public:
  std::string PrinterAddress() override { return "127.0.0.1"; }
  int PrinterDataPort() override { return 0; }
  int PrinterStatusPort() override { return 0; }
  bool NoPrinter() override { return true; }
  std::string ExtendedCommands() override { return ""; }
  void PostCommand(uint32_t) override {}
};

using ExitToShell = DefaultSkinTest;

TEST_F(ExitToShell, ConfirmedFromTheMaintenanceMenuEndsWithExitCodeZero) {
  BVapp app;
  AppOperatorHost host(app);
  QuietArrayHost arrayHost;
  DiskArray array{arrayHost};
  OutQControl control;
  SourceQ sources{QueueContext{array}};
  OutQ jobs{QueueContext{array}, control};
  PrintModeTable modes;
  NoPrintHost printHost;
  PrintWorker worker{PrintContext{printHost, jobs, array, modes, sources.Receiving()}};
  AnsweringDialogs dialogs;
  HVFdialogs::Install(&dialogs);
  platform::WindowOptions o;
  o.headless = true;
  o.manualClock = true;
  platform::WindowHeadless window(o);
  BVpanel panel(OperatorContext{host, sources, jobs, array, worker, modes, &dialogs});
  panel.SetScreen(1920, 1080, 24, 18);
  ASSERT_TRUE(panel.Start(&window));
  app.printerLinkState = 2;
  uint64_t t = 0;
  window.AdvanceTo(t += 600);
  ASSERT_EQ(panel.CurrentPage(), &panel.mainPage);

  // No: the loop goes on.
  dialogs.answer = false;
  EXPECT_TRUE(panel.RunMaintenanceItem(10));
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"Do you really want to exit from the application?"});
  window.AdvanceTo(t += 600);
  EXPECT_FALSE(app.EndRequested());

  // Yes: the next tick ends the loop with the operator's exit, exit code 0.
  dialogs.answer = true;
  EXPECT_TRUE(panel.RunMaintenanceItem(10));
  window.AdvanceTo(t += 600);
  const int code = panel.RunModal();
  panel.DestroyWindow();
  HVFdialogs::Install(nullptr);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(BVapp::MapEndCode(code), 0);
}

}  // namespace
