// Runs the built brevant-job on an array made in this process, then reads what it wrote
// the way Brevant does at its start: the queued list, the layout files, the load check and
// the automatic start.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/Time.h"
#include "framework/platform/Volumes.h"
#include "layout/Layout.h"
#include "print/OneImageJob.h"
#include "queues/OutQ.h"
#include "queues/QueueDb.h"
#include "queues/QueueListLock.h"
#include "queues/SourceQ.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/PanelCommands.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr int kDpi = 360;

std::string Bin(const char* name) { return std::string(BREVANT_BIN_DIR) + "/" + name; }

std::string Read(const std::string& path) {
  std::string s;
  platform::ReadFile(path, s);
  return s;
}

struct Result {
  int code = -1;
  std::string out, err;
};

// Runs `program` with `args` (stdout and stderr into files of `dir`) and waits for it.
Result RunProgram(const TempDir& dir, const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = dir / "tool.out", err = dir / "tool.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Result r;
  if (rc != 0) return r;
  int status = 0;
  for (int i = 0; i < 1500 && waitpid(pid, &status, WNOHANG) != pid; ++i) {
    if (i == 1499) {  // 30 s: only a hung tool takes this long
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return r;
    }
    platform::SleepMs(20);
  }
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  r.out = Read(out);
  r.err = Read(err);
  return r;
}

// The ids of the "queued ID ..." lines the tool prints for the jobs it made.
std::vector<std::string> QueuedIds(const std::string& out) {
  std::vector<std::string> ids;
  const std::regex line("(^|\n)queued ([0-9]+-[0-9]+) ");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    ids.push_back((*it)[2]);
  return ids;
}

class QuietHost : public ArrayHost {
 public:
  void RaiseMessage(int, int) override {}
  void PostCommand(uint32_t) override {}
  bool IsEmbedded() override { return false; }
  std::vector<std::string> PhysicalDiskIds() override { return {}; }
  bool SaveQueueLists() override { return true; }
};

PrintModeEntry Mode(char letter, const char* name, uint8_t modeA) {
  PrintModeEntry e{};
  e.letter = letter;
  std::strncpy(e.name, name, sizeof e.name - 1);
  e.resolutionX = kDpi;
  e.resolutionY = kDpi;
  e.dropLevelCount = 3;
  e.modeA = modeA;
  e.modeB = 5;
  e.direction = 1;
  e.dropLevelMask = 15;
  return e;
}

class JobToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::FileExists(Bin("brevant-job"))) GTEST_SKIP() << "brevant-job has not been built";
    volumes_ = tmp_ / "volumes";
    for (const char* v : {"e", "f", "g"}) platform::MakeDirs(volumes_ + "/" + v + "/Brevant");
    platform::SetVolumeRoot(volumes_);
    auto table = std::make_shared<PrintModeTable::Entries>();
    table->push_back(Mode('B', "Bquality", 2));
    table->push_back(Mode('C', "Cother", 7));
    table->push_back(Mode('D', "Dany", 9));
    table->back().dropLevelMask = 0;  // any drop levels, as 15
    modes_.Replace(table);
    OpenArray();
  }
  void TearDown() override { array_.reset(); }

  void OpenArray() {
    array_ = std::make_unique<DiskArray>(host_);
    array_->Start();
    ASSERT_EQ(array_->state(), DiskArray::kReady);
  }
  // The tool works while this process keeps its array closed, as Brevant would be.
  void CloseArray() { array_.reset(); }

  // A complete stored image of `widthMm` x 20 lines at 360 dpi in print mode `modeA`
  // (2 "Bquality", 7 "Cother"), entered in the recent source images; returns its id.
  std::string StoreImage(const char* name, double widthMm, uint8_t modeA = 2) {
    ReceivedJob job(*array_, &modes_);
    job.Init(nullptr, false);
    JobHeader& h = job.header;
    h.Clear();
    std::strncpy(h.name, name, sizeof h.name - 1);
    std::strcpy(h.profile, "test profile");
    h.width = static_cast<int32_t>(std::ceil(widthMm * kDpi / 25.4));
    h.height = 20;
    h.resolutionX = kDpi;
    h.resolutionY = kDpi;
    h.dropLevelCount = 3;
    h.dropLevels[0] = 1;
    h.dropLevels[1] = 2;
    h.dropLevels[2] = 3;
    h.modeA = modeA;
    h.modeB = 5;
    h.placeX = -1;
    h.placeY = -1;
    h.copies = 4;
    h.previewWidth = 2;
    h.previewHeight = 2;
    job.previewPixels.assign(12, 90);
    if (!job.CreateFiles()) return std::string();
    std::vector<uint8_t> plane(static_cast<size_t>(job.bytesPerPlaneLine) + 1, 0);
    plane[0] = 1;
    plane[1] = 0x40;
    const uint8_t* planes[8] = {plane.data()};
    for (int y = 0; y < h.height; ++y) job.WriteLine(planes);
    job.Finish();
    if (job.state != ReceivedJob::kComplete) return std::string();
    QueueDb recent(*array_);
    recent.Load(kSourceDbFile, false);
    QueueImageInfo info;
    info.id = job.id;
    info.header = &job.header;
    info.printMode = &job.printMode;
    info.previewRgb = job.previewPixels.data();
    recent.AddReceived(info, true);
    return job.id;
  }

  // brevant-job on the test volumes; --program names a Brevant no other test runs, so
  // that only the lock this test takes counts.
  Result Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--volumes", volumes_, "--program", tmp_ / "bin/brevant"});
    return RunProgram(tmp_, Bin("brevant-job"), args);
  }

  TempDir tmp_;
  std::string volumes_;
  QuietHost host_;
  std::unique_ptr<DiskArray> array_;
  PrintModeTable modes_;
};

