// A layout file ("layout\<id>.layout": header with preview and print mode, then the image
// records) as the proof of a job reads it, on the web page and in the inspector: the input
// is the file of job "1-1". The layout is read by id, its images (one stored job that the
// seeds refer to) loaded and one copy composed into a small proof, line by line as the
// print engine composes it.
//
// FUZZ_LAYOUT_SEED=FILE makes the target write one layout of the stored job (repeated,
// stepped and placed twice) with our own writer to FILE, and end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/platform/Files.h"
#include "fuzz/support/FuzzArray.h"
#include "layout/Layout.h"
#include "print/Proof.h"
#include "queues/QueueDb.h"
#include "storage/LayoutFile.h"

namespace {

constexpr const char* kLayoutId = "1-1";
constexpr const char* kImageId = "1000-1";
// Layouts beyond this many pixels are valid but take seconds to compose; the fuzzer only
// reads them.
constexpr int64_t kComposePixelLimit = 4 << 20;

fuzz::FuzzArray* g_array;
std::string g_image;

void WriteSeed(const char* path) {
  Layout layout(g_array->array());
  std::strcpy(layout.id, kLayoutId);
  std::strcpy(layout.name, "seed layout");
  std::strcpy(layout.profile, "profile 1");
  layout.copies = 2;
  ReceivedJob job(g_array->array(), &g_array->modes());
  job.Init(g_image.c_str(), false);
  layout.printMode = job.printMode;
  layout.AddImage(&job, 0, 0, 0, 0, 0, 0);
  layout.AddImage(&job, 100, 3, 300, 20, 8, 2);
  layout.MakePreview();
  if (!layout.Write()) std::abort();
  std::string bytes;
  if (!platform::ReadFile(LayoutFile::Path(kLayoutId, g_array->array()), bytes)) std::abort();
  if (!fuzz::WriteBytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_array = new fuzz::FuzzArray;
  g_array->StoreJob(90, 12, kImageId);
  g_image = kImageId;
  if (const char* seed = std::getenv("FUZZ_LAYOUT_SEED")) {
    WriteSeed(seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DiskArray& array = g_array->array();
  const std::string path = LayoutFile::Path(kLayoutId, array);
  platform::MakeDirs(platform::ParentDir(path));
  if (!fuzz::WriteBytes(path, data, size)) std::abort();
  std::unique_ptr<Layout> layout = Proof::LayoutOf(kLayoutId, array, g_array->modes());
  if (!layout) return 0;
  if (std::max<int64_t>(layout->widthPx, 1) * std::max<int64_t>(layout->heightPx, 1) > kComposePixelLimit) return 0;
  QueueDb receiving(array);
  receiving.Load("", false);
  ProofOptions options;
  options.width = 64;
  options.threads = 1;
  options.mediaWidthMm = 50;
  std::string png;
  const Proof::Result result = Proof::WriteToMemory(*layout, g_array->modes(), receiving, options, png);
  // FUZZ_VERBOSE=1: how far each input got (for keeping the seeds useful).
  static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "proof: %s, %zu bytes\n", Proof::ResultText(result), png.size());
  return 0;
}
