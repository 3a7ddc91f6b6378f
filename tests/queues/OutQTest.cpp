// The job queue's data side: automatic start, actions with their confirmations, active
// strip actions, copies while printing, reordering, toolbar state and the load check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/HVFdialogs.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "queues/OutQ.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/PanelCommands.h"
#include "tests/support/AnsweringDialogs.h"
#include "tests/support/QuietArrayHost.h"
#include "tests/support/TempDir.h"

namespace {

class OutQTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = std::make_unique<TempDir>();
    const std::string root = *tmp_ / "volumes";
    platform::SetVolumeRoot(root);
    for (char c : {'e', 'f', 'g'}) platform::MakeDirs(root + "/" + c + "/Brevant/layout");
    array_->Start();
    queue_.Load();
  }
  void TearDown() override { tmp_.reset(); }
  // What every queue of the test is made with: the test's array, dialogs and command list.
  QueueContext Context() {
    QueueContext context{*array_};
    context.dialogs = &dialogs_;
    context.postCommand = [this](uint32_t command) { commands_.push_back(command); };
    return context;
  }

  // Appends a job named `name` in `state` to `list` (with layout `id`, or a new one);
  // returns its id.
  std::string Add(QueueDb& list, const char* name, uint8_t state, const std::string& id = "") {
    QueueLayoutInfo info;
    std::snprintf(info.id, sizeof info.id, "%d-%d", 1700000000 + counter_, counter_);
    if (!id.empty()) std::snprintf(info.id, sizeof info.id, "%s", id.c_str());
    ++counter_;
    std::strncpy(info.name, name, sizeof info.name - 1);
    info.copies = 2;
    list.AddLayout(info, state, true);
    return info.id;
  }
  static std::vector<std::string> Names(QueueDb& list) {
    std::vector<std::string> names;
    list.Lock();
    for (int i = 0; i < list.Count(); ++i) names.emplace_back(list.Item(i)->job.name);
    list.Unlock();
    return names;
  }
  static std::vector<int> States(QueueDb& list) {
    std::vector<int> states;
    list.Lock();
    for (int i = 0; i < list.Count(); ++i) states.push_back(list.Item(i)->job.state);
    list.Unlock();
    return states;
  }
  // The layout file of `id` on every array disk.
  std::vector<std::string> LayoutFiles(const std::string& id) {
    std::vector<std::string> files;
    for (char c : {'e', 'f', 'g'}) files.push_back(*tmp_ / "volumes" + "/" + c + "/Brevant/layout/" + id + ".layout");
    return files;
  }
  void WriteLayout(const std::string& id) {
    for (const std::string& f : LayoutFiles(id)) ASSERT_TRUE(platform::WriteFileAtomic(f, "x", 1));
  }
  bool LayoutExists(const std::string& id) {
    bool any = false;
    for (const std::string& f : LayoutFiles(id)) any = any || platform::FileExists(f);
    return any;
  }
  static std::vector<int> Selected(QueueDb& list) {
    std::vector<int> selected;
    list.Lock();
    for (int i = 0; i < list.Count(); ++i) selected.push_back(list.Item(i)->selected);
    list.Unlock();
    return selected;
  }
  void Select(OutQ& q, std::initializer_list<int> rows) {
    for (int r : rows) {
      if (!q.MultiSelect()) q.SelectRow(r);
      else q.ToggleSelection(r);
    }
  }

  QuietArrayHost host_;
  std::unique_ptr<TempDir> tmp_;
  std::unique_ptr<DiskArray> array_ = std::make_unique<DiskArray>(host_);  // started by SetUp
  AnsweringDialogs dialogs_;
  std::vector<uint32_t> commands_;
  OutQControl control_;
  OutQ queue_{Context(), control_};
  int counter_ = 1;
};

