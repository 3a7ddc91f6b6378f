/*
 * Zeroes a record's entry-state or runtime bytes in place by offset, and converts the live job
 * pointer to and from the record's 64-bit integer field.
 */
#include "queues/QueueRecord.h"

#include <cstring>

void QueueRecord::ClearEntryState() {
  std::memset(reinterpret_cast<uint8_t*>(this) + kQueueEntryStateStart, 0, kQueueEntryStateSize);
}

void QueueRecord::ClearRuntime() {
  std::memset(reinterpret_cast<uint8_t*>(this) + kQueueRuntimeStart, 0, kQueueRuntimeEnd - kQueueRuntimeStart);
}

ReceivedJob* QueueRecord::LiveJob() const {
  return reinterpret_cast<ReceivedJob*>(static_cast<uintptr_t>(liveJob));
}

void QueueRecord::SetLiveJob(ReceivedJob* job) {
  liveJob = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(job));
}
