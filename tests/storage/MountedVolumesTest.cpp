// The array on real file systems: three small ext4 images mounted through loop devices.
// Needs root and loop devices; skipped where they are not available.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "storage/ReceivedJob.h"
#include "tests/storage/StorageFixture.h"
#include "tests/support/LoopVolume.h"

using Message = FakeArrayHost::Message;

class MountedVolumesTest : public StorageTest {
 protected:
  // Mounts a new ext4 file system of `megabytes` as volume `letter`; false, with why_
  // saying so, when the machine does not allow it.
  bool Mount(char letter, int megabytes) {
    auto volume = std::make_unique<LoopVolume>();
    const std::string name = std::string("disk-") + letter + "-" + std::to_string(++mounts_);
    if (!volume->Mount(tmp_->path(), name, megabytes, why_)) return false;
    std::filesystem::remove_all(VolumeDir(letter));
    std::filesystem::create_directory_symlink(volume->point(), VolumeDir(letter));
    const std::string brevant = volume->point() + "/Brevant";
    volumes_[letter] = std::move(volume);
    return platform::MakeDirs(brevant);
  }

  LoopVolume& Disk(char letter) { return *volumes_.at(letter); }

  // Unmounts every volume.
  void UnmountAll() { volumes_.clear(); }

  void TearDown() override {
    UnmountAll();
    StorageTest::TearDown();
  }

  std::map<char, std::unique_ptr<LoopVolume>> volumes_;
  int mounts_ = 0;
  std::string why_;
};

TEST_F(MountedVolumesTest, UnmountedMemberIsDegradedAtTheNextStart) {
  if (!Mount('e', 24) || !Mount('f', 32) || !Mount('g', 32)) GTEST_SKIP() << why_;

  std::string id;
  std::vector<TestLine> lines;
  {
    DiskArray array(host_);
    array.Start();
    ASSERT_EQ(array.state(), DiskArray::kReady);
    // Capacity: two data members of the smallest volume's size.
    uint64_t freeBytes = 0, totalBytes = 0;
    ASSERT_TRUE(platform::VolumeSpace('e', freeBytes, totalBytes));
    double total = 0, freeSpace = 0;
    array.Capacity(total, freeSpace);
    EXPECT_NEAR(total, 2.0 * static_cast<double>(totalBytes) / 1024 / 1024, 0.01);
    EXPECT_GT(freeSpace, 0.0);
    EXPECT_LT(freeSpace, total);

    std::mt19937 rng(1);
    for (int i = 0; i < 40; ++i) lines.push_back(RandomLine(rng, 2000));
    id = StoreJob(array, lines, 8000);
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(DiskArray::FlushVolume('F'));
  }

  Disk('f').Unmount();
  DiskArray degraded(host_);
  degraded.Start();
  EXPECT_EQ(degraded.state(), DiskArray::kDegradedData);
  EXPECT_EQ(host_.messages, (std::vector<Message>{{311, 2}}));

  ReceivedJob job(degraded, &modes_);
  job.Init(id.c_str(), false);
  ASSERT_TRUE(job.OpenForReading());
  for (size_t n = 0; n < lines.size(); ++n) {
    const uint8_t* const* planes = job.ReadLine(static_cast<int>(n), 0, 0);
    for (int p = 0; p < 8; ++p)
      ASSERT_EQ(0, std::memcmp(planes[p], lines[n].planes[p].data(), lines[n].planes[p].size())) << n;
  }
  job.Finish();
}

