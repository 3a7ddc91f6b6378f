// Database maintenance on a three-member array: the rebuilds refill the lists from the
// files on the array, the purges drop records whose files are incomplete, each with state
// 4 on the array while it runs, its progress, and command 48 at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "framework/platform/Volumes.h"
#include "layout/Layout.h"
#include "layout/Maintenance.h"
#include "queues/OutQ.h"
#include "queues/OutQControl.h"
#include "queues/QueueDb.h"
#include "queues/QueueListLock.h"
#include "queues/SourceQ.h"
#include "storage/JobFiles.h"
#include "storage/PanelCommands.h"
#include "tests/layout/LayoutFixture.h"

namespace {

std::set<std::string> Ids(QueueDb& list) {
  QueueListLock lock(list);
  std::set<std::string> ids;
  for (int i = 0; i < list.Count(); ++i) ids.insert(list.Stored(i)->id);
  return ids;
}

class MaintenanceTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    a_ = StoreImage("a", 40, 12);
    b_ = StoreImage("b", 40, 12);
    c_ = StoreImage("c", 40, 12);
    ASSERT_FALSE(a_.empty() || b_.empty() || c_.empty());
    OpenQueues();
  }
  void TearDown() override {
    sources_.reset();
    jobs_.reset();
    LayoutTest::TearDown();
  }

  QueueContext Context() {
    QueueContext context{*array_};
    return context;
  }
  // The queues as the application loads them (again after a run: what the files hold).
  void OpenQueues() {
    jobs_.reset();
    sources_.reset();
    sources_ = std::make_unique<SourceQ>(Context());
    jobs_ = std::make_unique<OutQ>(Context(), control_);
    sources_->Load();
    jobs_->Load();
  }
  Maintenance::Context Maintain() {
    return Maintenance::Context{*array_, *sources_, *jobs_, modes_, [this](uint32_t command) {
                                  stateAtCommand_ = array_->state();
                                  std::lock_guard<std::mutex> lock(commandsMutex_);
                                  commands_.push_back(command);
                                }};
  }
  // Runs the operation as the maintenance menu starts it and waits for its end.
  void RunOperation(Maintenance::Operation operation) {
    {
      std::lock_guard<std::mutex> lock(commandsMutex_);
      commands_.clear();
    }
    ASSERT_TRUE(Maintenance::Start(operation, Maintain()));
    // Start sets the state itself, before the thread runs. An operation with nothing to do
    // may already have ended here; then the state is the one it ended with.
    const uint8_t atStart = array_->state();
    for (int i = 0; i < 1000 && array_->state() == DiskArray::kMaintenance; ++i) platform::SleepMs(10);
    ASSERT_NE(array_->state(), DiskArray::kMaintenance);
    for (int i = 0; i < 100 && Commands().empty(); ++i) platform::SleepMs(10);
    EXPECT_EQ(Commands(), std::vector<uint32_t>{kPanelArrayRebuilt});
    if (atStart != DiskArray::kMaintenance) {
      EXPECT_EQ(atStart, stateAtCommand_.load());
    }
  }
  // A layout of the images, written, with its id.
  std::string WriteLayout(const std::vector<std::string>& images) {
    auto layout = Layout::Create(nullptr, *array_);
    std::strcpy(layout->name, "layout");
    for (const std::string& id : images) {
      LayoutImage im{};
      std::strncpy(im.imageId, id.c_str(), sizeof im.imageId - 1);
      im.width = 40;
      im.height = 12;
      im.x = static_cast<int32_t>(layout->images.size()) * 50;
      layout->images.push_back(im);
      layout->jobs.push_back(nullptr);
    }
    layout->Bounds();
    EXPECT_TRUE(layout->Write());
    platform::SleepMs(1000);  // layout ids are made of seconds and a counter
    return layout->id;
  }
  void AddLayout(QueueDb& list, const std::string& id) {
    auto layout = Layout::Create(id.c_str(), *array_);
    ASSERT_TRUE(layout);
    list.AddLayout(layout->QueueInfo(), JOB_IDLE, true);
  }
  bool FileThere(int slot, const char* folder, const std::string& id, const char* ext) {
    return platform::FileExists(array_->MemberFile(slot, folder, id.c_str(), ext));
  }
  // An image whose data file on member 2 is gone: incomplete on a healthy array.
  void LoseData(const std::string& id) { platform::RemoveFile(array_->MemberFile(1, "data", id.c_str(), ".data")); }

  std::string a_, b_, c_;
  OutQControl control_;
  std::unique_ptr<SourceQ> sources_;
  std::unique_ptr<OutQ> jobs_;
  // The commands the maintenance thread posted (a copy, taken under their lock).
  std::vector<uint32_t> Commands() {
    std::lock_guard<std::mutex> lock(commandsMutex_);
    return commands_;
  }
  std::mutex commandsMutex_;
  std::vector<uint32_t> commands_;
  std::atomic<uint8_t> stateAtCommand_{0};
};