TEST_F(OutQTest, AutomaticStartStopsAtAPausedJobAndPassesSkippedAndIdleOnes) {
  struct Case {
    std::vector<uint8_t> states;
    int started;  // index of the job moved to active, -1 none
  } cases[] = {
      {{JOB_PAUSE, JOB_PLAY}, -1},
      {{JOB_SKIP, JOB_IDLE, JOB_PLAY}, 2},
      {{JOB_IDLE, JOB_SKIP}, -1},
      {{JOB_SKIP, JOB_PAUSE, JOB_PLAY}, -1},
      {{JOB_PLAY, JOB_PLAY}, 0},
  };
  for (const Case& k : cases) {
    queue_.Queued().Clear(true);
    queue_.Active().Clear(true);
    commands_.clear();
    for (size_t i = 0; i < k.states.size(); ++i) Add(queue_.Queued(), ("job" + std::to_string(i)).c_str(), k.states[i]);
    const bool started = queue_.Tick(true, false);
    EXPECT_EQ(started, k.started >= 0);
    if (k.started >= 0) {
      EXPECT_EQ(Names(queue_.Active()), std::vector<std::string>{"job" + std::to_string(k.started)});
      EXPECT_EQ(commands_, std::vector<uint32_t>{kPanelRunActiveJob});
      EXPECT_EQ(queue_.Queued().Count(), static_cast<int>(k.states.size()) - 1);
    } else {
      EXPECT_EQ(queue_.Active().Count(), 0);
      EXPECT_TRUE(commands_.empty());
    }
  }
}

TEST_F(OutQTest, AutomaticStartWaitsForWorkerTouchSwipeAndAnEmptyActiveList) {
  Add(queue_.Queued(), "a", JOB_PLAY);
  Add(queue_.Queued(), "b", JOB_PLAY);
  EXPECT_FALSE(queue_.Tick(false, false));  // worker busy
  EXPECT_FALSE(queue_.Tick(true, true));    // a row is touched
  queue_.SetSwipedRow(1);
  EXPECT_FALSE(queue_.Tick(true, false));
  queue_.SetSwipedRow(0);
  EXPECT_TRUE(queue_.Tick(true, false));
  EXPECT_FALSE(queue_.Tick(true, false));   // one active job at a time
  EXPECT_EQ(Names(queue_.Active()), std::vector<std::string>{"a"});
  EXPECT_EQ(control_.activeState.load(), JOB_PLAY);

  // Both lists were saved: a restart finds the job active and resumes it once.
  OutQ restarted(Context(), control_);
  commands_.clear();
  restarted.Load();
  EXPECT_EQ(Names(restarted.Active()), std::vector<std::string>{"a"});
  EXPECT_EQ(Names(restarted.Queued()), std::vector<std::string>{"b"});
  EXPECT_TRUE(restarted.Tick(true, false));
  EXPECT_FALSE(restarted.Tick(true, false));
  EXPECT_EQ(commands_, std::vector<uint32_t>{kPanelRunActiveJob});
}

