// The queue lists and the rebuild of an array member: the lists live on slots 0 and 1,
// so a rebuilt slot 0 holds them only once they have been saved onto it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "queues/OutQ.h"
#include "queues/QueueListLock.h"
#include "queues/QueueListSaver.h"
#include "queues/SourceQ.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "tests/support/TempDir.h"

namespace {

// An array host whose rebuild saves the lists through `saver`.
class SavingHost : public ArrayHost {
 public:
  void RaiseMessage(int, int) override {}
  void PostCommand(uint32_t) override {}
  bool IsEmbedded() override { return false; }
  std::vector<std::string> PhysicalDiskIds() override { return {}; }
  bool SaveQueueLists() override { return saver ? saver() : true; }
  std::function<bool()> saver;
};

// Record counts of the eight saved lists.
std::vector<int> Counts(SourceQ& s, OutQ& o) {
  std::vector<int> counts;
  for (QueueDb* list : {&s.Recent(), &s.Archived(), &s.Trash(), &o.Queued(), &o.Active(), &o.Printed(),
                        &o.Archived(), &o.Trash()}) {
    QueueListLock lock(*list);
    counts.push_back(list->Count());
  }
  return counts;
}

TEST(QueueListSaver, EveryListReachesARebuiltFirstMemberAndLoadsAfterARestart) {
  TempDir tmp;
  const std::string root = tmp / "volumes";
  platform::SetVolumeRoot(root);
  for (char c : {'e', 'f', 'g'}) ASSERT_TRUE(platform::MakeDirs(root + "/" + c + "/Brevant"));
  SavingHost host;
  const std::vector<int> expected = {1, 2, 3, 1, 1, 2, 1, 3};
  {
    DiskArray array(host);
    array.Start();
    ASSERT_EQ(array.state(), DiskArray::kReady);
    SourceQ source(QueueContext{array});
    source.Load();
    OutQControl control;
    OutQ jobs(QueueContext{array}, control);
    jobs.Load();
    int n = 0;
    auto image = [&n](QueueDb& list, int count) {
      for (int i = 0; i < count; ++i) {
        auto r = std::make_unique<QueueRecord>();
        std::snprintf(r->id, sizeof r->id, "1700000000-%d", ++n);
        list.Append(*r, true);
      }
    };
    auto job = [&n](QueueDb& list, int count) {
      for (int i = 0; i < count; ++i) {
        QueueLayoutInfo info;
        std::snprintf(info.id, sizeof info.id, "1700000100-%d", ++n);
        list.AddLayout(info, 0, true);
      }
    };
    image(source.Recent(), 1);
    image(source.Archived(), 2);
    image(source.Trash(), 3);
    job(jobs.Queued(), 1);
    job(jobs.Active(), 1);
    job(jobs.Printed(), 2);
    job(jobs.Archived(), 1);
    job(jobs.Trash(), 3);
    ASSERT_EQ(Counts(source, jobs), expected);
  }

  // The first member's disk is replaced by an empty one, which the next boot rebuilds.
  // As at boot, the saver is installed before the array starts and the queues load after
  // it (this array holds no job, so its rebuild has nothing but the lists to do).
  ASSERT_TRUE(platform::RemoveTree(root + "/e"));
  ASSERT_TRUE(platform::MakeDirs(root + "/h/Brevant"));
  {
    DiskArray array(host);
    SourceQ source(QueueContext{array});
    OutQControl control;
    OutQ jobs(QueueContext{array}, control);
    host.saver = QueueListSaver(source, jobs);
    array.Start();
    ASSERT_EQ(array.Letter(0), 'H');
    source.Load();
    jobs.Load();
    EXPECT_EQ(Counts(source, jobs), expected) << "loaded during the rebuild";
    array.WaitForRebuild();
    EXPECT_EQ(array.state(), DiskArray::kReady);
    host.saver = nullptr;
  }

  // After a restart every list loads from the rebuilt member.
  DiskArray array(host);
  array.Start();
  ASSERT_EQ(array.state(), DiskArray::kReady);
  ASSERT_EQ(array.Letter(0), 'H');
  SourceQ source(QueueContext{array});
  source.Load();
  OutQControl control;
  OutQ jobs(QueueContext{array}, control);
  jobs.Load();
  EXPECT_EQ(Counts(source, jobs), expected) << "loaded after the restart";
  for (const char* name : {"Source.db", "Out.db", "Out_Active.db", "Out_Printed.db", "Out_Archive.db",
                           "Out_Trash.db", "Source_Archive.db", "Source_Trash.db"})
    EXPECT_TRUE(platform::FileExists(root + "/h/Brevant/" + name)) << name;
}

}  // namespace
