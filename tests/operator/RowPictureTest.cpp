// The kept row pictures of the source and job columns: a record that changes in anything a
// row shows is drawn again (the column looks exactly as if nothing had been kept), and
// scrolling back over rows already drawn draws none of them again.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "queues/QueueListLock.h"
#include "tests/operator/ColumnFixture.h"

namespace {

class RowPictureTest : public ColumnTest {
 protected:
  // The screen's pixels inside region `id` of the main page.
  std::vector<uint32_t> Pixels(int id) {
    const BVpanel::Region& r = panel_->region(id);
    std::vector<uint32_t> out;
    std::lock_guard<std::mutex> lk(window_->ScreenLock());
    const uint32_t* screen = window_->Screen();
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) out.push_back(screen[y * 1920 + x] & 0xFFFFFF);
    return out;
  }
  void Change(QueueDb& list, int row, const std::function<void(QueueRecord&)>& change) {
    QueueListLock lock(list);
    change(*list.Item(row));
  }
  // Draws the column, changes the record, draws it again: the picture differs from before
  // and equals the one drawn with nothing kept.
  void ExpectRedrawn(int region, QueueDb& list, int row, const std::function<void(QueueRecord&)>& change,
                     const std::function<void()>& forget) {
    Refresh();
    const std::vector<uint32_t> before = Pixels(region);
    Change(list, row, change);
    Refresh();
    const std::vector<uint32_t> after = Pixels(region);
    forget();
    Refresh();
    EXPECT_NE(after, before) << "the change does not show";
    EXPECT_EQ(after, Pixels(region)) << "a kept picture was drawn for a changed record";
  }
};

TEST_F(RowPictureTest, ChangedSourceRecordIsDrawnAgain) {
  AddRecent("Banner spring sale.tif", 'B', 200);
  AddRecent("Poster A0.tif", 'B', 20);
  AddRecent("Window film.tif", 'B', 120);
  const struct {
    const char* what;
    std::function<void(QueueRecord&)> change;
  } cases[] = {
      {"failed", [](QueueRecord& r) { r.failed = 1; }},
      {"name", [](QueueRecord& r) { std::strcpy(r.header.name, "Poster A1.tif"); }},
      {"copies", [](QueueRecord& r) { r.header.copies = 7; }},
      {"time", [](QueueRecord& r) { r.time += 3600; }},
      {"profile", [](QueueRecord& r) { std::strcpy(r.header.profile, "Backlit film"); }},
      {"preview", [](QueueRecord& r) { std::memset(r.preview + 4000, 0, 4000); }},
      {"print mode", [](QueueRecord& r) { std::strcpy(r.printMode.name, "Xtreme"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRedrawn(BVpanel::kRegionSources, sources_->Recent(), 1, c.change,
                  [this] { panel_->sourceColumn().ForgetRowPictures(); });
  }
  // Selection in multi-select mode and the veil of a row the layout cannot take (the
  // layout holds a "B" image).
  ASSERT_TRUE(panel_->layoutEditor().AddImage(0, Record(sources_->Recent(), 1), 0, 0, 0, 0, 0, 0));
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    panel_->sourceColumn().SetViewMode(mode);
    ExpectRedrawn(BVpanel::kRegionSources, sources_->Recent(), 2,
                  [this](QueueRecord&) { sources_->SelectRow(2); },
                  [this] { panel_->sourceColumn().ForgetRowPictures(); });
    sources_->UnselectAll();
    ExpectRedrawn(BVpanel::kRegionSources, sources_->Recent(), 0,
                  [](QueueRecord& r) { r.printMode.letter = 'C'; },
                  [this] { panel_->sourceColumn().ForgetRowPictures(); });
    Change(sources_->Recent(), 0, [](QueueRecord& r) { r.printMode.letter = 'B'; });
  }
}

TEST_F(RowPictureTest, ChangedJobRecordIsDrawnAgain) {
  AddJobRecord(jobs_->Queued(), "Held banner", JOB_PAUSE, 2, 0, 10);
  AddJobRecord(jobs_->Queued(), "Shop window set", JOB_PLAY, 5, 0, 200);
  AddJobRecord(jobs_->Printed(), "Printed today", JOB_COMPLETED, 4, 2, 250, 1765100000, 1765190061);
  const auto forget = [this] { panel_->jobColumn().ForgetRowPictures(); };
  const struct {
    const char* what;
    std::function<void(QueueRecord&)> change;
  } queued[] = {
      {"state", [](QueueRecord& r) { r.job.state = JOB_SKIP; }},
      {"copies", [](QueueRecord& r) { r.job.copies = 12; }},
      {"name", [](QueueRecord& r) { std::strcpy(r.job.name, "Shop window set B"); }},
      {"failed", [](QueueRecord& r) { r.failed = 1; }},
      {"size", [](QueueRecord& r) { r.job.width = 3000; }},
  };
  for (const auto& c : queued) {
    SCOPED_TRACE(c.what);
    ExpectRedrawn(BVpanel::kRegionJobs, jobs_->Queued(), 1, c.change, forget);
  }
  // The printed list's copies turn green when all were printed; its duration follows the
  // end time.
  panel_->jobColumn().ChooseTab(OutQ::kPrinted);
  ExpectRedrawn(BVpanel::kRegionJobs, jobs_->Printed(), 0, [](QueueRecord& r) { r.job.copiesPrinted = 4; }, forget);
  ExpectRedrawn(BVpanel::kRegionJobs, jobs_->Printed(), 0, [](QueueRecord& r) { r.endTime += 60; }, forget);
  // Multi-select mode shows the selection and takes the drag handles away.
  panel_->jobColumn().ChooseTab(OutQ::kQueued);
  ExpectRedrawn(BVpanel::kRegionJobs, jobs_->Queued(), 0, [this](QueueRecord&) { jobs_->SelectRow(0); }, forget);
}

TEST_F(RowPictureTest, ScrollingBackDrawsNoRowAgain) {
  for (int i = 0; i < 30; ++i) AddRecent(("Image " + std::to_string(i) + ".tif").c_str(), 'B', i * 11);
  Refresh();
  const SourceColumn& column = panel_->sourceColumn();
  const int x = SourceX(200), y = SourceRowY(6);
  // Down by four rows and back, twice: the second pass draws nothing new.
  auto pass = [&] {
    touch_->press(x, y, t_ += 1000);
    for (int dy = 12; dy <= 424; dy += 12) touch_->move(x, y - dy, t_ += 16);
    for (int dy = 424; dy >= 0; dy -= 12) touch_->move(x, y - dy, t_ += 16);
    touch_->release(t_ += 16);
  };
  pass();
  const uint64_t drawn = column.rowCache().paints();
  pass();
  EXPECT_EQ(column.rowCache().paints(), drawn);
  EXPECT_LE(column.rowCache().size(), column.rowCache().capacity());
}

}  // namespace