TEST_F(OutQTest, PlayingAPrintedJobAddsAnArmedCopyAndKeepsTheOriginal) {
  Add(queue_.Queued(), "waiting", JOB_PAUSE);
  Add(queue_.Printed(), "old", JOB_COMPLETED);
  Add(queue_.Printed(), "new", JOB_COMPLETED);
  queue_.SetFilter(OutQ::kPrinted);
  EXPECT_EQ(Names(queue_.Printed()), (std::vector<std::string>{"new", "old"}));  // newest first
  queue_.Printed().Lock();
  QueueRecord& printed = *queue_.Printed().Item(1);
  printed.time = 1000;
  printed.endTime = 2000;
  printed.job.copiesPrinted = 2;
  printed.job.width = 123.5f;
  printed.failed = 1;
  printed.runtime[7] = 9;
  const QueueRecord original = printed;
  queue_.Printed().Unlock();
  Select(queue_, {1});
  ASSERT_TRUE(queue_.Command(OutQ::ID_OUTQ_PLAY_JOB));
  EXPECT_EQ(Names(queue_.Printed()), (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(Names(queue_.Queued()), (std::vector<std::string>{"waiting", "old"}));
  EXPECT_EQ(States(queue_.Queued()), (std::vector<int>{JOB_PAUSE, JOB_PLAY}));
  EXPECT_EQ(queue_.SelectionCount(), 0);
  EXPECT_TRUE(dialogs_.asked.empty());
  // The copy differs from the printed record only in its state, its time of entry and the
  // printed run's results (end time, copies printed); its selection bytes are clear.
  queue_.Queued().Lock();
  QueueRecord copy = *queue_.Queued().Item(1);
  queue_.Queued().Unlock();
  EXPECT_NE(copy.time, original.time);
  EXPECT_EQ(copy.endTime, 0);
  EXPECT_EQ(copy.job.copiesPrinted, 0);
  EXPECT_EQ(copy.selected, 0);
  copy.job.state = original.job.state;
  copy.time = original.time;
  copy.endTime = original.endTime;
  copy.job.copiesPrinted = original.job.copiesPrinted;
  copy.ClearEntryState();
  QueueRecord expected = original;
  expected.ClearEntryState();
  EXPECT_EQ(std::memcmp(&copy, &expected, sizeof copy), 0);
}

TEST_F(OutQTest, ActionsByListWithTheirConfirmations) {
  // Queued: pause and skip the selection, then archive it (asked).
  Add(queue_.Queued(), "q0", JOB_PLAY);
  Add(queue_.Queued(), "q1", JOB_PLAY);
  Add(queue_.Queued(), "q2", JOB_PLAY);
  Select(queue_, {0, 2});
  EXPECT_EQ(queue_.CodeOfCommand(OutQ::ID_OUTQ_PAUSE_JOB), OutQ::kPause);
  queue_.Command(OutQ::ID_OUTQ_PAUSE_JOB);
  EXPECT_EQ(States(queue_.Queued()), (std::vector<int>{JOB_PAUSE, JOB_PLAY, JOB_PAUSE}));
  Select(queue_, {1});
  queue_.Command(OutQ::ID_OUTQ_SKIP_JOB);
  EXPECT_EQ(States(queue_.Queued()), (std::vector<int>{JOB_PAUSE, JOB_SKIP, JOB_PAUSE}));

  // "No" leaves the selection as it was: "Yes" at the next try acts on the same row.
  dialogs_.answer = false;
  Select(queue_, {0});
  EXPECT_FALSE(queue_.Command(OutQ::ID_OUTQ_ARCHIVE_JOB));
  EXPECT_EQ(queue_.Queued().Count(), 3);
  EXPECT_EQ(queue_.SelectionCount(), 1);
  dialogs_.answer = true;
  EXPECT_TRUE(queue_.Command(OutQ::ID_OUTQ_ARCHIVE_JOB));
  EXPECT_EQ(Names(queue_.Archived()), std::vector<std::string>{"q0"});
  EXPECT_EQ(dialogs_.asked.back(), "<Archive layout?>");

  // Queued to trash, then back from trash armed as skipped.
  Select(queue_, {0});
  queue_.Command(OutQ::ID_OUTQ_TRASH_JOB);
  EXPECT_EQ(dialogs_.asked.back(), "<Move layout to trash?>");
  queue_.SetFilter(OutQ::kTrash);
  Select(queue_, {0});
  EXPECT_EQ(queue_.CodeOfCommand(OutQ::ID_OUTQ_SKIP_JOB), OutQ::kTrashSkip);
  queue_.Command(OutQ::ID_OUTQ_SKIP_JOB);
  EXPECT_EQ(queue_.Trash().Count(), 0);
  EXPECT_EQ(Names(queue_.Queued()), (std::vector<std::string>{"q2", "q1"}));
  EXPECT_EQ(States(queue_.Queued()).back(), JOB_SKIP);

  // Delete in trash removes the layout file on every disk, whatever the list was.
  const std::string id = Add(queue_.Trash(), "gone", JOB_IDLE);
  WriteLayout(id);
  Select(queue_, {0});
  EXPECT_TRUE(queue_.Command(OutQ::ID_OUTQ_DELETE_JOB));
  EXPECT_EQ(dialogs_.asked.back(), "<Permanently delete layout?>");
  EXPECT_EQ(queue_.Trash().Count(), 0);
  for (const std::string& f : LayoutFiles(id)) EXPECT_FALSE(platform::FileExists(f)) << f;
}

// Answering "<No>" to trash, archive and restore leaves the selection and the open swipe
// as they were; deleting clears them whatever the answer.
TEST_F(OutQTest, AnsweringNoChangesNothingButDeleteClearsTheSelection) {
  struct Case {
    int list, command;
    bool cleared;
  } cases[] = {{OutQ::kQueued, OutQ::ID_OUTQ_TRASH_JOB, false},
               {OutQ::kPrinted, OutQ::ID_OUTQ_ARCHIVE_JOB, false},
               {OutQ::kArchived, OutQ::ID_OUTQ_ARCHIVE_OUT_JOB, false},
               {OutQ::kTrash, OutQ::ID_OUTQ_ARCHIVE_OUT_JOB, false},
               {OutQ::kTrash, OutQ::ID_OUTQ_DELETE_JOB, true}};
  dialogs_.answer = false;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    for (int l = OutQ::kQueued; l <= OutQ::kTrash; ++l) queue_.ListOf(l).Clear(true);
    Add(queue_.ListOf(k.list), "a", JOB_IDLE);
    Add(queue_.ListOf(k.list), "b", JOB_IDLE);
    queue_.SetFilter(k.list);
    queue_.SetSwipedRow(2);
    const size_t asked = dialogs_.asked.size();
    EXPECT_FALSE(queue_.Command(k.command));
    EXPECT_EQ(dialogs_.asked.size(), asked + 1);
    EXPECT_EQ(queue_.ListOf(k.list).Count(), 2);
    EXPECT_EQ(queue_.SwipedRow(), k.cleared ? 0 : 2);
    EXPECT_EQ(Selected(queue_.ListOf(k.list)), (std::vector<int>{0, k.cleared ? 0 : 1}));
  }
}

// A layout file is deleted only when no record of any job list still holds its id: the
// printed job played again, the engine's copy of a stopped job and the trash share ids.
TEST_F(OutQTest, DeletingKeepsALayoutAnotherJobStillHolds) {
  struct Case {
    const char* what;
    int twin;  // list holding a second record of the id: a list number, 4 active, -1 none
    bool emptyTrash;
  } cases[] = {{"alone", -1, false},      {"queued", OutQ::kQueued, false}, {"printed", OutQ::kPrinted, false},
               {"archived", OutQ::kArchived, false}, {"active", 4, false},          {"trash", OutQ::kTrash, false},
               {"empty trash, alone", -1, true},     {"empty trash, printed", OutQ::kPrinted, true},
               {"empty trash, active", 4, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (int l = OutQ::kQueued; l <= OutQ::kTrash; ++l) queue_.ListOf(l).Clear(true);
    queue_.Active().Clear(true);
    queue_.SetFilter(OutQ::kTrash);
    const std::string id = Add(queue_.Trash(), "deleted", JOB_IDLE);
    const std::string other = Add(queue_.Trash(), "other", JOB_IDLE);
    WriteLayout(id);
    WriteLayout(other);
    if (k.twin >= 0) Add(k.twin == 4 ? queue_.Active() : queue_.ListOf(k.twin), "twin", JOB_COMPLETED, id);
    if (k.emptyTrash) {
      EXPECT_TRUE(queue_.EmptyTrash());
      EXPECT_EQ(dialogs_.asked.back(), "<Really remove all 'Job queue' from trashcan?>");
      EXPECT_FALSE(LayoutExists(other));
    } else {
      Select(queue_, {0});
      EXPECT_TRUE(queue_.Command(OutQ::ID_OUTQ_DELETE_JOB));
      EXPECT_TRUE(LayoutExists(other));
    }
    EXPECT_EQ(queue_.Trash().Count(), k.emptyTrash ? 0 : (k.twin == OutQ::kTrash ? 2 : 1));
    EXPECT_EQ(LayoutExists(id), k.twin >= 0);
  }
}

// Records saved while selected or swiped (the automatic start and the engine's filing save
// whatever the column shows) come back from a restart neither selected nor slid.
TEST_F(OutQTest, LoadClearsSelectionAndSwipeBytesOfEveryJobList) {
  for (int l = OutQ::kQueued; l <= OutQ::kTrash; ++l) {
    Add(queue_.ListOf(l), "stale", JOB_IDLE);
    Add(queue_.ListOf(l), "picked", JOB_IDLE);
    QueueDb& list = queue_.ListOf(l);
    list.Lock();
    list.Stored(0)->selected = 1;
    list.Stored(0)->swipeOffset = 80;
    list.Stored(0)->actions[1] = OutQ::kArchiveIt;
    list.Unlock();
    list.Save();
  }
  OutQ restarted(Context(), control_);
  restarted.Load();
  for (int l = OutQ::kQueued; l <= OutQ::kTrash; ++l) {
    SCOPED_TRACE(l);
    QueueDb& list = restarted.ListOf(l);
    list.Lock();
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(list.Stored(i)->selected, 0);
      EXPECT_EQ(list.Stored(i)->swipeOffset, 0);
      EXPECT_EQ(list.Stored(i)->actions[1], 0);
    }
    list.Unlock();
  }
  // The next action takes only what the operator picks.
  Select(restarted, {1});
  ASSERT_TRUE(restarted.Command(OutQ::ID_OUTQ_TRASH_JOB));
  EXPECT_EQ(Names(restarted.Queued()), std::vector<std::string>{"stale"});
}

// The print engine shifts rows while a swipe is open: a stopped job goes back to the head
// of the queue, a filed job appears at the top of the printed list.
TEST_F(OutQTest, ClosingASwipeActsOnTheSwipedRecordAfterTheRowsShifted) {
  struct Case {
    int list;
    bool insertAtHead;  // else appended to the stored end (the top of the printed list)
  } cases[] = {{OutQ::kQueued, true}, {OutQ::kPrinted, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.list);
    QueueDb& list = queue_.ListOf(k.list);
    list.Clear(true);
    Add(list, "a", JOB_PAUSE);
    Add(list, "b", JOB_PAUSE);
    queue_.SetFilter(k.list);
    const std::string swiped = Names(list)[1];
    queue_.SetSwipedRow(2);
    list.Lock();
    list.Item(1)->swipeOffset = 80;  // the panel slid it open
    QueueRecord moved = *list.Item(0);
    std::strcpy(moved.job.name, "shifted in");
    moved.selected = 0;
    moved.swipeOffset = 0;
    if (k.insertAtHead) list.InsertAt(moved, 0, true);
    else list.Append(moved, true);
    list.Unlock();
    ASSERT_EQ(Names(list)[2], swiped);

    queue_.SetSwipedRow(0);
    EXPECT_EQ(queue_.SwipedRow(), 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 0, 0}));
    list.Lock();
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Item(i)->swipeOffset, 0) << i;
    list.Unlock();
  }
  // A row that does not exist is never stored: it would hold the automatic start forever.
  queue_.SetFilter(OutQ::kQueued);
  queue_.SetSwipedRow(queue_.Queued().Count() + 1);
  EXPECT_EQ(queue_.SwipedRow(), 0);
  Add(queue_.Queued(), "armed", JOB_PLAY);
  queue_.Queued().Lock();
  queue_.Queued().MoveTo(queue_.Queued().Count() - 1, 0, true);
  queue_.Queued().Unlock();
  EXPECT_TRUE(queue_.Tick(true, false));
}

