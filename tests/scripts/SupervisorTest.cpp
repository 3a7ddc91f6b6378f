// brevant-supervise against a stand-in brevant that exits with the codes of a list, one per
// run, and records each run: which codes end it, which start the program again, and how a
// stored update package is installed, rejected or finished after a cut-off installation.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/Time.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kSupervisor = std::string(BREVANT_SOURCE_DIR) + "/resources/install/brevant-supervise";

// A stand-in program of version `version`: takes the first code of codes.txt (0 when the
// list is empty; "sleep" waits for a signal), records "<version> <arguments>" in runs.txt.
std::string StandIn(const std::string& version) {
  return "#!/bin/sh\n"
         "code=$(head -n1 codes.txt 2>/dev/null); sed -i 1d codes.txt 2>/dev/null\n"
         "echo \"" + version + " $*\" >> runs.txt\n"
         "[ \"$code\" = sleep ] && exec sleep 60\n"
         "exit ${code:-0}\n";
}

bool WriteExecutable(const std::string& path, const std::string& text) {
  return platform::MakeDirs(platform::ParentDir(path)) && platform::WriteFileAtomic(path, text.data(), text.size()) &&
         platform::SpawnArgs({"chmod", "+x", path}, true) == 0;
}

bool WriteText(const std::string& path, const std::string& text) {
  return platform::MakeDirs(platform::ParentDir(path)) && platform::WriteFileAtomic(path, text.data(), text.size());
}

std::string Read(const std::string& path) {
  std::string s;
  platform::ReadFile(path, s);
  return s;
}

// A program folder with the stand-in (version v1), a parameter file and the codes to exit with.
struct ProgramFolder {
  TempDir tmp;
  std::string dir = tmp / "program";

  explicit ProgramFolder(const std::string& codes) {
    EXPECT_TRUE(WriteExecutable(dir + "/brevant", StandIn("v1")));
    EXPECT_TRUE(WriteText(dir + "/Settings.par", "Settings.Kept=1\n"));
    EXPECT_TRUE(WriteText(dir + "/codes.txt", codes));
    EXPECT_TRUE(platform::MakeDirs(dir + "/volumes/c"));
  }

  // Makes a package of the files of `src` (a folder of the test) named `names`; -P keeps
  // names such as "../x" as they are.
  bool Package(const std::string& src, const std::vector<std::string>& names, const std::string& updates) {
    if (!platform::MakeDirs(updates)) return false;
    std::vector<std::string> command{"tar", "-czPf", updates + "/fw_update.pkg", "-C", src};
    command.insert(command.end(), names.begin(), names.end());
    return platform::SpawnArgs(command, true) == 0;
  }
  std::string Updates() const { return dir + "/volumes/c/Updates"; }

  // Runs the supervisor with `args`; its exit code (-1000 when it did not end in time).
  int Supervise(const std::vector<std::string>& args) {
    std::vector<std::string> all{"BREVANT_DIR=" + dir, "BREVANT_RESTART_DELAY=0", "bash", kSupervisor};
    all.insert(all.end(), args.begin(), args.end());
    pid_t pid = testprocess::Spawn("/usr/bin/env", all, tmp / "supervisor.log");
    return pid > 0 ? testprocess::WaitExit(pid) : -1;
  }
  std::string Runs() const { return Read(dir + "/runs.txt"); }
  std::string Messages() const { return Read(tmp / "supervisor.log"); }
};

TEST(Supervisor, ExitCodesStopOrStartTheProgramAgain) {
  struct Case {
    const char* codes;
    int supervisorCode;
    const char* runs;
  } cases[] = {
      {"0\n", 0, "v1 -x\n"},                          // ordinary exit: stays stopped
      {"2\n3\n2\n0\n", 0, "v1 -x\nv1 -x\nv1 -x\nv1 -x\n"},  // panel ends and crashes: started again
      {"1\n0\n", 0, "v1 -x\nv1 -x\n"},                // an update without a package: started again
      {"3\n9\n", 9, "v1 -x\nv1 -x\n"},                // an unknown code ends the supervisor with it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    ProgramFolder folder(c.codes);
    EXPECT_EQ(folder.Supervise({"-x"}), c.supervisorCode) << folder.Messages();
    EXPECT_EQ(folder.Runs(), c.runs);
  }
}

