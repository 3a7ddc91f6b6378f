// The main panel on a headless window with a manual clock: the start page while the
// printer link comes up, the main page once it is ready, back when it drops, and the end
// of the loop when the application is asked to end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/BVapp.h"
#include "framework/core/HVFparm.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFimage.h"
#include "framework/draw/HVFskin.h"
#include "framework/platform/Process.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/ui/HVFwidget.h"
#include "operator/BVpanel.h"
#include "storage/PanelCommands.h"
#include "tests/support/DefaultSkinTest.h"

namespace {

class MainPanel : public DefaultSkinTest {
 protected:
  std::string Caption(BVpanel& panel, int widget) { return panel.FindWidget(widget)->caption; }

};

TEST_F(MainPanel, StartPageGivesWayToTheMainPageWhileThePrinterIsReady) {
  BVapp app;
  platform::WindowOptions o;
  o.headless = true;
  o.manualClock = true;
  platform::WindowHeadless window(o);
  BVpanel panel;
  panel.SetScreen(1920, 1080, 24, 18);
  ASSERT_TRUE(panel.Start(&window));
  ASSERT_EQ(panel.CurrentPage(), &panel.startupPage);
  EXPECT_EQ(Caption(panel, UI_PAGE_StartupPage::ID_BOOT_STATUS), "Starting the disk array and the queues ...");

  // The link loop runs, the printer is connected but not ready: the start page stays.
  uint64_t t = 0;
  app.linkRounds = 1;
  window.AdvanceTo(t += 600);
  EXPECT_EQ(Caption(panel, UI_PAGE_StartupPage::ID_BOOT_STATUS), "Waiting for the printer at 4.1.1.1 ...");
  app.printerLinkState = 1;
  window.AdvanceTo(t += 600);
  EXPECT_EQ(panel.CurrentPage(), &panel.startupPage);

  // Ready: the main page, with what the application knows.
  app.printerLinkState = 2;
  window.AdvanceTo(t += 600);
  ASSERT_EQ(panel.CurrentPage(), &panel.mainPage);
  EXPECT_EQ(Caption(panel, UI_PAGE_MainPage::ID_LINK), "Link state: 2 (ready)");
  EXPECT_EQ(Caption(panel, UI_PAGE_MainPage::ID_JOBS_FIRST + 1), "Queued: 0");
  // A printer name arrives with panel command 40.
  std::strcpy(app.printerName, "Line 4");
  panel.Execute(kPanelPrinterInfo, 0, 0);
  EXPECT_EQ(Caption(panel, UI_PAGE_MainPage::ID_PRINTER), "Printer: Line 4 at 4.1.1.1");

  // The link drops: back to the start page.
  app.printerLinkState = 0;
  window.AdvanceTo(t += 600);
  EXPECT_EQ(panel.CurrentPage(), &panel.startupPage);

  // An end asked for from elsewhere (a signal) closes the loop with its code.
  app.RequestEnd(4);
  window.AdvanceTo(t += 600);
  EXPECT_EQ(panel.RunModal(), 4);
  panel.DestroyWindow();
}

TEST_F(MainPanel, OfflineStartPageSaysSoAndWaitsForTheBootToEnd) {
  BVapp app;
  app.statusChannel.SetOffline();
  app.linkRounds = 1;
  EXPECT_EQ(UI_PAGE_StartupPage::StatusText(app), "Working without a printer");
  EXPECT_FALSE(UI_PAGE_StartupPage::Ready(app));  // the boot thread is still opening ports
  EXPECT_EQ(UI_PAGE_MainPage::LinkText(app), "Link: offline");
  app.printerLinkState = 2;
  EXPECT_TRUE(UI_PAGE_StartupPage::Ready(app));
}

}  // namespace
