/*
 * Keeps the one process-wide fault plan behind FileFault. Each file operation that reaches Next
 * adds one to the counter of its kind, and the one whose 1-based count equals the armed target
 * gets the chosen error. Count and FailNth both go through Arm, which resets every counter. Off
 * only clears the flag, so Counted and Fired still read the last run's values afterwards.
 */
#include "framework/platform/FileFaults.h"

namespace platform {

namespace {

struct Plan {
  std::atomic<int64_t> counted[kFileOps] = {};
  // -1, as set by Count, matches no kind, so nothing fails.
  std::atomic<int> failOp{-1};
  std::atomic<int64_t> failAt{0};
  std::atomic<int> error{EIO};
  std::atomic<bool> fired{false};
};

Plan& ThePlan() {
  static Plan plan;
  return plan;
}

void Arm(int op, int64_t n, int error) {
  Plan& p = ThePlan();
  file_faults_detail::armed.store(false, std::memory_order_seq_cst);
  for (auto& c : p.counted) c.store(0);
  p.failOp.store(op);
  p.failAt.store(n);
  p.error.store(error);
  p.fired.store(false);
  file_faults_detail::armed.store(true, std::memory_order_seq_cst);
}

}  // namespace

namespace file_faults_detail {

std::atomic<bool> armed{false};

int Next(FileOp op) {
  Plan& p = ThePlan();
  const int k = static_cast<int>(op);
  // fetch_add returns the old value, so the count starts at 1: with FailNth(kWrite, 3) the third
  // write sees n == 3 and fails, and the fourth sees 4 and goes ahead.
  const int64_t n = p.counted[k].fetch_add(1) + 1;
  if (p.failOp.load() == k && n == p.failAt.load()) {
    p.fired.store(true);
    return p.error.load();
  }
  return 0;
}

}  // namespace file_faults_detail

void FileFaults::Count() { Arm(-1, 0, 0); }

void FileFaults::FailNth(FileOp op, int64_t n, int error) { Arm(static_cast<int>(op), n, error); }

int64_t FileFaults::Counted(FileOp op) { return ThePlan().counted[static_cast<int>(op)].load(); }

bool FileFaults::Fired() { return ThePlan().fired.load(); }

void FileFaults::Off() { file_faults_detail::armed.store(false, std::memory_order_seq_cst); }

const char* FileOpName(FileOp op) {
  switch (op) {
    case FileOp::kOpen: return "open";
    case FileOp::kWrite: return "write";
    case FileOp::kSync: return "fsync";
    case FileOp::kRename: return "rename";
  }
  // Reached only for a value outside the four kinds.
  return "?";
}

}  // namespace platform
