#pragma once
// Helpers of the print benchmarks: the printer substitute (a status port that is always
// ready and a data port that discards what it gets), halftone-like stored images, layouts
// queued with a number of copies, and the timing of one print run.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/Discarder.h"
#include "channels/DataPortWriter.h"
#include "framework/net/HVFsocket.h"
#include "layout/Layout.h"
#include "print/PrintEngine.h"
#include "print/PrintHost.h"
#include "print/PrintWorker.h"
#include "queues/OutQ.h"
#include "queues/QueueDb.h"
#include "storage/DiskArray.h"
#include "storage/PanelCommands.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"

namespace bench {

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

// The printer on loopback: its data port (a challenge, then everything discarded) and its
// status port, at ports the system chose.
class DiscardingPrinter : public PrintHost {
 public:
  explicit DiscardingPrinter(const char* address) : address_(address), data_(true, true) {}
  ~DiscardingPrinter() override { Close(); }
  bool Listen() {
    return data_.Listen("PRN-Data", 0, true, false, address_.c_str()) &&
           status_.Listen("PRN-Status", 0, true, false, address_.c_str());
  }
  void Close() {
    data_.Close();
    status_.Close();
  }

  std::string PrinterAddress() override { return address_; }
  int PrinterDataPort() override { return data_.LocalPort(); }
  int PrinterStatusPort() override { return status_.LocalPort(); }
  bool NoPrinter() override { return false; }
  std::string ExtendedCommands() override { return "UYO"; }
  void PostCommand(uint32_t) override {}

 private:
  std::string address_;
  Discarder data_;
  ReadyPrinter status_;
};

// The print mode of the stored images and layouts (made the whole table by InstallMode): 'B', 360 x 360 dpi, three drop levels, modes A 2 and B 5.
inline PrintModeEntry Mode() {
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

inline void InstallMode(PrintModeTable& modes) {
  auto table = std::make_shared<PrintModeTable::Entries>();
  table->push_back(Mode());
  modes.Replace(table);
}

// Distinct halftone-like plane lines (about 70 % zero bytes in runs), cycled; each begins
// with a byte 1 ahead of the line's `bytes` (the composed lines' "has data" mark).
inline std::vector<std::vector<uint8_t>> Pool(int bytes) {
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

// Stores a width x lines image named `name` directly (no data port); its id, or "" when
// it was not stored completely.
inline std::string StoreImage(DiskArray& array, const PrintModeTable& modes, int width, int lines,
                              const char* name) {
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
inline void QueueLayout(OutQ& queue, DiskArray& array, const std::vector<Placement>& placements, int copies) {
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

// The job queue and the print worker on an array, with an empty receiving list; command 44
// runs the worker, as the panel does.
struct PrintRig {
  PrintRig(DiskArray& array, PrintHost& host, const PrintModeTable& modes)
      : queue(Context(array, this), control), receiving(array),
        worker(PrintContext{host, queue, array, modes, receiving}) {
    queue.Load();
  }
  static QueueContext Context(DiskArray& array, PrintRig* rig) {
    QueueContext context{array};
    context.postCommand = [rig](uint32_t command) {
      if (command == kPanelRunActiveJob) rig->worker.Request();
    };
    return context;
  }
  OutQControl control;
  OutQ queue;
  QueueDb receiving;
  PrintWorker worker;
};

// One print run of the queued job, timed from the engine's first line to its last
// buffered send (loading, the printer's status and the follow-up are not timed).
class PrintRun {
 public:
  using Clock = std::chrono::steady_clock;
  struct Figure {
    double seconds = 0;
    bool completed = false;
    uint64_t received = 0;  // bytes the data port took, the whole stream
  };

  // Starts the queued job; returns once the engine sends lines (or has given up).
  PrintRun(OutQ& queue, PrintWorker& worker) : queue_(queue), worker_(worker) {
    OutQControl& c = queue.Control();
    before_ = Discarder::received().load();
    queue.Tick(true, false);
    while (!c.sending.load()) {
      if (worker.Idle() && !c.sending.load()) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    t0_ = Clock::now();
  }
  // Bytes the printer's data port has taken in this run so far.
  uint64_t Received() const { return Discarder::received().load() - before_; }
  bool Sending() const { return queue_.Control().sending.load(); }

  // Waits until the run has ended.
  Figure Finish() {
    while (Sending()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    Figure f;
    f.seconds = std::chrono::duration<double>(Clock::now() - t0_).count();
    worker_.Wait();
    queue_.Printed().Lock();
    const QueueRecord* r = queue_.Printed().Item(0);
    f.completed = r && r->job.state == JOB_COMPLETED;
    queue_.Printed().Unlock();
    f.received = Received();
    return f;
  }

 private:
  OutQ& queue_;
  PrintWorker& worker_;
  uint64_t before_ = 0;
  Clock::time_point t0_;
};

}  // namespace bench
