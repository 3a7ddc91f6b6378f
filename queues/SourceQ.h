#pragma once
// SourceQ: the images the RIPs have sent. Four lists (QueueDb, image form):
//   receiving  memory only; jobs whose data are still arriving, each record pointing at
//              its live ReceivedJob;
//   recent     "Source.db"          ("<Recent>")
//   archived   "Source_Archive.db"  ("<Archived>")
//   trash      "Source_Trash.db"    ("<Trashcan>")
// plus the column's selection state that both the interface thread and the data-port
// connections read: the current list, the selection count (above 0 = multi-select mode)
// and the swiped row. This class holds the data side; drawing and touch handling sit in
// the main panel on top of it.
//
// Threads: the interface thread changes the selection and runs the actions; data-port
// connections add to and remove from the receiving list under its lock, and finish their
// jobs and move them into recent only once Busy() is false. Lock order: recent before
// receiving (the column holds its list's lock from a long press to the release and draws
// the receiving rows meanwhile). Selection count and swiped row are atomics
// so that the connections poll them without taking a lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "queues/ParameterIds.h"
#include "queues/QueueColumn.h"
#include "queues/QueueDb.h"

class ReceivedJob;

class SourceQ : public QueueColumn {
 public:
  enum List : int { kRecent = 0, kArchived = 1, kTrash = 2 };
  // Actions by code (toolbar commands and swipe buttons).
  enum Action : int { kActionDelete = 1, kActionTrash = 2, kActionArchive = 6, kActionRestore = 7 };
  // Toolbar widgets of the column (ids equal the commands they send).
  static constexpr int ID_SOURCE_FILTER = kParmSourceList;
  static constexpr int ID_SOURCE_VIEW = kParmSourceView;
  static constexpr int ID_SOURCEQ_SELECT_ALL = 19;
  static constexpr int ID_SOURCEQ_UNSELECT_ALL = 20;
  static constexpr int ID_SOURCEQ_TRASH_JOB = 21;
  static constexpr int ID_SOURCEQ_DELETE_JOB = 22;
  static constexpr int ID_SOURCEQ_ARCHIVE_JOB = 23;
  static constexpr int ID_SOURCEQ_ARCHIVE_OUT_JOB = 24;
  static constexpr int kBusyPollMs = 100;  // a finished reception re-checks Busy() this often

  // Visibility of the column's toolbar widgets.
  struct ToolbarState {
    bool filter = true, view = true;                 // selectors 15, 16
    bool selectAll = false, unselectAll = false;     // 19, 20
    bool trash = false, del = false;                 // 21, 22 (one place)
    bool archive = false, archiveOut = false;        // 23, 24 (one place)
    bool operator==(const ToolbarState&) const = default;
  };

  // The lists live on `context.array`; the notifier receives panel command 46.
  explicit SourceQ(const QueueContext& context);
  // Deletes the failed jobs the receiving list still holds (no connection may be running).
  ~SourceQ();

  // --- hooks of the column's drawing side (the changed hook of QueueColumn is called after an action, a filter change or empty trash: the column re-sizes its
  // scroller, redraws and refreshes the disk status) ---
  // Called whenever the toolbar's visibility may have changed (ShowWidgets).
  void SetToolbarHook(std::function<void(const ToolbarState&)> hook) { toolbarHook_ = std::move(hook); }

  // Boot thread, after the array has started: creates the receiving list, loads recent,
  // archived and trash with reset, checks them and makes recent the current list.
  void Load();
  // The load check of one list: every record whose files are incomplete gets the failed
  // flag and counts as purgeable; sizeTotal and purgeable are recomputed (MiB).
  void CheckList(QueueDb& list);

  QueueDb& Receiving() { return receiving_; }
  QueueDb& Recent() { return recent_; }
  QueueDb& Archived() { return archived_; }
  QueueDb& Trash() { return trash_; }
  QueueDb& ListOf(int list);
  QueueDb& Current() { return ListOf(current_.load(std::memory_order_acquire)); }

  // --- the column's selection (interface thread) ---
  // Filter change (command 15): unselect all, then recent, archived or trash by `value`;
  // other values keep the current list.
  void SetFilter(int value);
  void SelectAll();
  void UnselectAll();
  // A long press on view row `row` outside multi-select mode: the row is selected and
  // multi-select mode starts with a count of 1. False when already in that mode or no row.
  bool SelectRow(int row);
  // Toggles the selection of view row `row` of the current list (a tap in multi-select
  // mode); an incompatible row keeps its state. Leaving no row selected ends
  // multi-select mode.
  void ToggleSelection(int row);
  // Opens (row 1-based) or closes (0) a swipe. Opening selects the row (the count stays);
  // closing deselects it outside multi-select mode.
  void SetSwipedRow(int row);
  // A swipe is open or the column is in multi-select mode: row numbers must stay.
  bool Busy() const { return SwipedRow() != 0 || MultiSelect(); }
  ToolbarState Toolbar() const;

  // --- actions (interface thread) ---
  // Toolbar command `id` (15, 16, 19..24) with the parameter's `value` for 15; true when
  // something was done.
  bool Command(int id, int value = 0);
  // The action code a toolbar command 21..24 stands for (2, 1, 6, 7; 0: none).
  static int CodeOfCommand(int id);
  // Asks the action's confirmation and on Yes applies it to the selected records of the
  // current list. The selection and swipe are cleared whatever the answer. True when it ran.
  bool RunAction(int code);
  // Asks, then deletes every trash record's files and clears the trash list.
  bool EmptyTrash();
  // The confirmation text of an action code ("" for an unknown code).
  static const char* ConfirmationOf(int code);

  // Compatibility of an image record with the layout being composed (its print-mode
  // letter, 0 = none yet, and drop-level mask byte). Normalises the record's letter and
  // mask byte and sets or clears its incompatible flag, as every drawing of it does.
  static bool CheckCompatible(QueueRecord& record, char layoutLetter, uint8_t layoutMask);

  // --- receiving flow (data-port connections) ---
  // Appends the job to the receiving list with the pointer to it and notifies the panel.
  // The connection owns the job until Release. Returns the stored index.
  int BeginReceiving(ReceivedJob* job);
  // Waits while Busy(), in steps of kBusyPollMs. A connection calls it at the end of its
  // data and finishes the job's files only afterwards, so that a process ending during the
  // wait leaves nothing finished that no list holds (the next start clears "receiving").
  void WaitWhileBusy() const;
  // The job's files are finished: under the receiving list's lock its total size is
  // stored and its record moves to recent when the job is complete. A job whose lines all
  // arrived but whose files could not be finished keeps its record, failed with its
  // message: true, and the caller hands the job over with Release. An incomplete job's
  // record is removed. Notifies the panel. The caller still owns the job.
  bool EndReceiving(ReceivedJob* job);
  // The connection stops using a job that stays in the receiving list (it failed): the
  // list owns it from now on and deletes it when the operator dismisses it. The row shows
  // the record's own preview, so the job's preview pixels and bitmap are freed here.
  void Release(ReceivedJob* job);
  // The operator dismissed receiving row `row` (view index): removed and deleted when its
  // job has failed and no connection still uses it. True when removed.
  bool DismissReceiving(int row);

 private:
  void RefreshToolbar();

  QueueDb receiving_, recent_, archived_, trash_;
  std::function<void(const ToolbarState&)> toolbarHook_;
  std::set<const ReceivedJob*> owned_;  // jobs a connection still uses; guarded by receiving_'s lock
};
