// The crash report end to end: a child program faults, its log receives the fault line and
// the named stack, the restart screen covers the panel, and its double click ends the
// program with exit code 3.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <string>

#include "framework/platform/image/ImageFile.h"
#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiFixture.h"

namespace {

struct CrashCase {
  const char* kind;
  const char* thread;
  const char* fatal;     // the "FATAL ERROR" line
  const char* function;  // the function that faulted, named in the stack
};

class CrashReportTest : public ::testing::TestWithParam<CrashCase> {};

// The text of the one log file in `folder`.
std::string ReadLog(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().extension() == ".log") return testprocess::Read(e.path().string());
  }
  return "";
}

TEST_P(CrashReportTest, LogsTheFaultAndItsStackAndRestartsOnDoubleClick) {
  const CrashCase& c = GetParam();
  TempDir dir;
  std::string logs = dir.path() + "/Logs";
  std::filesystem::create_directories(logs);
  std::string picture = dir.path() + "/screen.png";
  setenv("BREVANT_SCREENSHOT", picture.c_str(), 1);
  pid_t pid = testprocess::Spawn(std::string(BREVANT_BIN_DIR) + "/../tests/crash_child", {c.kind, c.thread, logs},
                                 dir.path() + "/out.txt", dir.path() + "/err.txt");
  unsetenv("BREVANT_SCREENSHOT");
  ASSERT_GT(pid, 0);
  int status = 0;
  int waited = 0;
  while (waitpid(pid, &status, WNOHANG) == 0 && waited < 60000) {
    platform::SleepMs(20);
    waited += 20;
  }
  if (waited >= 60000) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the crashed program did not end";
  }
  std::string log = ReadLog(logs);
  std::string err = testprocess::Read(dir.path() + "/err.txt");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << err << log;
  EXPECT_EQ(WEXITSTATUS(status), 3) << err;

  // The fault line first on the framework's channel, then the stack with names and lines.
  std::string fatal = std::string("HVF: FATAL ERROR: ") + c.fatal + "\n";
  size_t at = log.find(fatal);
  ASSERT_NE(at, std::string::npos) << log;
  std::string stack = log.substr(at + fatal.size());
  EXPECT_TRUE(std::regex_search(stack, std::regex(std::string("HVF:     ") + c.function + "\\(\\):[0-9]+\\n")))
      << stack;
  EXPECT_TRUE(std::regex_search(stack, std::regex("HVF:     Fault\\(\\)( \\[clone [^\\]]*\\])?:[0-9]+\\n"))) << stack;
  // Standard error got the fault line and raw addresses first, without the log.
  EXPECT_NE(err.find(std::string("FATAL ERROR: ") + c.fatal), std::string::npos) << err;
  EXPECT_TRUE(std::regex_search(err, std::regex("\\n    0x[0-9a-f]+\\n"))) << err;

  // The restart screen: red with white lines from the top and the hint in the last row.
  platform::RgbImage screen;
  std::string error;
  ASSERT_TRUE(platform::LoadRgbImage(picture, screen, error)) << picture << ": " << error;
  ASSERT_EQ(screen.width, 1920);
  ASSERT_EQ(screen.height, 1080);
  auto rgb = [&](int x, int y) {
    const uint8_t* p = &screen.pixels[(static_cast<size_t>(y) * screen.width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  EXPECT_EQ(rgb(1000, 600), 0xA00000u);
  auto whiteIn = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (rgb(x, y) == 0xFFFFFF) return true;
    return false;
  };
  EXPECT_TRUE(whiteIn(0, 0, 600, 18));              // the fault line
  EXPECT_TRUE(whiteIn(1600, 1062, 1920, 1080));     // the hint, right-aligned
  EXPECT_FALSE(whiteIn(0, 1062, 1000, 1080));
  std::filesystem::copy_file(picture, ScreenshotPath(std::string("crash-") + c.kind + "-" + c.thread + ".png"),
                             std::filesystem::copy_options::overwrite_existing);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CrashReportTest,
    ::testing::Values(CrashCase{"write0", "ui", "EXCEPTION_ACCESS_VIOLATION (WRITE)", "CrashByWrite"},
                      CrashCase{"read0", "worker", "EXCEPTION_ACCESS_VIOLATION (READ)", "CrashByRead"},
                      CrashCase{"div0", "worker", "EXCEPTION_INT_DIVIDE_BY_ZERO", "CrashByDivision"},
                      CrashCase{"abort", "ui", "EXCEPTION_UNKNOWN", "CrashByAbort"},
                      CrashCase{"inlog", "worker", "EXCEPTION_ACCESS_VIOLATION (READ)", "CrashInLog"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) {
      return std::string(info.param.kind) + "_" + info.param.thread;
    });

}  // namespace