TEST_F(JobToolTest, JobsItMakesAreLoadedCheckedAndStartedByTheJobQueue) {
  const std::string a = StoreImage("Alpha", 40), b = StoreImage("Beta", 40), c = StoreImage("Gamma", 40);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(c.empty());
  CloseArray();

  Result list = Tool({"list"});
  ASSERT_EQ(list.code, 0) << list.err;
  for (const std::string& id : {a, b, c}) EXPECT_NE(list.out.find("source " + id + " "), std::string::npos) << list.out;

  // Three runs in a row (within one second): every layout needs an id of its own.
  Result idle = Tool({"one-image", a});
  Result one = Tool({"one-image", b, "--copies", "3", "--play"});
  Result nested = Tool({"layout", a, b, c, "--name", "Three up", "--copies", "2", "--media-width", "100", "--play"});
  ASSERT_EQ(idle.code, 0) << idle.err;
  ASSERT_EQ(one.code, 0) << one.err;
  ASSERT_EQ(nested.code, 0) << nested.err;
  std::vector<std::string> ids = QueuedIds(idle.out + one.out + nested.out);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_NE(ids[0], ids[2]);

  OpenArray();
  std::vector<uint32_t> commands;
  QueueContext context{*array_};
  context.postCommand = [&commands](uint32_t command) { commands.push_back(command); };
  OutQControl control;
  OutQ jobs(context, control);
  OneImageJob::InstallLayoutCheck(jobs, *array_);
  jobs.Load();
  QueueDb& queued = jobs.Queued();
  ASSERT_EQ(queued.Count(), 3);
  struct Expected {
    uint8_t state;
    int copies;
    const char* name;
  } const expected[] = {{JOB_IDLE, 4, "Alpha"}, {JOB_PLAY, 3, "Beta"}, {JOB_PLAY, 2, "Three up"}};
  for (int i = 0; i < 3; ++i) {
    const QueueRecord& r = *queued.Stored(i);
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(std::string(r.id), ids[i]);
    EXPECT_EQ(r.job.state, expected[i].state);
    EXPECT_EQ(r.job.copies, expected[i].copies);
    EXPECT_STREQ(r.job.name, expected[i].name);
    EXPECT_EQ(r.failed, 0) << "the load check found an image missing";
    EXPECT_EQ(r.printMode.letter, 'B');
  }

  std::unique_ptr<Layout> single = Layout::Create(ids[1].c_str(), *array_);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->copies, 3);

  // The nested layout: three 40 mm images across 100 mm of media, two on the first row
  // and the third below them, none overlapping.
  std::unique_ptr<Layout> layout = Layout::Create(ids[2].c_str(), *array_);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->copies, 2);
  EXPECT_STREQ(layout->name, "Three up");
  ASSERT_EQ(layout->images.size(), 3u);
  const auto& im = layout->images;
  EXPECT_EQ(im[0].x, 0);
  EXPECT_EQ(im[0].y, 0);
  EXPECT_GE(im[1].x, im[0].width);
  EXPECT_EQ(im[1].y, 0);
  EXPECT_EQ(im[2].x, 0);
  EXPECT_GE(im[2].y, im[0].height);
  EXPECT_STREQ(im[2].imageId, c.c_str());

  // The automatic start passes the idle job over and runs the first armed one.
  ASSERT_TRUE(jobs.Tick(true, false));
  ASSERT_EQ(jobs.Active().Count(), 1);
  EXPECT_EQ(std::string(jobs.Active().Stored(0)->id), ids[1]);
  EXPECT_EQ(commands, std::vector<uint32_t>{kPanelRunActiveJob});
}

