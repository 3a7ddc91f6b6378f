#pragma once
// QueueListLock: holds a list's lock for a scope through QueueDb::Lock/Unlock, so the
// pending flushes run.
#include "queues/QueueDb.h"

class QueueListLock {
 public:
  explicit QueueListLock(QueueDb& db) : db_(db) { db_.Lock(); }
  ~QueueListLock() { db_.Unlock(); }
  QueueListLock(const QueueListLock&) = delete;
  QueueListLock& operator=(const QueueListLock&) = delete;

 private:
  QueueDb& db_;
};
