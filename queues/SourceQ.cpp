/*
 * Keeps the source-image column's four lists and its selection state, runs the operator's actions
 * on them and carries received jobs through the receiving list. Each list is read or changed under
 * its QueueListLock, and a move between two lists locks both. Current list, selection count and
 * swiped row are atomics. A job enters receiving through BeginReceiving; EndReceiving moves or
 * removes its record, or it stays, failed, until DismissReceiving deletes it; owned_ marks the
 * jobs a connection still holds.
 */
#include "queues/SourceQ.h"

#include <cctype>
#include <cstring>
#include <optional>

#include "framework/core/HVFlog.h"
#include "framework/platform/Time.h"
#include "queues/QueueListLock.h"
#include "storage/PanelCommands.h"
#include "storage/JobFiles.h"
#include "storage/ReceivedJob.h"

SourceQ::SourceQ(const QueueContext& context)
    : QueueColumn("SourceQ", context),
      receiving_(context.array, context.raiseMessage),
      recent_(context.array, context.raiseMessage),
      archived_(context.array, context.raiseMessage),
      trash_(context.array, context.raiseMessage) {
  receiving_.Load(kReceivingDbFile, false);
}

SourceQ::~SourceQ() {
  QueueListLock lock(receiving_);
  for (int i = 0; i < receiving_.Count(); ++i) {
    ReceivedJob* job = receiving_.Stored(i)->LiveJob();
    // A job in owned_ is still a connection's; any other live job belongs to the list and is
    // deleted here.
    if (job && !owned_.count(job)) delete job;
  }
}

QueueDb& SourceQ::ListOf(int list) {
  switch (list) {
    case kArchived: return archived_;
    case kTrash: return trash_;
    default: return recent_;
  }
}

// ---------------------------------------------------------------------------------------
// Load

void SourceQ::Load() {
  HVFlog& log = theLog();
  log.Write(LogChannel(), "SourceQ_Load: begin");
  receiving_.Load(kReceivingDbFile, false);
  recent_.Load(kSourceDbFile, true);
  archived_.Load(kSourceArchiveDbFile, true);
  trash_.Load(kSourceTrashDbFile, true);
  // Checked after all four loads, so sizes and failed flags match the files present now.
  CheckList(recent_);
  CheckList(archived_);
  CheckList(trash_);
  current_.store(kRecent, std::memory_order_release);
  selection_.store(0, std::memory_order_release);
  swiped_.store(0, std::memory_order_release);
  int count;
  {
    QueueListLock lock(recent_);
    count = recent_.Count();
  }
  Changed();
  log.Write(LogChannel(), "SourceQ_Load: end (%d items)", count);
}

void SourceQ::CheckList(QueueDb& list) {
  HVFlog& log = theLog();
  log.Write(LogChannel(), "Checking %s...", list.Name());
  QueueListLock lock(list);
  double total = 0, purgeable = 0;
  int failed = 0;
  for (int i = 0; i < list.Count(); ++i) {
    QueueRecord& r = *list.Stored(i);
    int64_t bytes = 0;
    // The id is copied and its last byte forced to NUL, so JobFiles always gets a terminated
    // string.
    char id[kJobIdSize];
    std::memcpy(id, r.id, sizeof id);
    id[sizeof id - 1] = 0;
    const bool complete = id[0] != 0 && JobFiles::Complete(id, bytes, Array());
    // Bytes become MiB: 3145728 bytes give 3.0; a failed record's size counts in both the total
    // and the purgeable sum.
    r.size = static_cast<float>(static_cast<double>(bytes) / 1024 / 1024);
    total += r.size;
    if (!complete) {
      r.failed = 1;
      purgeable += r.size;
      ++failed;
    } else {
      r.failed = 0;
    }
  }
  list.SetSizeTotal(static_cast<float>(total));
  list.SetPurgeable(static_cast<float>(purgeable));
  if (failed) log.Write(LogChannel(), "%d entries failed (%.1f MB purgeable)", failed, purgeable);
}

// ---------------------------------------------------------------------------------------
// Selection

void SourceQ::SetFilter(int value) {
  // Unselecting first clears the flags of the list being left, not of the new one.
  UnselectAll();
  if (value >= kRecent && value <= kTrash) current_.store(value, std::memory_order_release);
  Changed();
}

void SourceQ::SelectAll() {
  QueueDb& list = Current();
  QueueListLock lock(list);
  for (int i = 0; i < list.Count(); ++i) {
    QueueRecord& r = *list.Stored(i);
    r.selected = 1;
    r.swipeOffset = 0;
  }
  // The count becomes the list's size, so a non-empty list enters multi-select mode.
  selection_.store(list.Count(), std::memory_order_release);
  RefreshToolbar();
}

void SourceQ::UnselectAll() {
  QueueDb& list = Current();
  {
    QueueListLock lock(list);
    for (int i = 0; i < list.Count(); ++i) {
      QueueRecord& r = *list.Stored(i);
      r.selected = 0;
      r.swipeOffset = 0;
    }
    selection_.store(0, std::memory_order_release);
    swiped_.store(0, std::memory_order_release);
  }
  RefreshToolbar();
}

