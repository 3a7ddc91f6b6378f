// Job-file creation and finishing, and layout writes, with every open, write, fsync and
// rename failing in turn: what is left is the old or the new state, whole, with an error
// in the log, and no other file changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "storage/DiskArray.h"
#include "storage/LayoutFile.h"
#include "storage/ReceivedJob.h"
#include "tests/storage/StorageFixture.h"
#include "tests/support/FileFaultSweep.h"

namespace {

// Fixture that keeps one DiskArray alive across the prepare, run and check callbacks of a sweep,
// so the check reads through the same array the run wrote with.
class FileFaultSweepTest : public StorageTest {
 protected:
  // A fresh array on E, F, G (parity on G) for every run of a sweep.
  void FreshArray() {
    // The old array is released before its volumes are removed, and only then is a new array
    // started on fresh E, F and G folders, so every run of a sweep begins from the same files.
    array_.reset();
    for (char c : {'e', 'f', 'g'}) RemoveVolume(c);
    array_ = StartArray();
  }
  // Suffix test that is false when the tail is longer than the string; "x/1234567890-7.layout"
  // matches "1234567890-7.layout" by comparing its last 19 characters.
  bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
  std::unique_ptr<DiskArray> array_;
};

// True as soon as one of the texts was logged after write count `from`, so a check can accept
// several wordings of the same failure.
bool AnyLoggedSince(uint32_t from, std::initializer_list<const char*> texts) {
  for (const char* t : texts)
    if (LoggedSince(from, t)) return true;
  return false;
}

TEST_F(FileFaultSweepTest, JobCreationAndFinishingLeaveAWholeJobOrNothing) {
  InstallPrintModes();
  std::mt19937 rng(5);
  std::vector<TestLine> lines;
  for (int i = 0; i < 9; ++i) lines.push_back(RandomLine(rng, 300));
  std::map<std::string, std::string> before;
  uint32_t from = 0;
  ReceivedJob::State state = ReceivedJob::kFailed;
  std::string id;
  int complete = 0, failed = 0;
  // The first callback prepares each run, the second runs with one file operation made to fail,
  // the third checks the result; the returned counts are indexed by kind of file operation.
  auto sweep = SweepFileFaults(
      [&] {
        FreshArray();
        std::vector<TestLine> first(lines.begin(), lines.begin() + 3);
        // A job stored before the failing run: the snapshot taken after it lets the check prove
        // that this older job was left untouched.
        ASSERT_FALSE(StoreJob(*array_, first, 1200).empty());  // a job stored earlier
        before = SnapshotTree(root_);
        from = HVFlog::Instance().WriteCount();
      },
      [&] {
        // As the data port does it: a failed creation is finished as well.
        ReceivedJob job(*array_, &modes_);
        job.Init(nullptr, false);
        MakeHeader(job.header, 1200, static_cast<int>(lines.size()));
        // WriteLine results are ignored here; the outcome is judged only from job.state after
        // Finish.
        if (job.CreateFiles())
          for (TestLine& l : lines) job.WriteLine(l.Pointers());
        job.Finish();
        // The state and id are copied out because the job is destroyed when this callback returns,
        // before the check runs.
        state = static_cast<ReceivedJob::State>(job.state);
        id = job.id;
      },
      [&](const FileFaultCase& c) {
        const auto after = SnapshotTree(root_);
        // Every run has one operation failing, so even a job that ends complete must have logged
        // the error.
        EXPECT_TRUE(AnyLoggedSince(from, {"cannot", "error"}));
        if (state != ReceivedJob::kComplete) {
          ++failed;
          // ChangedFiles lists added, removed and altered paths alike, so an empty list means the
          // tree is exactly as it was before the run.
          EXPECT_EQ(ChangedFiles(before, after), std::vector<std::string>{}) << "a failed job leaves nothing";
          return;
        }
        // Only the new job's files were added, none of "receiving", and it reads back exactly
        // (from parity where a member's file could not be created).
        ++complete;
        for (const std::string& path : ChangedFiles(before, after)) {
          // A path absent from the snapshot is new, so no file of the earlier job or any other
          // existing file was rewritten.
          EXPECT_FALSE(before.count(path)) << path;
          EXPECT_NE(path.find(id), std::string::npos) << path;
          EXPECT_EQ(path.find("receiving"), std::string::npos) << path;
        }
        ReceivedJob job(*array_, &modes_);
        job.Init(id.c_str(), false);
        ASSERT_EQ(job.state, ReceivedJob::kComplete);
        ASSERT_TRUE(job.OpenForReading());
        // The presence byte comes first, so a plane line of 300 bytes is compared over 301.
        const size_t planeBytes = static_cast<size_t>(job.bytesPerPlaneLine) + 1;
        for (size_t n = 0; n < lines.size(); ++n) {
          const uint8_t* const* planes = job.ReadLine(static_cast<int>(n), 0, 0);
          for (int p = 0; p < 8; ++p) {
            const std::vector<uint8_t>& want = lines[n].planes[p];
            // A plane counts as stored only if its presence byte is set and one of its data bytes
            // is not zero; an all-zero plane reads back with presence byte 0.
            bool stored = !want.empty() && want[0] && std::any_of(want.begin() + 1, want.end(), [](uint8_t b) { return b; });
            if (stored)
              ASSERT_EQ(0, std::memcmp(planes[p], want.data(), planeBytes)) << "line " << n << " plane " << p;
            else
              ASSERT_EQ(planes[p][0], 0) << "line " << n << " plane " << p;
          }
        }
        job.Finish();
      });
  // Each kind of file operation (open, write, fsync, rename) was made to fail at least once over
  // the whole sweep.
  for (int k = 0; k < platform::kFileOps; ++k) EXPECT_GT(sweep[k], 0) << platform::FileOpName(platform::FileOp(k));
  // At least one run must end with a failed job; others may still complete by falling back on the
  // parity.
  EXPECT_GT(failed, 0);
  std::printf("job sweep: open %lld, write %lld, fsync %lld, rename %lld; %d complete, %d failed\n",
              static_cast<long long>(sweep[0]), static_cast<long long>(sweep[1]), static_cast<long long>(sweep[2]),
              static_cast<long long>(sweep[3]), complete, failed);
}

TEST_F(FileFaultSweepTest, LayoutWriteLeavesOldOrNewCopies) {
  LayoutFileHeader header;
  std::vector<LayoutImage> images(2);
  std::string oldBytes, newBytes;
  std::map<std::string, std::string> before;
  uint32_t from = 0;
  bool written = false;
  // The expected bytes of a layout file: the header followed by `count` image records, copied raw,
  // padding included.
  auto bytesOf = [&](int count) {
    std::string data(reinterpret_cast<const char*>(&header), sizeof header);
    data.append(reinterpret_cast<const char*>(images.data()), count * sizeof(LayoutImage));
    return data;
  };
  auto sweep = SweepFileFaults(
      [&] {
        FreshArray();
        // Zeroing the structs before filling them fixes their padding bytes, so the file contents
        // compare equal byte for byte with oldBytes or newBytes.
        std::memset(&header, 0, sizeof header);
        std::memset(images.data(), 0, images.size() * sizeof(LayoutImage));
        std::strcpy(header.id, "1234567890-7");
        std::strcpy(images[0].imageId, "1111111111-1");
        std::strcpy(images[1].imageId, "2222222222-2");
        header.imageCount = 1;
        header.copies = 1;
        // The old version (one image, one copy) is written with no failure, so each run starts
        // from the same old copies.
        ASSERT_TRUE(LayoutFile::Write(header, images.data(), *array_));
        oldBytes = bytesOf(1);
        // The header is changed only after oldBytes was taken; the run then tries to write this
        // two-image version.
        header.imageCount = 2;
        header.copies = 3;
        newBytes = bytesOf(2);
        before = SnapshotTree(root_);
        from = HVFlog::Instance().WriteCount();
      },
      [&] { written = LayoutFile::Write(header, images.data(), *array_); },
      [&](const FileFaultCase&) {
        // Every run has one operation failing, so Write must report failure.
        EXPECT_FALSE(written);
        EXPECT_TRUE(LoggedSince(from, "Layout: cannot write"));
        const auto after = SnapshotTree(root_);
        const auto changed = ChangedFiles(before, after);
        // Only the two copies of this layout may have changed, never another file.
        EXPECT_LE(changed.size(), 2u);
        int copies = 0;
        for (const auto& [path, content] : after) {
          if (!EndsWith(path, "1234567890-7.layout")) continue;
          ++copies;
          // Each copy must be whole: either all old bytes or all new bytes, never a mix or a cut
          // file.
          EXPECT_TRUE(content == oldBytes || content == newBytes) << path;
        }
        EXPECT_EQ(copies, 2) << "the shared slot and the next member";
        for (const std::string& path : changed) EXPECT_TRUE(EndsWith(path, "1234567890-7.layout")) << path;
      });
  // Each kind of file operation failed in at least two runs of this sweep.
  for (int k = 0; k < platform::kFileOps; ++k) EXPECT_GE(sweep[k], 2) << platform::FileOpName(platform::FileOp(k));
}

}  // namespace
