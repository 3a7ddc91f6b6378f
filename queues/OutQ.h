#pragma once
// OutQ: the composed jobs. Five lists (QueueDb, job form):
//   queued    "Out.db"          ("<Queued>")    layouts waiting to be printed
//   active    "Out_Active.db"   (the strip)     the job being printed; at most one record
//   printed   "Out_Printed.db"  ("<Printed>")   shown newest first
//   archived  "Out_Archive.db"  ("<Archived>")
//   trash     "Out_Trash.db"    ("<Trashcan>")
// plus the column's selection state. This class holds the data side (lists, actions,
// automatic start, toolbar state); drawing and touch handling sit in the main panel on top
// of it, and the print engine consumes the active record through the job control
// (OutQControl).
//
// Threads: the interface thread changes the selection and runs the actions; the print
// engine's worker thread files the active record at the end of a run. Both change lists
// only under their locks (QueueDb).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "queues/OutQControl.h"
#include "queues/ParameterIds.h"
#include "queues/QueueColumn.h"
#include "queues/QueueDb.h"

class OutQ : public QueueColumn {
 public:
  enum List : int { kQueued = 0, kPrinted = 1, kArchived = 2, kTrash = 3 };
  // Action codes (toolbar commands, swipe buttons and the active strip).
  enum Action : int {
    kDelete = 1, kTrashIt = 2, kTrashPlay = 3, kTrashPause = 4, kTrashSkip = 5, kArchiveIt = 6, kRestore = 7,
    kPlay = 8, kPause = 9, kSkip = 10, kCopyPlay = 11, kCopyPause = 12, kCopySkip = 13,
    kActiveAbort = 14, kActiveStop = 15, kActiveStart = 16,  // with kDelete: the active strip
  };
  // Toolbar widgets of the column (ids equal the commands they send).
  static constexpr int ID_JOBS_FILTER = kParmJobList;
  static constexpr int ID_JOBS_VIEW = kParmJobView;
  static constexpr int ID_OUTQ_SELECT_ALL = 4;
  static constexpr int ID_OUTQ_UNSELECT_ALL = 5;
  static constexpr int ID_OUTQ_TRASH_JOB = 6;
  static constexpr int ID_OUTQ_DELETE_JOB = 7;
  static constexpr int ID_OUTQ_ARCHIVE_JOB = 8;
  static constexpr int ID_OUTQ_ARCHIVE_OUT_JOB = 9;
  static constexpr int ID_OUTQ_PLAY_JOB = 10;
  static constexpr int ID_OUTQ_PAUSE_JOB = 11;
  static constexpr int ID_OUTQ_SKIP_JOB = 12;
  static constexpr int kMaxCopies = 5000;

  // Visibility and enabling of the column's toolbar widgets.
  struct ToolbarState {
    bool filter = true, view = true;              // selectors 2, 3
    bool selectAll = false, unselectAll = false;  // 4, 5
    bool trash = false, del = false;              // 6, 7 (one place)
    bool archive = false, archiveOut = false;     // 8, 9 (one place)
    bool archiveEnabled = false;                  // 8 and 9 enabled
    bool play = false, pause = false, skip = false;  // 10, 11, 12
    bool operator==(const ToolbarState&) const = default;
  };

  // The lists live on `context.array`; the notifier receives panel commands 44 and 47.
  // `control` is the job control shared with the print engine. Both must outlive the queue.
  OutQ(const QueueContext& context, OutQControl& control);

  // --- hooks (the column's drawing side, the load check, the copies dialog) ---
  void SetToolbarHook(std::function<void(const ToolbarState&)> hook) { toolbarHook_ = std::move(hook); }
  // The load check: true when every image of layout `id` is present. Installed by the
  // print engine's library (the layout model sits above the queues); without it no
  // record is marked failed.
  void SetLayoutCheck(std::function<bool(const char* id)> check) { layoutCheck_ = std::move(check); }
  // The value editor of the copies dialog: title, minimum, default, maximum; true with
  // `value` set on OK. Without one the copies cannot be edited.
  using CopiesEditor = std::function<bool(const char* title, int minimum, int initial, int maximum, int& value)>;
  void SetCopiesEditor(CopiesEditor editor) { copiesEditor_ = std::move(editor); }

