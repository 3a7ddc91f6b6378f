// The source queue's data side: load check, selection, toolbar state, compatibility and
// the actions with their confirmations, on three volumes with parity.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/HVFdialogs.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "queues/SourceQ.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"
#include "tests/support/AnsweringDialogs.h"
#include "tests/support/QuietArrayHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPrintMode.h"

namespace {

// Fixture that gives each test three empty volume folders (e, f and g) under a temporary root, a
// started DiskArray, and a loaded SourceQ that asks `dialogs_` and records every toolbar state it
// reports in `toolbar_`.
class SourceQTest : public ::testing::Test {
 protected:
  // The steps run in dependency order: the volume root and its folders exist before the array
  // starts, and the array exists before Context dereferences it for the queue.
  void SetUp() override {
    tmp_ = std::make_unique<TempDir>();
    root_ = *tmp_ / "volumes";
    platform::SetVolumeRoot(root_);
    for (char c : {'e', 'f', 'g'}) platform::MakeDirs(root_ + "/" + c + "/Brevant");
    InstallTestPrintMode(modes_);
    array_ = std::make_unique<DiskArray>(host_);
    array_->Start();
    queue_ = std::make_unique<SourceQ>(Context(&dialogs_));
    // The hook is set before Load, so `toolbar_` can also hold states reported while loading;
    // tests only look at `toolbar_.back()`.
    queue_->SetToolbarHook([this](const SourceQ::ToolbarState& t) { toolbar_.push_back(t); });
    queue_->Load();
  }
  // Teardown runs in reverse order: the queue goes before the array it was given by reference, and
  // the temporary folders are removed last.
  void TearDown() override {
    queue_.reset();
    array_.reset();
    tmp_.reset();
  }

  // Stores a small job and appends its record to `list` (saved); returns its id.
  std::string AddJob(QueueDb& list) {
    // Passing `&modes_` lets SetTestPrintMode below resolve the mode installed in SetUp.
    ReceivedJob job(*array_, &modes_);
    job.Init(nullptr, false);
    JobHeader& h = job.header;
    std::strcpy(h.name, "job");
    h.width = 40;
    h.height = 4;
    SetTestPrintMode(h);
    EXPECT_TRUE(job.CreateFiles());
    // Each call stores a 40 x 4 job whose plane 0 line is 11 bytes of 0x55 with a first byte of 1.
    std::vector<uint8_t> plane(11, 0x55);
    plane[0] = 1;
    // Only plane 0 has data; the seven other pointers are null through aggregate initialisation.
    const uint8_t* planes[8] = {plane.data()};
    for (int n = 0; n < 4; ++n) job.WriteLine(planes);
    job.Finish();
    EXPECT_EQ(job.state, ReceivedJob::kComplete);
    // The state is forced to complete even if the expectation above failed, so AddReceived still
    // gets a finished job.
    job.state = ReceivedJob::kComplete;
    const int index = list.AddReceived(&job, false);
    list.Lock();
    // The stored record's entry state is cleared and its size set under the list lock. Save then
    // writes it out, so a SourceQ loaded later sees the record.
    list.Stored(index)->ClearEntryState();
    list.Stored(index)->size = job.totalSizeMiB;
    list.Unlock();
    list.Save();
    return job.id;
  }
  // Takes the list lock around Count, as every read of a list's rows in these tests does.
  int Count(QueueDb& list) {
    list.Lock();
    int n = list.Count();
    list.Unlock();
    return n;
  }
  bool DataExists(const std::string& id) {
    // Only volume e is checked; one member's data file is enough to tell whether the job's files
    // were deleted.
    return platform::FileExists(root_ + "/e/Brevant/data/" + id + ".data");
  }

  // What the test's queues are made with: its array and `dialogs`.
  QueueContext Context(HVFdialogs* dialogs) {
    // `dialogs` may be null; NoDialogMeansNo shows that an action then counts as declined.
    QueueContext context{*array_};
    context.dialogs = dialogs;
    return context;
  }

