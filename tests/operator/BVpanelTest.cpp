// The main panel on a headless window with a manual clock: the start page while the
// printer link comes up, the main page once it is ready, back when it drops, and the end
// of the loop when the application is asked to end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/core/HVFparm.h"
#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFimage.h"
#include "framework/draw/HVFskin.h"
#include "framework/platform/Process.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/ui/HVFwidget.h"
#include "operator/BVpanel.h"
#include "operator/OperatorHost.h"
#include "print/PrintHost.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "queues/OutQControl.h"
#include "queues/QueueDb.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"
#include "storage/PanelCommands.h"
#include "storage/PrintModeTable.h"
#include "tests/support/DefaultSkinTest.h"
#include "tests/support/QuietArrayHost.h"
#include "tests/support/TempDir.h"

namespace {

// The application as the panel sees it; the test sets what it reports.
class FakeOperatorHost : public OperatorHost {
 public:
  bool EndRequested() override { return endCode >= 0; }
  int WaitForEnd() override { return endCode; }
  bool BootFinished() override { return bootFinished; }
  bool Offline() override { return offline; }
  uint8_t LinkState() override { return linkState; }
  uint32_t LinkRounds() override { return linkRounds; }
  std::string PrinterAddress() override { return "4.1.1.1"; }
  std::string PrinterName() override { return printerName; }
  std::string Version() override { return "2.24"; }
  std::string ExtendedCommands() override { return ""; }
  bool IsEmbedded() override { return embedded; }
  void ConfirmExit() override {}

  int endCode = -1;  // -1: no end asked for
  bool bootFinished = false, offline = false;
  bool embedded = true;  // the skin is searched in the program folder only
  uint8_t linkState = 0;
  uint32_t linkRounds = 0;
  std::string printerName;
};

// A print host that is never reached: no job is started in these tests.
class IdlePrintHost : public PrintHost {
 public:
  std::string PrinterAddress() override { return "127.0.0.1"; }
  int PrinterDataPort() override { return 0; }
  int PrinterStatusPort() override { return 0; }
  bool NoPrinter() override { return true; }
  std::string ExtendedCommands() override { return ""; }
  void PostCommand(uint32_t) override {}
};

class MainPanel : public DefaultSkinTest {
 protected:
  std::string Caption(BVpanel& panel, int widget) { return panel.FindWidget(widget)->caption; }

  // What the panel shows and drives: an array that is not started and empty queues.
  FakeOperatorHost host;
  QuietArrayHost arrayHost;
  DiskArray array{arrayHost};
  OutQControl control;
  SourceQ sources{QueueContext{array}};
  OutQ jobs{QueueContext{array}, control};
  PrintModeTable modes;
  IdlePrintHost printHost;
  PrintWorker worker{PrintContext{printHost, jobs, array, modes, sources.Receiving()}};
  OperatorContext context{host, sources, jobs, array, worker, modes};
};

TEST_F(MainPanel, StartPageGivesWayToTheMainPageWhileThePrinterIsReady) {
  platform::WindowOptions o;
  o.headless = true;
  o.manualClock = true;
  platform::WindowHeadless window(o);
  BVpanel panel(context);
  panel.SetScreen(1920, 1080, 24, 18);
  ASSERT_TRUE(panel.Start(&window));
  ASSERT_EQ(panel.CurrentPage(), &panel.startupPage);
  EXPECT_EQ(Caption(panel, UI_PAGE_StartupPage::ID_BOOT_STATUS), "Starting the disk array and the queues ...");

  // The link loop runs, the printer is connected but not ready: the start page stays.
  uint64_t t = 0;
  host.linkRounds = 1;
  window.AdvanceTo(t += 600);
  EXPECT_EQ(Caption(panel, UI_PAGE_StartupPage::ID_BOOT_STATUS), "Waiting for the printer at 4.1.1.1 ...");
  host.linkState = 1;
  window.AdvanceTo(t += 600);
  EXPECT_EQ(panel.CurrentPage(), &panel.startupPage);

  // Ready: the main page; the layout is empty, so its buttons are off.
  host.linkState = 2;
  window.AdvanceTo(t += 600);
  ASSERT_EQ(panel.CurrentPage(), &panel.mainPage);
  EXPECT_FALSE(panel.FindWidget(UI_PAGE_MainPage::ID_PRINT)->enabled);
  EXPECT_FALSE(panel.FindWidget(UI_PAGE_MainPage::ID_UNDO)->enabled);
  EXPECT_TRUE(panel.FindWidget(UI_PAGE_MainPage::ID_SETTINGS)->enabled);
  // A printer name arrives with panel command 40: the page is drawn again.
  host.printerName = "Line 4";
  panel.Execute(kPanelPrinterInfo, 0, 0);
  EXPECT_EQ(panel.CurrentPage(), &panel.mainPage);

  // The link drops: back to the start page.
  host.linkState = 0;
  window.AdvanceTo(t += 600);
  EXPECT_EQ(panel.CurrentPage(), &panel.startupPage);

  // An end asked for from elsewhere (a signal) closes the loop with its code.
  host.endCode = 4;
  window.AdvanceTo(t += 600);
  EXPECT_EQ(panel.RunModal(), 4);
  panel.DestroyWindow();
}

TEST_F(MainPanel, OfflineStartPageSaysSoAndWaitsForTheBootToEnd) {
  host.offline = true;
  host.linkRounds = 1;
  EXPECT_EQ(UI_PAGE_StartupPage::StatusText(host), "Working without a printer");
  EXPECT_FALSE(UI_PAGE_StartupPage::Ready(host));  // the boot thread is still opening ports
  host.bootFinished = true;
  EXPECT_TRUE(UI_PAGE_StartupPage::Ready(host));
  host.bootFinished = false;
  host.linkState = 2;
  EXPECT_TRUE(UI_PAGE_StartupPage::Ready(host));
}

TEST_F(MainPanel, TheSkinIsSearchedBeyondTheProgramFolderOnlyOnTheOrdinaryEdition) {
  // A picture that only the "DI-Raridivar/" copy of the skin has.
  TempDir dir;
  std::filesystem::current_path(dir.path());
  std::filesystem::create_directories("DI-Raridivar/Skins/Default");
  HVFbitmap* probe = HVFbitmap::Create(6, 4);
  probe->Fill(0xFF00FF00u);
  ASSERT_TRUE(probe->SavePng("DI-Raridivar/Skins/Default/Probe.png"));
  delete probe;
  for (bool embedded : {true, false, true}) {
    host.embedded = embedded;
    HVFskin::SetEmbedded(!embedded);  // whatever was set before the panel
    BVpanel panel(context);
    HVFbitmap* found = HVFimage::Load("Probe", false, false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->width(), embedded ? 0 : 6) << embedded;
    delete found;
  }
  HVFskin::SetEmbedded(true);
}

}  // namespace