  // Boot thread, right after the source queue: loads the five lists (only active with
  // reset), clears the selection and swipe bytes of the other four, checks queued,
  // printed, archived and trash, makes queued current, hands the active record's state to
  // the job control and calls the changed hook (the column sizes its scroller). A record
  // left in the active list in state play (a run cut short by a restart) is run again by
  // the next Tick.
  void Load();
  // The load check of one list (failed flag of every record with a missing image).
  void CheckList(QueueDb& list);

  QueueDb& Queued() { return queued_; }
  QueueDb& Active() { return active_; }
  QueueDb& Printed() { return printed_; }
  QueueDb& Archived() { return archived_; }
  QueueDb& Trash() { return trash_; }
  QueueDb& ListOf(int list);
  QueueDb& Current() { return ListOf(CurrentList()); }
  OutQControl& Control() { return control_; }

  // --- automatic start ---
  // The panel's 500 ms tick. `workerIdle`: the panel's background worker is free;
  // `touching`: a row of the column is touched. Moves the first armed job into the active
  // list and posts 44 unless a paused job comes first, a swipe is open, or the active list
  // is not empty (except once after Load, when an interrupted job is resumed). True when
  // a run was requested.
  bool Tick(bool workerIdle, bool touching);

  // --- the column's selection (interface thread) ---
  // Filter change (command 2): unselect all, then queued, printed, archived or trash.
  void SetFilter(int value);
  void SelectAll();
  void UnselectAll();
  // Long press on view row `row` outside multi-select mode: selects it (count 1).
  bool SelectRow(int row);
  // A tap in multi-select mode: toggles view row `row`; no row left ends the mode.
  void ToggleSelection(int row);
  // Opens (row 1-based; a row that does not exist changes nothing) or closes (0) a swipe.
  // Opening selects the row. Closing slides the swiped record back and, outside
  // multi-select mode, deselects it, wherever the print engine has shifted it meanwhile.
  void SetSwipedRow(int row);
  ToolbarState Toolbar() const;

  // --- actions (interface thread) ---
  // Toolbar command `id` (2..12); true when something was done.
  bool Command(int id, int value = 0);
  // The action code a toolbar command 6..12 stands for in the current list (0: none).
  int CodeOfCommand(int id) const;
  // Runs action `code` (1..13) on the selected records of the current list, asking first
  // where the action needs it. Selection and swipe are cleared afterwards, except when the
  // answer to 2, 6 or 7 is "<No>" (then nothing changes). Deleting (1) removes a layout
  // file only when no job list still holds its id. True when it ran.
  bool RunAction(int code);
  // Maintenance: asks, then clears the trash list (saved) and deletes the layout files no
  // other job list still uses. True when done.
  bool EmptyTrash();
  // Actions of the active strip: 1 delete, 14 abort, 15 stop, 16 start. True when done.
  bool ActiveAction(int code);
  // Reorder in the queued list: view row `from` to `to` (0-based); true when moved.
  bool MoveJob(int from, int to);
  // Double tap on the active strip: edits the copies of the running job while the engine
  // sends its lines (only when the printer's extended commands contain "Y"). A value
  // entered after the sending ended is refused (logged). True when changed.
  bool EditCopies(bool printerTakesCopies);
  static const char* ConfirmationOf(int code);  // "" when the action asks nothing

 private:
  void RefreshToolbar();
  static std::string IdOf(const QueueRecord& record);
  // A record of any job list holds layout `id`. Takes each list's lock in turn.
  bool LayoutInUse(const char* id);
  // Deletes the layout files of `ids` that no job list holds any more.
  void DeleteUnusedLayouts(const std::vector<std::string>& ids);

  OutQControl& control_;
  QueueDb queued_, active_, printed_, archived_, trash_;
  std::atomic<bool> resumePending_{false};
  std::function<void(const ToolbarState&)> toolbarHook_;
  std::function<bool(const char*)> layoutCheck_;
  CopiesEditor copiesEditor_;
};
