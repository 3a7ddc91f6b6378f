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
// from the engine's first line to its last buffered send (loading, the printer's status
// and the follow-up are not timed). Stored lines are limited by the disk: the images hold
// L lines and the engine prints several copies of them (page cache warm after the first).
// Usage: bench_print_stream [lines] [copies] [folder]   (defaults 5000 lines, 6 copies,
// the system's temporary folder)
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/Discarder.h"
#include "channels/DataPortWriter.h"
#include "framework/net/HVFsocket.h"
#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "framework/platform/Volumes.h"
#include "layout/Layout.h"
#include "print/PrintHost.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"
#include "tests/support/QuietArrayHost.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kAddress = "127.0.0.1";

// The printer's status port: always ready for a job.
class ReadyPrinter : public HVFsocket {
 public:
  HVFsocket* Clone() const override { return new ReadyPrinter(*this); }
  void Run() override {
    uint8_t request = 0;
    while (Receive(&request, 1, true) == 1) {
      uint8_t reply[2 + 64] = {64, 0};
      reply[2] = 8;
      if (Send(reply, sizeof reply) != static_cast<int>(sizeof reply)) break;
    }
  }
};

class Host : public PrintHost {
 public:
  std::string PrinterAddress() override { return kAddress; }
  int PrinterDataPort() override { return dataPort; }
  int PrinterStatusPort() override { return statusPort; }
  bool NoPrinter() override { return false; }
  std::string ExtendedCommands() override { return "UYO"; }
  void PostCommand(uint32_t) override {}
  int dataPort = 0, statusPort = 0;
};

PrintModeEntry Mode() {
  PrintModeEntry e{};
  e.letter = 'B';
  std::strcpy(e.name, "Bquality");
  e.resolutionX = e.resolutionY = 360;
  e.dropLevelCount = 3;
  e.modeA = 2;
  e.modeB = 5;
  e.dropLevelMask = 15;
  return e;
}

// Distinct halftone-like plane lines (about 70 % zero bytes in runs), cycled.
std::vector<std::vector<uint8_t>> Pool(int bytes) {
  std::mt19937 rng(42);
  std::vector<std::vector<uint8_t>> pool;
  for (int k = 0; k < 97; ++k) {
    std::vector<uint8_t> plane(static_cast<size_t>(bytes) + 1, 0);
    plane[0] = 1;
    size_t i = 1;
    while (i < plane.size()) {
      i += rng() % 24;
      for (size_t n = 1 + rng() % 8; n && i < plane.size(); --n, ++i) plane[i] = static_cast<uint8_t>(rng());
    }
    pool.push_back(std::move(plane));
  }
  return pool;
}

std::string StoreImage(DiskArray& array, const PrintModeTable& modes, int width, int lines, const char* name) {
  ReceivedJob job(array, &modes);
  job.Init(nullptr, false);
  JobHeader& h = job.header;
  h.Clear();
  std::strncpy(h.name, name, sizeof h.name - 1);
  h.width = width;
  h.height = lines;
  const PrintModeEntry m = Mode();
  h.resolutionX = m.resolutionX;
  h.resolutionY = m.resolutionY;
  h.dropLevelCount = 3;
  h.dropLevels[0] = 1, h.dropLevels[1] = 2, h.dropLevels[2] = 3;
  h.modeA = m.modeA;
  h.modeB = m.modeB;
  if (!job.CreateFiles()) return "";
  const auto pool = Pool(job.bytesPerPlaneLine);
  size_t k = static_cast<size_t>(width);
  for (int y = 0; y < lines; ++y) {
    const uint8_t* planes[8];
    for (int p = 0; p < 8; ++p, k += 7) planes[p] = pool[k % pool.size()].data();
    job.WriteLine(planes);
  }
  job.Finish();
  return job.state == ReceivedJob::kComplete ? job.id : "";
}

struct Placement {
  std::string id;
  int width, height, x, y, repeatWidth, repeatHeight, stepX, stepY;
};

// Writes and queues a layout armed with `copies` copies.
void QueueLayout(OutQ& queue, DiskArray& array, const std::vector<Placement>& placements, int copies) {
  auto layout = Layout::Create(nullptr, array);
  std::strcpy(layout->name, "bench layout");
  layout->printMode = Mode();
  for (const Placement& p : placements) {
    LayoutImage im{};
    std::strncpy(im.imageId, p.id.c_str(), sizeof im.imageId - 1);
    im.width = p.width, im.height = p.height, im.x = p.x, im.y = p.y;
    im.repeatWidth = p.repeatWidth, im.repeatHeight = p.repeatHeight, im.stepX = p.stepX, im.stepY = p.stepY;
    layout->images.push_back(im);
    layout->jobs.push_back(nullptr);
  }
  layout->Bounds();
  layout->Write();
  QueueLayoutInfo info = layout->QueueInfo();
  info.copies = static_cast<int16_t>(copies);
  queue.Queued().AddLayout(info, JOB_PLAY, true);
}

