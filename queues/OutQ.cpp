#include "queues/OutQ.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/core/HVFlog.h"
#include "queues/QueueListLock.h"
#include "storage/PanelCommands.h"
#include "storage/JobFiles.h"

OutQ::OutQ(const QueueContext& context, OutQControl& control)
    : QueueColumn("OutQ", context),
      control_(control),
      queued_(context.array, context.raiseMessage),
      active_(context.array, context.raiseMessage),
      printed_(context.array, context.raiseMessage),
      archived_(context.array, context.raiseMessage),
      trash_(context.array, context.raiseMessage) {}

QueueDb& OutQ::ListOf(int list) {
  switch (list) {
    case kPrinted: return printed_;
    case kArchived: return archived_;
    case kTrash: return trash_;
    default: return queued_;
  }
}

void OutQ::RefreshToolbar() {
  if (toolbarHook_) toolbarHook_(Toolbar());
}

std::string OutQ::IdOf(const QueueRecord& r) { return std::string(r.id, strnlen(r.id, sizeof r.id)); }

bool OutQ::LayoutInUse(const char* id) {
  // Each list under its own lock alone. Active first: the print engine moves records only
  // out of the active list (to printed, a copy to queued), so a record moving while we
  // look is found either in active or in a list looked at after it.
  for (QueueDb* list : {&active_, &queued_, &printed_, &archived_, &trash_}) {
    QueueListLock lock(*list);
    if (list->Find(id)) return true;
  }
  return false;
}

void OutQ::DeleteUnusedLayouts(const std::vector<std::string>& ids) {
  std::set<std::string> done;
  for (const std::string& id : ids) {
    if (id.empty() || !done.insert(id).second) continue;
    if (LayoutInUse(id.c_str())) {
      theLog().Write(LogChannel(), "OutQ: layout %s kept, another job still uses it", id.c_str());
      continue;
    }
    JobFiles::DeleteLayout(id.c_str(), Array());
  }
}

// ---------------------------------------------------------------------------------------
// Load

void OutQ::Load() {
  HVFlog& log = theLog();
  log.Write(LogChannel(), "OutQ_Load: begin");
  queued_.Load(kOutDbFile, false);
  active_.Load(kOutActiveDbFile, true);
  printed_.Load(kOutPrintedDbFile, false);
  archived_.Load(kOutArchiveDbFile, false);
  trash_.Load(kOutTrashDbFile, false);
  // These four keep their runtime bytes, but a save while records were selected or swiped
  // (the automatic start, the engine's filing) wrote those flags too: a record must not
  // come back selected and be moved or deleted with the next action.
  for (QueueDb* list : {&queued_, &printed_, &archived_, &trash_}) list->ClearEntryStates();
  printed_.SetViewOrder(1);
  CheckList(queued_);
  CheckList(printed_);
  CheckList(archived_);
  CheckList(trash_);
  current_.store(kQueued, std::memory_order_release);
  selection_.store(0, std::memory_order_release);
  swiped_.store(0, std::memory_order_release);
  {
    QueueListLock lock(active_);
    if (QueueRecord* r = active_.Stored(0)) {
      Control().activeState.store(r->job.state, std::memory_order_release);
      resumePending_.store(r->job.state == JOB_PLAY, std::memory_order_release);
    } else {
      Control().activeState.store(0, std::memory_order_release);
      resumePending_.store(false, std::memory_order_release);
    }
  }
  int count;
  {
    QueueListLock lock(queued_);
    count = queued_.Count();
  }
  Changed();  // the column sizes its scroller to the queued list
  log.Write(LogChannel(), "OutQ_Load: end (%d items)", count);
}

void OutQ::CheckList(QueueDb& list) {
  theLog().Write(LogChannel(), "Checking %s...", list.Name());
  if (!layoutCheck_) return;
  int failed = 0;
  QueueListLock lock(list);
  for (int i = 0; i < list.Count(); ++i) {
    QueueRecord& r = *list.Stored(i);
    char id[kJobIdSize];
    std::memcpy(id, r.id, sizeof id);
    id[sizeof id - 1] = 0;
    const bool ok = id[0] && layoutCheck_(id);
    r.failed = ok ? 0 : 1;
    if (!ok) ++failed;
  }
  if (failed) theLog().Write(LogChannel(), "%d entries failed", failed);
}

