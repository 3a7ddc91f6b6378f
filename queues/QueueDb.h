#pragma once
// QueueDb: one queue list (receiving, recent, archived or trashed source images; queued,
// active, printed, archived or trashed jobs). The records are held in memory as one
// contiguous array and mirrored to "X:\Brevant\<name>" on the disk array: read from
// array slot 0 (slot 1 when slot 0 has no letter), written to slot 0 and, when the array
// keeps a parity member, also to slot 1. The file is the records back to back in stored
// order, with no header.
//
// Locking: every list has its own re-entrant lock. Operations documented "locks" take it
// themselves; the others expect the caller to hold it. Operations on two lists lock this
// list first, then the target. A save writes under the lock; the volume flush that makes
// the write reach the disk runs once the calling thread holds no queue lock any more.
//
// Indices are view indices (viewOrder 1 shows the list reversed: view index i is stored
// index count - 1 - i) unless a comment says "stored".
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "queues/QueueEntryInfo.h"
#include "queues/QueueRecord.h"

// File names of the lists.
constexpr const char* kSourceDbFile = "Source.db";
constexpr const char* kSourceArchiveDbFile = "Source_Archive.db";
constexpr const char* kSourceTrashDbFile = "Source_Trash.db";
constexpr const char* kOutDbFile = "Out.db";
constexpr const char* kOutActiveDbFile = "Out_Active.db";
constexpr const char* kOutPrintedDbFile = "Out_Printed.db";
constexpr const char* kOutArchiveDbFile = "Out_Archive.db";
constexpr const char* kOutTrashDbFile = "Out_Trash.db";
// The receiving list has no file: it lives in memory only.
constexpr const char* kReceivingDbFile = "";

// Message raised when a list file does not hold whole records.
constexpr int kQueueFileSizeMessage = 200;

class DiskArray;

class QueueDb {
 public:
  static constexpr int kNameSize = 24;

  // A list whose file lives on `array` (which must outlive it); message 200 goes to
  // `raiseMessage` (empty: only the log line).
  explicit QueueDb(DiskArray& array, std::function<void(int code)> raiseMessage = {})
      : array_(array), raiseMessage_(std::move(raiseMessage)) {}
  QueueDb(const QueueDb&) = delete;
  QueueDb& operator=(const QueueDb&) = delete;

  // Empties the list, takes `name` (empty: memory only, never written) and reads its file;
  // with `reset` the runtime bytes of every record are zeroed. A missing file gives an
  // empty list; a file that is not a whole number of records gives an empty list, a log
  // line and message 200, and stays on disk until the next save replaces it.
  void Load(const char* name, bool reset);

  // Writes the whole list to every copy (no-op without a name). Each copy is replaced
  // atomically: a crash leaves the old or the new file, never a partial one. True when
  // every reachable copy was written; a failed copy is logged and the others still written.
  bool Save();

  void Lock();    // waits without time limit; re-entrant for the holding thread
  void Unlock();  // the last queue lock a thread releases runs its pending volume flushes
  // Takes this list's lock and `other`'s without an order between the two lists: one is
  // waited for and the other only tried, and when that fails both are let go and the
  // other waited for first. Two threads moving records between the same lists in opposite
  // directions therefore never wait for each other. Released with Unlock on each. The
  // thread must hold neither lock already, unless it holds both.
  void LockWith(QueueDb& other);

  // --- additions (all lock) ---
  // Appends an image-form record; returns its stored index.
  int AddReceived(const QueueImageInfo& image, bool save);
  // Appends the image-form record of a job whose reception has begun: its id, header,
  // matched print mode and preview, and a pointer to the live job (receiving queue).
  int AddReceived(ReceivedJob* job, bool save);
  // Appends a job-form record with `state` (JobState); returns its stored index.
  int AddLayout(const QueueLayoutInfo& layout, uint8_t state, bool save);
  // Appends a copy with its 16 entry bytes cleared and its time set to now; stored index.
  int Append(const QueueRecord& record, bool save);
  // Inserts a copy before stored index `index` (0..count) keeping its time and runtime
  // bytes; returns `index`, or -1 when out of range.
  int InsertAt(const QueueRecord& record, int index, bool save);

  // --- changes (all lock unless said) ---
  void Clear(bool save);                       // purgeable is kept
  int Swap(int i, int j);                      // 0, or -1 when out of range
  int MoveTo(int from, int to, bool save);     // 0, or -1 when out of range
  // Moves one record to the end of `target` (saved first); this list is saved when asked
  // and the target's file was written. Returns the new count here, or -1.
  int TransferAt(int index, QueueDb& target, bool save);
  // Moves every record with this id to `target` (saved); this list is not saved.
  // Returns the new count here.
  int TransferById(const char* id, QueueDb& target);
  // Moves the selected records among view indices first..end-1 to the end of `target`,
  // in view order; with `save` the target is saved first, then this list (not when the
  // target's file could not be written). Returns the number moved, or -1 (first outside
  // 0..count-1, end outside 0..count, or target is this list).
  int TransferSelected(int first, int end, QueueDb& target, bool save);
  // Removes every selected record, keeping the order of the rest; returns the new count.
  // Caller holds the lock.
  int RemoveSelected(bool save);
  int RemoveAt(int index, bool save);          // new count, or -1
  // Clears the 16 entry bytes (selection, swipe) of every record; locks. For lists loaded
  // without reset, whose files keep what the last save found.
  void ClearEntryStates();
  // In view indices first..end-1: selected records take `state`, and every record of the
  // range has its 16 entry bytes cleared. Returns the number set, or -1.
  int SetStateSelected(int first, int end, uint8_t state, bool save);

  // --- access (caller holds the lock) ---
  QueueRecord* Item(int i);                    // view index; null when out of range
  QueueRecord* Stored(int i);                  // stored index; null when out of range
  QueueRecord* Find(const char* id);           // first in stored order, or null
  int IndexOf(const char* id) const;           // stored index, or -1
  void SetViewOrder(int order) { viewOrder_ = order ? 1 : 0; }
  int ViewOrder() const { return viewOrder_; }

  const char* Name() const { return name_; }
  int Count() const { return static_cast<int>(records_.size()); }
  float SizeTotal() const { return sizeTotal_; }
  void SetSizeTotal(float mib) { sizeTotal_ = mib; }   // the load check of the lists
  float Purgeable() const { return purgeable_; }
  void SetPurgeable(float mib) { purgeable_ = mib; }

  // Path of this list's copy on drive `letter` ("X:\Brevant\<name>", native form).
  std::string FilePath(char letter) const;

 private:
  int ToStored(int view) const { return viewOrder_ ? Count() - 1 - view : view; }
  int AppendLocked(const QueueRecord& record, bool save);
  // Writes the copies; the caller holds the lock. Adds the written volumes to the
  // thread's pending flushes.
  bool WriteLocked();

  DiskArray& array_;
  const std::function<void(int)> raiseMessage_;
  char name_[kNameSize] = {};
  float sizeTotal_ = 0;                  // MiB, sum of the records' size fields
  float purgeable_ = 0;                  // MiB of failed records (written by the load check)
  int viewOrder_ = 0;
  std::vector<QueueRecord> records_;     // guarded by mutex_
  std::recursive_mutex mutex_;
};