bool SourceQ::SelectRow(int row) {
  // Only the first selection goes through here; later taps use ToggleSelection.
  if (MultiSelect()) return false;
  QueueDb& list = Current();
  {
    QueueListLock lock(list);
    QueueRecord* r = list.Item(row);
    if (!r) return false;
    r->selected = 1;
    selection_.store(1, std::memory_order_release);
  }
  RefreshToolbar();
  return true;
}

void SourceQ::ToggleSelection(int row) {
  QueueDb& list = Current();
  int count;
  {
    QueueListLock lock(list);
    QueueRecord* r = list.Item(row);
    // An incompatible row keeps its flag whatever the tap.
    if (!r || r->incompatible) return;
    r->selected = r->selected ? 0 : 1;
    count = 0;
    // The count is rebuilt from all stored records, not adjusted by one.
    for (int i = 0; i < list.Count(); ++i) count += list.Stored(i)->selected ? 1 : 0;
    selection_.store(count, std::memory_order_release);
  }
  // At 0, UnselectAll also closes any swipe and resets every swipe offset.
  if (count == 0) UnselectAll();
  else RefreshToolbar();
}

void SourceQ::SetSwipedRow(int row) {
  QueueDb& list = Current();
  QueueListLock lock(list);
  if (row > 0) {
    // Row is 1-based: swiped row 3 selects item 2 and stores 3, leaving 0 for no swipe.
    QueueRecord* r = list.Item(row - 1);
    if (!r) return;
    // The swiped row is selected so that the action of a swipe button applies to it (and
    // to the other selected rows); the selection count, and so the mode, stay as they are.
    r->selected = 1;
    swiped_.store(row, std::memory_order_release);
    return;
  }
  // Closing: the row slides back and, outside multi-select mode, is deselected.
  const int open = swiped_.exchange(0, std::memory_order_acq_rel);
  if (QueueRecord* r = open > 0 ? list.Item(open - 1) : nullptr) {
    r->swipeOffset = 0;
    if (!MultiSelect()) r->selected = 0;
  }
}

SourceQ::ToolbarState SourceQ::Toolbar() const {
  ToolbarState t;
  if (!MultiSelect()) return t;
  const int list = CurrentList();
  t.filter = t.view = false;
  t.selectAll = t.unselectAll = true;
  // In recent, archive and trash show; in archived, restore and trash; in trash, restore and
  // delete.
  t.archive = list == kRecent;
  t.archiveOut = !t.archive;
  t.del = list == kTrash;
  t.trash = !t.del;
  return t;
}

void SourceQ::RefreshToolbar() {
  if (toolbarHook_) toolbarHook_(Toolbar());
}

// ---------------------------------------------------------------------------------------
// Actions

const char* SourceQ::ConfirmationOf(int code) {
  switch (code) {
    case kActionDelete: return "<Delete image?>";
    case kActionTrash: return "<Move image to trash?>";
    case kActionArchive: return "<Archive image?>";
    case kActionRestore: return "<Restore image?>";
    default: return "";
  }
}

int SourceQ::CodeOfCommand(int id) {
  switch (id) {
    case ID_SOURCEQ_TRASH_JOB: return kActionTrash;
    case ID_SOURCEQ_DELETE_JOB: return kActionDelete;
    case ID_SOURCEQ_ARCHIVE_JOB: return kActionArchive;
    case ID_SOURCEQ_ARCHIVE_OUT_JOB: return kActionRestore;
    default: return 0;
  }
}

bool SourceQ::Command(int id, int value) {
  switch (id) {
    case ID_SOURCE_FILTER: SetFilter(value); return true;
    case ID_SOURCE_VIEW: UnselectAll(); Changed(); return true;
    case ID_SOURCEQ_SELECT_ALL: SelectAll(); Changed(); return true;
    case ID_SOURCEQ_UNSELECT_ALL: UnselectAll(); Changed(); return true;
    default: {
      const int code = CodeOfCommand(id);
      return code ? RunAction(code) : false;
    }
  }
}

bool SourceQ::RunAction(int code) {
  const char* text = ConfirmationOf(code);
  bool done = false;
  // Unknown codes ask nothing; on No the lists stay as they are, but the selection is still
  // cleared.
  if (text[0] && Ask(text)) {
    QueueDb& list = Current();
    QueueDb* target = nullptr;
    if (code == kActionTrash) target = &trash_;
    else if (code == kActionArchive) target = &archived_;
    else if (code == kActionRestore) target = &recent_;
    if (target) {
      // Restoring from recent into recent moves nothing.
      if (target != &list) {
        QueuePairLock lock(list, *target);
        list.TransferSelected(0, list.Count(), *target, true);
      }
    } else {
      QueueListLock lock(list);
      for (int i = 0; i < list.Count(); ++i) {
        const QueueRecord& r = *list.Stored(i);
        if (!r.selected) continue;
        char id[kJobIdSize];
        std::memcpy(id, r.id, sizeof id);
        id[sizeof id - 1] = 0;
        // Files go only for selected records with an id; RemoveSelected then drops every selected
        // record, id or not.
        if (id[0]) JobFiles::Delete(id, Array());
      }
      list.RemoveSelected(true);
    }
    done = true;
  }
  // Runs on either answer, leaving no row selected or swiped.
  UnselectAll();
  Changed();
  return done;
}