// A member whose disk stops taking writes near the end of a reception: its files are still
// created and moved (the file system holds them in memory), but the flush at the end
// fails, and with it the job; nothing of the job stays on the other members.
TEST_F(MountedVolumesTest, FlushFailureOnOneMemberFailsTheJob) {
  AddVolume('e');
  AddVolume('g');
  if (!Mount('f', 32)) GTEST_SKIP() << why_;

  DiskArray array(host_);
  array.Start();
  ASSERT_EQ(array.state(), DiskArray::kReady);
  // E and G are folders on one disk, F has its own.
  bool flushed[3] = {};
  EXPECT_EQ(DiskArray::FlushVolumes("EFG", 3, flushed), 2);
  EXPECT_TRUE(flushed[0] && flushed[1] && flushed[2]);

  // A single line goes to the first data member (E): member F's ".data" stays empty, so no
  // write reaches its disk before the flush.
  ReceivedJob job(array, &modes_);
  job.Init(nullptr, false);
  MakeHeader(job.header, 8000, 1);
  ASSERT_TRUE(job.CreateFiles());
  std::mt19937 rng(3);
  TestLine line = RandomLine(rng, 2000);
  ASSERT_TRUE(job.WriteLine(line.Pointers()));
  if (!Disk('f').Fail(why_)) GTEST_SKIP() << why_;

  const uint32_t from = HVFlog::Instance().WriteCount();
  job.Finish();
  EXPECT_EQ(job.state, ReceivedJob::kFailed);
  EXPECT_STREQ(job.message, "<Cannot create storage file>");
  const std::vector<std::string> log = LogSince(from);
  EXPECT_TRUE(Contains(log, "Finish: cannot flush volume F"));
  EXPECT_FALSE(Contains(log, "Finish: cannot flush volume E"));
  EXPECT_FALSE(Contains(log, "Finish: cannot flush volume G"));
  for (char c : {'e', 'g'})
    for (const char* folder : {"data", "source", "receiving"})
      for (const auto& entry : std::filesystem::directory_iterator(File(c, folder)))
        EXPECT_EQ(entry.path().filename().string().find(job.id), std::string::npos) << entry.path();
}

// A member's disk is pulled in the middle of a reception: that job fails with its message
// and leaves nothing on the other members; the job stored before reads back exactly from
// the other members (and the parity), and the next reception is stored without the lost
// member. Whichever member it is: the first (which also holds the copies read first), the
// second, or the parity member.
TEST_F(MountedVolumesTest, DiskPulledDuringReceptionFailsOnlyThatJob) {
  struct Case {
    int pulled;               // member slot
    const char* writeError;   // log line of the failed job
  } cases[] = {
      {0, "WriteLine: write error (5) on member 1"},
      {1, "WriteLine: write error (5) on member 2"},
      {2, "WriteLine: write error (5) on the parity member"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pulled);
    UnmountAll();
    const char pulled = static_cast<char>('e' + c.pulled);
    for (char letter : {'e', 'f', 'g'})
      if (!Mount(letter, 32)) GTEST_SKIP() << why_;
    DiskArray array(host_);
    array.Start();
    ASSERT_EQ(array.state(), DiskArray::kReady);
    // The lost member's lines come from the parity; a lost parity member leaves none missing.
    const int missing = c.pulled == array.paritySlot() ? -1 : c.pulled;
    auto expectStored = [&](const std::string& id, std::vector<TestLine>& want) {
      ReceivedJob reader(array, &modes_);
      reader.Init(id.c_str(), false);
      ASSERT_EQ(reader.state, ReceivedJob::kComplete) << reader.message;
      ASSERT_TRUE(reader.OpenForReading()) << reader.message;
      EXPECT_EQ(reader.missingMember, missing);
      for (size_t n = 0; n < want.size(); ++n) {
        const uint8_t* const* planes = reader.ReadLine(static_cast<int>(n), 0, 0);
        for (int p = 0; p < 8; ++p)
          ASSERT_EQ(0, std::memcmp(planes[p], want[n].planes[p].data(), want[n].planes[p].size())) << n;
      }
      reader.Finish();
    };

    std::mt19937 rng(5);
    std::vector<TestLine> before, lines, after;
    for (int i = 0; i < 30; ++i) before.push_back(RandomLine(rng, 3000));
    const std::string kept = StoreJob(array, before, 12000);
    ASSERT_FALSE(kept.empty());

    // Enough lines that every member has written to its disk before it goes, and goes on after.
    for (int i = 0; i < 600; ++i) lines.push_back(RandomLine(rng, 3000));
    ReceivedJob job(array, &modes_);
    job.Init(nullptr, false);
    MakeHeader(job.header, 12000, static_cast<int>(lines.size()));
    ASSERT_TRUE(job.CreateFiles());
    for (size_t n = 0; n < lines.size() / 2; ++n) ASSERT_TRUE(job.WriteLine(lines[n].Pointers()));
    if (!Disk(pulled).Pull(why_)) GTEST_SKIP() << why_;
    uint32_t from = HVFlog::Instance().WriteCount();
    for (size_t n = lines.size() / 2; n < lines.size(); ++n) job.WriteLine(lines[n].Pointers());
    job.Finish();
    EXPECT_EQ(job.state, ReceivedJob::kFailed);
    EXPECT_STREQ(job.message, "<Cannot create storage file>");
    std::vector<std::string> log = LogSince(from);
    EXPECT_TRUE(Contains(log, c.writeError));
    EXPECT_TRUE(Contains(log, "Finish: storage file not written"));
    for (int k = 0; k < 3; ++k) {
      if (k == c.pulled) continue;
      for (const char* sub : {"data", "source", "receiving"})
        for (const auto& entry : std::filesystem::directory_iterator(File(static_cast<char>('e' + k), sub)))
          EXPECT_EQ(entry.path().filename().string().find(job.id), std::string::npos) << entry.path();
    }
    expectStored(kept, before);

    for (int i = 0; i < 30; ++i) after.push_back(RandomLine(rng, 3000));
    from = HVFlog::Instance().WriteCount();
    const std::string next = StoreJob(array, after, 12000);
    ASSERT_FALSE(next.empty());
    EXPECT_TRUE(Contains(LogSince(from), "CreateFiles: fopen error (5)"));
    expectStored(next, after);
  }
}

