// One-way throughput over loopback of HVFsocket::Send in buffered mode (two 8 MiB
// buffers, pieces of one plane line each) against a plain blocking send loop of the same
// 8 MiB buffers, in the same run. Prints one figure per line with its reference.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/net/HVFsocket.h"
#include "framework/platform/Sockets.h"
#include "framework/platform/Time.h"

namespace {

constexpr int kBufferBytes = 8 * 1024 * 1024;
constexpr int kPieceBytes = 37800;              // one plane line of a 1.6 m layout at 1200 dpi, 2 bpp
constexpr int64_t kBytesPerRun = 1LL << 30;     // 1 GiB per measurement
constexpr int kRounds = 5;

// Drains every connection to the end; counts nothing, only reads.
class Sink : public HVFsocket {
 public:
  Sink() = default;
  Sink(const Sink&) = default;
  Sink* Clone() const override { return new Sink(*this); }
  void Run() override {
    std::vector<uint8_t> buf(1 << 20);
    while (Receive(buf.data(), static_cast<int>(buf.size()), false) > 0) {
    }
    done.fetch_add(1);
  }
  static inline std::atomic<int> done{0};
};

// Process CPU seconds (sender, its helper thread and the draining receiver) of the last
// measurement of each kind: a figure that depends less on other load of the machine.
double cpuBuffered = 0, cpuPlain = 0;

double MeasureBuffered(int port, const std::vector<uint8_t>& data) {
  HVFsocket s;
  if (!s.Connect("BenchBuffered", "127.0.0.1", port, 2, false)) return 0;
  s.EnableBufferedSend(kBufferBytes);
  int before = Sink::done.load();
  std::clock_t c0 = std::clock();
  int64_t t0 = platform::PerfCounter();
  int64_t sent = 0;
  size_t offset = 0;
  while (sent < kBytesPerRun) {
    if (offset + kPieceBytes > data.size()) offset = 0;
    if (s.Send(data.data() + offset, kPieceBytes) != kPieceBytes) return 0;
    offset += kPieceBytes;
    sent += kPieceBytes;
  }
  s.Close();  // flushes what is buffered
  while (Sink::done.load() == before) platform::SleepMs(1);
  double seconds = static_cast<double>(platform::PerfCounter() - t0) / 1e9;
  cpuBuffered = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  return static_cast<double>(sent) / seconds / 1e6;
}

double MeasurePlain(int port, const std::vector<uint8_t>& data) {
  HVFsocket s;
  if (!s.Connect("BenchPlain", "127.0.0.1", port, 2, false)) return 0;
  int before = Sink::done.load();
  std::clock_t c0 = std::clock();
  int64_t t0 = platform::PerfCounter();
  int64_t sent = 0;
  while (sent < kBytesPerRun) {
    if (s.Send(data.data(), kBufferBytes) != kBufferBytes) return 0;
    sent += kBufferBytes;
  }
  s.Close();
  while (Sink::done.load() == before) platform::SleepMs(1);
  double seconds = static_cast<double>(platform::PerfCounter() - t0) / 1e9;
  cpuPlain = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  return static_cast<double>(sent) / seconds / 1e6;
}

}  // namespace

int main() {
  Sink sink;
  if (!sink.Listen("BenchSink", 0, true, false, "127.0.0.1")) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::vector<uint8_t> data(kBufferBytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);

  // Rounds alternate which side goes first, so that a burst of load from elsewhere on
  // the machine does not always fall on the same side; the best of each side is reported.
  double bestBuffered = 0, bestPlain = 0;
  for (int r = 0; r < kRounds; ++r) {
    if (r % 2 == 0) {
      bestPlain = std::max(bestPlain, MeasurePlain(sink.LocalPort(), data));
      bestBuffered = std::max(bestBuffered, MeasureBuffered(sink.LocalPort(), data));
    } else {
      bestBuffered = std::max(bestBuffered, MeasureBuffered(sink.LocalPort(), data));
      bestPlain = std::max(bestPlain, MeasurePlain(sink.LocalPort(), data));
    }
  }
  std::printf("net_send buffered  %8.0f MB/s   (pieces of %d bytes into two %d-byte buffers)\n", bestBuffered,
              kPieceBytes, kBufferBytes);
  std::printf("net_send plain     %8.0f MB/s   (reference: blocking send loop of %d-byte buffers)\n", bestPlain,
              kBufferBytes);
  std::printf("net_send ratio     %8.2f        (goal >= 0.90)\n", bestPlain > 0 ? bestBuffered / bestPlain : 0.0);
  std::printf("net_send cpu/GiB   %8.3f s      buffered, last round (plain: %.3f s)\n", cpuBuffered, cpuPlain);
  sink.Close();
  return 0;
}