// ---------------------------------------------------------------------------------------
// Automatic start

bool OutQ::Tick(bool workerIdle, bool touching) {
  if (!workerIdle || touching || SwipedRow() != 0) return false;
  {
    QueueListLock activeLock(active_);
    if (active_.Count() > 0) {
      // A run cut short by a restart: the record is still active and armed.
      if (!resumePending_.exchange(false)) return false;
      if (active_.Stored(0)->job.state != JOB_PLAY) return false;
      theLog().Write(LogChannel(), "OutQ: resuming %.40s", active_.Stored(0)->job.name);
    } else {
      resumePending_.store(false);
      QueueListLock lock(queued_);
      int found = -1;
      for (int i = 0; i < queued_.Count(); ++i) {
        const uint8_t state = queued_.Stored(i)->job.state;
        if (state == JOB_PAUSE) break;
        if (state == JOB_PLAY) {
          found = i;
          break;
        }
      }
      if (found < 0) return false;
      Control().activeState.store(JOB_PLAY, std::memory_order_release);
      queued_.TransferAt(found, active_, true);
    }
  }
  Changed();
  Notify(kPanelRunActiveJob);
  return true;
}

// ---------------------------------------------------------------------------------------
// Selection

void OutQ::SetFilter(int value) {
  UnselectAll();
  if (value >= kQueued && value <= kTrash) current_.store(value, std::memory_order_release);
  Changed();
}

void OutQ::SelectAll() {
  QueueDb& list = Current();
  QueueListLock lock(list);
  for (int i = 0; i < list.Count(); ++i) list.Stored(i)->selected = 1;
  selection_.store(list.Count(), std::memory_order_release);
  RefreshToolbar();
}

void OutQ::UnselectAll() {
  QueueDb& list = Current();
  {
    QueueListLock lock(list);
    for (int i = 0; i < list.Count(); ++i) {
      list.Stored(i)->selected = 0;
      list.Stored(i)->swipeOffset = 0;
    }
  }
  selection_.store(0, std::memory_order_release);
  swiped_.store(0, std::memory_order_release);
  RefreshToolbar();
}

bool OutQ::SelectRow(int row) {
  if (MultiSelect()) return false;
  QueueDb& list = Current();
  QueueListLock lock(list);
  QueueRecord* r = list.Item(row);
  if (!r) return false;
  r->selected = 1;
  selection_.store(1, std::memory_order_release);
  RefreshToolbar();
  return true;
}

void OutQ::ToggleSelection(int row) {
  QueueDb& list = Current();
  int count = 0;
  {
    QueueListLock lock(list);
    QueueRecord* r = list.Item(row);
    if (!r) return;
    r->selected = r->selected ? 0 : 1;
    for (int i = 0; i < list.Count(); ++i) count += list.Stored(i)->selected ? 1 : 0;
  }
  if (count == 0) {
    UnselectAll();
  } else {
    selection_.store(count, std::memory_order_release);
    RefreshToolbar();
  }
}

void OutQ::SetSwipedRow(int row) {
  QueueDb& list = Current();
  QueueListLock lock(list);
  if (row > 0) {
    QueueRecord* r = list.Item(row - 1);
    if (!r) return;
    // The swiped row is selected so that the action of a swipe button applies to it (and
    // to the other selected rows); the selection count, and so the mode, stay as they are.
    r->selected = 1;
    swiped_.store(row, std::memory_order_release);
    return;
  }
  // Closing. The print engine may have shifted the rows since the swipe opened (a job filed
  // at the top of the printed list, a stopped job put back at the head of the queue), so
  // the row number no longer names the record. Only the swiped record can be slid, and
  // outside multi-select mode it is the only selected one: every record slides back and,
  // outside that mode, is deselected.
  swiped_.store(0, std::memory_order_release);
  const bool multi = MultiSelect();
  for (int i = 0; i < list.Count(); ++i) {
    QueueRecord& r = *list.Stored(i);
    r.swipeOffset = 0;
    if (!multi) r.selected = 0;
  }
}