TEST_F(OutQTest, LoadSizesTheColumnThroughTheChangedHook) {
  Add(queue_.Queued(), "a", JOB_IDLE);
  OutQ restarted(Context(), control_);
  int changes = 0, rows = -1;
  restarted.SetChangedHook([&] {
    ++changes;
    rows = restarted.Current().Count();
  });
  restarted.Load();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(rows, 1);
}

TEST_F(OutQTest, ToolbarFollowsMultiSelectModeAndTheCurrentList) {
  Add(queue_.Queued(), "a", JOB_PLAY);
  Add(queue_.Printed(), "p", JOB_COMPLETED);
  Add(queue_.Archived(), "r", JOB_IDLE);
  Add(queue_.Trash(), "t", JOB_IDLE);
  EXPECT_EQ(queue_.Toolbar(), OutQ::ToolbarState{});
  struct Case {
    int list;
    bool archiveOut, del, enabled;
  } cases[] = {{OutQ::kQueued, false, false, true},
               {OutQ::kPrinted, false, false, true},
               {OutQ::kArchived, true, false, false},
               {OutQ::kTrash, false, true, false}};
  for (const Case& k : cases) {
    queue_.SetFilter(k.list);
    ASSERT_TRUE(queue_.SelectRow(0));
    const OutQ::ToolbarState t = queue_.Toolbar();
    EXPECT_FALSE(t.filter || t.view);
    EXPECT_TRUE(t.selectAll && t.unselectAll && t.play && t.pause && t.skip);
    EXPECT_EQ(t.archiveOut, k.archiveOut);
    EXPECT_EQ(t.archive, !k.archiveOut);
    EXPECT_EQ(t.del, k.del);
    EXPECT_EQ(t.trash, !k.del);
    EXPECT_EQ(t.archiveEnabled, k.enabled);
    queue_.ToggleSelection(0);  // the last selected row: multi-select mode ends
    EXPECT_EQ(queue_.Toolbar(), OutQ::ToolbarState{});
  }
  queue_.SetFilter(OutQ::kQueued);
  Add(queue_.Queued(), "b", JOB_PLAY);
  queue_.SelectAll();
  EXPECT_EQ(queue_.SelectionCount(), 2);
  queue_.UnselectAll();
  EXPECT_EQ(queue_.SelectionCount(), 0);
}

