// Queue lists: view order, the list operations and their corner cases, the files on array
// slots 0 and 1, loading with reset, wrong-size files and saves cut off by a killed process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/HVFapp.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "queues/QueueDb.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/ReceivedJob.h"
#include "tests/support/FileFaultSweep.h"
#include "tests/support/TempDir.h"

namespace {

std::unique_ptr<QueueRecord> MakeRecord(const char* id, float size = 0, bool selected = false) {
  auto r = std::make_unique<QueueRecord>();
  std::memset(r.get(), 0, sizeof *r);
  std::strncpy(r->id, id, sizeof r->id - 1);
  r->size = size;
  r->selected = selected ? 1 : 0;
  r->preview[0] = static_cast<uint8_t>(id[0]);
  return r;
}

// Ids of the list in view order.
std::vector<std::string> ViewIds(QueueDb& db) {
  std::vector<std::string> ids;
  for (int i = 0; i < db.Count(); ++i) ids.emplace_back(db.Item(i)->id);
  return ids;
}

std::vector<std::string> StoredIds(QueueDb& db) {
  std::vector<std::string> ids;
  for (int i = 0; i < db.Count(); ++i) ids.emplace_back(db.Stored(i)->id);
  return ids;
}

// An array host that records what the array asks for.
class FakeHost : public ArrayHost {
 public:
  void RaiseMessage(int code, int number) override { messages.push_back(code); }
  void PostCommand(uint32_t) override {}
  bool IsEmbedded() override { return false; }
  std::vector<std::string> PhysicalDiskIds() override { return {}; }
  bool SaveQueueLists() override { return true; }
  std::vector<int> messages;
};

struct Member {
  char drive;
  int number, count;  // the marker "number count"
};

// An array of its own on a temporary volume root; two members without parity unless a
// test starts another.
class QueueDbTest : public ::testing::Test {
 protected:
  void SetUp() override { StartArray({{'d', 1, 2}, {'e', 2, 2}}); }

  // Lists made before another array is started keep the one they were made with.
  void StartArray(std::initializer_list<Member> members) {
    array_.reset();
    root_ = std::make_unique<TempDir>();
    platform::SetVolumeRoot(root_->path());
    for (const Member& m : members) {
      const std::string folder = *root_ / (std::string(1, m.drive) + "/Brevant");
      ASSERT_TRUE(platform::MakeDirs(folder));
      const std::string marker = std::to_string(m.number) + " " + std::to_string(m.count) + "\n";
      ASSERT_TRUE(platform::WriteFileAtomic(folder + "/DivIvi", marker.data(), marker.size()));
    }
    array_ = std::make_unique<DiskArray>(host_);
    array_->Start();
  }
  std::string File(char drive, const char* name) const {
    return *root_ / (std::string(1, drive) + "/Brevant/" + name);
  }
  void Fill(QueueDb& db, int n, const char* prefix = "1-") {
    for (int i = 0; i < n; ++i) db.Append(*MakeRecord((prefix + std::to_string(i)).c_str(), 1.5f), false);
  }

