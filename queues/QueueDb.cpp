#include "queues/QueueDb.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "framework/platform/Volumes.h"
#include "queues/QueueListLock.h"
#include "storage/DiskArray.h"
#include "storage/ReceivedJob.h"

namespace {

int LogChannel() {
  static const int channel = theLog().AddChannel("Brevant");
  return channel;
}

// Queue locks held by this thread (over all lists) and the volumes whose flush waits for
// the last of them to be released: a save never flushes while it keeps others waiting.
thread_local int t_locksHeld = 0;
thread_local uint32_t t_pendingFlush = 0;  // bit k = drive letter 'a' + k

uint32_t LetterBit(char letter) {
  char l = letter | 0x20;
  return (l >= 'a' && l <= 'z') ? (1u << (l - 'a')) : 0;
}

void RunPendingFlushes() {
  uint32_t pending = t_pendingFlush;
  t_pendingFlush = 0;
  // Together, so that volumes on one file system cost one flush.
  char letters[26];
  bool flushed[26];
  int n = 0;
  for (int k = 0; k < 26; ++k)
    if (pending & (1u << k)) letters[n++] = static_cast<char>('a' + k);
  DiskArray::FlushVolumes(letters, n, flushed);
  // The lists are written; a flush that fails leaves them maybe not on the disk yet.
  for (int i = 0; i < n; ++i)
    if (!flushed[i])
      theLog().Write(LogChannel(), "QueueDb: cannot flush volume %c:", static_cast<char>(letters[i] & ~0x20));
}

// Box-filtered scaling of an RGB picture of w x h into the centre of the 100 x 100 BGRA
// preview: the longer side becomes 100 pixels and the aspect ratio is kept.
void DrawPreview(uint8_t* out, const uint8_t* rgb, int w, int h) {
  if (!rgb || w <= 0 || h <= 0) return;
  const int side = kQueuePreviewSide;
  const int longer = std::max(w, h);
  const int dw = std::max(1, static_cast<int>(static_cast<int64_t>(w) * side / longer));
  const int dh = std::max(1, static_cast<int>(static_cast<int64_t>(h) * side / longer));
  const int ox = (side - dw) / 2, oy = (side - dh) / 2;
  for (int y = 0; y < dh; ++y) {
    const int sy0 = static_cast<int>(static_cast<int64_t>(y) * h / dh);
    const int sy1 = std::max(sy0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * h / dh));
    for (int x = 0; x < dw; ++x) {
      const int sx0 = static_cast<int>(static_cast<int64_t>(x) * w / dw);
      const int sx1 = std::max(sx0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * w / dw));
      uint64_t r = 0, g = 0, b = 0, n = 0;
      for (int sy = sy0; sy < sy1; ++sy) {
        const uint8_t* p = rgb + (static_cast<size_t>(sy) * w + sx0) * 3;
        for (int sx = sx0; sx < sx1; ++sx, p += 3) {
          r += p[0];
          g += p[1];
          b += p[2];
          ++n;
        }
      }
      uint8_t* d = out + (static_cast<size_t>(oy + y) * side + ox + x) * 4;
      d[0] = static_cast<uint8_t>(b / n);
      d[1] = static_cast<uint8_t>(g / n);
      d[2] = static_cast<uint8_t>(r / n);
      d[3] = 255;
    }
  }
}

void CopyText(char* out, size_t size, const char* text) {
  std::memset(out, 0, size);
  if (text) std::strncpy(out, text, size - 1);
}

bool SameId(const char* a, const char* b) {
  return std::strncmp(a, b, kJobIdSize) == 0;
}

}  // namespace

std::string QueueDb::FilePath(char letter) const {
  std::string path(1, letter);
  path += ":\\Brevant\\";
  path += name_;
  return platform::NativePath(path);
}

void QueueDb::Lock() {
  mutex_.lock();
  ++t_locksHeld;
}

void QueueDb::LockWith(QueueDb& other) {
  if (&other == this) {
    Lock();
    other.Lock();
    return;
  }
  std::lock(mutex_, other.mutex_);
  t_locksHeld += 2;
}

void QueueDb::Unlock() {
  mutex_.unlock();
  if (--t_locksHeld == 0 && t_pendingFlush) RunPendingFlushes();
}

void QueueDb::Load(const char* name, bool reset) {
  QueueListLock guard(*this);
  records_.clear();
  records_.shrink_to_fit();
  sizeTotal_ = 0;
  purgeable_ = 0;
  viewOrder_ = 0;
  CopyText(name_, sizeof name_, name);
  if (name_[0] == 0) return;

  // Read from slot 0, or from slot 1 when slot 0 has no member.
  const DiskArray& array = array_;
  const char letter = array.Letter(array.SharedSlot());
  if (!letter) return;
  const std::string path = FilePath(letter);
  if (!platform::FileExists(path)) return;
  std::string bytes;
  if (!platform::ReadFile(path, bytes)) {
    theLog().Write(LogChannel(), "QueueDb: cannot read %s", name_);
    return;
  }
  if (bytes.size() % kQueueRecordSize != 0) {
    theLog().Write(LogChannel(), "QueueDb: %s has %zu bytes, not whole records", name_, bytes.size());
    if (raiseMessage_) raiseMessage_(kQueueFileSizeMessage);
    return;
  }
  records_.resize(bytes.size() / kQueueRecordSize);
  if (!records_.empty()) std::memcpy(records_.data(), bytes.data(), bytes.size());
  for (QueueRecord& r : records_) {
    if (reset) r.ClearRuntime();
    sizeTotal_ += r.size;
  }
}