TEST_F(OutQTest, ReorderOnlyInTheQueuedListOutsideMultiSelect) {
  Add(queue_.Queued(), "a", JOB_PLAY);
  Add(queue_.Queued(), "b", JOB_PLAY);
  Add(queue_.Queued(), "c", JOB_PLAY);
  EXPECT_FALSE(queue_.MoveJob(1, 1));
  EXPECT_TRUE(queue_.MoveJob(2, 0));
  EXPECT_EQ(Names(queue_.Queued()), (std::vector<std::string>{"c", "a", "b"}));
  queue_.SelectRow(0);
  EXPECT_FALSE(queue_.MoveJob(0, 2));
  queue_.SetFilter(OutQ::kPrinted);
  EXPECT_FALSE(queue_.MoveJob(0, 1));
}

TEST_F(OutQTest, ActiveStripActionsDependOnPrinting) {
  OutQControl& c = control_;
  Add(queue_.Active(), "running", JOB_PAUSE);
  // Not printing: stop and abort do nothing; start arms and asks for a run.
  EXPECT_FALSE(queue_.ActiveAction(OutQ::kActiveStop));
  EXPECT_TRUE(queue_.ActiveAction(OutQ::kActiveStart));
  EXPECT_EQ(States(queue_.Active()), std::vector<int>{JOB_PLAY});
  EXPECT_EQ(commands_, std::vector<uint32_t>{kPanelRunActiveJob});
  // Printing: delete is refused, stop and abort are requests to the engine.
  c.SetStatus(OutQControl::kGreen, OutQControl::kStatusWorking, "<Sending> 10%");
  EXPECT_FALSE(queue_.ActiveAction(OutQ::kDelete));
  EXPECT_TRUE(queue_.ActiveAction(OutQ::kActiveStop));
  EXPECT_EQ(c.stopRequest.load(), OutQControl::kStop);
  EXPECT_EQ(c.StatusText(), "<Stopping job>...");
  EXPECT_EQ(c.StatusColour(), OutQControl::kOrange);
  EXPECT_TRUE(queue_.ActiveAction(OutQ::kActiveAbort));
  EXPECT_EQ(c.stopRequest.load(), OutQControl::kAbort);
  EXPECT_EQ(c.StatusText(), "<Aborting job>...");
  // Ended: delete moves the record to trash.
  c.SetStatus(0, OutQControl::kStatusNone, "");
  EXPECT_TRUE(queue_.ActiveAction(OutQ::kDelete));
  EXPECT_EQ(queue_.Active().Count(), 0);
  EXPECT_EQ(Names(queue_.Trash()), std::vector<std::string>{"running"});
}

