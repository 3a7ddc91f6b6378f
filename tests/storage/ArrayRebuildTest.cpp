// Degraded reads and rebuilds of a three-member array.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <map>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "storage/JobFiles.h"
#include "storage/LayoutFile.h"
#include "storage/PanelCommands.h"
#include "storage/ReceivedJob.h"
#include "tests/storage/StorageFixture.h"

using Message = FakeArrayHost::Message;

class ArrayRebuildTest : public StorageTest {
 protected:
  // Stores three jobs of different heights and one layout; returns their ids.
  std::vector<std::string> StoreJobs(DiskArray& array) {
    std::mt19937 rng(42);
    std::vector<std::string> ids;
    for (int height : {1, 7, 30}) {
      std::vector<TestLine> lines;
      for (int i = 0; i < height; ++i) lines.push_back(RandomLine(rng, 700, 1 + i % 8));
      if (height == 30) lines[12].planes.assign(8, {});  // an empty line in the middle
      ids.push_back(StoreJob(array, lines, 2800));
      EXPECT_FALSE(ids.back().empty());
      jobLines_[ids.back()] = lines;
    }
    LayoutFileHeader h{};
    std::strcpy(h.id, "1765584000-1");
    h.copies = 2;
    h.imageCount = 1;
    LayoutImage image{};
    std::strcpy(image.imageId, ids[1].c_str());
    EXPECT_TRUE(LayoutFile::Write(h, &image, array));
    return ids;
  }

  // Every file below "<volume>/Brevant" except the marker, by relative path.
  std::map<std::string, std::string> Snapshot(char letter) {
    std::map<std::string, std::string> files;
    for (const char* dir : {"data", "source", "layout", "receiving"})
      for (const platform::DirEntry& e : platform::ListDir(File(letter, dir), "*"))
        files[std::string(dir) + "/" + e.name] = ReadBytes(File(letter, std::string(dir) + "/" + e.name));
    return files;
  }

  void ExpectJobReadsBack(DiskArray& array, const std::string& id) {
    std::vector<TestLine>& lines = jobLines_[id];
    ReceivedJob job(array, &modes_);
    job.Init(id.c_str(), false);
    ASSERT_TRUE(job.OpenForReading()) << id;
    const size_t planeBytes = static_cast<size_t>(job.bytesPerPlaneLine) + 1;
    for (size_t n = 0; n < lines.size(); ++n) {
      const uint8_t* const* planes = job.ReadLine(static_cast<int>(n), 5, 0);
      for (int p = 0; p < 8; ++p) {
        const std::vector<uint8_t>& want = lines[n].planes[p];
        if (want.empty()) {
          ASSERT_EQ(planes[p][0], 0) << id << " line " << n << " plane " << p;
        } else {
          ASSERT_EQ(0, std::memcmp(planes[p], want.data(), planeBytes)) << id << " line " << n << " plane " << p;
        }
      }
    }
    job.Finish();
  }

  std::map<std::string, std::vector<TestLine>> jobLines_;
};

TEST_F(ArrayRebuildTest, DegradedReadReturnsExactlyTheLostLine) {
  auto array = StartArray();
  std::vector<std::string> ids = StoreJobs(*array);
  // The stored records of member 2 before it goes.
  std::string lost = ReadBytes(File('f', "data/" + ids[2] + ".data"));
  RemoveVolume('f');
  host_.messages.clear();
  DiskArray degraded(host_);
  degraded.Start();
  ASSERT_EQ(degraded.state(), DiskArray::kDegradedData);
  EXPECT_EQ(host_.messages, (std::vector<Message>{{311, 2}}));

  ReceivedJob job(degraded, &modes_);
  job.Init(ids[2].c_str(), false);
  EXPECT_EQ(job.missingMember, 1);
  ASSERT_TRUE(job.OpenForReading());
  std::string rebuilt;
  std::vector<uint8_t> buffer(job.lineBufferSize() + 16);
  for (int line = 1; line < 30; line += 2) {
    long n = job.ReconstructRecord(line, buffer.data(), job.lineBufferSize());
    ASSERT_GE(n, 0);
    rebuilt.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
  }
  EXPECT_EQ(rebuilt, lost);
  job.Finish();
  for (const std::string& id : ids) ExpectJobReadsBack(degraded, id);

  // Jobs received while degraded leave the missing member out and still read back.
  std::mt19937 rng(8);
  std::vector<TestLine> lines;
  for (int i = 0; i < 9; ++i) lines.push_back(RandomLine(rng, 300));
  std::string id = StoreJob(degraded, lines, 1200);
  ASSERT_FALSE(id.empty());
  jobLines_[id] = lines;
  ExpectJobReadsBack(degraded, id);
  int64_t bytes;
  EXPECT_TRUE(JobFiles::Complete(id.c_str(), bytes, degraded));

  // After a rebuild onto a new volume the rebuilt member's records sit where the line
  // index of the degraded reception put them.
  AddVolume('h');
  DiskArray replaced(host_);
  replaced.Start();
  replaced.WaitForRebuild();
  ASSERT_EQ(replaced.state(), DiskArray::kReady);
  ReceivedJob check(replaced, &modes_);
  check.Init(id.c_str(), false);
  ASSERT_TRUE(check.OpenForReading());
  EXPECT_EQ(check.missingMember, -1);
  check.Finish();
  ExpectJobReadsBack(replaced, id);
}

