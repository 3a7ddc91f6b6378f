#pragma once
// Injected file-system faults, for tests: the Nth open for writing, write, flush to the device
// (fsync, syncfs) or rename made by this program fails with a chosen error number, as a full
// or failing disk would make it fail. Every file write of the program goes through the calls
// of Files.h, Durability.h and AppendFile.h, which ask FileFault before each such step.
//
// Off by default; when off, FileFault is one relaxed load of a flag that is never written.
// Counting is process-wide: a test arms a plan, runs the code under test and disarms it.
#include <atomic>
#include <cerrno>
#include <cstdint>

namespace platform {

enum class FileOp : int { kOpen, kWrite, kSync, kRename };
inline constexpr int kFileOps = 4;

namespace file_faults_detail {
extern std::atomic<bool> armed;
int Next(FileOp op);
}  // namespace file_faults_detail

// 0 when the operation may go ahead, else the error number it is to fail with.
inline int FileFault(FileOp op) {
  if (__builtin_expect(!file_faults_detail::armed.load(std::memory_order_relaxed), 1)) return 0;
  return file_faults_detail::Next(op);
}

// The test side. Operations are counted per kind from the last Count or FailNth on.
class FileFaults {
 public:
  // Counts operations and fails none.
  static void Count();
  // Counts operations; the `n`th (from 1) of kind `op` fails with `error`, the others go ahead.
  static void FailNth(FileOp op, int64_t n, int error = EIO);
  // Operations of kind `op` counted since the plan was armed.
  static int64_t Counted(FileOp op);
  // True once the planned failure has been handed out.
  static bool Fired();
  // Stops counting and failing.
  static void Off();
};

// Arms a plan for the lifetime of a scope and turns it off at the end.
class FileFaultScope {
 public:
  FileFaultScope() { FileFaults::Count(); }
  FileFaultScope(FileOp op, int64_t n, int error = EIO) { FileFaults::FailNth(op, n, error); }
  ~FileFaultScope() { FileFaults::Off(); }
  FileFaultScope(const FileFaultScope&) = delete;
  FileFaultScope& operator=(const FileFaultScope&) = delete;
};

const char* FileOpName(FileOp op);

}  // namespace platform
