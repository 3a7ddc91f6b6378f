// The job column on the main page, driven by touches: tabs, rows in each view mode,
// swipes and their buttons, reordering, double taps and the active strip with its copies
// dialog. Screenshots go to build/tests/screenshots.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/ui/HVFwidget.h"
#include "queues/ParameterIds.h"
#include "queues/QueueListLock.h"
#include "storage/JobFiles.h"
#include "tests/operator/ColumnFixture.h"

namespace {

class JobColumnTest : public ColumnTest {
 protected:
  std::string Name(QueueDb& list, int row) { return Record(list, row).job.name; }
  void SetJobView(int mode) {
    HVFparm::ById(kParmJobView)->Set(mode);
    panel_->Execute(kParmJobView, 0, 0);
  }
  void Swipe(int row, int dx) {
    const int y = JobRowY(row);
    touch_->press(JobX(200), y, t_ += 1000);
    touch_->move(JobX(200 + (dx > 0 ? 20 : -20)), y, t_ += 30);
    touch_->move(JobX(200 + dx), y, t_ += 30);
    touch_->release(t_ += 30);
  }
  // A paused job first: the automatic start does not look past it.
  void FillQueued() {
    AddJobRecord(jobs_->Queued(), "Held banner", JOB_PAUSE, 2, 0, 10);
    AddJobRecord(jobs_->Queued(), "Shop window set with a name far too long for the row", JOB_PLAY, 5, 0, 200);
    AddJobRecord(jobs_->Queued(), "Skipped flag", JOB_SKIP, 1, 0, 120);
    AddJobRecord(jobs_->Queued(), "Idle poster", JOB_IDLE, 3, 0, 300);
  }
};

TEST_F(JobColumnTest, ViewModesTabsAndTheActiveStrip) {
  FillQueued();
  {
    QueueListLock lock(jobs_->Queued());
    jobs_->Queued().Item(3)->failed = 1;  // an image of its layout is gone
  }
  AddJobRecord(jobs_->Active(), "Printing now", JOB_PLAY, 4, 0, 60);
  control_.SetStatus(OutQControl::kGreen, OutQControl::kStatusWorking, "<Printing> 40% - <Copies> 2 <of> 4");
  AddJobRecord(jobs_->Printed(), "Printed yesterday", JOB_COMPLETED, 3, 3, 90, 1765000000, 1765003725);
  AddJobRecord(jobs_->Printed(), "Printed today", JOB_ABORTED, 4, 2, 250, 1765100000, 1765190061);
  Refresh();
  Swipe(1, 200);  // the armed job slid right: archive and trash
  ASSERT_EQ(jobs_->SwipedRow(), 2);
  Shot("jobs_large_queued_swiped.png");
  // Tabs: a touch on the printed tab shows the printed list, newest first.
  const BVpanel::Region& r = panel_->region(BVpanel::kRegionJobs);
  touch_->tap(r.x + 160, r.y + 26, t_ += 1000);
  EXPECT_EQ(jobs_->SwipedRow(), 0);
  ASSERT_EQ(jobs_->CurrentList(), OutQ::kPrinted);
  EXPECT_EQ(HVFparm::ById(kParmJobList)->Value(), 1);
  EXPECT_EQ(Name(jobs_->Printed(), 0), "Printed today");
  Swipe(0, -200);  // copies back into the queue: play, pause
  EXPECT_EQ(Record(jobs_->Printed(), 0).swipeOffset, -160);
  Shot("jobs_large_printed.png");
  touch_->tap(r.x + 50, r.y + 26, t_ += 1000);
  ASSERT_EQ(jobs_->CurrentList(), OutQ::kQueued);

  // Multi-select: no handles are drawn and the toolbar replaces the selectors.
  touch_->press(JobX(200), JobRowY(0), t_ += 1000);
  touch_->wait(t_ += 700);
  touch_->release(t_ += 10);
  touch_->tap(JobX(200), JobRowY(2), t_ += 1000);
  EXPECT_EQ(jobs_->SelectionCount(), 2);
  EXPECT_TRUE(panel_->FindWidget(OutQ::ID_OUTQ_PLAY_JOB)->shown);
  EXPECT_FALSE(panel_->FindWidget(OutQ::ID_JOBS_FILTER)->shown);
  Shot("jobs_large_selected.png");
  SetJobView(JobColumn::kSmallIcons);
  EXPECT_EQ(jobs_->SelectionCount(), 0);
  Swipe(0, -200);
  Shot("jobs_small.png");
  SetJobView(JobColumn::kList);
  Shot("jobs_list.png");
  EXPECT_EQ(panel_->jobColumn().pitch(), 31);
}

TEST_F(JobColumnTest, ReorderByTheHandleOnlyInTheQueuedListOutsideMultiSelect) {
  FillQueued();
  {
    // Nothing armed: the automatic start leaves the order to the test.
    QueueListLock lock(jobs_->Queued());
    jobs_->Queued().Item(1)->job.state = JOB_SKIP;
  }
  Refresh();
  const int handleX = JobX(460 - 12);
  // Onto its own row: nothing changes.
  touch_->press(handleX, JobRowY(0), t_ += 1000);
  touch_->move(handleX, JobRowY(0) + 15, t_ += 30);
  EXPECT_EQ(panel_->jobColumn().touchMode(), JobColumn::kTouchReorder);
  EXPECT_EQ(panel_->jobColumn().reorderTarget(), 0);
  touch_->release(t_ += 30);
  EXPECT_EQ(Name(jobs_->Queued(), 0), "Held banner");
  // Two rows down: the job moves there.
  touch_->press(handleX, JobRowY(0), t_ += 1000);
  touch_->move(handleX, JobRowY(0) + 20, t_ += 30);
  touch_->move(handleX, JobRowY(2), t_ += 30);
  EXPECT_EQ(panel_->jobColumn().reorderTarget(), 3);
  Shot("jobs_reorder.png");
  touch_->release(t_ += 30);
  EXPECT_EQ(Name(jobs_->Queued(), 2), "Held banner");
  EXPECT_EQ(Name(jobs_->Queued(), 0), "Shop window set with a name far too long for the row");
  // In multi-select mode the handle does nothing.
  panel_->Execute(OutQ::ID_OUTQ_SELECT_ALL, 0, 0);
  touch_->press(handleX, JobRowY(0), t_ += 1000);
  touch_->move(handleX, JobRowY(2), t_ += 30);
  EXPECT_NE(panel_->jobColumn().touchMode(), JobColumn::kTouchReorder);
  touch_->release(t_ += 30);
  EXPECT_EQ(Name(jobs_->Queued(), 2), "Held banner");
}

TEST_F(JobColumnTest, SwipeButtonsFollowTheListAndTheJobState) {
  FillQueued();
  Refresh();
  // Row 1 is armed: sliding it left shows pause (nearer) and skip.
  Swipe(1, -200);
  ASSERT_EQ(jobs_->SwipedRow(), 2);
  touch_->tap(JobX(460 - 120), JobRowY(1), t_ += 1000);
  EXPECT_EQ(Record(jobs_->Queued(), 1).job.state, JOB_PAUSE);
  EXPECT_EQ(jobs_->SwipedRow(), 0);
  // An idle job has no right buttons: it does not slide left.
  Swipe(3, -200);
  EXPECT_EQ(jobs_->SwipedRow(), 0);
  EXPECT_EQ(Record(jobs_->Queued(), 3).swipeOffset, 0);
  // "No" to the archive question leaves the swipe and the selection as they were.
  Swipe(3, 200);
  ASSERT_EQ(jobs_->SwipedRow(), 4);
  dialogs_.answer = false;
  touch_->tap(JobX(120), JobRowY(3), t_ += 1000);
  EXPECT_EQ(dialogs_.asked.back(), "<Archive layout?>");
  EXPECT_EQ(Count(jobs_->Queued()), 4);
}

TEST_F(JobColumnTest, DoubleTapOpensTheJobOrOffersToDeleteItWhenAnImageIsGone) {
  const std::string kept = StoreImage("Kept.tif", 720, 360);
  const std::string gone = StoreImage("Gone.tif", 720, 360);
  AddOneImageJob(kept);
  AddOneImageJob(gone);
  {
    // Held at the head so that the automatic start leaves both in the queue.
    QueueListLock lock(jobs_->Queued());
    jobs_->Queued().Item(0)->job.state = JOB_PAUSE;
  }
  Refresh();
  touch_->tap(JobX(200), JobRowY(0), t_ += 1000);
  touch_->tap(JobX(200), JobRowY(0), t_ += 120);
  EXPECT_EQ(panel_->layoutEditor().count(), 1);
  EXPECT_TRUE(dialogs_.asked.empty());
  JobFiles::Delete(gone.c_str(), *array_);
  touch_->tap(JobX(200), JobRowY(1), t_ += 1000);
  touch_->tap(JobX(200), JobRowY(1), t_ += 120);
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0], "<Some images in this layout are not available anymore.>\n<Delete job?>");
  EXPECT_EQ(Count(jobs_->Queued()), 1);
}

