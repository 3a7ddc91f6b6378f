#pragma once
// Sweeps of injected file faults: an action runs once to count its file operations, then
// once more for every one of them with that operation failing, and a check looks at what
// it left. Also a snapshot of a folder tree to show that nothing else changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/core/HVFlog.h"
#include "framework/platform/FileFaults.h"
#include "framework/platform/Files.h"

struct FileFaultCase {
  platform::FileOp op;
  int64_t n;  // the failing operation of its kind, from 1
  std::string Name() const { return std::string(platform::FileOpName(op)) + " #" + std::to_string(n); }
};

// Runs `prepare` then `action` counting; then, for every operation counted, `prepare`, then
// `action` with that operation failing, then `check`. Returns the operations counted per
// kind (indexed by FileOp).
inline std::vector<int64_t> SweepFileFaults(const std::function<void()>& prepare, const std::function<void()>& action,
                                            const std::function<void(const FileFaultCase&)>& check) {
  std::vector<int64_t> counted(platform::kFileOps, 0);
  prepare();
  {
    platform::FileFaultScope counting;
    action();
    for (int k = 0; k < platform::kFileOps; ++k) counted[k] = platform::FileFaults::Counted(platform::FileOp(k));
  }
  for (int k = 0; k < platform::kFileOps; ++k) {
    for (int64_t n = 1; n <= counted[k]; ++n) {
      const FileFaultCase c{platform::FileOp(k), n};
      SCOPED_TRACE(c.Name());
      prepare();
      {
        platform::FileFaultScope failing(c.op, c.n);
        action();
        EXPECT_TRUE(platform::FileFaults::Fired());
      }
      check(c);
    }
  }
  return counted;
}

// Every regular file below `root` (relative path -> content).
inline std::map<std::string, std::string> SnapshotTree(const std::string& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string content;
    platform::ReadFile(it->path().string(), content);
    files[std::filesystem::relative(it->path(), root).string()] = content;
  }
  return files;
}

// Paths that differ between two snapshots (added, removed or changed).
inline std::vector<std::string> ChangedFiles(const std::map<std::string, std::string>& before,
                                             const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [path, content] : after) {
    auto it = before.find(path);
    if (it == before.end() || it->second != content) changed.push_back(path);
  }
  for (const auto& [path, content] : before)
    if (!after.count(path)) changed.push_back(path);
  return changed;
}

// True when a log line written since `from` (HVFlog::Instance().WriteCount()) contains `text`.
inline bool LoggedSince(uint32_t from, const std::string& text) {
  HVFlog& log = HVFlog::Instance();
  for (uint32_t n = from; n != log.WriteCount(); ++n)
    if (std::string(log.EntryAt(n).text).find(text) != std::string::npos) return true;
  return false;
}
