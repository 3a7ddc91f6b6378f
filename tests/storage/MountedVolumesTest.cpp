// The array on real file systems: three small ext4 images mounted through loop devices.
// Needs root and loop devices; skipped where they are not available.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/Volumes.h"
#include "storage/ReceivedJob.h"
#include "tests/storage/StorageFixture.h"

using Message = FakeArrayHost::Message;

class MountedVolumesTest : public StorageTest {
 protected:
  static int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"sh", "-c", "exec \"$0\" \"$@\" >/dev/null 2>&1"});
    return platform::SpawnArgs(args, true);
  }

  // Mounts a new ext4 file system of `megabytes` as volume `letter`; false when the
  // machine does not allow it.
  bool Mount(char letter, int megabytes) {
    std::string image = *tmp_ / (std::string(1, letter) + ".img");
    std::string point = *tmp_ / ("mnt-" + std::string(1, letter));
    platform::MakeDirs(point);
    if (Run({"truncate", "-s", std::to_string(megabytes) + "M", image}) != 0) return false;
    if (Run({"mkfs.ext4", "-q", "-F", image}) != 0) return false;
    if (Run({"mount", "-o", "loop", image, point}) != 0) return false;
    mounted_.push_back(point);
    std::filesystem::create_directory_symlink(point, VolumeDir(letter));
    return platform::MakeDirs(point + "/Brevant");
  }

  void Unmount(char letter) {
    std::string point = *tmp_ / ("mnt-" + std::string(1, letter));
    Run({"umount", point});
    mounted_.erase(std::remove(mounted_.begin(), mounted_.end(), point), mounted_.end());
  }

  void TearDown() override {
    for (const std::string& point : mounted_) Run({"umount", point});
    mounted_.clear();
    StorageTest::TearDown();
  }

  std::vector<std::string> mounted_;
};

TEST_F(MountedVolumesTest, UnmountedMemberIsDegradedAtTheNextStart) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for loop mounts";
  if (!Mount('e', 24) || !Mount('f', 32) || !Mount('g', 32)) GTEST_SKIP() << "loop devices cannot be mounted here";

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

  Unmount('f');
  DiskArray degraded(host_);
  degraded.Start();
  EXPECT_EQ(degraded.state(), DiskArray::kDegradedData);
  EXPECT_EQ(host_.messages, (std::vector<Message>{{311, 2}}));

  ReceivedJob job(degraded);
  job.Init(id.c_str(), false);
  ASSERT_TRUE(job.OpenForReading());
  for (size_t n = 0; n < lines.size(); ++n) {
    const uint8_t* const* planes = job.ReadLine(static_cast<int>(n), 0, 0);
    for (int p = 0; p < 8; ++p)
      ASSERT_EQ(0, std::memcmp(planes[p], lines[n].planes[p].data(), lines[n].planes[p].size())) << n;
  }
  job.Finish();
}