bool SourceQ::EmptyTrash() {
  if (!Ask("<Really remove all 'Source images' from trashcan?>")) return false;
  {
    QueueListLock lock(trash_);
    for (int i = 0; i < trash_.Count(); ++i) {
      char id[kJobIdSize];
      std::memcpy(id, trash_.Stored(i)->id, sizeof id);
      id[sizeof id - 1] = 0;
      if (id[0]) JobFiles::Delete(id, Array());
    }
    trash_.Clear(true);
    // Selection state is reset only when trash is the list on view.
    if (CurrentList() == kTrash) {
      selection_.store(0, std::memory_order_release);
      swiped_.store(0, std::memory_order_release);
    }
  }
  Changed();
  return true;
}

bool SourceQ::CheckCompatible(QueueRecord& r, char layoutLetter, uint8_t layoutMask) {
  // A mode whose name's second character is 's' compares with its letter lowercased.
  if (r.printMode.name[1] == 's')
    r.printMode.letter = static_cast<char>(std::tolower(static_cast<unsigned char>(r.printMode.letter)));
  uint8_t mask = static_cast<uint8_t>(r.printMode.dropLevelMask & 0xFF);
  // Each non-zero drop level sets its bit in the low byte: levels 2, 0, 1 over a byte of 0 give 5;
  // upper bits are kept.
  for (int i = 0; i < 3; ++i)
    if (r.header.dropLevels[i] != 0) mask |= static_cast<uint8_t>(1u << i);
  r.printMode.dropLevelMask = (r.printMode.dropLevelMask & ~0xFFu) | mask;
  // Layout letter 0 accepts every record; otherwise letter and mask byte must both match.
  const bool compatible = layoutLetter == 0 || (r.printMode.letter == layoutLetter && mask == layoutMask);
  r.incompatible = compatible ? 0 : 1;
  return compatible;
}

// ---------------------------------------------------------------------------------------
// Receiving flow

int SourceQ::BeginReceiving(ReceivedJob* job) {
  int index;
  {
    QueueListLock lock(receiving_);
    index = receiving_.AddReceived(job, true);
    // Marking ownership under the append's lock keeps the destructor and DismissReceiving from
    // deleting a job in use.
    owned_.insert(job);
  }
  Notify(kPanelSourcesChanged);
  return index;
}

void SourceQ::WaitWhileBusy() const {
  // Row numbers of the column must not move under an operator's swipe or selection.
  while (Busy()) platform::SleepMs(kBusyPollMs);
}

bool SourceQ::EndReceiving(ReceivedJob* job) {
  bool kept = false;
  {
    // A complete job moves into recent. Recent is locked before receiving: the column keeps
    // its list locked from a long press to the release and draws the receiving rows
    // meanwhile, so a connection must never hold receiving while it waits for recent.
    std::optional<QueueListLock> target;
    if (job->state == ReceivedJob::kComplete) target.emplace(recent_);
    QueueListLock lock(receiving_);
    int index = -1;
    // The last record pointing at the job wins; with none, only ownership is dropped.
    for (int i = 0; i < receiving_.Count(); ++i)
      if (receiving_.Stored(i)->LiveJob() == job) index = i;
    if (index >= 0) {
      QueueRecord* r = receiving_.Stored(index);
      r->size = job->totalSizeMiB;
      receiving_.SetSizeTotal(receiving_.SizeTotal() + job->totalSizeMiB);
      if (job->state == ReceivedJob::kComplete) {
        receiving_.TransferById(job->id, recent_);
      } else if (job->lineCount == job->header.height) {
        // Every line arrived but the files could not be finished: the operator sees why.
        kept = true;
      } else {
        // An incomplete job loses its record; the caller still owns the job.
        receiving_.RemoveAt(index, true);
      }
    }
    // A kept job stays in owned_ until Release, so it cannot be dismissed meanwhile.
    if (!kept) owned_.erase(job);
  }
  Notify(kPanelSourcesChanged);
  return kept;
}

void SourceQ::Release(ReceivedJob* job) {
  {
    QueueListLock lock(receiving_);
    job->DropPreview();
    owned_.erase(job);
  }
  Notify(kPanelSourcesChanged);
}

bool SourceQ::DismissReceiving(int row) {
  ReceivedJob* job = nullptr;
  {
    QueueListLock lock(receiving_);
    QueueRecord* r = receiving_.Item(row);
    if (!r) return false;
    job = r->LiveJob();
    // Only a failed job no connection holds is dismissed; a record without a live job stays.
    if (!job || job->state != ReceivedJob::kFailed || owned_.count(job)) return false;
    receiving_.RemoveAt(row, true);
  }
  // The job is deleted after the lock is released.
  delete job;
  Notify(kPanelSourcesChanged);
  return true;
}

// ---------------------------------------------------------------------------------------
