/*
 * Keeps a ring of line slots between the connection's thread and the coder threads. The connection
 * takes the slot at head_ on its first Plane or SetPlane call, fills it and advances head_ with
 * Commit. Each coder in Loop claims the line at next_, codes it, and whichever coder finds the
 * line at appended_ coded stores it and any coded lines after it, so lines reach the job in commit
 * order. Advancing appended_ frees slots and receive buffers, and wakes the connection waiting in
 * TakeSlot, NextReceiveBuffer or Stop. When no coder thread starts, Commit codes and stores each
 * line itself.
 */
#include "receive/LineWriter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/platform/LargeBuffer.h"
#include "storage/ReceivedJob.h"

LineWriter::~LineWriter() { Stop(); }

void LineWriter::Start(ReceivedJob* job, int bytesPerPlaneLine) {
  Stop();
  job_ = job;
  // planeBytes_ is the presence byte plus the plane line, and stride_ rounds it up to a multiple
  // of 64. A 1000-byte plane line gives 1001 and 1024.
  planeBytes_ = static_cast<size_t>(bytesPerPlaneLine > 0 ? bytesPerPlaneLine : 0) + 1;
  stride_ = (planeBytes_ + 63) & ~size_t(63);
  // With a 1024-byte stride, 8 MiB / (8 × 1024) = 1024 is clamped to 64 slots. A 262,143-byte line
  // gives a stride of 262,144 and 4 slots.
  depth_ = static_cast<int>(
      std::clamp<size_t>(kRingBytes / (kPlanes * stride_), size_t(kMinDepth), size_t(kMaxDepth)));
  slots_.reset(new Slot[static_cast<size_t>(depth_)]);
  const size_t coded = (job->CodedLineCapacity() + 63) & ~size_t(63);
  const size_t slotBytes = kPlanes * stride_ + coded;
  memoryBytes_ = slotBytes * static_cast<size_t>(depth_);
  memory_ = platform::AllocateLargeBuffer(memoryBytes_, false);
  if (!memory_) throw std::bad_alloc();  // as any allocation of the reception would
  received_ = platform::AllocateLargeBuffer(kReceiveBuffers * kReceiveBufferBytes, false);
  // No line has a plane in any receive buffer yet, so every buffer can be lent at once.
  for (int64_t& line : lastUse_) line = -1;
  nextReceive_ = 0;
  for (int i = 0; i < depth_; ++i) {
    slots_[i].planes = memory_ + static_cast<size_t>(i) * slotBytes;
    slots_[i].coded = slots_[i].planes + kPlanes * stride_;
  }
  head_ = next_ = appended_ = 0;
  appending_ = stopping_ = filling_ = false;
  threads_ = 0;
  for (platform::Thread& t : coders_) {
    // Threads are started until one fails; threads_ counts those that run, and zero selects the
    // inline path in Commit.
    if (!t.Start("BV-LineCoder", platform::kDataStreamPriority, [this] { Loop(); })) break;
    ++threads_;
  }
}

void LineWriter::TakeSlot() {
  if (filling_) return;
  if (threads_ > 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Slot head_ is free only while fewer than depth_ committed lines are still unstored.
    space_.wait(lock, [&] { return head_ - appended_ < static_cast<uint64_t>(depth_); });
  }
  Slot& slot = SlotOf(head_);
  for (int k = 0; k < kPlanes; ++k) {
    // Clearing the presence bytes makes every plane absent unless the caller sets it or SetPlane
    // replaces it.
    slot.planes[static_cast<size_t>(k) * stride_] = 0;
    slot.at[k] = nullptr;
  }
  filling_ = true;
}

uint8_t* LineWriter::Plane(int p) {
  if (!job_ || p < 0 || p >= kPlanes) return nullptr;
  TakeSlot();
  Slot& slot = SlotOf(head_);
  // Writing into the slot overrides an earlier SetPlane for the same plane.
  slot.at[p] = nullptr;
  return slot.planes + static_cast<size_t>(p) * stride_;
}

void LineWriter::SetPlane(int p, const uint8_t* plane) {
  if (!job_ || p < 0 || p >= kPlanes || !received_ || plane < received_ ||
      plane >= received_ + kReceiveBuffers * kReceiveBufferBytes)
    return;
  TakeSlot();
  SlotOf(head_).at[p] = plane;
  // Recording the latest line that uses this buffer keeps NextReceiveBuffer from lending it again
  // before that line is stored.
  lastUse_[static_cast<size_t>(plane - received_) / kReceiveBufferBytes] = static_cast<int64_t>(head_);
}