struct Figure {
  double seconds = 0;
  bool completed = false;
  uint64_t received = 0;  // bytes the data port took, the whole stream
};

// Prints the queued job and times its sending.
Figure Print(OutQ& queue, PrintWorker& worker) {
  OutQControl& c = queue.Control();
  const uint64_t before = Discarder::received().load();
  queue.Tick(true, false);
  while (!c.sending.load()) {
    if (worker.Idle() && !c.sending.load()) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const Clock::time_point t0 = Clock::now();
  while (c.sending.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  worker.Wait();
  Figure f;
  queue.Printed().Lock();
  const QueueRecord* r = queue.Printed().Item(0);
  f.completed = r && r->job.state == JOB_COMPLETED;
  queue.Printed().Unlock();
  f.seconds = s;
  f.received = Discarder::received().load() - before;
  return f;
}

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
  auto table = std::make_shared<PrintModeTable::Entries>();
  table->push_back(Mode());
  PrintModeTable modes;
  modes.Replace(table);

  QuietArrayHost arrayHost;
  auto array = std::make_unique<DiskArray>(arrayHost);
  array->Start();

  Discarder data(true);  // the printer's data port: a challenge first
  ReadyPrinter status;
  if (!data.Listen("PRN-Data", 0, true, false, kAddress) || !status.Listen("PRN-Status", 0, true, false, kAddress)) {
    std::fprintf(stderr, "cannot listen on %s\n", kAddress);
    return 1;
  }
  Host host;
  host.dataPort = data.LocalPort();
  host.statusPort = status.LocalPort();
  // The job queue and the print worker on an array; command 44 runs the worker, as the
  // panel does.
  struct Rig {
    Rig(DiskArray& array, PrintHost& host, const PrintModeTable& modes)
        : queue(Context(array, this), control), receiving(array),
          worker(PrintContext{host, queue, array, modes, receiving}) {
      queue.Load();
    }
    static QueueContext Context(DiskArray& array, Rig* rig) {
      QueueContext context{array};
      context.postCommand = [rig](uint32_t command) {
        if (command == OutQ::kCommandRun) rig->worker.Request();
      };
      return context;
    }
    OutQControl control;
    OutQ queue;
    QueueDb receiving;  // no image arrives meanwhile
    PrintWorker worker;
  };
  auto rig = std::make_unique<Rig>(*array, host, modes);

  const int width = 42000;
  const int lineBytes = width / 4;
  const auto pool = Pool(lineBytes);
  std::printf("stored lines per image limited to %d (disk); each case prints %d copies\n", lines, copies);

  // (a) one image.
  const Clock::time_point s0 = Clock::now();
  const std::string big = StoreImage(*array, modes, width, lines, "halftone");
  std::printf("stored %d x %d image in %.1f s\n", width, lines,
              std::chrono::duration<double>(Clock::now() - s0).count());
  QueueLayout(rig->queue, *array, {{big, width, lines, 0, 0, 0, 0, 0, 0}}, copies);
  Figure a = Print(rig->queue, rig->worker);
  const int64_t linesA = int64_t{lines} * copies;
  const double rawA = static_cast<double>(linesA) * 8 * lineBytes;
  const double gbA = rawA / a.seconds / 1e9;
  const double plainA = Plain(linesA, lineBytes, pool);

  // (b) four images with repeats and steps across 42,000 pixels.
  const int w4 = 4000, h4 = lines / 2;
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(StoreImage(*array, modes, w4, h4, "tile"));
  QueueLayout(rig->queue, *array,
              {{ids[0], w4, h4, 0, 0, 10000, 0, 0, h4 / 4},
               {ids[1], w4, h4, 10000, 0, 10000, lines, 1000, 0},
               {ids[2], w4, h4, 20000, 0, 12000, 0, 0, 0},
               {ids[3], w4, h4, 32000, 0, 10000, 0, 0, h4 / 2}},
              copies);
  Figure b = Print(rig->queue, rig->worker);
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
  rig = std::make_unique<Rig>(*array, host, modes);
  QueueLayout(rig->queue, *array, {{big, width, lines, 0, 0, 0, 0, 0, 0}}, copies);
  Figure c = Print(rig->queue, rig->worker);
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
  data.Close();
  status.Close();
  rig.reset();
  array.reset();
  platform::RemoveTree(dir);
  return 0;
}
