#pragma once
// Helpers of the reception benchmarks: a halftone-like image, the RIP's side of the data
// port (the whole image as one job), a plain loopback transfer of the same stream into a
// Discarder, and the figures' arithmetic.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "bench/Discarder.h"
#include "channels/DataPortFormat.h"
#include "channels/DataPortWriter.h"
#include "framework/net/HVFsendGather.h"
#include "framework/net/HVFsocket.h"
#include "queues/SourceQ.h"
#include "receive/DataReceiver.h"
#include "storage/PrintModeTable.h"
#include "storage/DiskArray.h"
#include "storage/JobFiles.h"

namespace bench {

struct Image {
  int width = 0, lines = 0, bytes = 0;
  std::vector<std::vector<uint8_t>> pool;  // distinct plane lines, cycled
  // Raw plane data of the whole image (lines x 8 planes x bytes per plane line).
  double RawBytes() const { return static_cast<double>(lines) * 8 * bytes; }
};

inline Image MakeImage(int width, int lines) {
  Image img;
  img.width = width;
  img.lines = lines;
  img.bytes = (width + 3) / 4;  // 2 bits per pixel
  std::mt19937 rng(42);
  for (int k = 0; k < 97; ++k) {
    std::vector<uint8_t> plane(static_cast<size_t>(img.bytes), 0);
    size_t i = 0;
    while (i < plane.size()) {
      i += rng() % 24;  // white space
      for (size_t n = 1 + rng() % 8; n && i < plane.size(); --n, ++i) plane[i] = static_cast<uint8_t>(rng());
    }
    img.pool.push_back(std::move(plane));
  }
  return img;
}

// The RIP's congestion control: the default of the systems RIPs run on (Windows since
// Windows 10, and Linux), whatever this machine's default is.
constexpr const char* kRipCongestionControl = "cubic";

// Sends the whole image over `socket` (challenge already read when `challenge` is given),
// as the RIP: at its priority for the while.
inline bool SendImage(HVFsocket& socket, const Image& img, const uint8_t* challenge) {
  socket.SetCongestionControl(kRipCongestionControl);
  platform::SetCurrentThreadPriority(kPeerPriority);
  struct Restore {
    ~Restore() { platform::SetCurrentThreadPriority(platform::Priority::Normal); }
  } restore;
  // Plane lines are sent from the image's pool itself, so the kernel's copy is the only one
  // (a RIP on another machine would not spend this machine's cores at all).
  auto sender = std::make_unique<HVFsendGather>(socket);
  DataPortWriter w([&sender](const uint8_t* data, size_t size) { return sender->Add(data, size); });
  uint8_t key[DataReceiver::kKeySize];
  dataport::ParseKey(dataport::kDefaultKeyHex, key);
  static const uint8_t zero[32] = {};
  const uint8_t levels[3] = {1, 2, 3};
  bool ok = w.Answer(DataPortWriter::ChallengeAnswer(challenge ? challenge : zero, key)) && w.JobName("bench") &&
            w.Size(img.width, img.lines) && w.Resolution(360, 360) && w.PrintMode(2, 1, 5) &&
            w.DropLevels(levels, 3);
  size_t k = 0;
  for (int n = 0; ok && n < img.lines; ++n) {
    for (int p = 0; ok && p < 8; ++p, ++k) {
      const std::vector<uint8_t>& plane = img.pool[k % img.pool.size()];
      ok = w.PlaneData(p, plane.data(), img.bytes);
    }
    ok = ok && w.EndOfLine();
  }
  ok = ok && w.End();
  return ok && sender->Flush();
}

// CPU seconds of the whole process (all threads) so far.
inline double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Transfer {
  bool ok = false;
  double seconds = 0;     // wall clock, connection made to the receiver's end
  double cpuSeconds = 0;  // the process's CPU time over the same span
};

// The image's stream over a plain loopback TCP connection into a Discarder (no challenge).
inline Transfer PlainTransfer(const Image& img, const char* address) {
  using Clock = std::chrono::steady_clock;
  Transfer t;
  Discarder::Reset();
  Discarder server;
  if (!server.Listen("discard", 0, true, false, address)) return t;
  HVFsocket client;
  if (!client.Connect("sender", address, server.LocalPort(), 5, false)) return t;
  const double cpu0 = ProcessCpuSeconds();
  const Clock::time_point t0 = Clock::now();
  t.ok = SendImage(client, img, nullptr);
  client.Close();
  Discarder::WaitDone();
  t.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  t.cpuSeconds = ProcessCpuSeconds() - cpu0;
  server.Close();
  return t;
}

// Receptions of the image on a data port of its own, storing into a source queue and an
// array; one at a time. Owns the receivers' end hook while it exists.
class Reception {
 public:
  struct Figure {
    bool ok = false;         // the job was stored completely
    double sentSeconds = 0;  // connection made to the last byte sent
    double seconds = 0;      // connection made to the finished job (index, moves, flushes)
    double cpuSeconds = 0;   // the process's CPU time over `seconds`
    DataReceiver::Outcome outcome;
  };

  Reception(SourceQ& queue, DiskArray& array, const PrintModeTable& modes)
      : queue_(queue), array_(array), modes_(modes) {
    DataReceiver::SetEndHook([this](const DataReceiver::Outcome& o) {
      std::lock_guard<std::mutex> lock(m_);
      outcome_ = o;
      ended_ = true;
      cv_.notify_all();
    });
  }
  ~Reception() { DataReceiver::SetEndHook(nullptr); }
  Reception(const Reception&) = delete;
  Reception& operator=(const Reception&) = delete;

  // One RIP sends the whole image; returns when the job has ended and its connection is
  // gone. `started`, when given, is called once the RIP has connected (the timing's start).
  template <typename Started = void (*)()>
  Figure Run(const Image& img, const char* address, Started started = [] {}) {
    using Clock = std::chrono::steady_clock;
    Figure f;
    {
      std::lock_guard<std::mutex> lock(m_);
      ended_ = false;
    }
    DataReceiver server(queue_, array_, modes_);
    if (!server.Listen("BV-DataPort", 0, true, false, address)) return f;
    const double cpu0 = ProcessCpuSeconds();
    const Clock::time_point t0 = Clock::now();
    HVFsocket client;
    if (!client.Connect("rip", address, server.LocalPort(), 5, false)) return f;
    started();
    uint8_t challenge[DataPortWriter::kChallengeSize];
    if (client.Receive(challenge, sizeof challenge, true) != static_cast<int>(sizeof challenge)) return f;
    SendImage(client, img, challenge);
    f.sentSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] { return ended_; });
      f.outcome = outcome_;
    }
    f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.cpuSeconds = ProcessCpuSeconds() - cpu0;
    f.ok = f.outcome.state == ReceivedJob::kComplete;
    client.Close();
    while (DataReceiver::ActiveCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.Close();
    return f;
  }

  // Deletes a stored job's files and flushes the volumes, so that the next reception
  // finds the volumes as the first did (the deletion's own disk work done before).
  void Delete(const Figure& f, const char* volumes) {
    if (!f.ok) return;
    JobFiles::Delete(f.outcome.id, array_);
    for (const char* c = volumes; *c; ++c) DiskArray::FlushVolume(*c);
  }

 private:
  SourceQ& queue_;
  DiskArray& array_;
  const PrintModeTable& modes_;
  std::mutex m_;
  std::condition_variable cv_;
  bool ended_ = false;                // guarded by m_
  DataReceiver::Outcome outcome_;     // guarded by m_
};

}  // namespace bench
