// Proof of a one-image job: 42,000 x L pixels, 8 planes at 2 bits per pixel (halftone-like),
// stored on three volumes with parity, drawn 2,000 pixels wide as a PNG (goal: at most 1 s
// for L = 5,000), beside the time the print engine needs to compose the same lines (its
// eight prefetch threads, nothing sent) in the same run. Both read the stored lines
// through the page cache, warmed by a first proof that is not counted.
// Usage: bench_proof [lines] [folder] [rounds]   (defaults 5000 lines, the system's
// temporary folder, 3 rounds; the best round of each is shown)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "bench/PrintBench.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "layout/Layout.h"
#include "print/LayoutCompose.h"
#include "print/Proof.h"
#include "queues/OutQControl.h"
#include "queues/QueueDb.h"
#include "storage/DiskArray.h"
#include "tests/support/QuietArrayHost.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The print engine's composition of one copy: images loaded, compositions set up, the
// prefetch threads composing every line and each line taken and handed back in order.
double EngineCompose(DiskArray& array, const PrintModeTable& modes, QueueDb& receiving, const std::string& id) {
  std::unique_ptr<Layout> layout = Layout::Create(id.c_str(), array);
  if (!layout) return -1;
  OutQControl control;
  const Clock::time_point t0 = Clock::now();
  if (layout->LoadImages(modes, receiving) != 3) return -1;
  SetupCompositions(*layout, false);
  layout->StartPrefetch();
  for (int64_t g = 0; g < layout->heightPx; ++g) {
    if (!layout->WaitLine(g, control)) return -1;
    layout->ReleaseLine(g);
  }
  const double s = Seconds(t0);
  layout->StopPrefetch();
  ReleaseComposition(*layout);
  return s;
}

double ProofOnce(DiskArray& array, const PrintModeTable& modes, QueueDb& receiving, const std::string& id,
                 const std::string& out, int threads) {
  std::unique_ptr<Layout> layout = Layout::Create(id.c_str(), array);
  if (!layout) return -1;
  ProofOptions o;
  o.mediaWidthMm = 1800;
  o.threads = threads;
  const Clock::time_point t0 = Clock::now();
  const Proof::Result r = Proof::WriteFile(*layout, modes, receiving, o, out);
  return r == Proof::kDone ? Seconds(t0) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 5000;
  const std::filesystem::path base = argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const std::string dir = (base / ("bench_proof_" + std::to_string(std::random_device{}()))).string();
  const std::string root = dir + "/volumes";
  platform::SetVolumeRoot(root);
  for (char c : {'e', 'f', 'g'}) platform::MakeDirs(root + "/" + c + "/Brevant");
  PrintModeTable modes;
  bench::InstallMode(modes);
  QuietArrayHost arrayHost;
  auto array = std::make_unique<DiskArray>(arrayHost);
  array->Start();
  QueueDb receiving(*array);
  OutQControl control;
  auto queue = std::make_unique<OutQ>(QueueContext{*array}, control);

  const int width = 42000;
  const Clock::time_point s0 = Clock::now();
  const std::string image = bench::StoreImage(*array, modes, width, lines, "halftone");
  if (image.empty()) {
    std::fprintf(stderr, "the image could not be stored\n");
    return 1;
  }
  bench::QueueLayout(*queue, *array, {{image, width, lines, 0, 0, 0, 0, 0, 0}}, 1);
  const std::string layoutId = queue->Queued().Item(queue->Queued().Count() - 1)->id;
  std::printf("stored %d x %d image, 8 planes, in %.1f s; %u processors\n", width, lines, Seconds(s0),
              std::thread::hardware_concurrency());

  const std::string out = dir + "/proof.png";
  ProofOnce(*array, modes, receiving, layoutId, out, 0);  // warms the page cache
  double proof = 1e9, proof1 = 1e9, engine = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const double p = ProofOnce(*array, modes, receiving, layoutId, out, 0);
    const double p1 = ProofOnce(*array, modes, receiving, layoutId, out, 1);
    const double e = EngineCompose(*array, modes, receiving, layoutId);
    if (p < 0 || p1 < 0 || e < 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    proof = std::min(proof, p);
    proof1 = std::min(proof1, p1);
    engine = std::min(engine, e);
  }
  int w = 0;
  int64_t h = 0;
  Proof::PictureSize(width, lines, 360, 360, ProofOptions{}, w, h);
  std::printf("proof %d x %lld px of %d x %d x 8 planes: %.3f s (goal 1 s); one thread %.3f s\n", w,
              static_cast<long long>(h), width, lines, proof, proof1);
  std::printf("print engine composing the same %d lines (8 prefetch threads): %.3f s\n", lines, engine);
  std::printf("proof_s=%.3f proof_one_thread_s=%.3f engine_compose_s=%.3f\n", proof, proof1, engine);
  queue.reset();
  array.reset();
  platform::RemoveTree(dir);
  return 0;
}
