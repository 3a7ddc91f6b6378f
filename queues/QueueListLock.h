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

// QueuePairLock: holds two lists' locks for a scope, taken without an order between them
// (QueueDb::LockWith), for moves from one list to the other.
class QueuePairLock {
 public:
  QueuePairLock(QueueDb& a, QueueDb& b) : a_(a), b_(b) { a_.LockWith(b_); }
  ~QueuePairLock() {
    b_.Unlock();
    a_.Unlock();
  }
  QueuePairLock(const QueuePairLock&) = delete;
  QueuePairLock& operator=(const QueuePairLock&) = delete;

 private:
  QueueDb& a_;
  QueueDb& b_;
};
