/*
 * Implements the ColumnTest fixture. SetUp builds three volume folders in a temporary directory, a
 * two-entry print mode table, a started disk array, the editor's parameters bound to vars_, both
 * loaded queues, a print worker and the panel on a headless window, then advances the manual clock
 * until the main page shows. The helpers fill the queues either through a ReceivedJob, as a
 * received image would arrive, or with direct layout records, and they turn view rows into screen
 * coordinates. TearDown releases everything in the reverse order of dependence.
 */
#include "tests/operator/ColumnFixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "print/OneImageJob.h"
#include "queues/ParameterIds.h"
#include "queues/QueueEntryInfo.h"
#include "queues/QueueListLock.h"
#include "storage/ReceivedJob.h"

namespace {

// Each option list ends with nullptr; kNoOptions holds only that terminator.
const char* const kJobLists[] = {"<Queued>", "<Printed>", "<Archived>", "<Trashcan>", nullptr};
const char* const kSourceLists[] = {"<Recent>", "<Archived>", "<Trashcan>", nullptr};
const char* const kViewModes[] = {"<Large icons>", "<Small icons>", "<List>", nullptr};
const char* const kNoOptions[] = {nullptr};

PrintModeEntry Mode(char letter, const char* name, uint8_t modeA) {
  PrintModeEntry e{};
  e.letter = letter;
  // Copying at most size - 1 bytes leaves the last byte at the zero from e{}, so a long name stays
  // terminated.
  std::strncpy(e.name, name, sizeof e.name - 1);
  e.resolutionX = 360;
  e.resolutionY = 360;
  e.dropLevelCount = 3;
  e.modeA = modeA;
  e.modeB = 5;
  e.direction = 1;
  e.dropLevelMask = 15;
  return e;
}

// A 100 x 100 picture in one hue: a diagonal gradient with a light disc, so rows tell
// apart at a glance.
std::vector<uint8_t> Picture(int hue) {
  std::vector<uint8_t> rgb(100 * 100 * 3);
  // h is the hue's sector in [0, 6) and x is the secondary component; for hue 200, h = 3.33, fmod
  // gives 1.33, x = 0.67, and case 3 yields g = 0.67, b = 1.
  const double h = (hue % 360) / 60.0;
  const double x = 1 - std::fabs(std::fmod(h, 2) - 1);
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0: r = 1, g = x; break;
    case 1: r = x, g = 1; break;
    case 2: g = 1, b = x; break;
    case 3: g = x, b = 1; break;
    case 4: r = x, b = 1; break;
    default: r = 1, b = x; break;
  }
  for (int y = 0; y < 100; ++y) {
    for (int c = 0; c < 100; ++c) {
      // The shade runs from 0.95 at the top left (y + c = 0) down to 0.455 at the bottom right (y
      // + c = 198).
      const double shade = 0.45 + 0.5 * (1 - (y + c) / 200.0);
      const double d = std::hypot(c - 62, y - 38);
      // Pixels within 22 of column 62, row 38 gain 0.75, and std::min clips each channel at 1.
      const double light = d < 22 ? 0.75 : 0;
      uint8_t* p = &rgb[(y * 100 + c) * 3];
      p[0] = static_cast<uint8_t>(255 * std::min(1.0, r * shade + light));
      p[1] = static_cast<uint8_t>(255 * std::min(1.0, g * shade + light));
      p[2] = static_cast<uint8_t>(255 * std::min(1.0, b * shade + light));
    }
  }
  return rgb;
}

}  // namespace

