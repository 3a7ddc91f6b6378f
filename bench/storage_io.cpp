// Storing and reading job lines on a three-member array with parity.
//
//   WriteLine       ReceivedJob::WriteLine of 8-plane halftone-like lines of 10,630 bytes
//                   per plane (coding, parity, appending to the members' files); GB/s of
//                   raw plane data. Reference: a plain sequential fwrite of the same raw
//                   bytes spread over the same three volumes.
//   ReadLine        ReceivedJob::ReadLine of every line (copy from the mapping, decode).
//   ReadLine degr.  the same with member 2 gone: its lines are rebuilt from member 1 and
//                   the parity block. Reference: the normal ReadLine.
//
// Volumes: the folder named by BREVANT_BENCH_VOLUMES (letters e, f, g are created in
// it), else a fresh folder in the system's temporary folder. The data stays in the page
// cache at these sizes, so the figures are the program's own cost. Each figure is given
// twice: by wall-clock time and by the thread's CPU time (system calls included), which
// other programs sharing the cores do not inflate.
// Goals: WriteLine >= 1.25 GB/s; degraded ReadLine >= half of normal.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/JobFiles.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"
#include "tests/support/QuietArrayHost.h"

namespace {

constexpr int kPlaneLine = 10630;
constexpr int kWidth = kPlaneLine * 4;  // 2 bits per pixel
constexpr int kPool = 64;              // distinct lines
constexpr int kHeight = 3000;          // lines per job: about 255 MB of raw plane data

using Clock = std::chrono::steady_clock;

std::vector<std::vector<uint8_t>> MakePool(std::mt19937& rng) {
  std::vector<std::vector<uint8_t>> pool(kPool * 8, std::vector<uint8_t>(kPlaneLine + 1, 0));
  std::geometric_distribution<int> zeroRun(1.0 / 14), dotRun(1.0 / 6);
  for (auto& plane : pool) {
    plane[0] = 1;
    size_t i = 1;
    while (i < plane.size()) {
      i += static_cast<size_t>(zeroRun(rng)) + 1;
      for (int n = dotRun(rng) + 1; n > 0 && i < plane.size(); --n, ++i)
        plane[i] = static_cast<uint8_t>(1 + rng() % 255);
    }
  }
  return pool;
}

void InstallMode(PrintModeTable& modes) {
  auto table = std::make_shared<PrintModeTable::Entries>();
  PrintModeEntry e{};
  e.letter = 'B';
  e.resolutionX = e.resolutionY = 360;
  e.dropLevelCount = 3;
  table->push_back(e);
  modes.Replace(table);
}

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Wall-clock and CPU seconds since construction.
struct Timer {
  Clock::time_point wall = Clock::now();
  double cpu = CpuSeconds();
  double Wall() const { return std::chrono::duration<double>(Clock::now() - wall).count(); }
  double Cpu() const { return CpuSeconds() - cpu; }
};

struct Rate {
  double wall, cpu;
};

void Print(const char* name, Rate r, const char* reference) {
  std::printf("%-20s %6.2f GB/s wall %6.2f GB/s cpu   %s\n", name, r.wall, r.cpu, reference);
}

Rate ReadAll(DiskArray& array, const PrintModeTable& modes, const std::string& id, bool& ok) {
  ReceivedJob job(array, &modes);
  job.Init(id.c_str(), false);
  ok = job.OpenForReading();
  if (!ok) return {};
  volatile uint8_t sink = 0;
  // A first pass maps the pages; the second is what the print pipeline sees per copy.
  Rate r{};
  for (int pass = 0; pass < 2; ++pass) {
    Timer t;
    for (int n = 0; n < kHeight; ++n) {
      const uint8_t* const* planes = job.ReadLine(n, n % ReceivedJob::kSlots, 0);
      sink = sink + planes[n % 8][1 + n];
    }
    r = {8.0 * kPlaneLine * kHeight / t.Wall() / 1e9, 8.0 * kPlaneLine * kHeight / t.Cpu() / 1e9};
    if (pass == 0) Print("ReadLine first pass", r, "(pages mapped on first touch)");
  }
  job.Finish();
  return r;
}

}  // namespace

