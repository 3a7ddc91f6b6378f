/*
 * Inspects other processes through the file system alone. InstanceLockHeld builds the lock path
 * the same way AcquireInstanceLock does and probes it with a shared non-blocking flock.
 * ListProcesses walks /proc, keeps each numeric entry whose exe link can be read, and splits its
 * cmdline into arguments.
 */
#include "framework/platform/ProcessProbe.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "framework/platform/Files.h"

namespace platform {

namespace {

std::string ReadLink(const std::string& path) {
  char buf[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  // readlink writes no terminating NUL, so the string is built from the returned count; an error
  // gives "".
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

bool InstanceLockHeld(const std::string& name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = (dir && *dir) ? dir : "/tmp";
  std::string file = name;
  for (char& c : file)
    if (c == '/' || c == '\\') c = '_';
  const int fd = ::open(JoinPath(folder, file + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = false;
  // A shared lock is refused with EWOULDBLOCK while an exclusive one is held; when it is granted,
  // it is dropped at once so the probe holds it only briefly.
  if (flock(fd, LOCK_SH | LOCK_NB) != 0)
    held = errno == EWOULDBLOCK;
  else
    flock(fd, LOCK_UN);
  ::close(fd);
  return held;
}

std::vector<ProcessInfo> ListProcesses() {
  std::vector<ProcessInfo> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Only all-digit names are processes: strtol must use up the whole name and give a positive
    // number, so "self" is skipped.
    if (pid <= 0 || *end) continue;
    const std::string base = std::string("/proc/") + e->d_name;
    ProcessInfo p;
    p.pid = static_cast<int>(pid);
    p.exe = ReadLink(base + "/exe");
    // An unreadable exe link drops the whole entry.
    if (p.exe.empty()) continue;
    p.cwd = ReadLink(base + "/cwd");
    std::ifstream in(base + "/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    // Arguments are separated by NUL bytes, e.g. "a\0bc\0" gives "a" and "bc".
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i]) continue;
      p.args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
    // A last argument without its closing NUL is still kept.
    if (start < text.size()) p.args.push_back(text.substr(start));
    out.push_back(std::move(p));
  }
  closedir(d);
  return out;
}

std::string CanonicalPath(const std::string& path) {
  char buf[PATH_MAX];
  // realpath fails when the path does not exist, and the input is returned unchanged.
  if (realpath(path.c_str(), buf)) return buf;
  return path;
}

}  // namespace platform
