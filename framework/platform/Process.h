#pragma once
// The process and its surroundings: program path and folder, the command line, the
// single-instance lock, the embedded-edition flag, starting programs, network adapters.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Records argv at start. The command line is the arguments after the program name
// joined by single blanks (switches are looked up in it as substrings).
void SetCommandLine(int argc, char** argv);
const std::string& CommandLine();
const std::vector<std::string>& Arguments();  // argv[1..]
bool HasSwitch(const char* text);              // substring search in CommandLine()
// Text following `prefix` in the command line up to the next blank (at most maxLen chars).
std::string SwitchValue(const char* prefix, size_t maxLen = 4095);

std::string ProgramPath();    // absolute path of the running executable
std::string ProgramFolder();  // folder of ProgramPath()
bool SetWorkingDirectory(const std::string& folder);
std::string WorkingDirectory();

// Single instance: an exclusive lock on a file named from `name` in the runtime folder.
// Returns true when this process holds the lock; `existed` tells whether another
// process held it already (the lock then is not taken).
bool AcquireInstanceLock(const std::string& name, bool& existed);
// Gives the lock up (before the program starts itself again).
void ReleaseInstanceLock();

// The embedded edition: a kiosk installation whose root file system is mounted read-only
// (an overlay keeps writes in memory). BREVANT_EMBEDDED=1 or =0 in the environment
// overrides the detection (tests use it).
bool DetectEmbeddedEdition();

// Starts `commandLine`, split at blanks with double quotes grouping words (no shell is
// involved, so no text in it is ever interpreted); returns the exit code when `wait`, 0
// when not; kSpawnFailed when it cannot be started.
constexpr int kSpawnFailed = static_cast<int>(0xB669FD2Eu);
int Spawn(const std::string& commandLine, bool wait);
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
int SpawnArgs(const std::vector<std::string>& args, bool wait);
// Starts the running program again with the same arguments, not waiting for it.
bool RestartSelf();

struct Adapter {
  std::string name;           // interface name, used as the friendly name
  uint8_t mac[6] = {};
  bool has_ipv4 = false;      // holds an IPv4 address
  bool ipv4_enabled = false;  // IPv4 is enabled on it (also before it has an address)
};
std::vector<Adapter> ListAdapters();

}  // namespace platform
