// A volume that fills up during a reception: the job fails with its message, nothing of it
// stays on any volume, the stored jobs and the queue files are as they were, and the volume
// takes the next job once the failed one is gone.
//
// Volume E (member 1, which also holds the queue files) is a small ext4 file system on a
// loop device where the machine allows it; elsewhere it is a folder, and its disk "fills
// up" through an injected out-of-space error on the first member write after the job's
// files are made.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <thread>

#include "framework/core/HVFlog.h"
#include "framework/platform/FileFaults.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "storage/ReceivedJob.h"
#include "tests/receive/ReceiveFixture.h"

namespace {

class FullVolumeTest : public ReceiveTest {
 protected:
  void MakeVolumes() override {
    ReceiveTest::MakeVolumes();
    auto volume = std::make_unique<LoopVolume>();
    if (!volume->Mount(tmp_->path(), "disk-e", 8, whyFolder_)) return;
    ASSERT_TRUE(platform::RemoveTree(VolumeDir('e')));
    std::filesystem::create_directory_symlink(volume->point(), VolumeDir('e'));
    ASSERT_TRUE(platform::MakeDirs(volume->point() + "/Brevant"));
    mounted_.push_back(std::move(volume));
  }

  bool Mounted() const { return !mounted_.empty(); }

  // Log lines of channel "Brevant" since `from`.
  static std::vector<std::string> StorageLogSince(uint32_t from) {
    HVFlog& log = HVFlog::Instance();
    const int channel = log.AddChannel("Brevant");
    std::vector<std::string> lines;
    for (uint32_t n = from; n != log.WriteCount(); ++n)
      if (log.EntryAt(n).channel == channel) lines.emplace_back(log.EntryAt(n).text);
    return lines;
  }

  // Sends an image of `lines`; waits for the end of the conversation and returns it.
  DataReceiver::Outcome Send(const std::vector<SentLine>& lines, int bytes, const std::function<void()>& afterFirst) {
    RipClient rip(port_);
    EXPECT_TRUE(rip.Answer());
    EXPECT_TRUE(rip.Header(bytes * 4, static_cast<int>(lines.size())));
    for (size_t n = 0; n < lines.size(); ++n) {
      EXPECT_TRUE(rip.Line(lines[n]));
      if (n == 0 && afterFirst) afterFirst();
    }
    EXPECT_TRUE(rip.writer().End());
    EXPECT_TRUE(WaitForEnds(++ended_));
    return Outcomes().back();
  }

  std::string whyFolder_;
  size_t ended_ = 0;
};

// Planes of random bytes: they do not compress, so the stored size is the sent size.
std::vector<SentLine> DenseLines(int count, int bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<SentLine> lines(static_cast<size_t>(count));
  for (SentLine& l : lines)
    for (int p = 0; p < 4; ++p) {
      l.sent[p] = true;
      l.planes[p].resize(static_cast<size_t>(bytes));
      for (uint8_t& b : l.planes[p]) b = static_cast<uint8_t>(rng() | 1);
    }
  return lines;
}

std::string ReadAll(const std::string& path) {
  std::string s;
  platform::ReadFile(path, s);
  return s;
}

}  // namespace

TEST_F(FullVolumeTest, FullVolumeFailsTheJobAndKeepsEverythingElse) {
  if (!Mounted()) std::cout << "[ NOTE     ] volume E is a folder (" << whyFolder_ << "): out of space is injected\n";
  const int bytes = 2000;
  const std::vector<SentLine> first = DenseLines(20, bytes, 1);
  const DataReceiver::Outcome kept = Send(first, bytes, nullptr);
  ASSERT_EQ(kept.state, ReceivedJob::kComplete) << kept.message;
  const std::vector<std::string> filesBefore = JobFilesOnDisk();
  const std::string sourceDb[2] = {ReadAll(VolumeDir('e') + "/Brevant/Source.db"),
                                   ReadAll(VolumeDir('f') + "/Brevant/Source.db")};
  ASSERT_FALSE(sourceDb[0].empty());

  // About 9 MiB a data member: more than the 8 MiB volume holds.
  const std::vector<SentLine> big = DenseLines(2400, bytes, 2);
  const uint32_t from = HVFlog::Instance().WriteCount();
  std::unique_ptr<platform::FileFaultScope> fault;
  auto fillUp = [&] {
    if (Mounted()) return;
    // The job's files are made at its first line; the next member write finds the disk full.
    for (int i = 0; i < 500 && JobFilesOnDisk().size() < filesBefore.size() + 6; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fault = std::make_unique<platform::FileFaultScope>(platform::FileOp::kWrite, 1, ENOSPC);
  };
  const DataReceiver::Outcome full = Send(big, bytes, fillUp);
  fault.reset();
  EXPECT_EQ(full.state, ReceivedJob::kFailed);
  EXPECT_STREQ(full.message, "<Cannot create storage file>");
  EXPECT_EQ(full.lines, static_cast<int>(big.size()));
  const std::vector<std::string> log = StorageLogSince(from);
  // The small volume is member 1; an injected fault meets whichever member writes first.
  const bool outOfSpace = std::any_of(log.begin(), log.end(), [&](const std::string& l) {
    return Mounted() ? l == "WriteLine: write error (28) on member 1" : l.rfind("WriteLine: write error (28)", 0) == 0;
  });
  EXPECT_TRUE(outOfSpace) << ::testing::PrintToString(log);
  EXPECT_TRUE(Contains(log, "Finish: storage file not written"));

  // Nothing of it on any volume; the stored job, its record and the queue files as before.
  EXPECT_EQ(JobFilesOnDisk(), filesBefore);
  EXPECT_EQ(ReadAll(VolumeDir('e') + "/Brevant/Source.db"), sourceDb[0]);
  EXPECT_EQ(ReadAll(VolumeDir('f') + "/Brevant/Source.db"), sourceDb[1]);
  queue_->Recent().Lock();
  ASSERT_EQ(queue_->Recent().Count(), 1);
  EXPECT_STREQ(queue_->Recent().Item(0)->id, kept.id);
  queue_->Recent().Unlock();
  ExpectStoredImage(kept.id, first, bytes);
  // The failed job shows in the receiving list with its reason until it is dismissed.
  queue_->Receiving().Lock();
  ASSERT_EQ(queue_->Receiving().Count(), 1);
  EXPECT_STREQ(queue_->Receiving().Item(0)->id, full.id);
  queue_->Receiving().Unlock();
  EXPECT_TRUE(queue_->DismissReceiving(0));

  // The space is free again: the next job is stored.
  const std::vector<SentLine> next = DenseLines(20, bytes, 3);
  const DataReceiver::Outcome after = Send(next, bytes, nullptr);
  ASSERT_EQ(after.state, ReceivedJob::kComplete) << after.message;
  ExpectStoredImage(after.id, next, bytes);
}
