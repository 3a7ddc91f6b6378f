// `cmake --install` of this build into a folder of the test: a program folder that runs from
// where it was put, with the supervisor and a unit that names that folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDir.h"

namespace {

// True only for a regular file with the owner's execute bit set; a missing path fails stat and
// gives false, and a folder is excluded even when it has execute bits.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Install, LaysOutARunnableProgramFolder) {
  TempDir tmp;
  const std::string prefix = tmp / "opt/brevant";
  // cmake --install is given the parent of BREVANT_BIN_DIR as its build tree.
  const std::string build = std::string(BREVANT_BIN_DIR) + "/..";
  pid_t pid = testprocess::Spawn("/usr/bin/env", {"cmake", "--install", build, "--prefix", prefix},
                                 tmp / "install.log");
  ASSERT_GT(pid, 0);
  // On failure the install log is printed, so cmake's own message shows in the test output.
  ASSERT_EQ(testprocess::WaitExit(pid), 0) << testprocess::Read(tmp / "install.log");

  for (const char* program :
       {"brevant", "brevant-printer", "brevant-rip", "brevant-job", "brevant-inspect", "brevant-supervise"})
    EXPECT_TRUE(IsExecutableFile(prefix + "/" + program)) << program;
  EXPECT_FALSE(platform::FileExists(prefix + "/skingen")) << "a build tool, not part of the program";
  EXPECT_TRUE(platform::FileExists(prefix + "/Languages.csv"));
  EXPECT_TRUE(platform::FileExists(prefix + "/Skins/Default/Fonts.txt"));
  for (const char* folder : {"http", "Logs", "volumes"}) EXPECT_TRUE(IsFolder(prefix + "/" + folder)) << folder;

  const std::string unit = testprocess::Read(prefix + "/systemd/brevant.service");
  // The unit must name the install prefix rather than the build tree; the "\n" after the prefix
  // keeps a longer path from matching.
  EXPECT_NE(unit.find("ExecStart=" + prefix + "/brevant-supervise -log_stderr"), std::string::npos) << unit;
  EXPECT_NE(unit.find("WorkingDirectory=" + prefix + "\n"), std::string::npos) << unit;

  // The installed programs run from there.
  pid = testprocess::Spawn(prefix + "/brevant-inspect", {"--help"}, tmp / "help.txt");
  ASSERT_GT(pid, 0);
  // Exit code 0 and "--help" in the output show that the installed copy starts from the prefix.
  EXPECT_EQ(testprocess::WaitExit(pid), 0);
  EXPECT_NE(testprocess::Read(tmp / "help.txt").find("--help"), std::string::npos);
}

}  // namespace
