// Print streaming throughput: the print engine prints layouts stored on three volumes with
// parity (folders on the same disk) to a data-port receiver on loopback that discards
// what it gets, beside a plain loopback transfer of the same byte count in the same run.
//
// Cases:
//   (a) one image of 42,000 x L pixels at 2 bits per pixel, 8 planes (halftone-like);
//   (b) four images with horizontal repeats, vertical steps and a shift step, 42,000
//       pixels across;
//   (c) case (a) again after one data volume has gone (every other line rebuilt from the
//       parity).
// Figures are raw plane data (lines x planes x bytes per layout line) per second, timed
// from the engine's first line to its last send (loading, the printer's status
// and the follow-up are not timed). Stored lines are limited by the disk: the images hold
// L lines and the engine prints several copies of them (page cache warm after the first).
// Usage: bench_print_stream [lines] [copies] [folder]   (defaults 5000 lines, 6 copies,
// the system's temporary folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Discarder.h"
#include "bench/PrintBench.h"
#include "channels/DataPortWriter.h"
#include "framework/net/HVFsocket.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "storage/DiskArray.h"
#include "tests/support/QuietArrayHost.h"

namespace {

using bench::Placement;
using Clock = std::chrono::steady_clock;
constexpr const char* kAddress = "127.0.0.1";

bench::PrintRun::Figure Print(OutQ& queue, PrintWorker& worker) { return bench::PrintRun(queue, worker).Finish(); }

double Plain(int64_t lines, int lineBytes, const std::vector<std::vector<uint8_t>>& pool) {
  Discarder::Reset();
  const uint64_t before = Discarder::received().load();
  Discarder server(false);
  if (!server.Listen("plain", 0, true, false, kAddress)) return 0;
  HVFsocket client;
  if (!client.Connect("sender", kAddress, server.LocalPort(), 5, false)) return 0;
  client.EnableBufferedSend(8388608);
  DataPortWriter w(DataPortWriter::SocketSink(client));
  const Clock::time_point t0 = Clock::now();
  size_t k = 0;
  for (int64_t n = 0; n < lines; ++n) {
    for (int p = 0; p < 8; ++p, k += 7) w.PlaneData(p, pool[k % pool.size()].data() + 1, lineBytes);
    w.EndOfLine();
  }
  w.End();
  client.Send(nullptr, 0);
  client.Close();
  Discarder::WaitDone();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  server.Close();
  Discarder::received() = before;  // the engine's counts stay apart
  return static_cast<double>(lines) * 8 * lineBytes / s / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int copies = argc > 2 ? std::atoi(argv[2]) : 6;
  const std::filesystem::path base = argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path();
  const std::string dir = (base / ("bench_print_" + std::to_string(std::random_device{}()))).string();
  const std::string root = dir + "/volumes";
  platform::SetVolumeRoot(root);
  for (char c : {'e', 'f', 'g'}) platform::MakeDirs(root + "/" + c + "/Brevant");
  PrintModeTable modes;
  bench::InstallMode(modes);

  QuietArrayHost arrayHost;
  auto array = std::make_unique<DiskArray>(arrayHost);
  array->Start();

  bench::DiscardingPrinter printer(kAddress);
  if (!printer.Listen()) {
    std::fprintf(stderr, "cannot listen on %s\n", kAddress);
    return 1;
  }
  auto rig = std::make_unique<bench::PrintRig>(*array, printer, modes);

  const int width = 42000;
  const int lineBytes = width / 4;
  const auto pool = bench::Pool(lineBytes);
  std::printf("stored lines per image limited to %d (disk); each case prints %d copies\n", lines, copies);

  // (a) one image.
  const Clock::time_point s0 = Clock::now();
  const std::string big = bench::StoreImage(*array, modes, width, lines, "halftone");
  std::printf("stored %d x %d image in %.1f s\n", width, lines,
              std::chrono::duration<double>(Clock::now() - s0).count());
  bench::QueueLayout(rig->queue, *array, {{big, width, lines, 0, 0, 0, 0, 0, 0}}, copies);
  bench::PrintRun::Figure a = Print(rig->queue, rig->worker);
  const int64_t linesA = int64_t{lines} * copies;
  const double rawA = static_cast<double>(linesA) * 8 * lineBytes;
  const double gbA = rawA / a.seconds / 1e9;
  const double plainA = Plain(linesA, lineBytes, pool);

  // (b) four images with repeats and steps across 42,000 pixels.
  const int w4 = 4000, h4 = lines / 2;
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(bench::StoreImage(*array, modes, w4, h4, "tile"));
  bench::QueueLayout(rig->queue, *array,
              {{ids[0], w4, h4, 0, 0, 10000, 0, 0, h4 / 4},
               {ids[1], w4, h4, 10000, 0, 10000, lines, 1000, 0},
               {ids[2], w4, h4, 20000, 0, 12000, 0, 0, 0},
               {ids[3], w4, h4, 32000, 0, 10000, 0, 0, h4 / 2}},
              copies);
  bench::PrintRun::Figure b = Print(rig->queue, rig->worker);
  const double rawB = static_cast<double>(linesA) * 8 * lineBytes;
  const double gbB = rawB / b.seconds / 1e9;
  const double plainB = Plain(linesA, lineBytes, pool);

  // (c) case (a) with data member 1 gone.
  rig->queue.Printed().Lock();
  rig->queue.Printed().Clear(true);
  rig->queue.Printed().Unlock();
  rig.reset();
  array.reset();
  platform::RemoveTree(root + "/f");
  array = std::make_unique<DiskArray>(arrayHost);
  array->Start();
  const bool degraded = array->state() == DiskArray::kDegradedData;
  rig = std::make_unique<bench::PrintRig>(*array, printer, modes);
  bench::QueueLayout(rig->queue, *array, {{big, width, lines, 0, 0, 0, 0, 0, 0}}, copies);
  bench::PrintRun::Figure c = Print(rig->queue, rig->worker);
  const double gbC = rawA / c.seconds / 1e9;
  const double plainC = Plain(linesA, lineBytes, pool);

  std::printf("(a) one image, 3 volumes with parity: %.2f GB/s   plain loopback %.2f GB/s   ratio %.2f   "
              "(goal >= 1.25 GB/s and >= 0.6 of plain)\n",
              gbA, plainA, gbA / plainA);
  std::printf("(b) four images, repeats and steps:   %.2f GB/s   plain loopback %.2f GB/s   ratio %.2f   "
              "(goal >= 0.8 GB/s)\n",
              gbB, plainB, gbB / plainB);
  std::printf("(c) case (a), array degraded%s:     %.2f GB/s   plain loopback %.2f GB/s   ratio %.2f   "
              "(goal >= 0.8 GB/s)\n",
              degraded ? "" : " (NOT degraded)", gbC, plainC, gbC / plainC);
  std::printf("raw plane data per case: %.2f GB (%lld lines of 8 x %d bytes); sent in %.2f, %.2f, %.2f s; "
              "streams of %.2f, %.2f, %.2f GB taken by the receiver; completed %s %s %s\n",
              rawA / 1e9, static_cast<long long>(linesA), lineBytes, a.seconds, b.seconds, c.seconds, a.received / 1e9,
              b.received / 1e9, c.received / 1e9, a.completed ? "yes" : "no", b.completed ? "yes" : "no",
              c.completed ? "yes" : "no");

  rig->worker.Wait();
  printer.Close();
  rig.reset();
  array.reset();
  platform::RemoveTree(dir);
  return 0;
}
