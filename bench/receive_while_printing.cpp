// Receiving while printing: one RIP sends a halftone-like image to the data port while a
// one-image job of another stored image of the same size prints (several copies) to a
// printer substitute that discards what it gets, both on three volumes with parity
// (folders on the same disk) in this process. Beside it, the RIP's stream over a plain
// loopback TCP connection into a receiver that discards it, alone, in the same run.
//
// Figures are raw plane data (lines x 8 planes x bytes per plane line) per second:
//   receive: the RIP's connection to the finished job (index written, files moved,
//            volumes flushed);
//   print:   the engine's lines that reached the printer while the reception ran (the
//            print starts first and lasts longer, so the span is the reception's);
//   plain:   the plain transfer of the RIP's stream.
// Before the timed run, one reception runs while a single-copy print runs, as on a server
// that has received and printed before.
// CPU: the process's CPU seconds over the reception's span per GB of raw plane data
// moved in it (both sides together; other programs sharing the cores do not inflate it).
// Usage: bench_receive_while_printing [lines] [width] [folder]   (defaults 5000 lines,
// 42000 pixels, the system's temporary folder; the print runs 4 copies)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/PrintBench.h"
#include "bench/ReceiveBench.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"
#include "tests/support/QuietArrayHost.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kAddress = "127.0.0.1";
constexpr int kCopies = 4;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// A steady_clock time as CLOCK_MONOTONIC seconds (the clock steady_clock reads on Linux).
double MonotonicSeconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int width = argc > 2 ? std::atoi(argv[2]) : 42000;
  const std::filesystem::path base = argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path();
  if (lines <= 0 || width <= 0) {
    std::fprintf(stderr, "usage: bench_receive_while_printing [lines] [width] [folder]\n");
    return 2;
  }
  const std::string dir = (base / ("bench_receive_print_" + std::to_string(std::random_device{}()))).string();
  const std::string root = dir + "/volumes";
  platform::SetVolumeRoot(root);
  for (char c : {'e', 'f', 'g'}) platform::MakeDirs(root + "/" + c + "/Brevant");
  PrintModeTable modes;
  bench::InstallMode(modes);

  QuietArrayHost arrayHost;
  DiskArray array(arrayHost);
  array.Start();

  // Reception side: the source queue the data port stores into.
  SourceQ sources(QueueContext{array});
  sources.Load();
  bench::Reception reception(sources, array, modes);

  // Print side: the printer substitute, the job queue and its worker.
  bench::DiscardingPrinter printer(kAddress);
  if (!printer.Listen()) {
    std::fprintf(stderr, "cannot listen on %s\n", kAddress);
    return 1;
  }
  bench::PrintRig rig(array, printer, modes);
  OutQ& jobs = rig.queue;
  PrintWorker& worker = rig.worker;

  const bench::Image img = bench::MakeImage(width, lines);
  const double raw = img.RawBytes();                        // one image, either side
  const double rawPrint = raw * kCopies;                    // the whole print
  std::printf("image: %d x %d pixels, 8 planes of %d bytes per line, %.1f MB raw plane data; the print runs %d "
              "copies (%.1f MB)\n",
              width, lines, img.bytes, raw / 1e6, kCopies, rawPrint / 1e6);

  const Clock::time_point s0 = Clock::now();
  const std::string printed = bench::StoreImage(array, modes, width, lines, "printed");
  if (printed.empty()) {
    std::fprintf(stderr, "cannot store the image to print\n");
    return 1;
  }
  std::printf("stored the image to print in %.1f s\n", Seconds(s0, Clock::now()));

  // The reference: the RIP's stream over plain loopback, alone.
  const bench::Transfer plain = bench::PlainTransfer(img, kAddress);
  if (!plain.ok) return 1;
  const double plainGBs = raw / plain.seconds / 1e9;
  std::printf("plain loopback transfer: %.2f GB/s, %.2f cpu s/GB\n", plainGBs, plain.cpuSeconds / (raw / 1e9));

  // A server's normal day: receptions and prints overlap, and each finds the buffers of
  // the ones before (the first after a start pays for fresh memory). One reception while a
  // single-copy print runs first, not timed.
  {
    bench::QueueLayout(jobs, array, {{printed, width, lines, 0, 0, 0, 0, 0, 0}}, 1);
    bench::PrintRun warm(jobs, worker);
    const bench::Reception::Figure w = reception.Run(img, kAddress);
    warm.Finish();
    reception.Delete(w, "efg");
  }

  // The print starts; once its lines flow, the RIP connects and sends.
  bench::QueueLayout(jobs, array, {{printed, width, lines, 0, 0, 0, 0, 0, 0}}, kCopies);
  bench::PrintRun run(jobs, worker);
  uint64_t printedBefore = 0;
  double cpuBefore = 0;
  Clock::time_point spanStart;
  const bench::Reception::Figure r = reception.Run(img, kAddress, [&] {
    printedBefore = run.Received();
    cpuBefore = bench::ProcessCpuSeconds();
    spanStart = Clock::now();
  });
  const Clock::time_point spanEnd = Clock::now();
  const uint64_t printedInSpan = run.Received() - printedBefore;
  const double spanCpu = bench::ProcessCpuSeconds() - cpuBefore;
  const bool overlapped = run.Sending();
  const bench::PrintRun::Figure p = run.Finish();

  // Stream bytes to raw plane data: every line of the print has the same packets.
  const double printRawInSpan = p.received > 0 ? rawPrint * static_cast<double>(printedInSpan) / p.received : 0.0;
  const double span = Seconds(spanStart, spanEnd);
  const double receiveGBs = r.ok ? raw / r.seconds / 1e9 : 0.0;
  const double printGBs = p.completed && span > 0 ? printRawInSpan / span / 1e9 : 0.0;
  std::printf("reception while printing: %.2f GB/s   (goal >= 1.25 GB/s), stream sent after %.2f s, job complete "
              "after %.2f s%s%s\n",
              receiveGBs, r.sentSeconds, r.seconds, r.ok ? "" : "; reception failed: ", r.ok ? "" : r.outcome.message);
  std::printf("printing while receiving: %.2f GB/s   (goal >= 1.25 GB/s), %.2f GB of the print's raw data in the "
              "reception's %.2f s%s\n",
              printGBs, printRawInSpan / 1e9, span,
              overlapped ? "" : " (NOTE: the print ended before the reception; figure over less than the span)");
  std::printf("whole print: %.2f GB/s over %.2f s, %.2f GB stream taken by the printer, completed %s\n",
              p.seconds > 0 ? rawPrint / p.seconds / 1e9 : 0.0, p.seconds, p.received / 1e9,
              p.completed ? "yes" : "no");
  std::printf("cpu over the reception's span: %.2f s for %.2f GB raw (both sides), %.2f cpu s/GB\n", spanCpu,
              (raw + printRawInSpan) / 1e9, spanCpu / ((raw + printRawInSpan) / 1e9));
  // The span on the monotonic clock, for a profiler's time filter (perf record -k CLOCK_MONOTONIC,
  // perf report --time start,end).
  std::printf("reception's span on the monotonic clock: %.6f,%.6f\n", MonotonicSeconds(spanStart),
              MonotonicSeconds(spanEnd));
  std::printf("receive_GBps=%.2f print_GBps=%.2f plain_GBps=%.2f\n", receiveGBs, printGBs, plainGBs);

  reception.Delete(r, "efg");
  printer.Close();
  platform::RemoveTree(dir);
  return r.ok && p.completed ? 0 : 1;
}
