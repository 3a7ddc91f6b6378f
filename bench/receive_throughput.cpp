// End-to-end reception throughput: a sender in this process sends a large halftone-like
// image over loopback to a DataReceiver storing it on three volumes with parity (folders
// on the same disk), timed from the connection to the finished job (index written, files
// moved, volumes flushed). Beside it, the same byte stream over a plain loopback TCP
// connection into a receiver that discards it.
//
// Figures are raw plane data (lines x planes x bytes per plane line) per second, by
// wall-clock time, and the process's CPU seconds per GB of raw plane data (sender and
// receiver together; other programs sharing the cores do not inflate it). Each round runs
// both transfers; the summary gives the medians of the rounds.
// Usage: bench_receive_throughput [lines] [width] [folder] [rounds]   (defaults 5000 lines,
// 42000 pixels, the system's temporary folder, 5 rounds)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ReceiveBench.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"
#include "tests/support/QuietArrayHost.h"
#include "tests/support/TestPrintMode.h"

using bench::Image;
using bench::Median;

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int width = argc > 2 ? std::atoi(argv[2]) : 42000;
  const Image img = bench::MakeImage(width, lines);
  const double raw = static_cast<double>(lines) * 8 * img.bytes;

  const std::filesystem::path base = argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path();
  const std::string dir = (base /
                           ("bench_receive_" + std::to_string(std::random_device{}()))).string();
  const std::string root = std::string(dir) + "/volumes";
  platform::SetVolumeRoot(root);
  for (char c : {'e', 'f', 'g'}) platform::MakeDirs(root + "/" + c + "/Brevant");
  PrintModeTable modes;
  InstallTestPrintMode(modes);

  QuietArrayHost host;
  DiskArray array(host);
  array.Start();
  SourceQ queue(QueueContext{array});
  queue.Load();

  bench::Reception reception(queue, array, modes);

  const int rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 5);
  std::printf("image: %d x %d pixels, 8 planes of %d bytes per line, %.1f MB raw plane data\n", width, lines,
              img.bytes, raw / 1e6);

  std::vector<double> plainRates, receiveRates, plainCpu, receiveCpu;
  for (int round = 0; round < rounds; ++round) {
    // Plain loopback transfer of the same stream.
    {
      const bench::Transfer t = bench::PlainTransfer(img, "127.0.0.1");
      if (!t.ok) return 1;
      plainRates.push_back(raw / t.seconds / 1e9);
      plainCpu.push_back(t.cpuSeconds / (raw / 1e9));
    }

    // Reception into the array.
    const bench::Reception::Figure f = reception.Run(img, "127.0.0.1");
    receiveCpu.push_back(f.cpuSeconds / (raw / 1e9));
    receiveRates.push_back(raw / f.seconds / 1e9);
    std::printf("round %d: plain %.2f GB/s (%.2f cpu s/GB); reception %.2f GB/s (%.2f cpu s/GB), stream sent "
                "after %.2f s, job complete after %.2f s\n",
                round + 1, plainRates.back(), plainCpu.back(), receiveRates.back(), receiveCpu.back(), f.sentSeconds,
                f.seconds);
    if (!f.ok) std::printf("reception failed: %s\n", f.outcome.message);
    reception.Delete(f, "efg");
  }

  const double plainGBs = Median(plainRates), receiveGBs = Median(receiveRates);
  std::printf("plain loopback transfer: %.2f GB/s, %.2f cpu s/GB\n", plainGBs, Median(plainCpu));
  std::printf("reception to 3 volumes with parity: %.2f GB/s   (goal >= 1.25 GB/s), %.2f cpu s/GB\n", receiveGBs,
              Median(receiveCpu));
  std::printf("ratio reception / plain: %.2f   (goal >= 0.5)\n", plainGBs > 0 ? receiveGBs / plainGBs : 0.0);
  std::printf("ratio plain / reception cpu per GB: %.2f\n",
              Median(receiveCpu) > 0 ? Median(plainCpu) / Median(receiveCpu) : 0.0);
  platform::RemoveTree(dir);
  return 0;
}