TEST_F(MaintenanceTest, RebuildSourceImagesListsEveryCompleteImageAndDeletesTheBrokenOnes) {
  // Stale lists: a record of an image that is gone, one in the trash and one archived.
  sources_->Recent().AddReceived(QueueImageInfo{"12-1"}, true);
  { QueueImageInfo i; i.id = a_.c_str(); sources_->Trash().AddReceived(i, true); }
  { QueueImageInfo i; i.id = b_.c_str(); sources_->Archived().AddReceived(i, true); }
  // Image c's information file is damaged: its files go.
  std::string info = array_->MemberFile(0, "source", c_.c_str(), ".image");
  ASSERT_TRUE(platform::WriteFileAtomic(info, "short", 5));

  RunOperation(Maintenance::Operation::RebuildSourceImages);
  EXPECT_EQ(array_->state(), DiskArray::kReady);
  EXPECT_EQ(array_->rebuildTotal(), 3);
  EXPECT_EQ(array_->rebuildDone(), 3);
  EXPECT_STREQ(array_->rebuildText(), "<Rebuilding 'Source images' database>...");

  OpenQueues();
  EXPECT_EQ(Ids(sources_->Recent()), (std::set<std::string>{a_, b_}));
  EXPECT_TRUE(Ids(sources_->Archived()).empty());
  EXPECT_TRUE(Ids(sources_->Trash()).empty());
  {
    QueueDb& recent = sources_->Recent();
    QueueListLock lock(recent);
    ASSERT_EQ(recent.Count(), 2);
    EXPECT_STREQ(recent.Stored(0)->id, std::min(a_, b_).c_str());  // name order
    EXPECT_STREQ(recent.Stored(0)->header.name, a_ < b_ ? "a" : "b");
    EXPECT_GT(recent.Stored(0)->size, 0.0f);
  }
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_FALSE(FileThere(slot, "source", c_, ".image"));
    EXPECT_FALSE(FileThere(slot, "data", c_, ".data"));
    EXPECT_TRUE(FileThere(slot, "data", a_, ".data"));
  }
}

TEST_F(MaintenanceTest, RebuildWithoutFilesClearsNothing) {
  for (const std::string& id : {a_, b_, c_}) JobFiles::Delete(id.c_str(), *array_);
  { QueueImageInfo i; i.id = a_.c_str(); sources_->Recent().AddReceived(i, true); }
  AddLayout(jobs_->Queued(), WriteLayout({}));
  for (const std::string& id : Maintenance::ListIds(*array_, "layout", ".layout"))
    JobFiles::DeleteLayout(id.c_str(), *array_);

  RunOperation(Maintenance::Operation::RebuildSourceImages);
  RunOperation(Maintenance::Operation::RebuildJobQueue);
  OpenQueues();
  EXPECT_EQ(Ids(sources_->Recent()).size(), 1u);
  EXPECT_EQ(Ids(jobs_->Queued()).size(), 1u);
  EXPECT_EQ(array_->state(), DiskArray::kReady);
}

TEST_F(MaintenanceTest, PurgeSourceImagesDropsRecordsWhoseFilesAreIncomplete) {
  for (QueueDb* list : {&sources_->Recent(), &sources_->Archived(), &sources_->Trash()}) list->Clear(true);
  { QueueImageInfo i; i.id = a_.c_str(); sources_->Recent().AddReceived(i, true); }
  { QueueImageInfo i; i.id = b_.c_str(); sources_->Recent().AddReceived(i, true); }
  { QueueImageInfo i; i.id = c_.c_str(); sources_->Trash().AddReceived(i, true); }
  LoseData(b_);

  RunOperation(Maintenance::Operation::PurgeSourceImages);
  EXPECT_EQ(array_->rebuildTotal(), 3);
  EXPECT_EQ(array_->rebuildDone(), 3);
  OpenQueues();
  EXPECT_EQ(Ids(sources_->Recent()), std::set<std::string>{a_});
  EXPECT_EQ(Ids(sources_->Trash()), std::set<std::string>{c_});
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_FALSE(FileThere(slot, "source", b_, ".image"));  // what was left of b is gone
    EXPECT_TRUE(FileThere(slot, "source", a_, ".image"));
  }
}