TEST_F(ArrayRebuildTest, RebuildRestoresMissingMember) {
  struct Case {
    char missing;
    int slot;
    uint8_t state;
  } cases[] = {{'f', 1, DiskArray::kDegradedData},
               {'g', 2, DiskArray::kDegradedParity},
               {'e', 0, DiskArray::kDegradedData}};
  for (const Case& c : cases) {
    SetUp();
    host_ = FakeArrayHost();
    jobLines_.clear();
    std::vector<std::string> ids;
    std::map<std::string, std::string> before;
    {
      auto array = StartArray();
      ids = StoreJobs(*array);
      before = Snapshot(c.missing);
    }
    // Member `missing` is replaced by an empty volume H.
    RemoveVolume(c.missing);
    AddVolume('h');
    // A job received while the parity member is missing gets its parity from the rebuild.
    uint32_t from = HVFlog::Instance().WriteCount();
    DiskArray array(host_);
    // Progress at the end of the first pass: the syncing phase, every file copied.
    struct Progress {
      int phase = -1, total = -1, done = -1;
      std::string text;
    } first;
    // A layout is also written then, after the first pass copied the layouts: it must
    // reach the members it belongs on all the same.
    LayoutFileHeader late{};
    std::strcpy(late.id, "1765584000-9");
    host_.onSave = [&] {
      if (first.phase >= 0) return;
      first = {array.rebuildPhase(), array.rebuildTotal(), array.rebuildDone(), array.rebuildText()};
      EXPECT_TRUE(LayoutFile::Write(late, nullptr, array));
    };
    array.Start();
    EXPECT_EQ(array.state(), c.state) << c.missing;
    EXPECT_EQ(array.Letter(c.slot), 'H');
    array.WaitForRebuild();
    EXPECT_TRUE(Contains(LogSince(from), "Rebuilding RAID...")) << c.missing;
    EXPECT_EQ(array.state(), DiskArray::kReady) << c.missing;
    EXPECT_FALSE(array.rebuilding());
    EXPECT_EQ(ReadMarker('h'), std::to_string(c.slot + 1) + " 3");
    EXPECT_EQ(host_.commands, (std::vector<uint32_t>{kPanelArrayRebuilt})) << c.missing;
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_GE(host_.saves, 1);
    EXPECT_EQ(first.phase, DiskArray::kPhaseSyncing);
    EXPECT_EQ(first.text, "<syncing disks>...");
    EXPECT_EQ(first.done, first.total);
    EXPECT_GE(first.total, 6) << c.missing;  // three ".index" and three ".image" at least
    EXPECT_EQ(array.rebuildPhase(), DiskArray::kPhaseNone);
    host_.onSave = nullptr;

    // Everything the lost member held is back byte for byte (the parity member also
    // gets the layouts).
    std::map<std::string, std::string> after = Snapshot('h');
    for (auto& [name, bytes] : before) EXPECT_TRUE(after[name] == bytes) << c.missing << " " << name;
    EXPECT_TRUE(after.count("layout/1765584000-1.layout")) << c.missing;
    for (const std::string& id : ids) ExpectJobReadsBack(array, id);
    // The first member and the next hold every layout, the one written late included.
    for (int slot : {0, 1}) {
      const char letter = static_cast<char>(std::tolower(array.Letter(slot)));
      EXPECT_TRUE(platform::FileExists(File(letter, "layout/1765584000-9.layout"))) << c.missing << " " << letter;
      EXPECT_TRUE(platform::FileExists(File(letter, "layout/1765584000-1.layout"))) << c.missing << " " << letter;
    }

    // The next start finds a complete array, and every layout where it reads them.
    DiskArray next(host_);
    next.Start();
    EXPECT_EQ(next.state(), DiskArray::kReady);
    EXPECT_EQ(next.Letter(c.slot), 'H');
    for (const char* id : {"1765584000-1", "1765584000-9"}) {
      LayoutFileHeader h;
      std::vector<LayoutImage> images;
      int64_t modified = 0;
      EXPECT_TRUE(LayoutFile::Read(id, h, images, modified, next)) << c.missing << " " << id;
    }
  }
}