  std::unique_ptr<TempDir> tmp_;
  std::string root_;
  PrintModeTable modes_;
  QuietArrayHost host_;
  std::unique_ptr<DiskArray> array_;
  std::unique_ptr<SourceQ> queue_;
  AnsweringDialogs dialogs_;
  std::vector<SourceQ::ToolbarState> toolbar_;
};

}  // namespace

TEST_F(SourceQTest, ActionsMoveTheSelectedRecordsOnYesOnly) {
  struct Case {
    int list;
    int code;
    bool yes;
    // For example, trashing from recent with yes leaves recent 2 → 1 and trash 2 → 3, with
    // archived unchanged at 2.
    int recent, archived, trash;  // counts afterwards; each list starts with 2 records
    const char* asked;
  };
  const Case cases[] = {
      {SourceQ::kRecent, SourceQ::kActionTrash, true, 1, 2, 3, "<Move image to trash?>"},
      {SourceQ::kRecent, SourceQ::kActionArchive, true, 1, 3, 2, "<Archive image?>"},
      {SourceQ::kArchived, SourceQ::kActionRestore, true, 3, 1, 2, "<Restore image?>"},
      {SourceQ::kTrash, SourceQ::kActionRestore, true, 3, 2, 1, "<Restore image?>"},
      {SourceQ::kTrash, SourceQ::kActionDelete, true, 2, 2, 1, "<Delete image?>"},
      {SourceQ::kRecent, SourceQ::kActionTrash, false, 2, 2, 2, "<Move image to trash?>"},
      {SourceQ::kTrash, SourceQ::kActionDelete, false, 2, 2, 2, "<Delete image?>"},
  };
  // Each case calls SetUp and TearDown itself to get fresh volumes and lists, on top of the pair
  // that gtest runs around the whole test body.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.asked) + (c.yes ? " yes" : " no"));
    SetUp();
    std::vector<std::string> ids;
    for (int l : {SourceQ::kRecent, SourceQ::kArchived, SourceQ::kTrash})
      for (int k = 0; k < 2; ++k) ids.push_back(AddJob(queue_->ListOf(l)));
    queue_->SetFilter(c.list);
    QueueDb& list = queue_->Current();
    std::string chosen;
    // Open a swipe on the second row: the action applies to that row.
    queue_->SetSwipedRow(2);
    list.Lock();
    chosen = list.Item(1)->id;
    list.Unlock();
    dialogs_.answer = c.yes;
    dialogs_.asked.clear();
    // RunAction returns true only when the single confirmation is answered yes. On no, all three
    // counts stay at 2.
    EXPECT_EQ(queue_->RunAction(c.code), c.yes);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0], c.asked);
    EXPECT_EQ(Count(queue_->Recent()), c.recent);
    EXPECT_EQ(Count(queue_->Archived()), c.archived);
    EXPECT_EQ(Count(queue_->Trash()), c.trash);
    // Whatever the answer, the selection and swipe are gone.
    EXPECT_EQ(queue_->SelectionCount(), 0);
    EXPECT_EQ(queue_->SwipedRow(), 0);
    for (int l : {SourceQ::kRecent, SourceQ::kArchived, SourceQ::kTrash}) {
      QueueDb& q = queue_->ListOf(l);
      q.Lock();
      for (int i = 0; i < q.Count(); ++i) EXPECT_EQ(q.Item(i)->selected, 0);
      q.Unlock();
    }
    // Only a confirmed delete removes files; the lists' files follow.
    EXPECT_EQ(DataExists(chosen), !(c.yes && c.code == SourceQ::kActionDelete));
    // A second queue loaded from the saved lists must show the same counts, which proves the move
    // was written to disk.
    SourceQ reloaded(Context(&dialogs_));
    reloaded.Load();
    EXPECT_EQ(Count(reloaded.Recent()), c.recent);
    EXPECT_EQ(Count(reloaded.Trash()), c.trash);
    TearDown();
  }
}

