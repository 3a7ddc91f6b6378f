#include "receive/LineWriter.h"

#include <cstring>

#include "storage/ReceivedJob.h"

LineWriter::~LineWriter() { Stop(); }

void LineWriter::Start(ReceivedJob* job, int bytesPerPlaneLine) {
  Stop();
  job_ = job;
  planeBytes_ = static_cast<size_t>(bytesPerPlaneLine > 0 ? bytesPerPlaneLine : 0) + 1;
  head_ = tail_ = 0;
  stopping_ = false;
  for (Slot& s : slots_) s.data.reset(new uint8_t[kPlanes * planeBytes_]);
  threaded_ = thread_.Start("BV-LineWriter", platform::Priority::Normal, [this] { Loop(); });
}

void LineWriter::Write(ReceivedJob* job, const Slot& slot, size_t planeBytes) {
  const uint8_t* planes[kPlanes];
  for (int p = 0; p < kPlanes; ++p)
    planes[p] = (slot.present >> p) & 1 ? slot.data.get() + static_cast<size_t>(p) * planeBytes : nullptr;
  job->WriteLine(planes);
}

void LineWriter::Put(const uint8_t* planes, size_t stride) {
  if (!job_) return;
  Slot* slot;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return head_ - tail_ < static_cast<uint64_t>(kDepth); });
    slot = &slots_[head_ % kDepth];
  }
  slot->present = 0;
  for (int p = 0; p < kPlanes; ++p) {
    const uint8_t* plane = planes + static_cast<size_t>(p) * stride;
    if (plane[0] == 0) continue;
    slot->present |= static_cast<uint8_t>(1u << p);
    std::memcpy(slot->data.get() + static_cast<size_t>(p) * planeBytes_, plane, planeBytes_);
  }
  if (!threaded_) {
    Write(job_, *slot, planeBytes_);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++head_;
  }
  changed_.notify_all();
}

void LineWriter::Loop() {
  for (;;) {
    const Slot* slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return head_ != tail_ || stopping_; });
      if (head_ == tail_) return;  // stopping with nothing left
      slot = &slots_[tail_ % kDepth];
    }
    Write(job_, *slot, planeBytes_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++tail_;
    }
    changed_.notify_all();
  }
}

void LineWriter::Stop() {
  if (!job_) return;
  if (threaded_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.Join();
  }
  threaded_ = false;
  job_ = nullptr;
  for (Slot& s : slots_) s.data.reset();
}
