// Runs the built brevant program in a program folder of its own and ends it as a service
// manager would (SIGTERM).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "framework/net/HVFsocket.h"
#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDir.h"

namespace {

using testprocess::kPollLimit;
using testprocess::kPollMs;
using testprocess::WaitExit;

const std::string kProgram = std::string(BREVANT_BIN_DIR) + "/brevant";

pid_t Start(const std::vector<std::string>& args, const std::string& program = kProgram) {
  return testprocess::Spawn(program, args);
}

bool HasThread(pid_t pid, const std::string& name) {
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& t : platform::ListDir(tasks)) {
    std::string comm;
    if (platform::ReadFile(tasks + "/" + t.name + "/comm", comm) && comm == name + "\n") return true;
  }
  return false;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class BrevantProcess : public ::testing::Test {
 protected:
  std::vector<std::string> Args(const std::string& http = "-http:0") {
    // Every listener on loopback, on ports the system chooses.
    return {"-dir:" + dir.path(), "-volumes:" + dir.path() + "/volumes", "-no_printer", "-headless",
            "-bind:127.0.0.1", "-ports:0", http};
  }
  // Starts brevant and waits until its boot has loaded the parameters (the parameter
  // store's save thread exists from then on).
  pid_t StartBooted(std::vector<std::string> extra = {}, const std::string& program = kProgram,
                    const std::string& http = "-http:0") {
    std::vector<std::string> args = Args(http);
    args.insert(args.end(), extra.begin(), extra.end());
    pid_t pid = Start(args, program);
    EXPECT_GT(pid, 0);
    for (int i = 0; pid > 0 && i < kPollLimit && !HasThread(pid, "HVFparmSave"); ++i) platform::SleepMs(kPollMs);
    return pid;
  }
  TempDir dir;
};

TEST_F(BrevantProcess, SigtermEndsTheRunWithCodeZeroAndAFullLog) {
  pid_t pid = StartBooted();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(HasThread(pid, "HVFparmSave"));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);

  auto logs = platform::ListDir(dir / "Logs", "*.log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(std::regex_match(logs[0].name, std::regex(R"(20\d\d-\d\d-\d\d \d\d\.\d\d\.\d\d\.log)"))) << logs[0].name;
  std::vector<std::string> lines = Lines(dir / ("Logs/" + logs[0].name));
  ASSERT_FALSE(lines.empty());
  const std::regex format(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} [^:]+: .*)");
  bool booted = false, signalled = false, ended = false;
  for (const std::string& l : lines) {
    EXPECT_TRUE(std::regex_match(l, format)) << l;
    booted |= l.find(" Brevant: Booting Version 2.24") != std::string::npos;
    signalled |= l.find(" HVF: Signal 15: ending the application") != std::string::npos;
    ended |= l.find(" Brevant: Application end (code 4)") != std::string::npos;
  }
  EXPECT_TRUE(booted);
  EXPECT_TRUE(signalled);
  EXPECT_TRUE(ended);
  // Accounts are written back (created empty) and the settings saved at the end.
  EXPECT_EQ(platform::FileSize(dir / "users.dat"), 0);
  EXPECT_EQ(platform::FileSize(dir / "admins.dat"), 0);
  std::string settings;
  ASSERT_TRUE(platform::ReadFile(dir / "Settings.par", settings));
  EXPECT_NE(settings.find("Settings.Layout.Unit=1\n"), std::string::npos);
  EXPECT_TRUE(platform::FileExists(dir / "HVF.par"));
}

TEST_F(BrevantProcess, SecondInstanceWithRunOnceEndsAtOnce) {
  // The instance lock is named after the program's path: a copy of its own keeps other
  // tests that run brevant at the same time out of this one.
  TempDir bin;
  std::string program = bin / "brevant";
  ASSERT_TRUE(platform::CopyFile(kProgram, program));
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  pid_t first = StartBooted({"-run_once"}, program);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(HasThread(first, "HVFparmSave"));
  TempDir other;
  pid_t second = Start({"-dir:" + other.path(), "-no_printer", "-run_once", "-bind:127.0.0.1", "-ports:0", "-http:0"},
                       program);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second), 0);
  EXPECT_FALSE(platform::FileExists(other / "users.dat"));  // it ended before the accounts
  kill(first, SIGINT);
  EXPECT_EQ(WaitExit(first), 0);
}

TEST_F(BrevantProcess, TakenHttpPortRaises246AndTheRunGoesOn) {
  HVFsocket other;
  ASSERT_TRUE(other.Listen("Other", 0, true, false, "127.0.0.1"));
  pid_t pid = StartBooted({}, kProgram, "-http:" + std::to_string(other.LocalPort()));
  ASSERT_GT(pid, 0);
  // Offline, the boot thread ends once the ports and the web server have been tried.
  for (int i = 0; i < kPollLimit && HasThread(pid, "Boot"); ++i) platform::SleepMs(kPollMs);
  EXPECT_FALSE(HasThread(pid, "Boot"));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);
  // Without the dialogs the panel's error box writes the message to the log (complete
  // once the process has ended).
  auto logged = [&](const std::string& text) {
    auto logs = platform::ListDir(dir / "Logs", "*.log");
    std::string log;
    if (logs.size() == 1) platform::ReadFile(dir / ("Logs/" + logs[0].name), log);
    return log.find(text) != std::string::npos;
  };
  EXPECT_TRUE(logged(" HVF: Error 246: "));
  EXPECT_TRUE(logged(" Brevant: Application end (code 4)"));
}

}  // namespace