// The source column completes a record's drop-level mask byte from its header when it
// draws the row (0 becomes 7), and the list may be saved after that or before: records of
// one print mode then differ in that byte, and still share a layout, whichever comes first.
TEST_F(JobToolTest, ImagesOfOneModeShareALayoutWhetherOrNotThePanelDrewTheirRows) {
  const std::string drawn = StoreImage("Drawn", 20, 9), fresh = StoreImage("Fresh", 20, 9);
  ASSERT_FALSE(drawn.empty());
  ASSERT_FALSE(fresh.empty());
  {
    QueueDb recent(*array_);
    recent.Load(kSourceDbFile, false);
    QueueListLock lock(recent);
    QueueRecord* r = recent.Find(drawn.c_str());
    ASSERT_NE(r, nullptr);
    SourceQ::CheckCompatible(*r, 0, 0);
    ASSERT_EQ(r->printMode.dropLevelMask & 0xFF, 7u);
    ASSERT_TRUE(recent.Save());
  }
  CloseArray();
  for (const auto& ids : {std::vector<std::string>{drawn, fresh}, std::vector<std::string>{fresh, drawn}}) {
    Result r = Tool({"layout", ids[0], ids[1], "--media-width", "100"});
    EXPECT_EQ(r.code, 0) << ids[0] << " first: " << r.err;
    EXPECT_NE(r.out.find("queued "), std::string::npos) << r.out;
  }
}

TEST_F(JobToolTest, FailuresWriteNothing) {
  const std::string a = StoreImage("Alpha", 20), other = StoreImage("Other mode", 20, 7);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(other.empty());
  CloseArray();
  const std::string outDb = volumes_ + "/e/Brevant/Out.db";

  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    const char* message;
  } const cases[] = {
      {"unknown image", {"one-image", "123-4"}, 1, "not a recent source image"},
      {"layout mixing print modes", {"layout", a, other}, 1, "cannot share a layout"},
      {"copies out of range", {"one-image", a, "--copies", "0"}, 2, "--copies takes 1 to 5000"},
      {"no command", {}, 2, "Usage"},
      {"layout without images", {"layout"}, 2, "Usage"},
      {"unknown option", {"list", "--colour"}, 2, "unknown option --colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = Tool(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(platform::FileExists(outDb));
  }
  EXPECT_TRUE(platform::ListDir(volumes_ + "/e/Brevant/layout").empty());

  // A volume folder without an array is left as it is: the tool creates none.
  TempDir empty;
  platform::MakeDirs(empty / "d/Brevant");
  Result r = RunProgram(tmp_, Bin("brevant-job"), {"--volumes", empty.path(), "--program", tmp_ / "bin/brevant", "list"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no disk array"), std::string::npos) << r.err;
  EXPECT_FALSE(platform::FileExists(empty / "d/Brevant/DivIvi"));
}

TEST_F(JobToolTest, RefusesWhileBrevantRuns) {
  const std::string a = StoreImage("Alpha", 20);
  ASSERT_FALSE(a.empty());
  CloseArray();
  const std::string outDb = volumes_ + "/e/Brevant/Out.db";

  // Brevant names its single-instance lock after its program path.
  const std::string program = tmp_ / "bin/brevant";
  std::string lockName = program;
  for (char& ch : lockName)
    if (ch == '/') ch = '_';
  bool existed = false;
  ASSERT_TRUE(platform::AcquireInstanceLock(lockName, existed));
  Result locked = Tool({"one-image", a, "--play"});
  platform::ReleaseInstanceLock();
  EXPECT_EQ(locked.code, 3);
  EXPECT_NE(locked.err.find("instance lock is held"), std::string::npos) << locked.err;
  EXPECT_FALSE(platform::FileExists(outDb));

  // A second instance (or a copy elsewhere) holds no lock: a process of a program named
  // brevant working on the same volume folder is found by its switches. A copy of the
  // shell stands in for it.
  platform::MakeDirs(tmp_ / "other");
  const std::string fake = tmp_ / "other/brevant";
  ASSERT_TRUE(platform::CopyFile("/bin/sh", fake));
  ::chmod(fake.c_str(), 0755);
  std::vector<std::string> args = {fake, "-c", "sleep 30; true", "brevant", "-volumes:" + volumes_};
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  // In a process group of its own, so that its sleep ends with it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, fake.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ASSERT_EQ(spawned, 0);
  Result running = Tool({"one-image", a, "--play"});
  kill(-pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(running.code, 3);
  EXPECT_NE(running.err.find("process " + std::to_string(pid)), std::string::npos) << running.err;
  EXPECT_FALSE(platform::FileExists(outDb));

  // Stopped, it goes ahead.
  Result after = Tool({"one-image", a, "--play"});
  EXPECT_EQ(after.code, 0) << after.err;
  EXPECT_TRUE(platform::FileExists(outDb));
}

}  // namespace