OutQ::ToolbarState OutQ::Toolbar() const {
  ToolbarState t;
  if (!MultiSelect()) return t;
  const int list = CurrentList();
  t.filter = t.view = false;
  t.selectAll = t.unselectAll = true;
  t.play = t.pause = t.skip = true;
  t.archiveOut = list == kArchived;
  t.archive = !t.archiveOut;
  t.del = list == kTrash;
  t.trash = !t.del;
  t.archiveEnabled = list == kQueued || list == kPrinted;
  return t;
}

// ---------------------------------------------------------------------------------------
// Actions

const char* OutQ::ConfirmationOf(int code) {
  switch (code) {
    case kDelete: return "<Permanently delete layout?>";
    case kTrashIt: return "<Move layout to trash?>";
    case kArchiveIt: return "<Archive layout?>";
    case kRestore: return "<Restore layout?>";
    default: return "";
  }
}

int OutQ::CodeOfCommand(int id) const {
  const int list = CurrentList();
  switch (id) {
    case ID_OUTQ_TRASH_JOB: return kTrashIt;
    case ID_OUTQ_DELETE_JOB: return kDelete;
    case ID_OUTQ_ARCHIVE_JOB: return kArchiveIt;
    case ID_OUTQ_ARCHIVE_OUT_JOB: return kRestore;
    case ID_OUTQ_PLAY_JOB:
    case ID_OUTQ_PAUSE_JOB:
    case ID_OUTQ_SKIP_JOB: {
      const int k = id - ID_OUTQ_PLAY_JOB;
      if (list == kQueued) return kPlay + k;
      if (list == kTrash) return kTrashPlay + k;
      return kCopyPlay + k;
    }
    default: return 0;
  }
}

bool OutQ::Command(int id, int value) {
  switch (id) {
    case ID_JOBS_FILTER: SetFilter(value); return true;
    case ID_JOBS_VIEW: UnselectAll(); Changed(); return true;
    case ID_OUTQ_SELECT_ALL: SelectAll(); Changed(); return true;
    case ID_OUTQ_UNSELECT_ALL: UnselectAll(); Changed(); return true;
    default: {
      const int code = CodeOfCommand(id);
      return code ? RunAction(code) : false;
    }
  }
}

bool OutQ::RunAction(int code) {
  QueueDb& list = Current();
  const int current = CurrentList();
  bool done = false;
  const char* text = ConfirmationOf(code);
  switch (code) {
    case kDelete:
      if (Ask(text)) {
        std::vector<std::string> ids;
        {
          QueueListLock lock(list);
          for (int i = 0; i < list.Count(); ++i) {
            const QueueRecord& r = *list.Stored(i);
            if (r.selected) ids.push_back(IdOf(r));
          }
          list.RemoveSelected(true);
        }
        DeleteUnusedLayouts(ids);
        done = true;
      }
      break;
    case kTrashIt:
    case kArchiveIt:
    case kRestore: {
      QueueDb& target = code == kTrashIt ? trash_ : code == kArchiveIt ? archived_ : queued_;
      if (&target != &list) {
        // "No" leaves everything as it was, the selection and an open swipe included.
        if (!Ask(text)) return false;
        QueuePairLock lock(list, target);
        list.TransferSelected(0, list.Count(), target, true);
        done = true;
      }
      break;
    }
    case kTrashPlay:
    case kTrashPause:
    case kTrashSkip:
      if (current == kTrash) {
        QueuePairLock lock(list, queued_);
        const uint8_t state = static_cast<uint8_t>(code - kTrashPlay + JOB_PLAY);
        for (int i = 0; i < list.Count(); ++i)
          if (list.Stored(i)->selected) list.Stored(i)->job.state = state;
        list.TransferSelected(0, list.Count(), queued_, true);
        done = true;
      }
      break;
    case kPlay:
    case kPause:
    case kSkip:
      if (current == kQueued) {
        QueueListLock lock(list);
        list.SetStateSelected(0, list.Count(), static_cast<uint8_t>(code - kPlay + JOB_PLAY), true);
        done = true;
      }
      break;
    case kCopyPlay:
    case kCopyPause:
    case kCopySkip:
      if (current == kPrinted || current == kArchived) {
        QueueListLock lock(list);
        QueueListLock target(queued_);
        const uint8_t state = static_cast<uint8_t>(code - kCopyPlay + JOB_PLAY);
        for (int i = 0; i < list.Count(); ++i) {
          const QueueRecord* r = list.Item(i);  // in view order: the order the operator sees
          if (!r->selected) continue;
          int at = queued_.Append(*r, false);
          if (QueueRecord* copy = queued_.Stored(at)) {
            copy->job.state = state;
            // The copy is a job that has not run: the end time is zero outside the printed
            // list, and the copies printed are a run's result, written only when a run
            // ends with a layout of some height. Kept, they would show the copy as printed.
            copy->job.copiesPrinted = 0;
            copy->endTime = 0;
          }
        }
        queued_.Save();
        done = true;
      }
      break;
    default:
      break;
  }
  UnselectAll();
  Changed();
  return done;
}