void ColumnTest::SetUp() {
  DefaultSkinTest::SetUp();
  // When the skin fixture skips, nothing below is built; TearDown copes with the null pointers.
  if (IsSkipped()) return;
  tmp_ = std::make_unique<TempDir>();
  const std::string root = *tmp_ / "volumes";
  // The volume folders exist and the root is set before the array is created and started.
  for (const char* v : {"e", "f", "g"}) platform::MakeDirs(root + "/" + v + "/Brevant");
  platform::SetVolumeRoot(root);
  auto table = std::make_shared<PrintModeTable::Entries>();
  table->push_back(Mode('B', "Bquality", 2));
  table->push_back(Mode('C', "Cfast", 3));
  // The mode table is filled before the worker and the panel receive it.
  modes_.Replace(table);
  array_ = std::make_unique<DiskArray>(arrayHost_);
  array_->Start();
  ASSERT_EQ(array_->state(), DiskArray::kReady);

  ColumnParms& v = vars_;
  parms_.emplace_back(new HVFparm("", "", v.layoutName, kParmLayoutName, "%s"));
  parms_.emplace_back(new HVFparm("", 0, 0, 0, &v.jobList, kParmJobList, kJobLists));
  parms_.emplace_back(new HVFparm("", 0, 0, 0, &v.jobView, kParmJobView, kViewModes));
  parms_.emplace_back(new HVFparm("", 0, 0, 0, &v.sourceList, kParmSourceList, kSourceLists));
  parms_.emplace_back(new HVFparm("", 0, 0, 0, &v.sourceView, kParmSourceView, kViewModes));
  parms_.emplace_back(new HVFparm("", 0, 0, 0, &v.printMode, kParmPrintMode, kNoOptions));
  parms_.emplace_back(new HVFparm("", 0, 0, 0, &v.direction, kParmDirection, kNoOptions));
  parms_.emplace_back(new HVFparm("", 1, 1, 5000, &v.copies, kParmCopies));
  parms_.emplace_back(new HVFparm("", 10, 1000, 1800, &v.mediaWidth, kParmMediaWidth));
  parms_.emplace_back(new HVFparm("", 0, 10, 3200, &v.nestX, kParmNestingX));
  parms_.emplace_back(new HVFparm("", 0, 10, 3200, &v.nestY, kParmNestingY));

  // The same dialogs_ serve the queues and the panel, so every question from either is answered.
  QueueContext context{*array_, &dialogs_};
  sources_ = std::make_unique<SourceQ>(context);
  jobs_ = std::make_unique<OutQ>(context, control_);
  // The queues are loaded before the worker takes sources_->Receiving().
  sources_->Load();
  jobs_->Load();
  worker_ = std::make_unique<PrintWorker>(PrintContext{printHost_, *jobs_, *array_, modes_, sources_->Receiving()});

  platform::WindowOptions o;
  o.headless = true;
  o.manualClock = true;
  window_ = std::make_unique<platform::WindowHeadless>(o);
  panel_ = std::make_unique<BVpanel>(
      OperatorContext{host_, *sources_, *jobs_, *array_, *worker_, modes_, &dialogs_});
  panel_->SetScreen(1920, 1080, 24, 18);
  panel_->swipeToLog = false;  // as the application sets it: long drags to the left belong to the page
  ASSERT_TRUE(panel_->Start(window_.get()));
  touch_ = std::make_unique<TouchDriver>(*window_);
  t_ = 1000;
  // At 1000 ms the tick has run; ColumnHost reports boot finished and link state 2, so the main
  // page must be current.
  touch_->wait(t_);
  ASSERT_EQ(panel_->CurrentPage(), &panel_->mainPage);
}

void ColumnTest::TearDown() {
  // The window is destroyed first, then the panel goes before the worker, queues and array it
  // refers to, and the temporary directory goes after the array.
  if (panel_) panel_->DestroyWindow();
  touch_.reset();
  panel_.reset();
  window_.reset();
  worker_.reset();
  jobs_.reset();
  sources_.reset();
  array_.reset();
  tmp_.reset();
  parms_.clear();
  DefaultSkinTest::TearDown();
}

std::string ColumnTest::StoreImage(const char* name, int width, int height, char letter, int hue,
                                   const char* profile, QueueDb* into) {
  ReceivedJob job(*array_, &modes_);
  job.Init(nullptr, false);
  JobHeader& h = job.header;
  h.Clear();
  std::strncpy(h.name, name, sizeof h.name - 1);
  std::strncpy(h.profile, profile, sizeof h.profile - 1);
  h.width = width;
  h.height = height;
  h.resolutionX = 360;
  h.resolutionY = 360;
  h.direction = 1;
  h.dropLevelCount = 3;
  h.dropLevels[0] = 1;
  h.dropLevels[1] = 2;
  h.dropLevels[2] = 3;
  // modeA 3 for 'C' matches the "Cfast" entry and 2 matches "Bquality".
  h.modeA = letter == 'C' ? 3 : 2;
  h.modeB = 5;
  h.previewWidth = 100;
  h.previewHeight = 100;
  job.previewPixels = Picture(hue);
  // stored_ advances even when creation fails, so the ids made in AddJobRecord stay distinct.
  ++stored_;
  if (!job.CreateFiles()) return std::string();
  std::vector<uint8_t> plane(static_cast<size_t>(job.bytesPerPlaneLine) + 1, 0);
  plane[0] = 1;
  plane[1] = 0x40;
  // Only the first plane pointer is set; the same line is written once for each of the height
  // rows.
  const uint8_t* planes[8] = {plane.data()};
  for (int y = 0; y < height; ++y) job.WriteLine(planes);
  job.Finish();
  // An empty id means either creating the files or finishing failed; AddRecent checks for it.
  if (job.state != ReceivedJob::kComplete) return std::string();
  if (into) {
    QueueListLock lock(*into);
    const int index = into->AddReceived(&job, false);
    // The entry state is cleared and the size is taken from the job before the list is saved, all
    // under the list lock.
    into->Stored(index)->ClearEntryState();
    into->Stored(index)->size = job.totalSizeMiB;
    into->Save();
  }
  return std::string(job.id);
}

