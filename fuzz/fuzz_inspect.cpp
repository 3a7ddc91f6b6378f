// The files brevant-inspect shows service staff, who may be handed copies from a damaged
// array: the input's first byte chooses the command (0 a source queue list, 1 a job queue
// list, 2 a layout file, 3 a stored job), the rest is the file. A stored job's input is in
// the form of the job target (six 16-bit lengths, then the information, index, data and
// parity files), read by its id on a three-volume array. The printed text is dropped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/platform/Files.h"
#include "fuzz/support/FuzzArray.h"
#include "tools/inspect/Inspect.h"

namespace {

constexpr const char* kJobId = "1000-1";
fuzz::FuzzArray* g_array;

// The job's files on the array from an input in the job target's form.
void WriteJobFiles(const uint8_t* data, size_t size) {
  DiskArray& a = g_array->array();
  const std::string paths[6] = {
      a.MemberFile(a.SharedSlot(), "source", kJobId, ".image"), a.MemberFile(0, "data", kJobId, ".index"),
      a.MemberFile(0, "data", kJobId, ".data"),  a.MemberFile(1, "data", kJobId, ".data"),
      a.MemberFile(a.paritySlot(), "data", kJobId, ".index"), a.MemberFile(a.paritySlot(), "data", kJobId, ".data")};
  size_t at = 12;
  for (int i = 0; i < 6; ++i) {
    const uint16_t n = size >= 12 ? static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8) : 0xFFFF;
    if (n == 0xFFFF) {
      platform::RemoveFile(paths[i]);
      continue;
    }
    const size_t take = std::min<size_t>(n, size - at);
    fuzz::WriteBytes(paths[i], data + at, take);
    at += take;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_array = new fuzz::FuzzArray;
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  InspectOptions o;
  const std::string folder = fuzz::ScratchFolder() + "/inspect";
  platform::MakeDirs(folder);
  switch (data[0] % 4) {
    case 0:
    case 1: {
      const std::string path = folder + (data[0] % 4 == 0 ? "/Source.db" : "/Out.db");
      fuzz::WriteBytes(path, data + 1, size - 1);
      InspectQueue(path, o);
      o.record = 0;
      InspectQueue(path, o);
      break;
    }
    case 2: {
      const std::string path = folder + "/copy.layout";
      fuzz::WriteBytes(path, data + 1, size - 1);
      InspectLayout(path, o);
      break;
    }
    default:
      WriteJobFiles(data + 1, size - 1);
      o.allLines = true;
      InspectJob(kJobId, o);
      break;
  }
  std::fflush(stdout);
  return 0;
}