bool OutQ::EmptyTrash() {
  if (!Ask("<Really remove all 'Job queue' from trashcan?>")) return false;
  std::vector<std::string> ids;
  {
    QueueListLock lock(trash_);
    for (int i = 0; i < trash_.Count(); ++i) ids.push_back(IdOf(*trash_.Stored(i)));
    trash_.Clear(true);
    if (CurrentList() == kTrash) {
      selection_.store(0, std::memory_order_release);
      swiped_.store(0, std::memory_order_release);
    }
  }
  // After the list is saved empty: a crash in between leaves layout files no record
  // names, never a record without its layout.
  DeleteUnusedLayouts(ids);
  RefreshToolbar();
  Changed();
  return true;
}

bool OutQ::ActiveAction(int code) {
  OutQControl& c = Control();
  const bool printing = c.StatusCode() == OutQControl::kStatusWorking;
  switch (code) {
    case kDelete:
      if (printing || !Ask("<Delete job?>")) return false;
      {
        QueueListLock lock(active_);
        if (active_.Count() == 0) return false;
        active_.TransferAt(0, trash_, true);
      }
      resumePending_.store(false);
      c.activeState.store(0);
      Changed();
      return true;
    case kActiveStart:
      if (printing || !Ask("<Start job?>")) return false;
      {
        QueueListLock lock(active_);
        QueueRecord* r = active_.Stored(0);
        if (!r) return false;
        r->job.state = JOB_PLAY;
        active_.Save();
      }
      c.activeState.store(JOB_PLAY);
      Notify(kPanelRunActiveJob);
      return true;
    case kActiveAbort:
    case kActiveStop:
      if (!printing) return false;
      if (!Ask(code == kActiveAbort ? "<Abort job?>" : "<Stop job?>")) return false;
      c.stopRequest.store(code == kActiveAbort ? OutQControl::kAbort : OutQControl::kStop);
      c.SetStatus(OutQControl::kOrange, c.StatusCode(),
                  code == kActiveAbort ? "<Aborting job>..." : "<Stopping job>...");
      return true;
    default:
      return false;
  }
}

bool OutQ::MoveJob(int from, int to) {
  if (CurrentList() != kQueued || MultiSelect() || from == to) return false;
  QueueListLock lock(queued_);
  bool moved = queued_.MoveTo(from, to, true) == 0;
  if (moved) Changed();
  return moved;
}

bool OutQ::EditCopies(bool printerTakesCopies) {
  OutQControl& c = Control();
  // Only while lines are sent: before, the engine sets the target from the record; after,
  // the target would only be written into the record's ordered copies.
  if (!printerTakesCopies || !copiesEditor_ || !c.TakesCopies()) return false;
  const int minimum = c.currentCopy.load() + 2;
  int value = minimum;
  c.copiesDialog.store(1);
  const bool ok = copiesEditor_("Copies", minimum, minimum, kMaxCopies, value);
  bool taken = false;
  if (ok && value >= minimum && value <= kMaxCopies) {
    taken = c.ChangeCopies(value);
    if (!taken) theLog().Write(LogChannel(), "OutQ: copies change to %d refused, the job is no longer sending", value);
  }
  c.copiesDialog.store(0);
  return taken;
}
