// DiskArray: rebuilding a replaced member from the others (rebuild thread).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/MappedReads.h"
#include "framework/platform/Time.h"
#include "framework/platform/Volumes.h"
#include "storage/DiskArray.h"
#include "storage/PanelCommands.h"
#include "storage/ReceivedJob.h"

namespace {

bool WriteAll(platform::OutputFile& f, const void* data, size_t n) { return n == 0 || f.Write(data, n); }

}  // namespace

void DiskArray::RebuildThread() {
  platform::SetCurrentThreadPriority(platform::Priority::Idle);
  while (!RebuildPass() && !stopRebuild_) {
  }
  // New receptions write every member from here on; those that started degraded are
  // waited for and their files rebuilt by one more round of passes.
  state_ = kReady;
  while (degradedReceptions_.load() > 0 && !stopRebuild_) platform::SleepMs(100);
  while (!stopRebuild_ && !RebuildPass()) {
  }
  // The passes end as soon as no job is left to rebuild, which may be before the shared
  // files were synced (a pass interrupted by the last stop) or after more were written:
  // one last sync, so that the new member holds every file and list it is read from.
  if (!stopRebuild_) {
    const int target = missingSlot();
    if (target >= 0 && Letter(target)) SyncSharedFiles(SharedSlot(), target);
    // Lists not loaded yet (a short rebuild at boot) are read from the old copy until
    // they are, and saved onto the new member before it counts as whole.
    while (!stopRebuild_ && !host_.SaveQueueLists()) platform::SleepMs(100);
  }
  platform::SetCurrentThreadPriority(platform::Priority::Normal);
  if (stopRebuild_) {
    HVFlog::Instance().Write(LogChannel(), "Rebuild stopped");
    SetPhase(kPhaseNone, "", 0);
    rebuilding_ = false;
    return;
  }
  const int missing = missingSlot();
  const char letter = Letter(missing);
  if (!WriteMarker(letter, missing + 1, memberCount()))
    HVFlog::Instance().Write(LogChannel(), "Rebuild: cannot write the array marker on disk [%c]", letter);
  available_ = memberCount();
  missingSlot_ = -1;
  SetPhase(kPhaseNone, "", 0);
  rebuilding_ = false;
  host_.PostCommand(kPanelArrayRebuilt);
}

bool DiskArray::RebuildPass() {
  HVFlog& log = HVFlog::Instance();
  log.Write(LogChannel(), "Rebuilding RAID...");
  SetPhase(kPhaseAnalysing, "<analizing files>...", 0);
  const int target = missingSlot();
  if (target < 0 || !Letter(target)) return true;
  // The job list comes from a member that holds the job files: slot 0, or the next
  // member when slot 0 is the one being rebuilt.
  const int source = SharedSlot();
  const std::string dataFolder = platform::NativePath(std::string(1, Letter(source)) + ":\\Brevant\\data");
  std::vector<platform::DirEntry> files = platform::ListDir(dataFolder, "*.data");
  if (files.empty()) return true;

  // Phase 1: which jobs lack a file, and how many lines they hold.
  std::vector<std::string> pending;
  int total = 0;
  for (const platform::DirEntry& e : files) {
    std::string id = e.name.substr(0, e.name.size() - 5);
    ReceivedJob job(*this, nullptr);  // the files are checked, never the print mode
    job.Init(id.c_str(), true);
    done_.fetch_add(1);
    if (job.state == ReceivedJob::kFailed || failedJobs_.count(id) || job.AllDataPresent()) continue;
    pending.push_back(id);
    total += std::max(job.header.height, 0);
  }
  if (total == 0 && pending.empty()) return true;

  // Phase 2: rebuild each of them.
  SetPhase(kPhaseProcessing, "<processing data>...", total);
  for (const std::string& id : pending) {
    if (stopRebuild_) return false;
    ReceivedJob job(*this, nullptr);
    job.Init(id.c_str(), true);
    bool rebuilt = false;
    if (job.state != ReceivedJob::kFailed && job.OpenForReading()) {
      rebuilt = job.AllDataPresent() || RebuildJob(id.c_str(), target, job);
    }
    job.Finish();
    if (!rebuilt) {
      log.Write(LogChannel(), "Rebuild: job %s cannot be rebuilt", id.c_str());
      failedJobs_.insert(id);
    }
  }

  if (stopRebuild_) return false;

  SyncSharedFiles(source, target);
  return false;
}

