/*
 * Tests the process helpers: splitting a command string into words, the saved command line with
 * switch lookups, and Spawn, which runs a command and reports how it ended. SetCommandLine holds
 * global state, so the switch test resets it with (0, nullptr) at the end.
 */
#include "framework/platform/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using Words = std::vector<std::string>;

// Words break only on spaces and tabs; double quotes group text including blanks and are removed
// wherever they stand, so pre"fix and"post becomes one word, and an unclosed quote runs to the
// end.
TEST(Process, SplitCommandLineGroupsQuotedWords) {
  struct Case {
    const char* in;
    Words want;
  } cases[] = {
      {"netsh interface ip set address \"DataPort-10GbE\" static 10.0.0.2 255.255.255.0 none",
       {"netsh", "interface", "ip", "set", "address", "DataPort-10GbE", "static", "10.0.0.2", "255.255.255.0", "none"}},
      {"sh -c \"exit 3\"", {"sh", "-c", "exit 3"}},
      {"  a\t\tb  ", {"a", "b"}},
      {"a \"\" b", {"a", "", "b"}},                   // an empty quoted word is still a word
      {"pre\"fix and\"post", {"prefix andpost"}},
      {"\"unterminated quote", {"unterminated quote"}},
      {"a;b $(c) `d`", {"a;b", "$(c)", "`d`"}},        // nothing is special but blanks and quotes
      {"", {}},
  };
  for (const auto& k : cases) EXPECT_EQ(platform::SplitCommandLine(k.in), k.want) << k.in;
}

TEST(Process, SwitchValueReadsUpToTheNextBlank) {
  std::vector<std::string> argv = {"brevant", "-ip:10.1.2.3", "-no_printer", "-xpos=100"};
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  platform::SetCommandLine(static_cast<int>(ptrs.size()), ptrs.data());
  // argv[0] is left out of CommandLine, which joins the remaining arguments with single spaces.
  EXPECT_EQ(platform::CommandLine(), "-ip:10.1.2.3 -no_printer -xpos=100");
  EXPECT_EQ(platform::SwitchValue("-ip:"), "10.1.2.3");
  EXPECT_EQ(platform::SwitchValue("-xpos="), "100");
  EXPECT_EQ(platform::SwitchValue("-ip:", 4), "10.1");
  EXPECT_EQ(platform::SwitchValue("-ypos="), "");
  EXPECT_TRUE(platform::HasSwitch("-no_printer"));
  EXPECT_FALSE(platform::HasSwitch("-no_logs"));
  platform::SetCommandLine(0, nullptr);
}

TEST(Process, SpawnReportsExitCodesAndStartFailures) {
  // With true, Spawn returns the child's exit code; a program that cannot be found and an empty
  // command both give kSpawnFailed instead.
  EXPECT_EQ(platform::Spawn("sh -c \"exit 7\"", true), 7);
  EXPECT_EQ(platform::Spawn("brevant-no-such-program", true), platform::kSpawnFailed);
  EXPECT_EQ(platform::Spawn("", true), platform::kSpawnFailed);
  // A child killed by a signal reports 128 plus the signal number, here 137 for SIGKILL.
  EXPECT_EQ(platform::Spawn("sh -c \"kill -9 $$\"", true), 128 + 9);
}

TEST(Process, SpawnedProgramStartsWithDefaultSignals) {
  // The server ignores SIGPIPE and threads may block signals; a started program must not
  // inherit either.
  struct sigaction ignore{}, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  sigset_t term, oldMask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &oldMask);
  // Each shell sends itself the signal; had it kept the ignored SIGPIPE or the blocked SIGTERM, it
  // would reach exit 0, and the result would be 0 instead of 128 plus the signal.
  int pipeResult = platform::Spawn("sh -c \"kill -PIPE $$; exit 0\"", true);
  int termResult = platform::Spawn("sh -c \"kill -TERM $$; exit 0\"", true);
  // The mask and handler are restored right after the spawns, so the rest of the test run keeps
  // this thread's usual signal settings.
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGPIPE, &old, nullptr);
  EXPECT_EQ(pipeResult, 128 + SIGPIPE);
  EXPECT_EQ(termResult, 128 + SIGTERM);
}