int main() {
  std::string root;
  std::unique_ptr<std::filesystem::path> owned;
  if (const char* env = std::getenv("BREVANT_BENCH_VOLUMES")) {
    root = env;
  } else {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brevant-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    root = tmpl;
    owned = std::make_unique<std::filesystem::path>(root);
  }
  for (char c : {'e', 'f', 'g'}) platform::MakeDirs(root + "/" + c + "/Brevant");
  platform::SetVolumeRoot(root);
  PrintModeTable modes;
  InstallMode(modes);
  QuietArrayHost host;
  std::mt19937 rng(99);
  auto pool = MakePool(rng);
  const double rawBytes = 8.0 * kPlaneLine * kHeight;

  std::string id;
  {
    DiskArray array(host);
    array.Start();
    if (array.state() != DiskArray::kReady || array.paritySlot() != 2) {
      std::printf("array not ready\n");
      return 1;
    }
    // Reference: the same raw bytes written plainly, a third to each volume.
    {
      std::FILE* files[3];
      for (int k = 0; k < 3; ++k) {
        files[k] = std::fopen((root + "/" + "efg"[k] + "/Brevant/plain.bin").c_str(), "wb");
        std::setvbuf(files[k], nullptr, _IOFBF, 1 << 20);
      }
      Timer t;
      for (int n = 0; n < kHeight; ++n)
        for (int p = 0; p < 8; ++p) std::fwrite(pool[(n % kPool) * 8 + p].data() + 1, 1, kPlaneLine, files[n % 3]);
      for (auto* f : files) std::fflush(f);
      Rate r{rawBytes / t.Wall() / 1e9, rawBytes / t.Cpu() / 1e9};
      for (auto* f : files) std::fclose(f);
      for (char c : {'e', 'f', 'g'}) platform::RemoveFile(root + "/" + c + "/Brevant/plain.bin");
      Print("plain write", r, "(reference: the raw bytes written as they are)");
    }

    ReceivedJob job(array, &modes);
    job.Init(nullptr, false);
    job.header.width = kWidth;
    job.header.height = kHeight;
    job.header.resolutionX = job.header.resolutionY = 360;
    job.header.dropLevelCount = 3;
    if (!job.CreateFiles()) {
      std::printf("CreateFiles failed: %s\n", job.message);
      return 1;
    }
    const uint8_t* planes[8];
    Timer t;
    for (int n = 0; n < kHeight; ++n) {
      for (int p = 0; p < 8; ++p) planes[p] = pool[(n % kPool) * 8 + p].data();
      job.WriteLine(planes);
    }
    Rate w{rawBytes / t.Wall() / 1e9, rawBytes / t.Cpu() / 1e9};
    Timer finish;
    job.Finish();
    double f = finish.Wall();
    if (job.state != ReceivedJob::kComplete) {
      std::printf("job not stored: %s\n", job.message);
      return 1;
    }
    id = job.id;
    Print("WriteLine", w, "(goal 1.25 GB/s; plain write above)");
    std::printf("  stored %.1f MiB for %.1f MiB of raw planes; Finish %.2f s (index, moves, volume flush)\n",
                job.totalSizeMiB, rawBytes / 1024 / 1024, f);

    bool ok = false;
    Rate normal = ReadAll(array, modes, id, ok);
    if (!ok) return 1;
    Print("ReadLine", normal, "");

    // Member 2 goes away: the next start finds the array degraded.
    std::filesystem::rename(root + "/f", root + "/f-away");
    DiskArray degraded(host);
    degraded.Start();
    Rate deg = ReadAll(degraded, modes, id, ok);
    std::filesystem::rename(root + "/f-away", root + "/f");
    if (!ok || degraded.state() != DiskArray::kDegradedData) {
      std::printf("degraded read failed\n");
      return 1;
    }
    char note[80];
    std::snprintf(note, sizeof note, "(%.0f %% of normal ReadLine by cpu; goal 50 %%)", 100.0 * deg.cpu / normal.cpu);
    Print("ReadLine degraded", deg, note);
    JobFiles::Delete(id.c_str(), array);
  }
  if (owned) std::filesystem::remove_all(*owned);
  return 0;
}