TEST_F(MaintenanceTest, PurgeOnADegradedArrayKeepsImagesThatLackOnlyTheMissingMember) {
  { QueueImageInfo i; i.id = a_.c_str(); sources_->Recent().AddReceived(i, true); }
  sources_.reset();
  jobs_.reset();
  // Member 3 (parity) is gone: every image lacks one member's files, and may.
  array_.reset();
  platform::RemoveTree(*tmp_ / "volumes/g");
  array_ = std::make_unique<DiskArray>(host_);
  array_->Start();
  ASSERT_EQ(array_->state(), DiskArray::kDegradedParity);
  OpenQueues();

  RunOperation(Maintenance::Operation::PurgeSourceImages);
  EXPECT_EQ(stateAtCommand_.load(), DiskArray::kDegradedParity);  // still degraded after the run
  OpenQueues();
  EXPECT_EQ(Ids(sources_->Recent()), std::set<std::string>{a_});
  EXPECT_TRUE(FileThere(0, "data", a_, ".data"));
}

TEST_F(MaintenanceTest, RebuildJobQueueArchivesLayoutsWithEveryImageAndDeletesTheOthers) {
  std::string whole = WriteLayout({a_, b_});
  std::string broken = WriteLayout({a_, c_});
  JobFiles::Delete(c_.c_str(), *array_);  // the image of the second layout is gone
  AddLayout(jobs_->Queued(), whole);
  AddLayout(jobs_->Printed(), broken);
  AddLayout(jobs_->Trash(), whole);

  RunOperation(Maintenance::Operation::RebuildJobQueue);
  EXPECT_EQ(array_->rebuildTotal(), 2);
  EXPECT_STREQ(array_->rebuildText(), "<Rebuilding 'Job queue' database>...");
  OpenQueues();
  EXPECT_EQ(Ids(jobs_->Archived()), std::set<std::string>{whole});
  EXPECT_TRUE(Ids(jobs_->Queued()).empty());
  EXPECT_TRUE(Ids(jobs_->Printed()).empty());
  EXPECT_TRUE(Ids(jobs_->Trash()).empty());
  {
    QueueDb& archived = jobs_->Archived();
    QueueListLock lock(archived);
    EXPECT_EQ(archived.Stored(0)->job.state, JOB_IDLE);
    EXPECT_STREQ(archived.Stored(0)->job.name, "layout");
  }
  EXPECT_TRUE(FileThere(0, "layout", whole, ".layout"));
  for (int slot = 0; slot < 3; ++slot) EXPECT_FALSE(FileThere(slot, "layout", broken, ".layout"));
}

TEST_F(MaintenanceTest, PurgeJobQueueDropsJobsWhoseImageIsGone) {
  std::string whole = WriteLayout({a_});
  std::string broken = WriteLayout({b_, a_});
  AddLayout(jobs_->Queued(), whole);
  AddLayout(jobs_->Queued(), broken);
  AddLayout(jobs_->Archived(), broken);
  AddLayout(jobs_->Trash(), whole);
  LoseData(b_);

  RunOperation(Maintenance::Operation::PurgeJobQueue);
  EXPECT_EQ(array_->rebuildTotal(), 4);
  EXPECT_EQ(array_->rebuildDone(), 4);
  EXPECT_STREQ(array_->rebuildText(), "<Purging invalid jobs>...");
  OpenQueues();
  EXPECT_EQ(Ids(jobs_->Queued()), std::set<std::string>{whole});
  EXPECT_TRUE(Ids(jobs_->Archived()).empty());
  EXPECT_EQ(Ids(jobs_->Trash()), std::set<std::string>{whole});
  for (int slot = 0; slot < 3; ++slot) EXPECT_FALSE(FileThere(slot, "layout", broken, ".layout"));
  EXPECT_TRUE(FileThere(0, "source", b_, ".image"));  // a job purge deletes layouts only
}

TEST_F(MaintenanceTest, OnlyOneOperationAtATimeAndNoneOnAFailedArray) {
  ASSERT_TRUE(array_->BeginMaintenance());
  EXPECT_FALSE(Maintenance::Start(Maintenance::Operation::PurgeJobQueue, Maintain()));
  array_->EndMaintenance();
  EXPECT_EQ(array_->state(), DiskArray::kReady);
  array_->SetState(DiskArray::kFailure);
  EXPECT_FALSE(Maintenance::Start(Maintenance::Operation::PurgeJobQueue, Maintain()));
  EXPECT_EQ(array_->state(), DiskArray::kFailure);
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
