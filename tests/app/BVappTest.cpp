/*
 * Tests for BVapp: how end codes become process exit codes, how incoming messages are filtered,
 * and what a boot does. The Booted fixture gives each boot its own settings folder and volume root
 * in a temporary directory. It appends loopback and port-0 switches to the test's command line,
 * then registers the settings and boots. The last test reads the application's state only through
 * an AppOperatorHost, as the operator pages do.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/AppOperatorHost.h"
#include "app/BVapp.h"
#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Process.h"
#include "framework/platform/Volumes.h"
#include "framework/ui/HVFpanel.h"
#include "operator/UI_PAGE_MainPage.h"
#include "operator/UI_PAGE_StartupPage.h"
#include "tests/support/CommandLine.h"
#include "tests/support/TempDir.h"

namespace {

TEST(BVapp, EndCodesMapToExitCodes) {
  // Each row is {end code, expected exit code}: 0 gives 2, 3 and 7 give 3, 5 gives 1, and every
  // other code here, including -1 and 99, gives 0.
  const int table[][2] = {{0, 2}, {3, 3}, {7, 3}, {5, 1}, {4, 0}, {1, 0}, {-1, 0}, {99, 0}};
  for (const auto& row : table) EXPECT_EQ(BVapp::MapEndCode(row[0]), row[1]) << row[0];
  // A panel that could not start ends the process with a failure code.
  EXPECT_NE(BVapp::MapEndCode(HVFpanel::kStartFailed), 0);
}

TEST(BVapp, MessagesWithoutButtonsGetContinue) {
  BVapp app;
  HVFmessage m;
  // A default message comes back with flags set to 32. A message whose flags already hold 1056,
  // which includes the 32 bit, is left unchanged.
  EXPECT_TRUE(app.FilterMessage(m));
  EXPECT_EQ(m.flags, 32);
  m.flags = 1056;
  EXPECT_TRUE(app.FilterMessage(m));
  EXPECT_EQ(m.flags, 1056);
}

// Runs BVapp's boot on the test thread with a settings folder of its own.
class Booted : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from an empty parameter registry, with settings and volumes pointed into
    // its own temporary folder.
    HVFparm::Reset();
    HVFparm::EnableSaveThread(false);
    HVFparm::SetFolder(dir.path());
    platform::SetVolumeRoot(dir / "volumes");
  }
  void TearDown() override {
    // The bind address and command line set during Boot are cleared, so a later test does not
    // inherit them.
    HVFparm::Reset();
    HVFsocket::SetDefaultBindAddress("");
    SetArgs({});
  }
  // Every listener on loopback, on ports the system chooses.
  void Boot(std::vector<std::string> args) {
    // The switches go after the caller's arguments.
    for (const char* sw : {"-bind:127.0.0.1", "-ports:0", "-http:0"}) args.push_back(sw);
    SetArgs(std::move(args));
    // A fresh application for every boot; its settings are registered before Boot runs.
    app = std::make_unique<BVapp>();
    app->RegisterSettings();
    app->Boot();
  }
  TempDir dir;
  std::unique_ptr<BVapp> app;
};

TEST_F(Booted, PrinterAddressComesFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    const char* address;
  };
  // A 19-digit -ip value comes back cut to its first 15 characters, whichever side of -no_printer
  // it is on. Without -ip the address is 4.1.1.1.
  const Case cases[] = {
      {{"-ip:10.0.0.7", "-no_printer"}, "10.0.0.7"},
      {{"-no_printer", "-ip:1234567890123456789"}, "123456789012345"},
      {{"-no_printer"}, "4.1.1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // The registry is emptied before each boot in the loop, so each boot registers its settings
    // afresh.
    HVFparm::Reset();
    HVFparm::EnableSaveThread(false);
    HVFparm::SetFolder(dir.path());
    Boot(c.args);
    EXPECT_STREQ(app->printerAddress, c.address);
  }
}

TEST_F(Booted, BootLogsItsVersionAndLoadsTheSettings) {
  std::FILE* f = std::fopen((dir / "Settings.par").c_str(), "w");
  ASSERT_TRUE(f);
  // Xspacing 99999 is above its maximum of 3200, so the default of 10 stays. Unit=inch gives 0
  // although that parameter's default is 1.
  std::fputs("Settings.Layout.MediaWidth=1200\nSettings.Layout.Unit=inch\nSettings.Grid.Xspacing=99999\n", f);
  std::fclose(f);
  // Only log entries written after this count are searched. The loop ends on != rather than <, so
  // it also works if the counter wraps.
  uint32_t before = theLog().WriteCount();
  Boot({"-no_printer"});
  bool found = false;
  for (uint32_t n = before; n != theLog().WriteCount(); ++n)
    found |= std::strcmp(theLog().EntryAt(n).text, "Booting Version 2.24") == 0;
  EXPECT_TRUE(found);
  EXPECT_EQ(app->settings.mediaWidth, 1200);
  EXPECT_EQ(app->settings.layoutUnit, 0);
  EXPECT_EQ(app->settings.gridXspacing, 10);  // out of range: the default stays
}

TEST_F(Booted, SettingsTableIsRegistered) {
  Boot({"-no_printer"});
  struct Row {
    int id;
    const char* name;
    HVFparm::Type type;
    double min, def, max;
    int options;
  };
  // Each row holds id, name, type, min, default, max and option count. Text rows are checked only
  // for their "%s" format.
  const Row rows[] = {
      {13, "", HVFparm::TYPE_TEXT, 0, 0, 0, 0},
      {28, "", HVFparm::TYPE_INT32, 1, 1, 5000, 0},
      {2, "", HVFparm::TYPE_UINT8, 0, 0, 3, 4},
      {3, "Settings.OutQ.ViewMode", HVFparm::TYPE_UINT8, 0, 0, 2, 3},
      {15, "", HVFparm::TYPE_UINT8, 0, 0, 2, 3},
      {16, "Settings.SourceQ.ViewMode", HVFparm::TYPE_UINT8, 0, 0, 2, 3},
      {39, "", HVFparm::TYPE_UINT8, 0, 0, 0, 0},
      {26, "", HVFparm::TYPE_UINT8, 0, 0, 0, 0},
      {27, "", HVFparm::TYPE_UINT8, 0, 0, 0, 0},
      {14, "Settings.Layout.Grid", HVFparm::TYPE_UINT8, 0, 0, 1, 0},
      {63, "Settings.Layout.MediaWidth", HVFparm::TYPE_INT32, 10, 0, 1800, 0},
      {64, "Settings.Layout.Unit", HVFparm::TYPE_UINT8, 0, 1, 1, 3},
      {65, "Settings.Grid.Xspacing", HVFparm::TYPE_INT32, 0, 10, 3200, 0},
      {66, "Settings.Grid.Yspacing", HVFparm::TYPE_INT32, 0, 10, 3200, 0},
      {67, "Settings.Nesting.Xspacing", HVFparm::TYPE_INT32, 0, 10, 3200, 0},
      {68, "Settings.Nesting.Yspacing", HVFparm::TYPE_INT32, 0, 10, 3200, 0},
      // Repeats in inches keep their decimals.
      {49, "", HVFparm::TYPE_DOUBLE, 0, 0, 3200, 0},
      {50, "", HVFparm::TYPE_DOUBLE, 0, 0, 10000000, 0},
      {51, "", HVFparm::TYPE_INT32, 0, 0, 10000, 0},
      {52, "", HVFparm::TYPE_INT32, 0, 0, 10000, 0},
      {53, "", HVFparm::TYPE_INT32, 0, 0, 100, 0},
      {54, "", HVFparm::TYPE_INT32, 0, 0, 10000000, 0},
      {55, "", HVFparm::TYPE_UINT8, 0, 0, 8, 9},
      {56, "", HVFparm::TYPE_UINT8, 0, 0, 8, 9},
      {85, "", HVFparm::TYPE_TEXT, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    HVFparm* p = HVFparm::ById(r.id);
    ASSERT_FALSE(p->IsDummy());
    EXPECT_STREQ(p->name(), r.name);
    EXPECT_EQ(p->type(), r.type);
    EXPECT_EQ(p->OptionCount(), r.options);
    if (r.type == HVFparm::TYPE_TEXT) {
      EXPECT_STREQ(p->format(), "%s");
      continue;
    }
    EXPECT_STREQ(p->format(), "%.0lf");
    EXPECT_EQ(p->min(), r.min);
    EXPECT_EQ(p->DefaultValue(), r.def);
    EXPECT_EQ(p->max(), r.max);
  }
  EXPECT_STREQ(HVFparm::ById(2)->OptionText(3), "<Trashcan>");
  EXPECT_STREQ(HVFparm::ById(55)->OptionText(8), "Other");
  // A working value set on one page is seen through its variable.
  HVFparm::ById(28)->SetText("12");
  EXPECT_EQ(app->settings.copies, 12);
  EXPECT_FALSE(HVFparm::ById(28)->SetText("5001"));
  EXPECT_EQ(app->settings.copies, 12);
}

}  // namespace

// The panel reads the application's run and printer link through the application's host.
TEST(BVapp, OperatorHostReportsTheApplicationsLink) {
  BVapp app;
  AppOperatorHost host(app);
  std::strcpy(app.printerAddress, "127.0.0.9");
  app.linkRounds = 1;
  EXPECT_FALSE(host.Offline());
  EXPECT_EQ(UI_PAGE_StartupPage::StatusText(host), "Waiting for the printer at 127.0.0.9 ...");
  app.printerLinkState = 1;
  EXPECT_EQ(UI_PAGE_MainPage::LinkText(host), "Link state: 1 (connected)");
  app.statusChannel.SetOffline();
  EXPECT_EQ(UI_PAGE_StartupPage::StatusText(host), "Working without a printer");
  // The page is not ready while printerLinkState is 1, even when working offline; state 2 makes it
  // ready.
  EXPECT_FALSE(UI_PAGE_StartupPage::Ready(host));  // the boot has not ended
  app.printerLinkState = 2;
  EXPECT_TRUE(UI_PAGE_StartupPage::Ready(host));
  EXPECT_EQ(host.Version(), "2.24");
  EXPECT_FALSE(host.EndRequested());
  // The end code given to RequestEnd is what WaitForEnd returns; MapEndCode turns 4 into exit code
  // 0.
  app.RequestEnd(4);
  EXPECT_TRUE(host.EndRequested());
  EXPECT_EQ(host.WaitForEnd(), 4);
}
