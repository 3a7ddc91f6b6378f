// The source column on the main page, driven by touches: view modes, receiving rows,
// swipes and their buttons, multi-select, dragging onto the layout and the job list, and
// scrolling. Screenshots of every mode go to build/tests/screenshots.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/draw/HVFbitmap.h"
#include "framework/ui/HVFwidget.h"
#include "queues/ParameterIds.h"
#include "queues/QueueListLock.h"
#include "storage/ReceivedJob.h"
#include "tests/operator/ColumnFixture.h"

namespace {

class SourceColumnTest : public ColumnTest {
 protected:
  // A reception in progress (percent of its lines arrived) or failed with `message`; the
  // connection still owns the first kind.
  ReceivedJob* Receive(const char* name, int percent, const char* message = nullptr) {
    auto* job = new ReceivedJob(*array_, &modes_);
    job->Init(nullptr, false);
    JobHeader& h = job->header;
    h.Clear();
    std::strncpy(h.name, name, sizeof h.name - 1);
    std::strcpy(h.profile, "Backlit film");
    h.width = 720, h.height = 1000, h.resolutionX = 360, h.resolutionY = 360, h.direction = 1;
    h.modeA = 2, h.modeB = 5;
    job->printMode = modes_.Get()->at(0);
    job->state = message ? ReceivedJob::kFailed : ReceivedJob::kReceiving;
    job->lineCount = percent * 10;
    if (message) job->SetMessage(message);
    sources_->BeginReceiving(job);
    if (message) sources_->Release(job);  // the list owns a failed job
    return job;
  }
  void EndReception(ReceivedJob* job) {
    sources_->EndReceiving(job);  // incomplete: the record goes
    delete job;
  }
  void SetSourceView(int mode) {
    HVFparm::ById(kParmSourceView)->Set(mode);
    panel_->Execute(kParmSourceView, 0, 0);
  }
  void SwipeOpen(int row) {
    const int y = SourceRowY(row);
    touch_->press(SourceX(150), y, t_ += 1000);
    touch_->move(SourceX(170), y, t_ += 30);
    touch_->move(SourceX(350), y, t_ += 30);
    touch_->release(t_ += 30);
  }
  bool Shown(int widget) { return panel_->FindWidget(widget)->shown; }
};

TEST_F(SourceColumnTest, ViewModesWithSwipedSelectedFailedAndReceivingRows) {
  const int hues[] = {200, 20, 120, 280, 50, 330, 170, 90};
  const char* names[] = {"Banner spring sale 2026 front and back with a very long name.tif", "Poster A0.tif",
                         "Window film left.tif", "Window film right.tif", "Flag 3x1 m.tif", "Floor graphic.tif",
                         "Roll-up 85.tif", "Canvas print.tif"};
  for (int i = 0; i < 8; ++i) AddRecent(names[i], i == 4 ? 'C' : 'B', hues[i]);
  {
    QueueListLock lock(sources_->Recent());
    sources_->Recent().Item(2)->failed = 1;  // its files are gone
  }
  // An image in the layout fixes its mode: the "C" image is drawn under the veil.
  ASSERT_TRUE(panel_->layoutEditor().AddImage(0, Record(sources_->Recent(), 1), 0, 0, 0, 0, 0, 0));
  ReceivedJob* receiving = Receive("Incoming banner.tif", 40);
  Receive("Broken job.tif", 70, "<Invalid print mode!>");
  Refresh();
  SwipeOpen(1);
  ASSERT_EQ(sources_->SwipedRow(), 2);
  Shot("source_large_swiped.png");
  // The swiped row shows its two buttons at the column's left edge (archive nearer).
  EXPECT_EQ(Record(sources_->Recent(), 1).swipeOffset, 160);

  // Multi-select by long press: the selectors give way to the toolbar.
  touch_->tap(SourceX(300), SourceRowY(3), t_ += 1000);  // closes the swipe only
  EXPECT_EQ(sources_->SwipedRow(), 0);
  touch_->press(SourceX(300), SourceRowY(3), t_ += 1000);
  touch_->wait(t_ += 700);
  touch_->release(t_ += 10);
  touch_->tap(SourceX(300), SourceRowY(5), t_ += 1000);
  EXPECT_EQ(sources_->SelectionCount(), 2);
  EXPECT_FALSE(Shown(SourceQ::ID_SOURCE_FILTER));
  EXPECT_TRUE(Shown(SourceQ::ID_SOURCEQ_SELECT_ALL));
  EXPECT_TRUE(Shown(SourceQ::ID_SOURCEQ_ARCHIVE_JOB));
  EXPECT_FALSE(Shown(SourceQ::ID_SOURCEQ_ARCHIVE_OUT_JOB));
  Shot("source_large_selected.png");
  // Pixel probes: a selected row is tinted green, the failed row red, the incompatible row
  // veiled white.
  auto probe = [&](int row) {
    std::lock_guard<std::mutex> lk(window_->ScreenLock());
    return window_->Screen()[SourceRowY(row) * 1920 + SourceX(440)];
  };
  EXPECT_GT((probe(3) >> 8) & 0xFF, (probe(3) >> 16) & 0xFF);  // green over red
  EXPECT_GT((probe(2) >> 16) & 0xFF, probe(2) & 0xFF);          // red over blue

  SetSourceView(SourceColumn::kSmallIcons);  // a view change clears the selection
  EXPECT_EQ(sources_->SelectionCount(), 0);
  EXPECT_TRUE(Shown(SourceQ::ID_SOURCE_FILTER));
  SwipeOpen(0);
  Shot("source_small.png");
  SetSourceView(SourceColumn::kList);
  touch_->press(SourceX(300), SourceRowY(2), t_ += 1000);
  touch_->wait(t_ += 700);
  touch_->release(t_ += 10);
  touch_->tap(SourceX(300), SourceRowY(3), t_ += 1000);
  Shot("source_list.png");
  EXPECT_EQ(panel_->sourceColumn().pitch(), 26);
  SetSourceView(SourceColumn::kLargeIcons);
  EndReception(receiving);
}

TEST_F(SourceColumnTest, ReceivingRowsOnlyDismissAFailedJobAtTheirRightEnd) {
  AddRecent("Poster.tif");
  ReceivedJob* receiving = Receive("Incoming.tif", 10);
  Receive("Broken.tif", 0, "<Cannot create storage file>");
  Refresh();
  SourceColumn& column = panel_->sourceColumn();
  const int bottom = column.y() + column.height();
  const int failedY = bottom - 50, receivingY = bottom - 106 - 50;
  touch_->tap(SourceX(200), failedY, t_ += 1000);            // not at the right end
  touch_->tap(SourceX(column.width() - 30), receivingY, t_ += 1000);  // still receiving
  EXPECT_EQ(Count(sources_->Receiving()), 2);
  EXPECT_EQ(panel_->touchOwner(), 0);
  touch_->tap(SourceX(column.width() - 30), failedY, t_ += 1000);
  EXPECT_EQ(Count(sources_->Receiving()), 1);
  EXPECT_EQ(Record(sources_->Receiving(), 0).LiveJob(), receiving);
  EndReception(receiving);
}

TEST_F(SourceColumnTest, SwipeButtonAnsweredNoStillClosesTheSwipe) {
  for (const char* n : {"A.tif", "B.tif", "C.tif"}) AddRecent(n);
  Refresh();
  SwipeOpen(1);
  ASSERT_EQ(sources_->SwipedRow(), 2);
  dialogs_.answer = false;
  touch_->tap(SourceX(120), SourceRowY(1), t_ += 1000);  // the nearer button: archive
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0], "<Archive image?>");
  EXPECT_EQ(sources_->SwipedRow(), 0);
  EXPECT_EQ(sources_->SelectionCount(), 0);
  EXPECT_EQ(Record(sources_->Recent(), 1).selected, 0);
  EXPECT_EQ(Record(sources_->Recent(), 1).swipeOffset, 0);
  EXPECT_EQ(Count(sources_->Recent()), 3);
  // Yes on the farther button moves the row to the trash; a tap on a row outside
  // multi-select mode changes nothing.
  dialogs_.answer = true;
  SwipeOpen(0);
  touch_->tap(SourceX(40), SourceRowY(0), t_ += 1000);
  EXPECT_EQ(dialogs_.asked.back(), "<Move image to trash?>");
  EXPECT_EQ(Count(sources_->Recent()), 2);
  EXPECT_EQ(Count(sources_->Trash()), 1);
  touch_->tap(SourceX(300), SourceRowY(0), t_ += 1000);
  EXPECT_EQ(sources_->SelectionCount(), 0);
  EXPECT_EQ(sources_->SwipedRow(), 0);
}