// The disk of a surviving member fails while the rebuild reads from it: that job is not
// rebuilt (and leaves no file on the new member), and the rebuild, like the process,
// goes on.
TEST_F(MountedVolumesTest, DiskFailingDuringTheRebuildFailsOnlyThatJob) {
  if (!Mount('e', 32)) GTEST_SKIP() << why_;
  AddVolume('f');
  AddVolume('g');
  std::string id;
  {
    DiskArray array(host_);
    array.Start();
    ASSERT_EQ(array.state(), DiskArray::kReady);
    std::mt19937 rng(8);
    std::vector<TestLine> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(RandomLine(rng, 3000));
    id = StoreJob(array, lines, 12000);
    ASSERT_FALSE(id.empty());
  }
  // Member 2 is replaced by an empty volume; member 1's disk then fails with its small
  // files (information, index, marker) still in memory and its line data only on the disk.
  RemoveVolume('f');
  AddVolume('h');
  const std::string data = File('e', "data/" + id + ".data");
  ASSERT_FALSE(ReadBytes(File('e', "source/" + id + ".image")).empty());
  ASSERT_FALSE(ReadBytes(File('e', "data/" + id + ".index")).empty());
  const int fd = ::open(data.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  if (!Disk('e').Fail(why_)) GTEST_SKIP() << why_;

  const uint32_t from = HVFlog::Instance().WriteCount();
  DiskArray array(host_);
  array.Start();
  ASSERT_EQ(array.state(), DiskArray::kDegradedData);
  array.WaitForRebuild();
  EXPECT_TRUE(Contains(LogSince(from), "Rebuild: job " + id + " cannot be rebuilt"));
  EXPECT_FALSE(platform::FileExists(File('h', "data/" + id + ".data")));
  EXPECT_TRUE(platform::ListDir(File('h', "receiving"), "*").empty());
}
