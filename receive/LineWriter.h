#pragma once
// LineWriter: stores the received lines of one job on a thread of its own, so that the
// connection keeps reading the network while a line is coded and written to the array.
// Lines are copied into a small ring (kDepth lines of the job's plane line length) and
// written strictly in order; a full ring makes Put wait, so memory stays bounded.
//
// Threads: Start, Put and Stop are called by the connection's thread; the job belongs to
// the writer thread between Start and Stop (the connection must not touch it then).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/platform/Thread.h"

class ReceivedJob;

class LineWriter {
 public:
  static constexpr int kDepth = 4;
  static constexpr int kPlanes = 8;

  LineWriter() = default;
  ~LineWriter();  // Stop
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Starts writing lines of `job` (its files created), each plane line `bytesPerPlaneLine`
  // bytes. Without a thread the lines are written at once by Put.
  void Start(ReceivedJob* job, int bytesPerPlaneLine);
  // One line: plane p is at planes + p * stride, a presence byte (1 = present) followed by
  // at least bytesPerPlaneLine bytes. Copies what is needed and returns.
  void Put(const uint8_t* planes, size_t stride);
  // Waits until every line given to Put is written and ends the thread. Idempotent.
  void Stop();
  bool Running() const { return job_ != nullptr; }

 private:
  struct Slot {
    std::unique_ptr<uint8_t[]> data;  // kPlanes x (bytesPerPlaneLine + 1)
    uint8_t present = 0;              // bit p: plane p present
  };
  void Loop();
  static void Write(ReceivedJob* job, const Slot& slot, size_t planeBytes);

  ReceivedJob* job_ = nullptr;
  size_t planeBytes_ = 0;  // presence byte + plane line
  Slot slots_[kDepth];
  bool threaded_ = false;
  std::mutex mutex_;  // guards head_, tail_, stopping_
  std::condition_variable changed_;
  uint64_t head_ = 0;  // lines given to Put
  uint64_t tail_ = 0;  // lines written
  bool stopping_ = false;
  platform::Thread thread_;
};
