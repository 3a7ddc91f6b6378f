#pragma once
// Helpers for tests that run the built programs (brevant, brevant-printer, brevant-rip):
// start one with its output in files, wait for its exit with a time limit, and run the
// printer substitute on a loopback address with the ports it reports in its log.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace testprocess {

constexpr int kPollMs = 20;
constexpr int kPollLimit = 1500;  // 30 s: only a hung program takes this long

// The path of built program `name`.
inline std::string Bin(const char* name) { return std::string(BREVANT_BIN_DIR) + "/" + name; }

// The text of file `path` ("" when it cannot be read).
inline std::string Read(const std::string& path) {
  std::string s;
  platform::ReadFile(path, s);
  return s;
}

// Starts `program` with `args`. Standard output goes to file `out` when given, standard
// error to `err` when given, else to `out` as well; without `out` both stay the test's.
// The process id, or -1.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& out = "",
                   const std::string& err = "") {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err.empty()) posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Exit status of `pid`, or -1000 when it did not end in time (it is then killed).
inline int WaitExit(pid_t pid) {
  for (int i = 0; i < kPollLimit; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    platform::SleepMs(kPollMs);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1000;
}

// The printer substitute (brevant-printer) on its own loopback address, on ports the
// system chooses (read from its "listening on ADDR:PORT" log lines), writing its prints to
// a folder of the test.
class PrinterProcess {
 public:
  ~PrinterProcess() { Stop(); }

  // Starts it with its log and prints in `dir`; `extra` options follow the standard ones.
  // True once it reported its data, status and control ports.
  bool Start(const TempDir& dir, const char* address, const std::vector<std::string>& extra) {
    output_ = dir / "printer-output";
    log_ = dir / "printer.log";
    std::vector<std::string> args{"--bind", address, "--data-port", "0", "--status-port", "0", "--control-port", "0",
                                  "--web-port", "-1", "--output", output_, "--ready-delay", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = Spawn(Bin("brevant-printer"), args, log_, dir / "printer.err");
    if (pid_ <= 0) return false;
    const std::regex line(R"(PRN-(DataPort|StatusPort|ControlPort) listening on [0-9.]+:([0-9]+))");
    for (int i = 0; i < kPollLimit; ++i) {
      std::string text = Read(log_);
      for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) ports_[(*it)[1]] = (*it)[2];
      if (ports_.size() == 3) return true;
      platform::SleepMs(kPollMs);
    }
    return false;
  }

  // Ends it with SIGTERM and waits (killed when it does not end in time).
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    WaitExit(pid_);
    pid_ = -1;
  }
  // Sends `sig` and waits for the end.
  void Kill(int sig) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // "DataPort", "StatusPort" or "ControlPort" as text and as a number.
  std::string Port(const char* which) { return ports_[which]; }
  int PortNumber(const char* which) { return std::stoi(ports_[which]); }
  const std::string& output() const { return output_; }
  std::string Log() const { return Read(log_); }

  // Waits for the summary of print `n` and returns it ("" when it never came).
  std::string Summary(int n) {
    char name[32];
    std::snprintf(name, sizeof(name), "/print-%04d.txt", n);
    for (int i = 0; i < kPollLimit; ++i) {
      if (platform::FileExists(output_ + name)) return Read(output_ + name);
      platform::SleepMs(kPollMs);
    }
    return "";
  }
  // The decoded planes of print `n`.
  std::string Planes(int n) {
    char name[32];
    std::snprintf(name, sizeof(name), "/print-%04d.planes", n);
    return Read(output_ + name);
  }

 private:
  pid_t pid_ = -1;
  std::string output_;
  std::string log_;
  std::map<std::string, std::string> ports_;
};

}  // namespace testprocess