TEST_F(ArrayRebuildTest, JobsReceivedWithoutParityAreCompletedByTheRebuild) {
  { auto array = StartArray(); }
  RemoveVolume('g');
  AddVolume('h', true);  // not a candidate yet
  DiskArray degraded(host_);
  degraded.Start();
  ASSERT_EQ(degraded.state(), DiskArray::kDegradedParity);
  std::mt19937 rng(4);
  std::vector<TestLine> lines;
  for (int i = 0; i < 13; ++i) lines.push_back(RandomLine(rng, 500));
  std::string id = StoreJob(degraded, lines, 2000);
  ASSERT_FALSE(id.empty());
  jobLines_[id] = lines;

  // H gets its folder: the next start rebuilds the parity of that job.
  AddVolume('h');
  DiskArray array(host_);
  array.Start();
  array.WaitForRebuild();
  ASSERT_EQ(array.state(), DiskArray::kReady);
  ASSERT_TRUE(platform::FileExists(File('h', "data/" + id + ".data")));
  // The rebuilt parity lets a lost data member be read back.
  RemoveVolume('e');
  DiskArray without(host_);
  without.Start();
  ASSERT_EQ(without.state(), DiskArray::kDegradedData);
  ExpectJobReadsBack(without, id);
}

TEST_F(ArrayRebuildTest, LayoutFileRoundTrip) {
  auto array = StartArray();
  LayoutFileHeader h{};
  std::strcpy(h.id, "1765584000-7");
  std::strcpy(h.name, "two images");
  std::strcpy(h.profile, "profile");
  h.preview[0] = 0x11;
  h.preview[39999] = 0x22;
  h.printMode.letter = 'B';
  h.printMode.direction = 2;
  h.copies = 5;
  h.imageCount = 2;
  LayoutImage images[2] = {};
  std::strcpy(images[0].imageId, "1-1");
  images[0].width = 100;
  images[1].stepY = 9;
  ASSERT_TRUE(LayoutFile::Write(h, images, *array));
  std::string bytes = ReadBytes(File('e', "layout/1765584000-7.layout"));
  ASSERT_EQ(bytes.size(), 40468u + 256);
  EXPECT_EQ(bytes[24], 't');
  EXPECT_EQ(bytes[408], 0x11);
  EXPECT_EQ(bytes[40408], 'B');
  EXPECT_EQ(bytes[40408 + 47], 2);
  EXPECT_EQ(bytes[40460], 5);
  EXPECT_EQ(bytes[40464], 2);
  EXPECT_EQ(bytes[40468 + 24], 100);
  EXPECT_EQ(bytes[40468 + 128 + 52], 9);

  LayoutFileHeader r;
  std::vector<LayoutImage> read;
  int64_t modified = 0;
  ASSERT_TRUE(LayoutFile::Read("1765584000-7", r, read, modified, *array));
  EXPECT_STREQ(r.name, "two images");
  EXPECT_EQ(r.copies, 5);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].stepY, 9);
  EXPECT_GT(modified, 1700000000);

  // A count that does not match the file is refused.
  bytes[40464] = 3;
  platform::WriteFileAtomic(File('e', "layout/1765584000-7.layout"), bytes.data(), bytes.size());
  EXPECT_FALSE(LayoutFile::Read("1765584000-7", r, read, modified, *array));
  EXPECT_FALSE(LayoutFile::Read("1765584000-8", r, read, modified, *array));

  EXPECT_TRUE(platform::FileExists(File('f', "layout/1765584000-7.layout")));  // the second copy
  JobFiles::DeleteLayout("1765584000-7", *array);
  EXPECT_FALSE(platform::FileExists(File('e', "layout/1765584000-7.layout")));
  EXPECT_FALSE(platform::FileExists(File('f', "layout/1765584000-7.layout")));
}