void DiskArray::SyncSharedFiles(int source, int target) {
  // Phase 3: the shared files the new member lacks.
  HVFlog& log = HVFlog::Instance();
  const char* const kinds[][2] = {{"data", "*.index"}, {"source", "*.image"}, {"layout", "*.layout"}};
  std::vector<std::pair<std::string, std::string>> copies;
  for (const auto& kind : kinds) {
    std::string from = platform::NativePath(std::string(1, Letter(source)) + ":\\Brevant\\" + kind[0]);
    std::string to = platform::NativePath(std::string(1, Letter(target)) + ":\\Brevant\\" + kind[0]);
    for (const platform::DirEntry& e : platform::ListDir(from, kind[1]))
      if (!e.is_dir) copies.emplace_back(platform::JoinPath(from, e.name), platform::JoinPath(to, e.name));
  }
  SetPhase(kPhaseSyncing, "<syncing disks>...", static_cast<int>(copies.size()));
  for (const auto& [from, to] : copies) {
    if (!platform::FileExists(to) && !platform::CopyFile(from, to))
      log.Write(LogChannel(), "Rebuild: cannot copy %.80s", from.c_str());
    done_.fetch_add(1);
  }
  FlushVolume(Letter(target));
  // Every queue list, so that the new member holds a copy of each (the lists live on
  // slots 0 and 1, and are read from slot 0 once the rebuild has ended).
  host_.SaveQueueLists();
}

bool DiskArray::RebuildJob(const char* id, int target, ReceivedJob& job) {
  HVFlog& log = HVFlog::Instance();
  const int d = dataMembers();
  const int parity = paritySlot();
  const int64_t height = std::max(job.header.height, 0);
  const std::string tmp = VolumeFile(Letter(target), "receiving", id, ".data");
  const std::string dest = VolumeFile(Letter(target), "data", id, ".data");
  platform::OutputFile f;
  f.SetBufferSize(1 << 20);
  if (tmp.empty() || !f.Open(tmp)) {
    log.Write(LogChannel(), "Rebuild: cannot create %.80s", tmp.c_str());
    return false;
  }
  const size_t capacity = RoundUp8(job.lineBufferSize());
  std::unique_ptr<uint8_t[]> block(new uint8_t[capacity + 16]);
  bool ok = true;

  if (target == parity && parity != 0) {
    // The parity member: every stripe's block from the data members' records.
    const int64_t stripes = (height + d - 1) / d;
    std::vector<ParityIndexRecord> index(static_cast<size_t>(height), ParityIndexRecord{});
    int64_t position = 0;
    for (int64_t s = 0; s < stripes && ok && !stopRebuild_; ++s) {
      size_t longest = 0;
      const uint8_t* data[kSlots] = {};
      int32_t length[kSlots] = {};
      for (int k = 0; k < d && ok; ++k) {
        int64_t line = s * d + k;
        if (line >= height) continue;  // a short last stripe: the line counts as empty
        ok = job.RecordOf(line, data[k], length[k]);
        longest = std::max(longest, static_cast<size_t>(length[k]));
      }
      if (!ok) break;
      const size_t blockLength = RoundUp8(longest);
      std::memset(block.get(), 0, blockLength);
      // The records are read from the members' mappings: a disk that fails meanwhile
      // fails this job's rebuild, not the process.
      auto combine = [&] {
        for (int k = 0; k < d; ++k) XorInto(block.get(), data[k], static_cast<size_t>(length[k]));
      };
      ok = platform::GuardedRead(combine) && WriteAll(f, block.get(), blockLength);
      index[static_cast<size_t>(s)].position = position;
      index[static_cast<size_t>(s)].length = static_cast<int32_t>(blockLength);
      position += static_cast<int64_t>(blockLength);
      done_.fetch_add(d);
    }
    if (ok && !stopRebuild_) {
      std::string indexPath = VolumeFile(Letter(target), "data", id, ".index");
      ok = platform::WriteWholeFile(indexPath, index.data(), index.size() * sizeof(ParityIndexRecord));
    }
  } else {
    // A data member: its lines from the stripes' other records and parity blocks.
    for (int64_t line = target; line < height && ok && !stopRebuild_; line += d) {
      long length = -1;
      auto rebuild = [&] { length = job.ReconstructRecord(line, block.get(), capacity); };
      ok = platform::GuardedRead(rebuild) && length >= 0 && WriteAll(f, block.get(), static_cast<size_t>(length));
      done_.fetch_add(d);
    }
  }
  if (!f.Close()) ok = false;
  if (stopRebuild_) {
    platform::RemoveFile(tmp);
    return true;  // not a failure of the job: the next start rebuilds it
  }
  if (ok) ok = platform::MoveFile(tmp, dest);
  if (!ok) {
    log.Write(LogChannel(), "Rebuild: %s not rebuilt on disk [%c]", id, Letter(target));
    platform::RemoveFile(tmp);
    return false;
  }
  FlushVolume(Letter(target));
  return true;
}