std::string ColumnTest::AddRecent(const char* name, char letter, int hue) {
  const std::string id = StoreImage(name, 720, 360, letter, hue, "Vinyl matt 720 dpi", &sources_->Recent());
  EXPECT_FALSE(id.empty());
  return id;
}

void ColumnTest::AddJobRecord(QueueDb& list, const char* name, uint8_t state, int copies, int printed, int hue,
                              int32_t time, int32_t endTime) {
  QueueLayoutInfo info;
  // With stored_ = 2 the id is "1700000002-2"; incrementing stored_ keeps each record's id unique.
  std::snprintf(info.id, sizeof info.id, "%d-%d", 1700000000 + stored_, stored_);
  ++stored_;
  std::strncpy(info.name, name, sizeof info.name - 1);
  std::strcpy(info.profile, "Banner 510 g");
  // Entry 0 is "Bquality", the first mode pushed in SetUp.
  info.printMode = modes_.Get()->at(0);
  info.printMode.direction = 1;
  info.copies = static_cast<int16_t>(copies);
  info.width = 1200;
  info.height = 800;
  // The preview is stored at four bytes per pixel in B, G, R order, and the fourth byte stays
  // zero.
  std::vector<uint8_t> bgr(100 * 100 * 4);
  const std::vector<uint8_t> rgb = Picture(hue);
  for (int i = 0; i < 100 * 100; ++i) {
    bgr[i * 4] = rgb[i * 3 + 2];
    bgr[i * 4 + 1] = rgb[i * 3 + 1];
    bgr[i * 4 + 2] = rgb[i * 3];
  }
  info.preview = bgr.data();
  QueueListLock lock(list);
  // The record is added with the given state; its times and printed count are then overwritten
  // before saving.
  const int index = list.AddLayout(info, state, false);
  QueueRecord* r = list.Stored(index);
  r->time = time;
  r->endTime = endTime;
  r->job.copiesPrinted = static_cast<int16_t>(printed);
  list.Save();
}

void ColumnTest::AddOneImageJob(const std::string& imageId) {
  ASSERT_TRUE(OneImageJob::Make(*jobs_, imageId.c_str(), *array_, modes_));
}

int ColumnTest::Count(QueueDb& list) {
  QueueListLock lock(list);
  return list.Count();
}

QueueRecord ColumnTest::Record(QueueDb& list, int row) {
  QueueListLock lock(list);
  QueueRecord* r = list.Item(row);
  EXPECT_NE(r, nullptr) << row;
  // A copy is returned so the caller can use it after the lock is released; a missing row records
  // a failure and yields an empty record.
  return r ? *r : QueueRecord{};
}

void ColumnTest::Shot(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(BREVANT_BIN_DIR).parent_path() / "tests" / "screenshots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(window_->SaveScreenPng((dir / name).string()));
}

int ColumnTest::SourceRowY(int row) {
  const QueueScroller& s = panel_->sourceColumn().scroller();
  // The row's centre is top + offset + row * pitch + (pitch - 6) / 2; with top 100, offset 0,
  // pitch 50 and row 2 that gives 100 + 100 + 22 = 222.
  return s.top() + s.offset() + row * s.pitch() + (s.pitch() - 6) / 2;
}

int ColumnTest::JobRowY(int row) {
  const QueueScroller& s = panel_->jobColumn().scroller();
  return s.top() + s.offset() + row * s.pitch() + (s.pitch() - 6) / 2;
}

void ColumnTest::Refresh() { panel_->ShowPage(nullptr); }