TEST_F(JobColumnTest, ActiveStripSwipesAndTheCopiesDialogNeverOffersFewerThanTwoMore) {
  AddJobRecord(jobs_->Active(), "Waiting job", JOB_PAUSE, 4, 0, 60);
  Refresh();
  const BVpanel::Region& strip = panel_->region(BVpanel::kRegionStrip);
  const int y = strip.y + 50;
  // Not printing: slid left shows "start".
  touch_->press(strip.x + 200, y, t_ += 1000);
  touch_->move(strip.x + 180, y, t_ += 30);
  touch_->move(strip.x + 90, y, t_ += 30);
  touch_->release(t_ += 30);
  EXPECT_EQ(panel_->jobColumn().stripOffset(), -80);
  Shot("jobs_strip_swiped.png");
  touch_->tap(strip.x + strip.w - 40, y, t_ += 1000);
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0], "<Start job?>");
  EXPECT_EQ(Record(jobs_->Active(), 0).job.state, JOB_PLAY);
  EXPECT_EQ(panel_->jobColumn().stripOffset(), 0);

  // Printing, copy 4 (0-based) being sent: a double tap edits the copies from 6 up.
  int minimum = 0, initial = 0, maximum = 0;
  jobs_->SetCopiesEditor([&](const char* title, int lo, int init, int hi, int& value) {
    minimum = lo, initial = init, maximum = hi;
    value = 9;
    return std::strcmp(title, "Copies") == 0;
  });
  control_.SetStatus(OutQControl::kGreen, OutQControl::kStatusWorking, "<Printing>");
  control_.BeginSending(5);
  control_.currentCopy = 4;
  touch_->tap(strip.x + 200, y, t_ += 1000);
  touch_->tap(strip.x + 200, y, t_ += 120);
  EXPECT_EQ(minimum, 6);
  EXPECT_EQ(initial, 6);
  EXPECT_EQ(maximum, 5000);
  EXPECT_EQ(control_.copiesTarget.load(), 9);
  // Without "Y" among the printer's extended commands there is no dialog.
  host_.extended = "X";
  minimum = 0;
  touch_->tap(strip.x + 200, y, t_ += 1000);
  touch_->tap(strip.x + 200, y, t_ += 120);
  EXPECT_EQ(minimum, 0);
  control_.EndSending(true);
}

}  // namespace