uint8_t* LineWriter::NextReceiveBuffer(int& size) {
  size = 0;
  if (!job_ || !received_) return nullptr;
  const int k = nextReceive_;
  const int64_t line = lastUse_[k];
  // Waiting here could never end, because only this thread commits the current line.
  if (line >= static_cast<int64_t>(head_)) return nullptr;  // the line being received uses it
  if (line >= 0 && threads_ > 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks until the last line with a plane in this buffer has been appended.
    space_.wait(lock, [&] { return static_cast<int64_t>(appended_) > line; });
  }
  nextReceive_ = (k + 1) % kReceiveBuffers;
  size = static_cast<int>(kReceiveBufferBytes);
  return received_ + static_cast<size_t>(k) * kReceiveBufferBytes;
}

void LineWriter::Commit() {
  if (!job_) return;
  TakeSlot();  // an empty line still takes its slot
  filling_ = false;
  // Without coders the slot is coded and stored at once, so all three counters advance together.
  if (threads_ == 0) {
    Slot& slot = SlotOf(head_);
    Code(slot);
    job_->AppendLine(slot.coded, slot.length, slot.mask);
    ++head_;
    ++next_;
    ++appended_;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++head_;
  }
  work_.notify_one();
}

void LineWriter::Put(const uint8_t* planes, size_t stride) {
  if (!job_) return;
  for (int p = 0; p < kPlanes; ++p) {
    const uint8_t* plane = planes + static_cast<size_t>(p) * stride;
    uint8_t* to = Plane(p);
    // An absent plane is not copied; TakeSlot has already set its presence byte to 0.
    if (plane[0] != 0) std::memcpy(to, plane, planeBytes_);
  }
  Commit();
}

void LineWriter::Code(Slot& slot) {
  const uint8_t* planes[kPlanes];
  for (int p = 0; p < kPlanes; ++p) {
    const uint8_t* plane = slot.at[p] ? slot.at[p] : slot.planes + static_cast<size_t>(p) * stride_;
    // A presence byte of 0 passes the plane to EncodeLine as null.
    planes[p] = plane[0] ? plane : nullptr;
  }
  slot.length = job_->EncodeLine(planes, slot.coded, slot.mask);
}

void LineWriter::AppendInOrder(std::unique_lock<std::mutex>& lock) {
  // Coders can finish out of order; only the line at appended_ may be stored, and appending_ keeps
  // a second thread from storing while the lock is released.
  while (!appending_ && appended_ < next_ && SlotOf(appended_).coded_) {
    appending_ = true;
    Slot& slot = SlotOf(appended_);
    lock.unlock();
    job_->AppendLine(slot.coded, slot.length, slot.mask);
    lock.lock();
    slot.coded_ = false;
    ++appended_;
    appending_ = false;
    // Wakes the connection, which may be waiting for a slot, a receive buffer or the end of the
    // job.
    space_.notify_all();
  }
}

void LineWriter::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return next_ != head_ || stopping_; });
    // Coders leave only once every committed line has been claimed, so stopping loses no committed
    // line.
    if (next_ == head_) return;  // stopping with nothing left
    Slot& slot = SlotOf(next_++);
    if (next_ != head_) work_.notify_one();  // more lines wait: wake the other coder
    lock.unlock();
    Code(slot);
    lock.lock();
    slot.coded_ = true;
    AppendInOrder(lock);
  }
}

void LineWriter::Stop() {
  if (!job_) return;
  filling_ = false;
  if (threads_ > 0) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Waits until every committed line is stored; a slot being filled is dropped because
      // filling_ is already false.
      space_.wait(lock, [&] { return appended_ == head_; });
      stopping_ = true;
    }
    work_.notify_all();
    for (platform::Thread& t : coders_)
      if (t.Joinable()) t.Join();
  }
  threads_ = 0;
  job_ = nullptr;
  slots_.reset();
  platform::FreeLargeBuffer(memory_, memoryBytes_);
  memory_ = nullptr;
  memoryBytes_ = 0;
  platform::FreeLargeBuffer(received_, kReceiveBuffers * kReceiveBufferBytes);
  received_ = nullptr;
}
