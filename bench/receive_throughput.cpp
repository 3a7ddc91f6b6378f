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
#include <time.h>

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
#include <algorithm>
#include <vector>

#include "bench/Discarder.h"
#include "channels/DataPortWriter.h"
#include "framework/net/HVFsocket.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "queues/SourceQ.h"
#include "receive/DataReceiver.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/JobFiles.h"
#include "storage/PrintModeTable.h"
#include "tests/support/QuietArrayHost.h"
#include "tests/support/TestPrintMode.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Image {
  int width = 0, lines = 0, bytes = 0;
  std::vector<std::vector<uint8_t>> pool;  // distinct plane lines, cycled
};

Image MakeImage(int width, int lines) {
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

// Sends the whole image over `socket` (challenge already read when `challenge` is given).
bool SendImage(HVFsocket& socket, const Image& img, const uint8_t* challenge) {
  DataPortWriter w(DataPortWriter::SocketSink(socket));
  uint8_t key[DataReceiver::kKeySize];
  DataReceiver::ParseKey(DataReceiver::kDefaultKeyHex, key);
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
  return ok && socket.Send(nullptr, 0) >= 0;
}

double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int width = argc > 2 ? std::atoi(argv[2]) : 42000;
  const Image img = MakeImage(width, lines);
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

  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  DataReceiver::Outcome outcome;
  DataReceiver::SetEndHook([&](const DataReceiver::Outcome& o) {
    std::lock_guard<std::mutex> lock(m);
    outcome = o;
    ended = true;
    cv.notify_all();
  });

  const int rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 5);
  std::printf("image: %d x %d pixels, 8 planes of %d bytes per line, %.1f MB raw plane data\n", width, lines,
              img.bytes, raw / 1e6);

  std::vector<double> plainRates, receiveRates, plainCpu, receiveCpu;
  for (int round = 0; round < rounds; ++round) {
    // Plain loopback transfer of the same stream.
    {
      Discarder::Reset();
      Discarder server;
      if (!server.Listen("discard", 0, true, false, "127.0.0.1")) return 1;
      HVFsocket client;
      if (!client.Connect("sender", "127.0.0.1", server.LocalPort(), 5, false)) return 1;
      client.EnableBufferedSend(1 << 20);
      const double cpu0 = ProcessCpuSeconds();
      const Clock::time_point t0 = Clock::now();
      SendImage(client, img, nullptr);
      client.Close();
      Discarder::WaitDone();
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      plainRates.push_back(raw / s / 1e9);
      plainCpu.push_back((ProcessCpuSeconds() - cpu0) / (raw / 1e9));
      server.Close();
    }

    // Reception into the array.
    {
      ended = false;
      DataReceiver server(queue, array, modes);
      if (!server.Listen("BV-DataPort", 0, true, false, "127.0.0.1")) return 1;
      const double cpu0 = ProcessCpuSeconds();
      const Clock::time_point t0 = Clock::now();
      HVFsocket client;
      if (!client.Connect("rip", "127.0.0.1", server.LocalPort(), 5, false)) return 1;
      uint8_t challenge[32];
      if (client.Receive(challenge, 32, true) != 32) return 1;
      client.EnableBufferedSend(1 << 20);
      SendImage(client, img, challenge);
      const double sent = std::chrono::duration<double>(Clock::now() - t0).count();
      {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return ended; });
      }
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      receiveCpu.push_back((ProcessCpuSeconds() - cpu0) / (raw / 1e9));
      client.Close();
      receiveRates.push_back(raw / s / 1e9);
      std::printf("round %d: plain %.2f GB/s (%.2f cpu s/GB); reception %.2f GB/s (%.2f cpu s/GB), stream sent "
                  "after %.2f s, job complete after %.2f s\n",
                  round + 1, plainRates.back(), plainCpu.back(), receiveRates.back(), receiveCpu.back(), sent, s);
      if (outcome.state != 3) std::printf("reception failed: %s\n", outcome.message);
      while (DataReceiver::ActiveCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      server.Close();
      if (outcome.state == 3) {
        // The next round finds the volumes as the first did: the files go, and the
        // deletion's own disk work (journal, discards) is done before the next timing.
        JobFiles::Delete(outcome.id, array);
        for (char c : {'e', 'f', 'g'}) DiskArray::FlushVolume(c);
      }
    }
  }

  const double plainGBs = Median(plainRates), receiveGBs = Median(receiveRates);
  std::printf("plain loopback transfer: %.2f GB/s, %.2f cpu s/GB\n", plainGBs, Median(plainCpu));
  std::printf("reception to 3 volumes with parity: %.2f GB/s   (goal >= 1.25 GB/s), %.2f cpu s/GB\n", receiveGBs,
              Median(receiveCpu));
  std::printf("ratio reception / plain: %.2f   (goal >= 0.5)\n", plainGBs > 0 ? receiveGBs / plainGBs : 0.0);
  std::printf("ratio plain / reception cpu per GB: %.2f\n",
              Median(receiveCpu) > 0 ? Median(plainCpu) / Median(receiveCpu) : 0.0);
  DataReceiver::SetEndHook(nullptr);
  platform::RemoveTree(dir);
  return 0;
}