TEST_F(SourceColumnTest, ListModeHasNoMultiSelectByLongPressAndNoSwipe) {
  for (const char* n : {"A.tif", "B.tif"}) AddRecent(n);
  SetSourceView(SourceColumn::kList);
  touch_->press(SourceX(200), SourceRowY(0), t_ += 1000);
  touch_->wait(t_ += 700);
  touch_->release(t_ += 10);
  EXPECT_EQ(sources_->SelectionCount(), 0);
  SwipeOpen(1);
  EXPECT_EQ(sources_->SwipedRow(), 0);
  EXPECT_EQ(Record(sources_->Recent(), 1).swipeOffset, 0);
}

TEST_F(SourceColumnTest, DraggingThreeImagesWithOneIncompatibleAddsTwoAndTellsOnce) {
  AddRecent("B one.tif", 'B', 20);
  AddRecent("C other.tif", 'C', 120);
  AddRecent("B two.tif", 'B', 220);
  Refresh();
  panel_->Execute(SourceQ::ID_SOURCEQ_SELECT_ALL, 0, 0);
  ASSERT_EQ(sources_->SelectionCount(), 3);
  const BVpanel::Region& layout = panel_->region(BVpanel::kRegionLayout);
  touch_->press(SourceX(200), SourceRowY(0), t_ += 1000);
  touch_->move(SourceX(170), SourceRowY(0), t_ += 30);
  touch_->move(layout.x + 400, layout.y + 300, t_ += 30);
  ASSERT_EQ(panel_->sourceColumn().touchMode(), SourceColumn::kTouchDragging);
  Shot("source_drag_three.png");
  // The drag image: the card at (8, 8) over its shadow; the staircase corners the cascade
  // leaves (top right, bottom left) are not opaque.
  const HVFbitmap* image = panel_->sourceColumn().dragImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 460 + 20 + 20);
  EXPECT_EQ(image->Pixel(8 + 5, 8 + 5) >> 24, 255u);
  EXPECT_LT(image->Pixel(8 + 460 + 15, 8 + 2) >> 24, 255u);
  EXPECT_LT(image->Pixel(8 + 2, 8 + 100 + 15) >> 24, 255u);
  touch_->release(t_ += 30);
  EXPECT_EQ(panel_->layoutEditor().count(), 2);
  ASSERT_EQ(dialogs_.informed.size(), 1u);
  EXPECT_EQ(dialogs_.informed[0], "<Some images has not been loaded due to incompatible print modes>");
  EXPECT_EQ(sources_->SelectionCount(), 0);
  // The drop is one undo step.
  panel_->undoManager().Undo();
  EXPECT_EQ(panel_->layoutEditor().count(), 0);
  EXPECT_FALSE(panel_->undoManager().CanUndo());
  // A single image dropped on the job list becomes an armed one-image job; an incompatible
  // one cannot be dragged at all once the layout holds a mode.
  panel_->undoManager().Redo();
  touch_->press(SourceX(200), SourceRowY(2), t_ += 1000);
  touch_->move(SourceX(170), SourceRowY(2), t_ += 30);
  touch_->move(JobX(200), JobRowY(0), t_ += 30);
  touch_->release(t_ += 30);
  ASSERT_EQ(Count(jobs_->Queued()) + Count(jobs_->Active()), 1);
  touch_->press(SourceX(200), SourceRowY(1), t_ += 1000);
  touch_->move(SourceX(170), SourceRowY(1), t_ += 30);
  EXPECT_NE(panel_->sourceColumn().touchMode(), SourceColumn::kTouchDragging);
  touch_->release(t_ += 30);
}

