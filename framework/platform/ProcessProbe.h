#pragma once
// Looking at other processes from a service tool: whether a program's single-instance
// lock is held, and which processes run which program with which arguments. Reads only.
#include <string>
#include <vector>

namespace platform {

// True when another process holds the single-instance lock named `name` (the name given
// to AcquireInstanceLock). The lock file is tested with a shared, non-blocking lock that
// is released at once; a missing lock file means nobody holds it.
bool InstanceLockHeld(const std::string& name);

struct ProcessInfo {
  int pid = 0;
  std::string exe;                // absolute path of the executable ("" when unreadable)
  std::string cwd;                // working directory ("" when unreadable)
  std::vector<std::string> args;  // command line, program first
};

// Every process whose executable can be read (processes of other users are usually not).
std::vector<ProcessInfo> ListProcesses();

// Absolute path with symbolic links resolved; `path` itself when it does not exist.
std::string CanonicalPath(const std::string& path);

}  // namespace platform