TEST_F(OutQTest, CopiesDialogOffersAtLeastTwoMoreThanTheCurrentCopyAndHoldsTheEngine) {
  OutQControl& c = control_;
  c.SetStatus(OutQControl::kGreen, OutQControl::kStatusWorking, "<Sending>");
  c.BeginSending(4);
  c.currentCopy = 3;
  int minimum = 0, initial = 0, maximum = 0;
  bool heldWhileOpen = false;
  int answer = 9;
  queue_.SetCopiesEditor([&](const char* title, int mn, int in, int mx, int& value) {
    EXPECT_STREQ(title, "Copies");
    minimum = mn, initial = in, maximum = mx;
    heldWhileOpen = c.copiesDialog.load() != 0;
    value = answer;
    return true;
  });
  EXPECT_FALSE(queue_.EditCopies(false));  // the printer takes no copies changes ("Y")
  EXPECT_TRUE(queue_.EditCopies(true));
  EXPECT_EQ(minimum, 5);
  EXPECT_EQ(initial, 5);
  EXPECT_EQ(maximum, 5000);
  EXPECT_TRUE(heldWhileOpen);
  EXPECT_EQ(c.copiesDialog.load(), 0);
  EXPECT_EQ(c.copiesTarget.load(), 9);
  answer = 4;  // below the minimum: refused
  EXPECT_FALSE(queue_.EditCopies(true));
  EXPECT_EQ(c.copiesTarget.load(), 9);
}