TEST_F(ArrayRebuildTest, InterruptedRebuildCompletesAtTheNextStart) {
  std::vector<std::string> ids;
  std::map<std::string, std::string> before;
  {
    auto array = StartArray();
    ids = StoreJobs(*array);
    std::mt19937 rng(6);
    std::vector<TestLine> lines;
    for (int i = 0; i < 400; ++i) lines.push_back(RandomLine(rng, 2000));
    ids.push_back(StoreJob(*array, lines, 8000));
    jobLines_[ids.back()] = lines;
    before = Snapshot('f');
  }
  RemoveVolume('f');
  AddVolume('h');
  {
    // The program ends while the rebuild may still run: it stops without a marker.
    DiskArray array(host_);
    array.Start();
  }
  EXPECT_TRUE(platform::ListDir(File('h', "receiving"), "*").empty() || !HasMarker('h'));
  DiskArray array(host_);
  array.Start();
  array.WaitForRebuild();
  EXPECT_EQ(array.state(), DiskArray::kReady);
  EXPECT_EQ(ReadMarker('h'), "2 3");
  std::map<std::string, std::string> after = Snapshot('h');
  for (auto& [name, bytes] : before) EXPECT_TRUE(after[name] == bytes) << name;
  for (const std::string& id : ids) ExpectJobReadsBack(array, id);
}

TEST_F(ArrayRebuildTest, ReceptionStartedDuringTheRebuildGetsItsFileOnTheNewMember) {
  std::vector<std::string> ids;
  {
    auto array = StartArray();
    ids = StoreJobs(*array);
  }
  RemoveVolume('f');
  AddVolume('h');
  DiskArray array(host_);
  // At the end of the first pass (array still degraded) a reception starts that leaves
  // the new member out; it ends only after the rebuild has set the array ready.
  std::unique_ptr<ReceivedJob> job;  // made on the rebuild's thread, read here once `started` is set
  std::atomic<bool> started{false};
  std::mt19937 rng(12);
  std::vector<TestLine> lines;
  for (int i = 0; i < 9; ++i) lines.push_back(RandomLine(rng, 300));
  host_.onSave = [&] {
    if (job) return;
    job = std::make_unique<ReceivedJob>(array, &modes_);
    job->Init(nullptr, false);
    MakeHeader(job->header, 1200, static_cast<int>(lines.size()));
    ASSERT_TRUE(job->CreateFiles());
    EXPECT_EQ(job->missingMember, 1);
    for (TestLine& l : lines) job->WriteLine(l.Pointers());
    started.store(true, std::memory_order_release);
  };
  array.Start();
  for (int i = 0; i < 1000 && !(started.load(std::memory_order_acquire) && array.state() == DiskArray::kReady); ++i)
    platform::SleepMs(10);
  ASSERT_TRUE(started.load(std::memory_order_acquire));
  ASSERT_TRUE(job);
  ASSERT_EQ(array.state(), DiskArray::kReady);
  EXPECT_TRUE(array.rebuilding());  // waiting for the reception
  job->Finish();
  ASSERT_EQ(job->state, ReceivedJob::kComplete);
  std::string id = job->id;
  jobLines_[id] = lines;
  array.WaitForRebuild();
  host_.onSave = nullptr;
  EXPECT_EQ(ReadMarker('h'), "2 3");
  EXPECT_TRUE(platform::FileExists(File('h', "data/" + id + ".data")));
  int64_t bytes = 0;
  EXPECT_TRUE(JobFiles::Complete(id.c_str(), bytes, array));
  ExpectJobReadsBack(array, id);
}