bool QueueDb::Save() {
  QueueListLock guard(*this);
  return WriteLocked();
}

bool QueueDb::WriteLocked() {
  if (name_[0] == 0) return true;
  // Slot 0 holds the lists; with parity slot 1 keeps a second copy.
  const DiskArray& array = array_;
  const char letters[2] = {array.Letter(0), array.hasParity() ? array.Letter(1) : '\0'};
  bool ok = true;
  for (char letter : letters) {
    if (!letter) continue;  // a missing member holds no copy
    const std::string path = FilePath(letter);
    if (!platform::WriteFileAtomic(path, records_.data(), records_.size() * kQueueRecordSize)) {
      theLog().Write(LogChannel(), "QueueDb: cannot write %s on %c:", name_, letter);
      ok = false;
      continue;
    }
    t_pendingFlush |= LetterBit(letter);
  }
  return ok;
}

int QueueDb::AppendLocked(const QueueRecord& record, bool save) {
  records_.push_back(record);
  QueueRecord& r = records_.back();
  r.ClearEntryState();
  r.time = static_cast<int32_t>(platform::NowSeconds());
  sizeTotal_ += r.size;
  if (save) WriteLocked();
  return Count() - 1;
}

int QueueDb::AddReceived(const QueueImageInfo& image, bool save) {
  QueueListLock guard(*this);
  records_.emplace_back();
  QueueRecord& r = records_.back();
  std::memset(&r, 0, sizeof r);
  CopyText(r.id, sizeof r.id, image.id);
  if (image.header) std::memcpy(&r.header, image.header, sizeof r.header);
  if (image.printMode) r.printMode = *image.printMode;
  r.time = static_cast<int32_t>(platform::NowSeconds());
  if (image.header) DrawPreview(r.preview, image.previewRgb, image.header->previewWidth, image.header->previewHeight);
  r.SetLiveJob(image.liveJob);
  sizeTotal_ += r.size;
  if (save) WriteLocked();
  return Count() - 1;
}

int QueueDb::AddReceived(ReceivedJob* job, bool save) {
  QueueImageInfo image;
  image.id = job->id;
  image.header = &job->header;
  image.printMode = &job->printMode;
  const int64_t w = job->header.previewWidth, h = job->header.previewHeight;
  if (w > 0 && h > 0 && job->previewPixels.size() >= static_cast<size_t>(w * h * 3))
    image.previewRgb = job->previewPixels.data();
  image.liveJob = job;
  return AddReceived(image, save);
}

int QueueDb::AddLayout(const QueueLayoutInfo& layout, uint8_t state, bool save) {
  QueueListLock guard(*this);
  records_.emplace_back();
  QueueRecord& r = records_.back();
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.id, layout.id, sizeof r.id);
  r.id[sizeof r.id - 1] = 0;
  std::memcpy(r.job.name, layout.name, sizeof r.job.name);
  r.job.name[sizeof r.job.name - 1] = 0;
  std::memcpy(r.job.profile, layout.profile, sizeof r.job.profile);
  r.job.profile[sizeof r.job.profile - 1] = 0;
  r.printMode = layout.printMode;
  r.job.copies = layout.copies;
  r.job.state = state;
  r.job.width = layout.width;
  r.job.height = layout.height;
  r.time = static_cast<int32_t>(platform::NowSeconds());
  if (layout.preview) std::memcpy(r.preview, layout.preview, sizeof r.preview);
  sizeTotal_ += r.size;
  if (save) WriteLocked();
  return Count() - 1;
}

int QueueDb::Append(const QueueRecord& record, bool save) {
  QueueListLock guard(*this);
  return AppendLocked(record, save);
}

int QueueDb::InsertAt(const QueueRecord& record, int index, bool save) {
  QueueListLock guard(*this);
  if (index < 0 || index > Count()) return -1;
  records_.insert(records_.begin() + index, record);
  sizeTotal_ += record.size;
  if (save) WriteLocked();
  return index;
}

void QueueDb::Clear(bool save) {
  QueueListLock guard(*this);
  records_.clear();
  records_.shrink_to_fit();
  records_.reserve(1);
  sizeTotal_ = 0;
  if (save) WriteLocked();
}

int QueueDb::Swap(int i, int j) {
  QueueListLock guard(*this);
  if (i < 0 || i >= Count() || j < 0 || j >= Count()) return -1;
  std::swap(records_[ToStored(i)], records_[ToStored(j)]);
  return 0;
}