// The toolbar's commands reach the column as the job column's do: selectors, select and
// unselect all, and 21..24 as the actions 2, 1, 6 and 7 with their confirmations.
TEST_F(SourceQTest, ToolbarCommandsRunTheirActions) {
  struct Case {
    // `value` is used only by the filter and view commands: the list to show, or the view mode.
    int list, command, value;
    const char* asked;             // "" when nothing is asked
    int current, selected;         // afterwards: current list, selection count
    int recent, archived, trash;   // counts afterwards; each list starts with 2 records, one selected
  } cases[] = {
      {SourceQ::kRecent, SourceQ::ID_SOURCE_FILTER, SourceQ::kTrash, "", SourceQ::kTrash, 0, 2, 2, 2},
      {SourceQ::kRecent, SourceQ::ID_SOURCE_VIEW, 2, "", SourceQ::kRecent, 0, 2, 2, 2},
      {SourceQ::kArchived, SourceQ::ID_SOURCEQ_SELECT_ALL, 0, "", SourceQ::kArchived, 2, 2, 2, 2},
      {SourceQ::kRecent, SourceQ::ID_SOURCEQ_UNSELECT_ALL, 0, "", SourceQ::kRecent, 0, 2, 2, 2},
      {SourceQ::kRecent, SourceQ::ID_SOURCEQ_TRASH_JOB, 0, "<Move image to trash?>", SourceQ::kRecent, 0, 1, 2, 3},
      {SourceQ::kTrash, SourceQ::ID_SOURCEQ_DELETE_JOB, 0, "<Delete image?>", SourceQ::kTrash, 0, 2, 2, 1},
      {SourceQ::kRecent, SourceQ::ID_SOURCEQ_ARCHIVE_JOB, 0, "<Archive image?>", SourceQ::kRecent, 0, 1, 3, 2},
      {SourceQ::kArchived, SourceQ::ID_SOURCEQ_ARCHIVE_OUT_JOB, 0, "<Restore image?>", SourceQ::kArchived, 0, 3, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    SetUp();
    for (int l : {SourceQ::kRecent, SourceQ::kArchived, SourceQ::kTrash})
      for (int k = 0; k < 2; ++k) AddJob(queue_->ListOf(l));
    int changes = 0;
    queue_->SetChangedHook([&] { ++changes; });
    queue_->SetFilter(c.list);
    // The long press on row 0 puts the list into multi-select mode with one row selected, which
    // the actions then apply to.
    ASSERT_TRUE(queue_->SelectRow(0));
    // Changes caused by the selection are discarded, so the count below covers only the command.
    changes = 0;
    dialogs_.asked.clear();
    EXPECT_TRUE(queue_->Command(c.command, c.value));
    // An empty `asked` means the command must not open a dialog at all.
    EXPECT_EQ(dialogs_.asked, c.asked[0] ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
    EXPECT_EQ(queue_->CurrentList(), c.current);
    EXPECT_EQ(queue_->SelectionCount(), c.selected);
    EXPECT_EQ(Count(queue_->Recent()), c.recent);
    EXPECT_EQ(Count(queue_->Archived()), c.archived);
    EXPECT_EQ(Count(queue_->Trash()), c.trash);
    EXPECT_GE(changes, 1);  // the column redraws
    TearDown();
  }
  // The view command maps to no action code, unlike the four job commands.
  EXPECT_FALSE(SourceQ::CodeOfCommand(SourceQ::ID_SOURCE_VIEW));
}

TEST_F(SourceQTest, EmptyTrashDeletesEveryTrashJobAfterYes) {
  const std::string kept = AddJob(queue_->Recent());
  const std::string a = AddJob(queue_->Trash()), b = AddJob(queue_->Trash());
  dialogs_.answer = false;
  // A no leaves both trash records in place and returns false.
  EXPECT_FALSE(queue_->EmptyTrash());
  EXPECT_EQ(Count(queue_->Trash()), 2);
  dialogs_.answer = true;
  EXPECT_TRUE(queue_->EmptyTrash());
  EXPECT_EQ(dialogs_.asked.back(), "<Really remove all 'Source images' from trashcan?>");
  EXPECT_EQ(Count(queue_->Trash()), 0);
  EXPECT_FALSE(DataExists(a));
  EXPECT_FALSE(DataExists(b));
  EXPECT_TRUE(DataExists(kept));
  // Emptying the trash truncates its list file on volume e to zero bytes.
  EXPECT_EQ(platform::FileSize(root_ + "/e/Brevant/Source_Trash.db"), 0);
}

TEST_F(SourceQTest, NoDialogMeansNo) {
  // This queue has no dialogs object, so every confirmation is taken as no.
  SourceQ unasked(Context(nullptr));
  unasked.Load();
  AddJob(unasked.Recent());
  unasked.SelectAll();
  EXPECT_FALSE(unasked.RunAction(SourceQ::kActionTrash));
  EXPECT_EQ(Count(unasked.Recent()), 1);
}

TEST_F(SourceQTest, SelectionAndToolbarFollowTheListAndMode) {
  for (int k = 0; k < 3; ++k) AddJob(queue_->Recent());
  AddJob(queue_->Trash());
  // A default ToolbarState is the one with only the selectors; filter and view are not reported as
  // set in any state checked here.
  EXPECT_EQ(queue_->Toolbar(), SourceQ::ToolbarState{});  // selectors only

  // Selecting the three recent rows enables archive and trash; restore (archiveOut) and delete
  // appear only in the trash list.
  queue_->SelectAll();
  EXPECT_EQ(queue_->SelectionCount(), 3);
  SourceQ::ToolbarState t = queue_->Toolbar();
  EXPECT_FALSE(t.filter || t.view);
  EXPECT_TRUE(t.selectAll && t.unselectAll && t.archive && t.trash);
  EXPECT_FALSE(t.archiveOut || t.del);
  ASSERT_FALSE(toolbar_.empty());
  EXPECT_EQ(toolbar_.back(), t);

  // Tapping rows toggles them; the last one leaves multi-select mode.
  queue_->ToggleSelection(0);
  // Rows 0 and 1 are deselected and only row 2 remains. Deselecting row 2 empties the selection,
  // which ends multi-select mode and resets the toolbar.
  queue_->ToggleSelection(1);
  EXPECT_EQ(queue_->SelectionCount(), 1);
  queue_->ToggleSelection(2);
  EXPECT_EQ(queue_->SelectionCount(), 0);
  EXPECT_EQ(toolbar_.back(), SourceQ::ToolbarState{});

  // A long press starts multi-select mode with its row; a second one does nothing.
  EXPECT_TRUE(queue_->SelectRow(1));
  EXPECT_EQ(queue_->SelectionCount(), 1);
  EXPECT_TRUE(toolbar_.back().selectAll);
  // A long press while already in multi-select mode returns false and leaves the count at 1.
  EXPECT_FALSE(queue_->SelectRow(2));
  EXPECT_EQ(queue_->SelectionCount(), 1);
  queue_->UnselectAll();

  // An incompatible row does not toggle on a tap, but select all takes it.
  queue_->Recent().Lock();
  // Row 0 is flagged incompatible: SelectAll still counts it in the 3, but tapping it does not
  // deselect it.
  queue_->Recent().Item(0)->incompatible = 1;
  queue_->Recent().Unlock();
  queue_->SelectAll();
  queue_->ToggleSelection(0);
  EXPECT_EQ(queue_->SelectionCount(), 3);

  // A filter change clears the selection; in trash the toolbar offers restore and delete.
  queue_->SetFilter(SourceQ::kTrash);
  EXPECT_EQ(queue_->SelectionCount(), 0);
  EXPECT_EQ(queue_->CurrentList(), SourceQ::kTrash);
  queue_->SelectAll();
  t = queue_->Toolbar();
  EXPECT_TRUE(t.archiveOut && t.del);
  EXPECT_FALSE(t.archive || t.trash);
  // 7 names no list, so the filter stays on trash.
  queue_->SetFilter(7);  // not a list: the current one stays
  EXPECT_EQ(queue_->CurrentList(), SourceQ::kTrash);

  // A swipe selects its row without entering multi-select mode; closing deselects it.
  queue_->SetFilter(SourceQ::kRecent);
  // Swipe row 2 is Item(1). The swipe makes the queue busy and selects that row without
  // multi-select mode. SetSwipedRow(0) closes the swipe and deselects it.
  queue_->SetSwipedRow(2);
  EXPECT_TRUE(queue_->Busy());
  EXPECT_FALSE(queue_->MultiSelect());
  queue_->Recent().Lock();
  EXPECT_EQ(queue_->Recent().Item(1)->selected, 1);
  queue_->Recent().Unlock();
  queue_->SetSwipedRow(0);
  EXPECT_FALSE(queue_->Busy());
  queue_->Recent().Lock();
  EXPECT_EQ(queue_->Recent().Item(1)->selected, 0);
  queue_->Recent().Unlock();
}

TEST_F(SourceQTest, CompatibilityFollowsLetterAndDropLevelMask) {
  struct Case {
    char letter;
    const char* name;
    uint8_t levels[3];
    char layoutLetter;
    uint8_t layoutMask;
    bool compatible;
    char letterAfter;
  };
  const Case cases[] = {
      {'B', "Bquality", {1, 2, 3}, 0, 0, true, 'B'},      // layout without a mode takes anything
      {'B', "Bquality", {1, 2, 3}, 'B', 7, true, 'B'},
      {'B', "Bquality", {1, 2, 0}, 'B', 7, false, 'B'},   // mask 3 differs
      {'B', "Bquality", {1, 2, 3}, 'C', 7, false, 'B'},
      {'S', "Ssmart", {1, 0, 0}, 's', 1, true, 's'},      // a name whose second character is 's'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is zeroed first, so only letter, name and drop levels can affect the result.
    auto r = std::make_unique<QueueRecord>();
    std::memset(r.get(), 0, sizeof *r);
    r->printMode.letter = c.letter;
    std::strcpy(r->printMode.name, c.name);
    std::memcpy(r->header.dropLevels, c.levels, 3);
    // CheckCompatible both returns the verdict and stores it in `incompatible`, as 1 or 0. In the
    // last case it also lowers the letter to 's'.
    EXPECT_EQ(SourceQ::CheckCompatible(*r, c.layoutLetter, c.layoutMask), c.compatible);
    EXPECT_EQ(r->incompatible, c.compatible ? 0 : 1);
    EXPECT_EQ(r->printMode.letter, c.letterAfter);
  }
}

TEST_F(SourceQTest, DismissTakesOnlyFailedJobsNoConnectionUses) {
  // Both jobs are created with new and handed to the queue, and the test never deletes them.
  auto* failed = new ReceivedJob(*array_, &modes_);
  failed->Init(nullptr, false);
  failed->state = ReceivedJob::kFailed;
  auto* receiving = new ReceivedJob(*array_, &modes_);
  receiving->Init(nullptr, false);
  receiving->state = ReceivedJob::kReceiving;
  queue_->BeginReceiving(failed);
  queue_->BeginReceiving(receiving);
  // Even a failed job cannot be dismissed until Release tells the queue its connection no longer
  // holds it.
  EXPECT_FALSE(queue_->DismissReceiving(0));  // its connection still holds it
  queue_->Release(failed);
  EXPECT_FALSE(queue_->DismissReceiving(1));  // still receiving
  // Once the failed job is dismissed, the receiving job moves to index 0, so the last dismissal
  // uses 0 again.
  EXPECT_TRUE(queue_->DismissReceiving(0));
  EXPECT_EQ(Count(queue_->Receiving()), 1);
  queue_->Release(receiving);
  receiving->state = ReceivedJob::kFailed;
  EXPECT_TRUE(queue_->DismissReceiving(0));
  EXPECT_EQ(Count(queue_->Receiving()), 0);
}