TEST_F(SourceColumnTest, ScrollingSettlesAndTheBarShowsForLongLists) {
  for (int i = 0; i < 12; ++i) AddRecent(("Image " + std::to_string(i) + ".tif").c_str(), 'B', i * 30);
  Refresh();
  const QueueScroller& s = panel_->sourceColumn().scroller();
  ASSERT_TRUE(s.HasBar());
  touch_->press(SourceX(200), SourceRowY(3), t_ += 1000);
  touch_->move(SourceX(200), SourceRowY(3) - 20, t_ += 30);
  touch_->move(SourceX(200), SourceRowY(3) - 200, t_ += 30);
  EXPECT_EQ(s.Shown(), -200);
  touch_->release(t_ += 30);
  EXPECT_EQ(s.offset(), -200);
  Shot("source_scrolled.png");
  // Pulled far past the end, it settles on the last page.
  touch_->press(SourceX(200), SourceRowY(5), t_ += 1000);
  touch_->move(SourceX(200), SourceRowY(5) - 900, t_ += 30);
  EXPECT_LT(s.Shown(), s.height() - s.content());        // past the end...
  EXPECT_GT(s.Shown(), s.height() - s.content() - 200);  // ...held back by the rubber band
  touch_->release(t_ += 30);
  EXPECT_EQ(s.offset(), s.height() - s.content());
  // Fast scroll from the right edge: one list height of finger moves the whole content
  // (the list moves opposite to the finger).
  touch_->press(SourceX(450), s.top() + 600, t_ += 1000);
  touch_->move(SourceX(450), s.top() + 300, t_ += 30);
  touch_->release(t_ += 30);
  EXPECT_EQ(s.offset(), 0);
}

}  // namespace