int QueueDb::MoveTo(int from, int to, bool save) {
  QueueListLock guard(*this);
  if (from < 0 || from >= Count() || to < 0 || to >= Count()) return -1;
  // The record at view index `from` ends at view index `to`, whichever way the list is
  // shown; the records between shift by one towards the vacated place.
  const int s = ToStored(from), d = ToStored(to);
  if (s < d)
    std::rotate(records_.begin() + s, records_.begin() + s + 1, records_.begin() + d + 1);
  else if (s > d)
    std::rotate(records_.begin() + d, records_.begin() + s, records_.begin() + s + 1);
  if (save) WriteLocked();
  return 0;
}

int QueueDb::TransferAt(int index, QueueDb& target, bool save) {
  QueuePairLock both(*this, target);
  if (index < 0 || index >= Count() || &target == this) return -1;
  QueueRecord* r = Item(index);
  r->ClearEntryState();
  // The target is written first: a crash in between leaves the record in both files,
  // never in neither. A failed target write keeps this list's file as it was.
  target.AppendLocked(*r, false);
  const bool kept = target.WriteLocked();
  return RemoveAt(index, save && kept);
}

int QueueDb::TransferById(const char* id, QueueDb& target) {
  QueueListLock source(*this);
  QueueListLock dest(target);
  if (&target == this || !id) return Count();
  for (int i = 0; i < Count();) {
    if (SameId(records_[i].id, id)) {
      target.AppendLocked(records_[i], true);
      sizeTotal_ -= records_[i].size;
      records_.erase(records_.begin() + i);
    } else {
      ++i;
    }
  }
  if (records_.empty()) sizeTotal_ = 0;
  return Count();
}

int QueueDb::TransferSelected(int first, int end, QueueDb& target, bool save) {
  if (&target == this) return -1;
  QueuePairLock both(*this, target);
  if (first < 0 || first >= Count() || end < 0 || end > Count()) return -1;
  // Only the records that were moved leave this list: a selected record outside the range
  // stays where it is.
  std::vector<uint8_t> moved(records_.size(), 0);
  int n = 0;
  for (int v = first; v < end; ++v) {
    const int s = ToStored(v);
    if (!records_[s].selected) continue;
    target.AppendLocked(records_[s], false);
    moved[s] = 1;
    ++n;
  }
  size_t w = 0;
  for (size_t rd = 0; rd < records_.size(); ++rd) {
    if (moved[rd]) {
      sizeTotal_ -= records_[rd].size;
      continue;
    }
    if (w != rd) records_[w] = records_[rd];
    ++w;
  }
  records_.resize(w);
  if (records_.empty()) sizeTotal_ = 0;
  // The target is written first: a crash in between leaves the moved records in both
  // files, never in neither. A failed target write keeps this list's file as it was, so
  // the records are still on disk where they came from.
  if (save && target.WriteLocked()) WriteLocked();
  return n;
}

int QueueDb::RemoveSelected(bool save) {
  QueueListLock guard(*this);
  size_t w = 0;
  for (size_t rd = 0; rd < records_.size(); ++rd) {
    if (records_[rd].selected) {
      sizeTotal_ -= records_[rd].size;
      continue;
    }
    if (w != rd) records_[w] = records_[rd];
    ++w;
  }
  records_.resize(w);
  if (records_.empty()) sizeTotal_ = 0;  // no rounding residue on an empty list
  if (save) WriteLocked();
  return Count();
}

int QueueDb::RemoveAt(int index, bool save) {
  QueueListLock guard(*this);
  if (index < 0 || index >= Count()) return -1;
  const int s = ToStored(index);
  sizeTotal_ -= records_[s].size;
  records_.erase(records_.begin() + s);
  if (records_.empty()) sizeTotal_ = 0;
  if (save) WriteLocked();
  return Count();
}

int QueueDb::SetStateSelected(int first, int end, uint8_t state, bool save) {
  QueueListLock guard(*this);
  if (first < 0 || first > Count() || end < 0 || end > Count()) return -1;
  int n = 0;
  for (int v = first; v < end; ++v) {
    QueueRecord& r = records_[ToStored(v)];
    if (r.selected) {
      r.job.state = state;
      ++n;
    }
    r.ClearEntryState();
  }
  if (save) WriteLocked();
  return n;
}

void QueueDb::ClearEntryStates() {
  QueueListLock guard(*this);
  for (QueueRecord& r : records_) r.ClearEntryState();
}

QueueRecord* QueueDb::Item(int i) {
  if (i < 0 || i >= Count()) return nullptr;
  return &records_[ToStored(i)];
}

QueueRecord* QueueDb::Stored(int i) {
  if (i < 0 || i >= Count()) return nullptr;
  return &records_[i];
}

QueueRecord* QueueDb::Find(const char* id) {
  const int i = IndexOf(id);
  return i < 0 ? nullptr : &records_[i];
}

int QueueDb::IndexOf(const char* id) const {
  if (!id) return -1;
  for (size_t i = 0; i < records_.size(); ++i)
    if (SameId(records_[i].id, id)) return static_cast<int>(i);
  return -1;
}