TEST(Supervisor, InstallsTheStoredUpdateAndKeepsSettingsAndData) {
  for (bool ownVolumeMap : {false, true}) {
    SCOPED_TRACE(ownVolumeMap ? "-volumes:" : "volumes/");
    ProgramFolder folder("1\n0\n");
    const std::string src = folder.tmp / "package";
    ASSERT_TRUE(WriteExecutable(src + "/brevant", StandIn("v2")));
    ASSERT_TRUE(WriteText(src + "/Skins/Default/Fonts.txt", "new skin\n"));
    ASSERT_TRUE(WriteText(src + "/Settings.par", "Settings.Kept=0\n"));
    ASSERT_TRUE(WriteText(src + "/Logs/old.log", "from the package\n"));
    const std::string map = folder.tmp / "map";
    const std::string updates = ownVolumeMap ? map + "/c/Updates" : folder.Updates();
    ASSERT_TRUE(folder.Package(src, {"."}, updates));
    std::vector<std::string> args{"-x"};
    if (ownVolumeMap) args.push_back("-volumes:" + map);

    EXPECT_EQ(folder.Supervise(args), 0) << folder.Messages();
    const std::string shownArgs = ownVolumeMap ? " -x -volumes:" + map + "\n" : " -x\n";
    EXPECT_EQ(folder.Runs(), "v1" + shownArgs + "v2" + shownArgs) << folder.Messages();
    EXPECT_EQ(Read(folder.dir + "/Skins/Default/Fonts.txt"), "new skin\n");
    EXPECT_EQ(Read(folder.dir + "/Settings.par"), "Settings.Kept=1\n");
    EXPECT_FALSE(platform::FileExists(folder.dir + "/Logs/old.log"));
    EXPECT_FALSE(platform::FileExists(updates + "/fw_update.pkg"));
    EXPECT_FALSE(platform::FileExists(updates + "/fw_update.pkg.installing"));
  }
}

TEST(Supervisor, RejectsUnsafeOrIncompletePackagesAndStartsTheInstalledVersion) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
  } cases[] = {
      {"a name outside the folder", {"./brevant", "../outside.txt"}},
      {"a symbolic link", {"./brevant", "./link"}},
      {"no program", {"./notes.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder("1\n0\n");
    const std::string src = folder.tmp / "package";
    ASSERT_TRUE(WriteExecutable(src + "/brevant", StandIn("v2")));
    ASSERT_TRUE(WriteText(src + "/notes.txt", "notes\n"));
    ASSERT_TRUE(WriteText(folder.tmp / "outside.txt", "outside\n"));
    ASSERT_EQ(platform::SpawnArgs({"ln", "-s", "/etc", src + "/link"}, true), 0);
    ASSERT_TRUE(folder.Package(src, c.entries, folder.Updates()));
    ASSERT_TRUE(platform::RemoveFile(folder.tmp / "outside.txt"));

    EXPECT_EQ(folder.Supervise({}), 0) << folder.Messages();
    EXPECT_EQ(folder.Runs(), "v1 \nv1 \n") << folder.Messages();
    EXPECT_NE(folder.Messages().find("update rejected"), std::string::npos) << folder.Messages();
    EXPECT_TRUE(platform::FileExists(folder.Updates() + "/fw_update.pkg.rejected"));
    EXPECT_FALSE(platform::FileExists(folder.tmp / "outside.txt"));
    EXPECT_FALSE(platform::FileExists(folder.dir + "/notes.txt"));
    EXPECT_FALSE(platform::FileExists(folder.dir + "/link"));
  }
}

TEST(Supervisor, FinishesAnInstallationThatWasCutOffBeforeTheFirstStart) {
  ProgramFolder folder("0\n");
  const std::string src = folder.tmp / "package";
  ASSERT_TRUE(WriteExecutable(src + "/brevant", StandIn("v2")));
  ASSERT_TRUE(folder.Package(src, {"."}, folder.Updates()));
  ASSERT_TRUE(platform::MoveFile(folder.Updates() + "/fw_update.pkg", folder.Updates() + "/fw_update.pkg.installing"));

  EXPECT_EQ(folder.Supervise({}), 0) << folder.Messages();
  EXPECT_EQ(folder.Runs(), "v2 \n");
  EXPECT_FALSE(platform::FileExists(folder.Updates() + "/fw_update.pkg.installing"));
}

TEST(Supervisor, StopSignalEndsTheProgramAndDoesNotStartItAgain) {
  ProgramFolder folder("sleep\nsleep\n");
  pid_t pid = testprocess::Spawn(
      "/usr/bin/env", {"BREVANT_DIR=" + folder.dir, "BREVANT_RESTART_DELAY=0", "bash", kSupervisor},
      folder.tmp / "supervisor.log");
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 1500 && folder.Runs().empty(); ++i) platform::SleepMs(20);
  ASSERT_EQ(folder.Runs(), "v1 \n");
  kill(pid, SIGTERM);
  EXPECT_EQ(testprocess::WaitExit(pid), 0) << folder.Messages();
  EXPECT_EQ(folder.Runs(), "v1 \n");
  EXPECT_EQ(Read(folder.dir + "/codes.txt"), "sleep\n") << "the second run never started";
}

}  // namespace
