// A stored job's files as the print engine, the queue check and the rebuild read them: the
// information file ("source\<id>.image": job header and preview), the line index
// ("data\<id>.index") and the line records of both data members and the parity member.
// The input starts with six 16-bit little-endian lengths (information, index, data of
// member 0, data of member 1, parity index, parity data; 0xFFFF: no such file), then the
// files' bytes back to back. The job is read as a queue check does (Complete), then opened
// for reading and every line decoded; a missing data member is rebuilt from the parity.
//
// FUZZ_JOB_SEED=FILE makes the target write one input of this form from a job it stores
// itself, and end.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "fuzz/support/FuzzArray.h"
#include "storage/JobFiles.h"
#include "storage/ReceivedJob.h"

namespace {

constexpr int kParts = 6;
constexpr uint16_t kAbsent = 0xFFFF;
constexpr int kMaxLinesRead = 4096;

struct Files {
  std::string paths[kParts];
};

fuzz::FuzzArray* g_array;
std::string g_id;
Files g_files;

Files FilesOf(const std::string& id) {
  DiskArray& a = g_array->array();
  const char* jobId = id.c_str();
  Files f;
  f.paths[0] = a.MemberFile(a.SharedSlot(), "source", jobId, ".image");
  f.paths[1] = a.MemberFile(0, "data", jobId, ".index");
  f.paths[2] = a.MemberFile(0, "data", jobId, ".data");
  f.paths[3] = a.MemberFile(1, "data", jobId, ".data");
  f.paths[4] = a.MemberFile(a.paritySlot(), "data", jobId, ".index");
  f.paths[5] = a.MemberFile(a.paritySlot(), "data", jobId, ".data");
  return f;
}

std::string StoreJob() {
  g_array->StoreJob(90, 6, "1000-1");
  return "1000-1";
}

void WriteSeed(const char* path) {
  const std::string id = StoreJob();
  const Files f = FilesOf(id);
  std::string lengths, bytes;
  for (const std::string& p : f.paths) {
    std::string content;
    uint16_t n = kAbsent;
    if (platform::ReadFile(p, content)) {
      if (content.size() >= kAbsent) std::abort();
      n = static_cast<uint16_t>(content.size());
      bytes += content;
    }
    lengths += static_cast<char>(n & 0xFF);
    lengths += static_cast<char>(n >> 8);
  }
  const std::string all = lengths + bytes;
  if (!fuzz::WriteBytes(path, reinterpret_cast<const uint8_t*>(all.data()), all.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_array = new fuzz::FuzzArray;
  if (const char* seed = std::getenv("FUZZ_JOB_SEED")) {
    WriteSeed(seed);
    std::exit(0);
  }
  g_id = StoreJob();
  g_files = FilesOf(g_id);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 * kParts) return 0;
  size_t at = 2 * kParts;
  for (int i = 0; i < kParts; ++i) {
    const uint16_t n = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
    if (n == kAbsent) {
      platform::RemoveFile(g_files.paths[i]);
      continue;
    }
    const size_t take = std::min<size_t>(n, size - at);
    if (!fuzz::WriteBytes(g_files.paths[i], data + at, take)) std::abort();
    at += take;
  }
  // The other data member keeps the same index, as the writer leaves it.
  DiskArray& a = g_array->array();
  std::string index;
  platform::ReadFile(g_files.paths[1], index);
  const std::string second = a.MemberFile(1, "data", g_id.c_str(), ".index");
  fuzz::WriteBytes(second, reinterpret_cast<const uint8_t*>(index.data()), index.size());

  int64_t bytes = 0;
  JobFiles::Complete(g_id.c_str(), bytes, a);
  ReceivedJob job(a, &g_array->modes());
  job.Init(g_id.c_str(), false);
  if (job.state != ReceivedJob::kFailed && job.OpenForReading()) {
    const int lines = std::min(job.header.height, kMaxLinesRead);
    // Every plane of a line is there to be read, decoded or empty.
    volatile uint8_t sum = 0;
    for (int line = 0; line < lines; ++line) {
      const uint8_t* const* planes = job.ReadLine(line, line % ReceivedJob::kSlots, 0);
      for (int p = 0; p < ReceivedJob::kPlanes; ++p) sum = sum + planes[p][0] + planes[p][job.bytesPerPlaneLine];
    }
  }
  job.Finish();
  return 0;
}
