#pragma once
// LineWriter: stores the received lines of one job on threads of their own, so that the
// connection keeps reading the network while lines are coded and written to the array.
//
// Lines go through a ring of slots. The connection receives a line's planes straight
// into the slot being filled (Plane) and hands it on with Commit; coder threads take
// committed lines and run-length code them at the same time (ReceivedJob::EncodeLine);
// whichever coder finds the oldest coded line next in turn stores it and those after it
// (ReceivedJob::AppendLine), so records, index and parity are written strictly in line
// order. A full ring makes the connection wait, so memory stays bounded. The member
// files write to the disks while the job is still arriving (see platform::AppendFile).
//
// Threads: Start, Plane, Commit, Put and Stop are called by the connection's thread; the
// job belongs to the writer's threads between Start and Stop (the connection must not
// touch it then).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/platform/Thread.h"

class ReceivedJob;

class LineWriter {
 public:
  static constexpr int kMaxDepth = 64;   // slots at most
  static constexpr int kMinDepth = 4;
  static constexpr size_t kRingBytes = 8u << 20;  // plane data of the ring, about (the
                                                  // coded lines take as much again)
  static constexpr int kCoders = 2;
  static constexpr int kPlanes = 8;
  static constexpr int kReceiveBuffers = 8;
  static constexpr size_t kReceiveBufferBytes = 1u << 20;

  LineWriter() = default;
  ~LineWriter();  // Stop
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Starts writing lines of `job` (its files created), each plane line `bytesPerPlaneLine`
  // bytes. Without threads the lines are written at once by Commit.
  void Start(ReceivedJob* job, int bytesPerPlaneLine);
  // Plane p of the line being received: a presence byte, 0 until the caller sets it,
  // followed by room for bytesPerPlaneLine bytes. The first call after a Commit takes a
  // free slot, waiting while the ring is full. Null when not started.
  uint8_t* Plane(int p);
  // Bytes of a plane line (the room after each presence byte).
  size_t PlaneLineBytes() const { return planeBytes_ - 1; }
  // Plane p of the line being received is at `plane` (a presence byte of 1 and the plane
  // line), in one of the writer's receive buffers; it replaces what Plane(p) gave.
  void SetPlane(int p, const uint8_t* plane);
  // The next of the writer's receive buffers, for the connection to read ahead into (see
  // HVFsocket::LendReadBuffers), once no line still being stored has a plane in it (it may
  // wait for that). Null when the line being received has a plane in it, or when not
  // started.
  uint8_t* NextReceiveBuffer(int& size);
  // Hands the line being received on (planes whose presence byte is 1 are present; a line
  // without Plane calls is empty).
  void Commit();
  // One line copied from elsewhere: plane p is at planes + p * stride, a presence byte
  // followed by at least bytesPerPlaneLine bytes. Copies what is needed and commits.
  void Put(const uint8_t* planes, size_t stride);
  // Waits until every committed line is written and ends the threads; a line being
  // received and not committed is dropped. Idempotent.
  void Stop();
  bool Running() const { return job_ != nullptr; }

 private:
  struct Slot {
    uint8_t* planes = nullptr;  // kPlanes x stride_, in memory_
    uint8_t* coded = nullptr;   // the line record, in memory_
    const uint8_t* at[kPlanes] = {};  // planes in a receive buffer (null: in `planes`)
    size_t length = 0;
    uint8_t mask = 0;
    bool coded_ = false;  // guarded by mutex_
  };
  void Loop();
  void Code(Slot& slot);
  // Takes a free slot for the line being received, unless one is held.
  void TakeSlot();
  // Appends the coded lines that are next in turn, unless another thread is at it. Called
  // with `lock` held; releases it while appending.
  void AppendInOrder(std::unique_lock<std::mutex>& lock);
  Slot& SlotOf(uint64_t line) { return slots_[line % static_cast<uint64_t>(depth_)]; }

  ReceivedJob* job_ = nullptr;
  size_t planeBytes_ = 0;  // presence byte + plane line
  size_t stride_ = 0;      // plane spacing in a slot
  int depth_ = 0;
  std::unique_ptr<Slot[]> slots_;
  // The slots' buffers, one region in large pages where the system offers them (the ring
  // is walked through again and again, by the connection and the coders).
  uint8_t* memory_ = nullptr;
  size_t memoryBytes_ = 0;
  // Receive buffers, lent in turn to the connection's read-ahead (connection's thread only).
  uint8_t* received_ = nullptr;                 // kReceiveBuffers x kReceiveBufferBytes
  int64_t lastUse_[kReceiveBuffers] = {};       // last line with a plane in each, -1: none
  int nextReceive_ = 0;
  int threads_ = 0;        // coder threads running
  bool filling_ = false;   // the connection holds slot head_ (connection's thread only)
  std::mutex mutex_;       // guards the counters below, appending_, stopping_, Slot::coded_
  std::condition_variable work_;   // a line was committed, or stopping
  std::condition_variable space_;  // a line was appended
  uint64_t head_ = 0;      // lines committed
  uint64_t next_ = 0;      // lines taken by coders
  uint64_t appended_ = 0;  // lines stored; their slots are free
  bool appending_ = false;
  bool stopping_ = false;
  platform::Thread coders_[kCoders];
};