// The engine reports status 5 while it starts, waits and follows the printer too; only
// while it sends lines does a new number of copies reach the printer.
TEST_F(OutQTest, CopiesAreEditedOnlyWhileTheEngineSendsLines) {
  OutQControl& c = control_;
  struct Case {
    const char* what;
    bool sending;
    bool endsWhileOpen;  // the sending ends (stopped) while the dialog is open
    bool offered, taken;
  } cases[] = {{"starting or waiting", false, false, false, false},
               {"sending", true, false, true, true},
               {"stopped while the dialog is open", true, true, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c.Reset();
    c.SetStatus(OutQControl::kGreen, OutQControl::kStatusWorking, "<Waiting printer>...");
    if (k.sending) c.BeginSending(2);
    bool offered = false;
    queue_.SetCopiesEditor([&](const char*, int, int, int, int& value) {
      offered = true;
      if (k.endsWhileOpen) c.EndSending(true);
      value = 7;
      return true;
    });
    EXPECT_EQ(queue_.EditCopies(true), k.taken);
    EXPECT_EQ(offered, k.offered);
    EXPECT_EQ(c.copiesTarget.load(), k.taken ? 7 : (k.sending ? 2 : 0));
    EXPECT_EQ(c.copiesDialog.load(), 0);
  }
  // A change taken after the engine's last look at the target keeps it sending.
  c.Reset();
  c.BeginSending(2);
  c.currentCopy = 2;  // both copies sent
  EXPECT_TRUE(c.ChangeCopies(4));
  EXPECT_FALSE(c.EndSending(false));
  EXPECT_TRUE(c.TakesCopies());
  c.currentCopy = 4;
  EXPECT_TRUE(c.EndSending(false));
  EXPECT_FALSE(c.ChangeCopies(9));
  EXPECT_EQ(c.copiesTarget.load(), 4);
}

TEST_F(OutQTest, LoadCheckMarksJobsWithMissingImages) {
  const std::string good = Add(queue_.Queued(), "good", JOB_PLAY);
  Add(queue_.Queued(), "bad", JOB_PLAY);
  Add(queue_.Archived(), "bad too", JOB_IDLE);
  OutQ loaded(Context(), control_);
  loaded.SetLayoutCheck([&](const char* id) { return good == id; });
  loaded.Load();
  loaded.Queued().Lock();
  EXPECT_EQ(loaded.Queued().Item(0)->failed, 0);
  EXPECT_EQ(loaded.Queued().Item(1)->failed, 1);
  loaded.Queued().Unlock();
  loaded.Archived().Lock();
  EXPECT_EQ(loaded.Archived().Item(0)->failed, 1);
  loaded.Archived().Unlock();
}

}  // namespace
