// The main page's frame: the maintenance menu on the disk status area with its
// confirmations and "Exit to shell", the layout's buttons and their enabling, queueing the
// layout, and the disk status area in its forms.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "framework/ui/HVFpopup.h"
#include "framework/ui/HVFwidget.h"
#include "operator/UI_PAGE_MainPage.h"
#include "queues/ParameterIds.h"
#include "queues/QueueListLock.h"
#include "tests/operator/ColumnFixture.h"

namespace {

using Page = UI_PAGE_MainPage;

const char* const kUnits[] = {"inch", "mm", nullptr};

class MainPageTest : public ColumnTest {
 protected:
  void SetUp() override {
    ColumnTest::SetUp();
    if (!panel_) return;
    parms_.emplace_back(new HVFparm("", 0, 0, 1, &grid_, kParmLayoutGrid));
    parms_.emplace_back(new HVFparm("", 0, 1, 1, &unit_, kParmLayoutUnit, kUnits));
  }
  HVFpopup* Popup() { return dynamic_cast<HVFpopup*>(HVFwnd::WindowAt(HVFwnd::WindowCount() - 1)); }
  // A point inside the disk status area.
  int DiskX() { return panel_->region(BVpanel::kRegionDisk).x + 200; }
  int DiskY() { return panel_->region(BVpanel::kRegionDisk).y + 30; }
  // Double-taps the disk status area; `finger` runs on another thread while the menu is
  // open (it must close it). False when no menu opened.
  bool DoubleTapDisk(const std::function<void(HVFpopup&)>& finger) {
    bool opened = false;
    std::thread t([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (window_->ModalDepth() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      if (window_->ModalDepth() == 0) return;
      touch_->wait(t_ += 200);
      if (HVFpopup* p = Popup()) {
        opened = true;
        finger(*p);
      }
    });
    touch_->tap(DiskX(), DiskY(), t_ += 1000);
    touch_->press(DiskX(), DiskY(), t_ += 100);  // the second press opens the menu
    t.join();
    touch_->release(t_ += 50);
    return opened;
  }
  // Taps row `item` (1-based) of the open menu.
  void TapItem(HVFpopup& p, int item) { touch_->tap(p.listX() + 30, p.listY() + 35 * (item - 1) + 17, t_ += 200); }
  void WaitForMaintenanceEnd() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (array_->state() == DiskArray::kMaintenance && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(array_->state(), DiskArray::kMaintenance);
  }
  // The whole screen, and the disk status area alone at twice its size (to look at).
  void ShotDisk(const std::string& name) {
    Shot(name + ".png");
    const HVFbitmap* back = panel_->BackBitmap();
    const BVpanel::Region& r = panel_->region(BVpanel::kRegionDisk);
    HVFbitmap* part = HVFbitmap::Create(r.w * 2, r.h * 2);
    HVFdc dc(part);
    dc.DrawImagePart(0, 0, r.w * 2, r.h * 2, back, r.x, r.y, r.w, r.h, -1);
    const std::filesystem::path dir =
        std::filesystem::path(BREVANT_BIN_DIR).parent_path() / "tests" / "screenshots" / (name + "_area.png");
    EXPECT_TRUE(part->SavePng(dir.string()));
    dc.Attach(nullptr);
    delete part;
  }
  uint8_t grid_ = 0, unit_ = 1;
};

TEST_F(MainPageTest, APressOnTheDiskAreaDoesNothingADoubleTapOpensTheMaintenanceMenu) {
  touch_->tap(DiskX(), DiskY(), t_ += 1000);
  touch_->wait(t_ += 600);
  EXPECT_EQ(window_->ModalDepth(), 0);
  bool shot = false;
  ASSERT_TRUE(DoubleTapDisk([&](HVFpopup& p) {
    Shot("main_maintenance_menu.png");
    shot = true;
    TapItem(p, 3);  // a separator: the menu closes, nothing runs
  }));
  EXPECT_TRUE(shot);
  EXPECT_TRUE(dialogs_.asked.empty());
  EXPECT_EQ(host_.exitAsked, 0);
}

TEST_F(MainPageTest, MaintenanceItemsRunOnlyWhenEveryConfirmationIsYes) {
  const char* A = "<Rebuild 'Source images' database?>";
  const char* B = "<This operation will move all 'Source images' into 'Current' queue!> |<Continue anyway?>";
  const char* C = "<Rebuild 'Job queue' database?>";
  const char* D = "<This operation will move all 'Job queue' into 'Archive' queue!> |<Continue anyway?>";
  const char* E = "<This operation will remove all images from the 'Source images' queue!> |<Continue anyway?>";
  const char* F = "<This operation will remove all incomplete jobs from the 'Job queue'> |<Continue anyway?>";
  struct Case {
    int item;
    std::vector<bool> answers;
    std::vector<std::string> asked;
    bool ran;
  } cases[] = {
      {4, {false}, {A}, false},      {4, {true, false}, {A, B}, false}, {5, {true, false}, {C, D}, false},
      {7, {false}, {E}, false},      {8, {false}, {F}, false},          {6, {}, {}, false},
      {5, {true, true}, {C, D}, true},
  };
  // A queued one-image job and a record without its layout: the job rebuild moves the
  // first to the archived jobs and drops the second.
  AddOneImageJob(AddRecent("Kept.tif"));
  AddJobRecord(jobs_->Queued(), "Orphan", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    dialogs_.asked.clear();
    dialogs_.answers.assign(c.answers.begin(), c.answers.end());
    ASSERT_TRUE(DoubleTapDisk([&](HVFpopup& p) { TapItem(p, c.item); }));
    EXPECT_EQ(dialogs_.asked, c.asked);
    WaitForMaintenanceEnd();
    // (The armed job may have gone to the active list meanwhile.)
    EXPECT_EQ(Count(jobs_->Archived()), c.ran ? 1 : 0);
    if (c.ran) {
      EXPECT_EQ(Count(jobs_->Queued()), 0);
    }
  }
}

TEST_F(MainPageTest, EmptyingTheSourceTrashAsksFirst) {
  AddRecent("Old.tif");
  {
    QueueDb& recent = sources_->Recent();
    QueueListLock lock(recent);
    sources_->Trash().Append(*recent.Stored(0), true);
  }
  for (bool yes : {false, true}) {
    dialogs_.asked.clear();
    dialogs_.answer = yes;
    ASSERT_TRUE(DoubleTapDisk([&](HVFpopup& p) { TapItem(p, 1); }));
    EXPECT_EQ(dialogs_.asked, std::vector<std::string>{"<Really remove all 'Source images' from trashcan?>"});
    EXPECT_EQ(Count(sources_->Trash()), yes ? 0 : 1);
  }
}

TEST_F(MainPageTest, ExitToShellAsksTheApplication) {
  ASSERT_TRUE(DoubleTapDisk([&](HVFpopup& p) { TapItem(p, 10); }));
  EXPECT_EQ(host_.exitAsked, 1);
}

TEST_F(MainPageTest, LayoutButtonsFollowTheLayoutAndPrintQueuesIt) {
  const Page::WidgetId layoutWidgets[] = {Page::ID_PRINT_MODE, Page::ID_PRINT_DIR, Page::ID_COPIES,
                                          Page::ID_PRINT,      Page::ID_PRINT_SUSPENDED, Page::ID_SAVE,
                                          Page::ID_PUZZLE,     Page::ID_CLEAR};
  auto enabled = [&](int id) { return panel_->FindWidget(id)->enabled; };
  Refresh();
  touch_->wait(t_ += 1000);
  for (int id : layoutWidgets) EXPECT_FALSE(enabled(id)) << id;
  EXPECT_TRUE(enabled(Page::ID_SETTINGS));
  EXPECT_TRUE(enabled(Page::ID_GRID));
  // An empty layout queues nothing.
  panel_->Execute(Page::ID_PRINT, 0, 0);
  EXPECT_EQ(Count(jobs_->Queued()), 0);

  const std::string a = AddRecent("Left.tif", 'B', 120), b = AddRecent("Right.tif", 'B', 300);
  ASSERT_TRUE(panel_->layoutEditor().AddImage(0, a.c_str(), 0, 0, 0, 0, 0, 0));
  ASSERT_TRUE(panel_->layoutEditor().AddImage(1, b.c_str(), 0, 0, 0, 0, 0, 0));
  panel_->Execute(Page::ID_PUZZLE, 0, 0);
  Refresh();
  touch_->wait(t_ += 1000);
  for (int id : layoutWidgets) EXPECT_TRUE(enabled(id)) << id;
  // Grid on and off.
  const uint8_t grid = grid_;
  panel_->Execute(Page::ID_GRID, 0, 0);
  EXPECT_NE(grid_, grid);
  Shot("main_page_layout.png");
  panel_->Execute(Page::ID_GRID, 0, 0);
  EXPECT_EQ(grid_, grid);

  struct Case {
    int command;
    QueueDb* list;
    uint8_t state;
  } cases[] = {{Page::ID_PRINT, &jobs_->Queued(), JOB_PLAY},
               {Page::ID_PRINT_SUSPENDED, &jobs_->Queued(), JOB_PAUSE},
               {Page::ID_SAVE, &jobs_->Archived(), JOB_IDLE}};
  for (const Case& c : cases) {
    const int before = Count(*c.list);
    panel_->Execute(c.command, 0, 0);
    ASSERT_EQ(Count(*c.list), before + 1) << c.command;
    QueueListLock lock(*c.list);
    EXPECT_EQ(c.list->Stored(before)->job.state, c.state) << c.command;
  }
  // Clearing empties the layout and turns its buttons off again.
  panel_->Execute(Page::ID_CLEAR, 0, 0);
  EXPECT_EQ(panel_->layoutEditor().count(), 0);
  for (int id : layoutWidgets) EXPECT_FALSE(enabled(id)) << id;
}

TEST_F(MainPageTest, DiskAreaShowsSpaceFailedDiskAndMaintenance) {
  AddRecent("One.tif");
  panel_->mainPage.Refresh(true);
  EXPECT_EQ(panel_->mainPage.diskForm(), Page::kDiskSpace);
  EXPECT_NE(panel_->mainPage.diskText().find("(1)"), std::string::npos) << panel_->mainPage.diskText();
  EXPECT_NE(panel_->mainPage.diskText().find("GB free of"), std::string::npos);
  ShotDisk("main_disk_space");

  array_->SetState(DiskArray::kDegradedData);
  panel_->mainPage.Refresh(false);
  EXPECT_EQ(panel_->mainPage.diskForm(), Page::kDiskFailedMember);
  EXPECT_NE(panel_->mainPage.diskText().find("failure"), std::string::npos) << panel_->mainPage.diskText();
  // The status icon alternates every two half seconds.
  std::vector<std::string> icons;
  for (int i = 0; i < 4; ++i) {
    touch_->wait(t_ += 500);
    icons.emplace_back(panel_->FindWidget(Page::ID_RAID_STATUS_ICON)->imageName);
  }
  EXPECT_NE(std::find(icons.begin(), icons.end(), "Icon_HddFailure"), icons.end());
  EXPECT_NE(std::find(icons.begin(), icons.end(), "Icon_Hdd"), icons.end());
  ShotDisk("main_disk_failed");

  ASSERT_TRUE(array_->BeginMaintenance());
  array_->SetMaintenanceProgress("<Rebuilding 'Job queue' database>", 10);
  array_->SetMaintenanceDone(4);
  panel_->mainPage.Refresh(false);
  EXPECT_EQ(panel_->mainPage.diskForm(), Page::kDiskMaintenance);
  ShotDisk("main_disk_maintenance");
  // No menu while the maintenance runs (a menu opened by mistake is cancelled).
  EXPECT_FALSE(DoubleTapDisk([&](HVFpopup&) { touch_->tap(10, 10, t_ += 200); }));
  array_->EndMaintenance();
  array_->SetState(DiskArray::kReady);
  panel_->mainPage.Refresh(true);
  EXPECT_EQ(panel_->mainPage.diskForm(), Page::kDiskSpace);
}

}  // namespace