  FakeHost host_;
  std::unique_ptr<TempDir> root_;
  std::unique_ptr<DiskArray> array_;
};

TEST_F(QueueDbTest, MoveToFollowsViewIndicesInBothOrders) {
  for (int order : {0, 1}) {
    for (int from = 0; from < 5; ++from) {
      for (int to = 0; to < 5; ++to) {
        QueueDb db(*array_);
        db.Load("", false);
        Fill(db, 5);
        db.SetViewOrder(order);
        std::vector<std::string> expect = ViewIds(db);
        std::string moved = expect[from];
        expect.erase(expect.begin() + from);
        expect.insert(expect.begin() + to, moved);
        ASSERT_EQ(db.MoveTo(from, to, false), 0);
        EXPECT_EQ(ViewIds(db), expect) << "order " << order << " from " << from << " to " << to;
      }
    }
  }
}

TEST_F(QueueDbTest, ReversedViewIndexesFromTheLastStoredRecord) {
  QueueDb db(*array_);
  db.Load("", false);
  Fill(db, 4);
  db.SetViewOrder(1);
  EXPECT_STREQ(db.Item(0)->id, "1-3");
  EXPECT_STREQ(db.Item(3)->id, "1-0");
  EXPECT_EQ(db.Item(4), nullptr);

  EXPECT_EQ(db.Swap(0, 3), 0);
  EXPECT_EQ(StoredIds(db), (std::vector<std::string>{"1-3", "1-1", "1-2", "1-0"}));
  EXPECT_EQ(db.RemoveAt(0, false), 3);  // view 0 = the last stored record
  EXPECT_EQ(StoredIds(db), (std::vector<std::string>{"1-3", "1-1", "1-2"}));
  EXPECT_EQ(db.IndexOf("1-2"), 2);      // stored index
  EXPECT_EQ(db.IndexOf("9-9"), -1);

  // State changes and transfers over a view range touch the view's records.
  for (int i = 0; i < 3; ++i) db.Stored(i)->selected = 1;
  EXPECT_EQ(db.SetStateSelected(0, 1, JOB_PAUSE, false), 1);
  EXPECT_EQ(db.Stored(2)->job.state, JOB_PAUSE);
  EXPECT_EQ(db.Stored(2)->selected, 0);
  EXPECT_EQ(db.Stored(1)->job.state, JOB_IDLE);
  EXPECT_EQ(db.Stored(1)->selected, 1);

  QueueDb target(*array_);
  target.Load("", false);
  EXPECT_EQ(db.TransferSelected(0, 2, target, false), 1);  // view 0..1: only "1-1" is selected
  EXPECT_EQ(StoredIds(target), (std::vector<std::string>{"1-1"}));
  EXPECT_EQ(StoredIds(db), (std::vector<std::string>{"1-3", "1-2"}));
}

TEST_F(QueueDbTest, IndexErrorsReturnMinusOneAndChangeNothing) {
  QueueDb db(*array_), other(*array_);
  db.Load("", false);
  other.Load("", false);
  Fill(db, 3);
  const std::vector<std::string> before = StoredIds(db);
  EXPECT_EQ(db.MoveTo(0, 3, false), -1);
  EXPECT_EQ(db.MoveTo(-1, 0, false), -1);
  EXPECT_EQ(db.Swap(0, 3), -1);
  EXPECT_EQ(db.RemoveAt(3, false), -1);
  EXPECT_EQ(db.TransferAt(3, other, false), -1);
  EXPECT_EQ(db.InsertAt(*MakeRecord("x-1"), 4, false), -1);
  EXPECT_EQ(db.SetStateSelected(0, 4, JOB_PLAY, false), -1);
  EXPECT_EQ(db.TransferSelected(3, 3, other, false), -1);
  EXPECT_EQ(db.TransferSelected(0, 4, other, false), -1);
  EXPECT_EQ(db.TransferSelected(0, 3, db, false), -1);
  EXPECT_EQ(StoredIds(db), before);
  EXPECT_EQ(other.Count(), 0);
}

TEST_F(QueueDbTest, RemoveSelectedKeepsOrderAndTotals) {
  struct Case {
    std::vector<bool> selected;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{true, true, true, true}, {}},
      {{false, false, false, false}, {"1-0", "1-1", "1-2", "1-3"}},
      {{true, false, true, false}, {"1-1", "1-3"}},
      {{false, true, true, true}, {"1-0"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    QueueDb db(*array_);
    db.Load("", false);
    for (size_t i = 0; i < c.selected.size(); ++i)
      db.Append(*MakeRecord(("1-" + std::to_string(i)).c_str(), 0.1f * (i + 1), c.selected[i]), false);
    for (size_t i = 0; i < c.selected.size(); ++i) db.Stored(i)->selected = c.selected[i];
    db.Lock();
    EXPECT_EQ(db.RemoveSelected(false), static_cast<int>(c.left.size()));
    db.Unlock();
    EXPECT_EQ(StoredIds(db), c.left);
    float sum = 0;
    for (int i = 0; i < db.Count(); ++i) sum += db.Stored(i)->size;
    EXPECT_NEAR(db.SizeTotal(), sum, 1e-5);
    if (c.left.empty()) {
      EXPECT_EQ(db.SizeTotal(), 0.0f);
    }
  }
}

TEST_F(QueueDbTest, TransferSelectedMovesOnlyTheRangeAndSavesBothLists) {
  QueueDb source(*array_), target(*array_);
  source.Load(kSourceDbFile, false);
  target.Load(kSourceTrashDbFile, false);

  // An empty list refuses the call and writes nothing.
  EXPECT_EQ(source.TransferSelected(0, 0, target, true), -1);
  EXPECT_FALSE(platform::FileExists(File('d', kSourceDbFile)));

  Fill(source, 4);
  // Nothing selected: nothing moves, both lists are still saved.
  EXPECT_EQ(source.TransferSelected(0, 4, target, true), 0);
  EXPECT_EQ(platform::FileSize(File('d', kSourceDbFile)), 4 * 40960);
  EXPECT_EQ(platform::FileSize(File('d', kSourceTrashDbFile)), 0);

  // A selected record outside the range stays where it is, still selected.
  for (int i = 0; i < 4; ++i) source.Stored(i)->selected = 1;
  source.Stored(1)->swipeOffset = 40;
  source.Stored(1)->time = 7;
  EXPECT_EQ(source.TransferSelected(1, 3, target, true), 2);
  EXPECT_EQ(StoredIds(source), (std::vector<std::string>{"1-0", "1-3"}));
  EXPECT_EQ(source.Stored(1)->selected, 1);
  EXPECT_EQ(StoredIds(target), (std::vector<std::string>{"1-1", "1-2"}));
  EXPECT_EQ(target.Stored(0)->selected, 0);
  EXPECT_EQ(target.Stored(0)->swipeOffset, 0);
  EXPECT_NE(target.Stored(0)->time, 7);
  EXPECT_FLOAT_EQ(source.SizeTotal(), 3.0f);
  EXPECT_FLOAT_EQ(target.SizeTotal(), 3.0f);
  EXPECT_EQ(platform::FileSize(File('d', kSourceDbFile)), 2 * 40960);
  EXPECT_EQ(platform::FileSize(File('d', kSourceTrashDbFile)), 2 * 40960);
}

// A move writes the target's file before the source's; when the target cannot be
// written, the source's file keeps the records, so that a restart finds them there.
TEST_F(QueueDbTest, MovesNeverLeaveRecordsInNeitherFile) {
  struct Case {
    const char* what;
    bool one;  // TransferAt of the first record, else TransferSelected of the first two
  } cases[] = {{"TransferSelected", false}, {"TransferAt", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    StartArray({{'d', 1, 2}, {'e', 2, 2}});
    QueueDb source(*array_), target(*array_);
    source.Load(kOutDbFile, false);
    target.Load(kOutTrashDbFile, false);
    Fill(source, 3);
    source.Save();
    // The target's file cannot be replaced: a directory stands at its path.
    ASSERT_TRUE(platform::MakeDirs(File('d', kOutTrashDbFile)));
    source.Stored(0)->selected = 1;
    source.Stored(1)->selected = 1;
    if (k.one) source.TransferAt(0, target, true);
    else source.TransferSelected(0, 3, target, true);
    QueueDb reloaded(*array_);
    reloaded.Load(kOutDbFile, false);
    EXPECT_EQ(StoredIds(reloaded), (std::vector<std::string>{"1-0", "1-1", "1-2"}));

    // In memory the records did move; the next save of the target keeps them.
    EXPECT_EQ(StoredIds(target).size(), k.one ? 1u : 2u);
  }
}

TEST_F(QueueDbTest, TransferAtAndByIdMoveRecordsAndSaveTheTarget) {
  QueueDb queued(*array_), active(*array_);
  queued.Load(kOutDbFile, false);
  active.Load(kOutActiveDbFile, true);
  Fill(queued, 3);
  queued.Append(*MakeRecord("1-1"), false);  // a second record with the same id
  queued.Stored(0)->selected = 1;

  EXPECT_EQ(queued.TransferAt(0, active, false), 3);
  EXPECT_EQ(StoredIds(active), (std::vector<std::string>{"1-0"}));
  EXPECT_EQ(active.Stored(0)->selected, 0);
  EXPECT_EQ(platform::FileSize(File('d', kOutActiveDbFile)), 40960);
  EXPECT_FALSE(platform::FileExists(File('d', kOutDbFile)));  // this list was not asked to save

  EXPECT_EQ(queued.TransferById("1-1", active), 1);
  EXPECT_EQ(StoredIds(queued), (std::vector<std::string>{"1-2"}));
  EXPECT_EQ(StoredIds(active), (std::vector<std::string>{"1-0", "1-1", "1-1"}));
  EXPECT_EQ(platform::FileSize(File('d', kOutActiveDbFile)), 3 * 40960);
  EXPECT_FALSE(platform::FileExists(File('d', kOutDbFile)));
}

TEST_F(QueueDbTest, AdditionsFillTheirForm) {
  QueueDb db(*array_);
  db.Load("", false);
  ReceivedJob job(*array_, nullptr);  // never matched against print modes
  job.Init(nullptr, false);
  std::strcpy(job.id, "100-1");
  std::strcpy(job.header.name, "poster");
  job.header.previewWidth = 200;
  job.header.previewHeight = 100;
  job.previewPixels.resize(200 * 100 * 3);
  for (size_t i = 0; i < job.previewPixels.size(); i += 3) {
    job.previewPixels[i] = 10;      // red
    job.previewPixels[i + 1] = 20;  // green
    job.previewPixels[i + 2] = 30;  // blue
  }
  job.printMode.letter = 'A';
  std::strcpy(job.printMode.name, "Fs");
  EXPECT_EQ(db.AddReceived(&job, false), 0);
  const QueueRecord& r = *db.Stored(0);
  EXPECT_STREQ(r.id, "100-1");
  EXPECT_STREQ(r.header.name, "poster");
  EXPECT_EQ(r.header.placeX, -1);
  EXPECT_EQ(r.printMode.letter, 'A');
  EXPECT_STREQ(r.printMode.name, "Fs");
  EXPECT_EQ(r.LiveJob(), &job);
  // 200 x 100 becomes 100 x 50, centred: rows 25..74 drawn, the rest left black.
  const uint8_t* top = r.preview + (24 * 100 + 50) * 4;
  const uint8_t* mid = r.preview + (25 * 100 + 0) * 4;
  const uint8_t* bottom = r.preview + (75 * 100 + 99) * 4;
  EXPECT_EQ(top[3], 0);
  EXPECT_EQ(bottom[3], 0);
  EXPECT_EQ(mid[0], 30);
  EXPECT_EQ(mid[1], 20);
  EXPECT_EQ(mid[2], 10);
  EXPECT_EQ(mid[3], 255);

  QueueLayoutInfo layout;
  std::strcpy(layout.id, "200-3");
  std::strcpy(layout.name, "banner");
  std::strcpy(layout.profile, "gloss");
  layout.copies = 4;
  layout.width = 1000.5f;
  layout.height = 250.0f;
  layout.printMode.direction = 2;
  EXPECT_EQ(db.AddLayout(layout, JOB_PAUSE, false), 1);
  const QueueRecord& j = *db.Stored(1);
  EXPECT_STREQ(j.id, "200-3");
  EXPECT_STREQ(j.job.name, "banner");
  EXPECT_STREQ(j.job.profile, "gloss");
  EXPECT_EQ(j.job.state, JOB_PAUSE);
  EXPECT_EQ(j.job.copies, 4);
  EXPECT_FLOAT_EQ(j.job.width, 1000.5f);
  EXPECT_EQ(j.printMode.direction, 2);
  EXPECT_NE(j.time, 0);

  // InsertAt keeps time and runtime bytes, Append renews them.
  auto rec = MakeRecord("300-0");
  rec->time = 5;
  rec->selected = 1;
  EXPECT_EQ(db.InsertAt(*rec, 0, false), 0);
  EXPECT_EQ(db.Stored(0)->time, 5);
  EXPECT_EQ(db.Stored(0)->selected, 1);
  EXPECT_EQ(db.Append(*rec, false), 3);
  EXPECT_NE(db.Stored(3)->time, 5);
  EXPECT_EQ(db.Stored(3)->selected, 0);
}

TEST_F(QueueDbTest, WrongSizeFileLoadsEmptyRaisesMessage200AndStillSaves) {
  const std::string path = File('d', kOutPrintedDbFile);
  std::string bytes(40961, 'x');
  ASSERT_TRUE(platform::WriteFileAtomic(path, bytes.data(), bytes.size()));
  std::vector<int> raised;
  QueueDb db(*array_, [&raised](int code) { raised.push_back(code); });
  db.Load(kOutPrintedDbFile, false);
  EXPECT_EQ(db.Count(), 0);
  EXPECT_EQ(raised, std::vector<int>{kQueueFileSizeMessage});
  EXPECT_EQ(platform::FileSize(path), 40961);  // left for the next save to replace

  db.Lock();
  db.Append(*MakeRecord("1-0"), false);
  db.Unlock();
  EXPECT_TRUE(db.Save());
  EXPECT_EQ(platform::FileSize(path), 40960);
  db.Load(kOutPrintedDbFile, false);
  EXPECT_EQ(db.Count(), 1);
  EXPECT_EQ(raised.size(), 1u);
}

TEST_F(QueueDbTest, LoadWithResetClearsRuntimeBytesOnly) {
  QueueDb db(*array_);
  db.Load(kSourceDbFile, false);
  Fill(db, 2);
  for (int i = 0; i < 2; ++i) {
    QueueRecord* r = db.Stored(i);
    r->failed = 1;
    r->runtime[0] = 9;
    r->SetLiveJob(reinterpret_cast<ReceivedJob*>(uintptr_t{0xdead}));
    r->swipeOffset = -80;
    r->actions[1] = 6;
    r->incompatible = 1;
    r->selected = 1;
  }
  db.Save();

  QueueDb kept(*array_), reset(*array_);
  kept.Load(kSourceDbFile, false);
  reset.Load(kSourceDbFile, true);
  ASSERT_EQ(kept.Count(), 2);
  ASSERT_EQ(reset.Count(), 2);
  EXPECT_EQ(std::memcmp(kept.Stored(1), db.Stored(1), sizeof(QueueRecord)), 0);
  for (int i = 0; i < 2; ++i) {
    const QueueRecord* r = reset.Stored(i);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r);
    EXPECT_TRUE(std::all_of(bytes + 40601, bytes + 40952, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(r->failed, 1);  // the load check's flag sits before the runtime area
    EXPECT_EQ(std::memcmp(r, db.Stored(i), 40601), 0);
  }
  EXPECT_FLOAT_EQ(reset.SizeTotal(), 3.0f);
}

TEST_F(QueueDbTest, SavesGoToSlotZeroAndWithParityToSlotOne) {
  struct Case {
    std::vector<Member> members;
    bool onD, onE;
  };
  const Case cases[] = {
      {{{'d', 1, 2}, {'e', 2, 2}}, true, false},               // no parity: slot 0 only
      {{{'d', 1, 3}, {'e', 2, 3}, {'f', 3, 3}}, true, true},   // parity: slots 0 and 1
      {{{'e', 2, 3}, {'f', 3, 3}}, false, true},               // slot 0 missing: slot 1 only
  };
  for (const Case& c : cases) {
    if (c.members.size() == 2) StartArray({c.members[0], c.members[1]});
    else StartArray({c.members[0], c.members[1], c.members[2]});
    QueueDb db(*array_);
    db.Load(kOutArchiveDbFile, false);
    Fill(db, 2);
    EXPECT_TRUE(db.Save());
    EXPECT_EQ(platform::FileSize(File('d', kOutArchiveDbFile)), c.onD ? 2 * 40960 : -1);
    EXPECT_EQ(platform::FileSize(File('e', kOutArchiveDbFile)), c.onE ? 2 * 40960 : -1);
    EXPECT_EQ(platform::FileSize(File('f', kOutArchiveDbFile)), -1);
    QueueDb back(*array_);
    back.Load(kOutArchiveDbFile, false);
    EXPECT_EQ(StoredIds(back), StoredIds(db));
  }

  // A copy that cannot be written is reported; the other copy is still written, and
  // loading reads slot 0 whatever slot 1 holds.
  StartArray({{'d', 1, 3}, {'e', 2, 3}, {'f', 3, 3}});
  ASSERT_TRUE(platform::MakeDirs(File('e', kOutTrashDbFile)));  // a folder in the file's place
  QueueDb db(*array_);
  db.Load(kOutTrashDbFile, false);
  Fill(db, 1);
  EXPECT_FALSE(db.Save());
  EXPECT_EQ(platform::FileSize(File('d', kOutTrashDbFile)), 40960);
  db.Load(kOutTrashDbFile, false);
  EXPECT_EQ(db.Count(), 1);
}

TEST_F(QueueDbTest, UnnamedListNeverWritesAFile) {
  QueueDb db(*array_);
  db.Load("", false);
  Fill(db, 2);
  EXPECT_TRUE(db.Save());
  db.Clear(true);
  for (char c : {'d', 'e'}) EXPECT_TRUE(platform::ListDir(*root_ / (std::string(1, c) + "/Brevant"), "*.db*").empty());
}

TEST_F(QueueDbTest, LockIsReentrantAndExcludesOtherThreads) {
  QueueDb db(*array_);
  db.Load("", false);
  db.Lock();
  db.Lock();
  Fill(db, 2);  // operations lock again on the holding thread
  std::atomic<bool> appended{false};
  std::thread other([&] {
    db.Append(*MakeRecord("2-0"), false);
    appended = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(appended.load());
  db.Unlock();
  EXPECT_FALSE(appended.load());  // still held once
  db.Unlock();
  other.join();
  EXPECT_TRUE(appended.load());
  EXPECT_EQ(db.Count(), 3);
}

// Records moved between lists by two threads at once are never lost or doubled.
TEST_F(QueueDbTest, ConcurrentMovesKeepEveryRecordOnce) {
  QueueDb queued(*array_), active(*array_);
  queued.Load("", false);
  active.Load("", false);
  Fill(queued, 50);
  std::thread engine([&] {  // takes records from active back to queued, one lock at a time
    for (int k = 0; k < 2000; ++k) {
      active.Lock();
      std::unique_ptr<QueueRecord> r;
      if (active.Count() > 0) {
        r = std::make_unique<QueueRecord>(*active.Stored(0));
        active.RemoveAt(0, false);
      }
      active.Unlock();
      if (r) queued.Append(*r, false);
    }
  });
  for (int k = 0; k < 2000; ++k) {
    queued.Lock();
    if (queued.Count() > 0) queued.TransferAt(0, active, false);
    queued.Unlock();
  }
  engine.join();
  std::vector<std::string> ids = StoredIds(queued);
  for (const std::string& id : StoredIds(active)) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> expect;
  for (int i = 0; i < 50; ++i) expect.push_back("1-" + std::to_string(i));
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(ids, expect);
}

// A process killed at any moment of a save leaves either the old or the new list file.
TEST_F(QueueDbTest, SaveKilledAtRandomLeavesOldOrNewFile) {
  const std::string path = File('d', kSourceArchiveDbFile);
  auto contents = [](int n, char tag) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
      auto r = MakeRecord((std::string(1, tag) + "-" + std::to_string(i)).c_str());
      std::memset(r->preview, tag, sizeof r->preview);
      bytes.append(reinterpret_cast<const char*>(r.get()), sizeof *r);
    }
    return bytes;
  };
  const std::string a = contents(3, 'a'), b = contents(24, 'b');
  std::mt19937 rng(12345);
  for (int round = 0; round < 25; ++round) {
    ASSERT_TRUE(platform::WriteFileAtomic(path, a.data(), a.size()));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Alternates the two contents as fast as it can until killed.
      QueueDb db(*array_);
      db.Load(kSourceArchiveDbFile, false);
      for (int k = 0;; ++k) {
        const std::string& next = (k % 2) ? a : b;
        db.Clear(false);
        for (size_t off = 0; off < next.size(); off += sizeof(QueueRecord))
          db.InsertAt(*reinterpret_cast<const QueueRecord*>(next.data() + off), db.Count(), false);
        db.Save();
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string now;
    ASSERT_TRUE(platform::ReadFile(path, now));
    EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
}

}  // namespace

// Every open, write, fsync and rename of a save failing in turn, on an array with parity
// (two copies): each copy holds the old or the new list, the save says it failed, an error
// is logged, and no other file changed.
TEST_F(QueueDbTest, SaveFailingAtAnyFileOperationKeepsOldOrNewList) {
  StartArray({{'d', 1, 3}, {'e', 2, 3}, {'f', 3, 3}});
  ASSERT_TRUE(array_->hasParity());
  QueueDb db(*array_);
  db.Load("Job.dat", false);
  std::string oldList, newList;
  std::map<std::string, std::string> before;
  uint32_t from = 0;
  bool saved = false;
  auto sweep = SweepFileFaults(
      [&] {
        for (int i = 0; i < db.Count(); ++i) db.Stored(i)->selected = 1;
        db.RemoveSelected(false);
        Fill(db, 3, "old-");
        ASSERT_TRUE(db.Save());
        ASSERT_TRUE(platform::ReadFile(db.FilePath('D'), oldList));
        Fill(db, 2, "new-");
        newList.clear();
        for (int i = 0; i < db.Count(); ++i)
          newList.append(reinterpret_cast<const char*>(db.Stored(i)), kQueueRecordSize);
        before = SnapshotTree(root_->path());
        from = HVFlog::Instance().WriteCount();
      },
      [&] { saved = db.Save(); },
      [&](const FileFaultCase&) {
        // A failed copy is reported by the save; a failed volume flush after it in the log.
        EXPECT_TRUE(LoggedSince(from, saved ? "QueueDb: cannot flush volume" : "QueueDb: cannot write Job.dat"));
        const auto after = SnapshotTree(root_->path());
        for (const std::string& path : ChangedFiles(before, after))  // no other file, no temporary left
          EXPECT_TRUE(path.size() > 15 && path.substr(path.size() - 15) == "Brevant/Job.dat") << path;
        int copiesNew = 0;
        for (char letter : {'D', 'E'}) {
          std::string content;
          ASSERT_TRUE(platform::ReadFile(db.FilePath(letter), content));
          if (content == newList) {
            ++copiesNew;
          } else {
            EXPECT_EQ(content, oldList) << letter;
          }
        }
        EXPECT_GE(copiesNew, 1);  // a fault touches one copy at most
        if (saved) {
          EXPECT_EQ(copiesNew, 2);
        }
      });
  for (platform::FileOp op : {platform::FileOp::kOpen, platform::FileOp::kWrite, platform::FileOp::kSync,
                              platform::FileOp::kRename})
    EXPECT_GE(sweep[static_cast<int>(op)], 2) << platform::FileOpName(op);
}
