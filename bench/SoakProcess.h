#pragma once
// The soak run's handling of the programs it starts (bench_soak): starting one with its
// output appended to a file, waiting for its end with a time limit, free loopback ports,
// and the memory and open files of a running process from /proc.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Time.h"

extern char** environ;

namespace soak {

inline std::string ReadText(const std::string& path) {
  std::string s;
  platform::ReadFile(path, s);
  return s;
}

// Starts `program` with `args`, standard output and error into `out` ("" = /dev/null).
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Exit code of `pid` (128 + signal when killed); -1 when it did not end within `ms` (it
// is then killed).
inline int WaitExit(pid_t pid, uint64_t ms) {
  const uint64_t end = platform::TickCount64() + ms;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -2;
    if (platform::TickCount64() > end) break;
    platform::SleepMs(20);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Runs a program to its end; its output is appended to `out`, and also returned.
inline int Run(const std::string& program, const std::vector<std::string>& args, const std::string& out, uint64_t ms,
        std::string* text = nullptr) {
  const int64_t before = std::max<int64_t>(platform::FileSize(out), 0);
  const pid_t pid = Spawn(program, args, out);
  if (pid <= 0) return -3;
  const int code = WaitExit(pid, ms);
  if (text) *text = ReadText(out).substr(static_cast<size_t>(before));
  return code;
}

// Waits until file `path` holds `text` (or `alive` says the writer has ended).
inline bool WaitForText(const std::string& path, const std::string& text, uint64_t ms, pid_t alive = -1) {
  const uint64_t end = platform::TickCount64() + ms;
  while (platform::TickCount64() < end) {
    if (ReadText(path).find(text) != std::string::npos) return true;
    if (alive > 0 && kill(alive, 0) != 0) return false;
    platform::SleepMs(50);
  }
  return false;
}

// Three consecutive ports free on `address` (TCP on each, UDP on the second), or 0.
inline int FreePortBase(const std::string& address, std::mt19937& random) {
  std::uniform_int_distribution<int> pick(20000, 60000);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int base = pick(random);
    bool ok = true;
    std::vector<int> held;
    for (int k = 0; k < 4 && ok; ++k) {
      const bool udp = k == 3;
      const int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(base + (udp ? 1 : k)));
      inet_pton(AF_INET, address.c_str(), &a.sin_addr);
      ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      if (fd >= 0) held.push_back(fd);
    }
    for (int fd : held) close(fd);
    if (ok) return base;
  }
  return 0;
}

// A file's "Name: number" field of /proc/PID/status (kB), or -1.
inline long ProcStatusKiB(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

inline int OpenFiles(pid_t pid) {
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return ec ? -1 : n;
}

}  // namespace soak
