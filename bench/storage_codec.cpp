// Run-length code of plane lines: encode and decode throughput on three kinds of plane
// lines of 10,630 bytes (plus the presence byte), beside memcpy of the same lines.
//
//   zero      every pixel 0 (one long repeat per 128 bytes)
//   random    every byte random (literals)
//   halftone  about 70 % zero bytes in runs between short runs of random non-zero bytes
//
// Prints one figure per line: GB/s of plane bytes, with memcpy's figure as the reference.
// Times are the thread's CPU time, so that other programs sharing the cores do not count
// against the figures (the machine the benchmarks run on is often busy compiling).
// Goals: encode >= 1.5 GB/s and decode >= 4 GB/s on halftone lines.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "storage/RunLengthCodec.h"

namespace {

constexpr size_t kPlaneLine = 10630;
constexpr size_t kPlane = kPlaneLine + 1;  // presence byte + plane line
constexpr int kLines = 64;                 // distinct lines per kind, about 680 KB

// CPU time of the calling thread, seconds.
double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::vector<std::vector<uint8_t>> MakeLines(int kind, std::mt19937& rng, double& zeroShare) {
  std::vector<std::vector<uint8_t>> lines(kLines, std::vector<uint8_t>(kPlane, 0));
  size_t zeros = 0;
  for (auto& l : lines) {
    l[0] = 1;
    if (kind == 1) {
      for (size_t i = 1; i < kPlane; ++i) l[i] = static_cast<uint8_t>(rng());
    } else if (kind == 2) {
      std::geometric_distribution<int> zeroRun(1.0 / 14), dotRun(1.0 / 6);
      size_t i = 1;
      while (i < kPlane) {
        i += static_cast<size_t>(zeroRun(rng)) + 1;
        for (int n = dotRun(rng) + 1; n > 0 && i < kPlane; --n, ++i) l[i] = static_cast<uint8_t>(1 + rng() % 255);
      }
    }
    for (size_t i = 1; i < kPlane; ++i) zeros += l[i] == 0;
  }
  zeroShare = static_cast<double>(zeros) / (static_cast<double>(kLines) * kPlaneLine);
  return lines;
}

// Runs `body` over all lines until at least `seconds` have passed; GB/s of plane bytes.
template <typename F>
double Throughput(F&& body, double seconds = 0.4) {
  size_t bytes = 0;
  const double start = CpuSeconds();
  double elapsed = 0;
  do {
    for (int i = 0; i < kLines; ++i) bytes += body(i);
    elapsed = CpuSeconds() - start;
  } while (elapsed < seconds);
  return static_cast<double>(bytes) / elapsed / 1e9;
}

}  // namespace

int main() {
  std::mt19937 rng(2026);
  const char* names[] = {"zero", "random", "halftone"};
  std::printf("run-length code, plane lines of %zu bytes, GB/s of plane bytes\n", kPlaneLine);
  for (int kind = 0; kind < 3; ++kind) {
    double zeroShare = 0;
    auto lines = MakeLines(kind, rng, zeroShare);
    std::vector<std::vector<uint8_t>> coded(kLines);
    std::vector<uint8_t> out(kPlane + RunLengthCodec::kDecodeSlack);
    std::vector<uint8_t> scratch(RunLengthCodec::MaxEncodedSize(kPlane) + RunLengthCodec::kEncodeSlack);
    size_t codedBytes = 0;
    for (int i = 0; i < kLines; ++i) {
      coded[i].resize(scratch.size());
      coded[i].resize(RunLengthCodec::Encode(lines[i].data(), kPlane, coded[i].data()));
      codedBytes += coded[i].size();
      long n = RunLengthCodec::Decode(coded[i].data(), coded[i].size(), out.data(), kPlane);
      if (n != static_cast<long>(kPlane) || std::memcmp(out.data(), lines[i].data(), kPlane) != 0) {
        std::printf("round trip failed (%s)\n", names[kind]);
        return 1;
      }
    }
    volatile uint8_t sink = 0;
    double enc = Throughput([&](int i) {
      size_t n = RunLengthCodec::Encode(lines[i].data(), kPlane, scratch.data());
      sink = sink + scratch[n / 2];
      return kPlaneLine;
    });
    double dec = Throughput([&](int i) {
      RunLengthCodec::Decode(coded[i].data(), coded[i].size(), out.data(), kPlane);
      sink = sink + out[i];
      return kPlaneLine;
    });
    double copy = Throughput([&](int i) {
      std::memcpy(out.data(), lines[i].data(), kPlane);
      sink = sink + out[i];
      return kPlaneLine;
    });
    std::printf("%-8s zero bytes %4.1f %%  coded %5.1f %% of plane\n", names[kind], zeroShare * 100,
                100.0 * static_cast<double>(codedBytes) / (static_cast<double>(kLines) * kPlane));
    std::printf("%-8s encode  %7.2f GB/s   (memcpy %6.2f GB/s)\n", names[kind], enc, copy);
    std::printf("%-8s decode  %7.2f GB/s   (memcpy %6.2f GB/s)\n", names[kind], dec, copy);
  }
  return 0;
}
