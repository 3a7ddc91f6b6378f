#pragma once
// Thin system commands: running a command line, restarting the machine, finding a
// network adapter, listing files by wildcard patterns, the embedded-edition flag.
#include <cstdint>
#include <string>

struct HVFfileEntry {
  char name[256];
  int64_t size;
  uint32_t time;  // last write, seconds since 1970 UTC (low 32 bits)
};

class HVFsys {
 public:
  static constexpr uint32_t kExecFailed = 0xB669FD2E;
  // Starts the command line (split at blanks, double quotes group words; no shell ever
  // sees it); with `wait` returns its exit code, else 0 at once; kExecFailed when it
  // cannot be started.
  static int Exec(const char* commandLine, bool wait);
  // Reboots the machine ("systemctl reboot"); true when the reboot was accepted. Only the
  // embedded edition calls it.
  static bool Restart();
  // Last four bytes of the hardware address (bytes 2..5, big-endian) of the first adapter
  // with IPv4 enabled (with or without an address) whose interface name is `name` (a
  // trailing '*' matches by prefix); 0 when none matches. A matching adapter without a hardware address (the loopback "lo") also gives 0,
  // but its name still goes to `nameOut` (optional, untouched when nothing matches).
  static uint32_t AdapterId(const char* name, std::wstring* nameOut);
  // Files matching the '|'-separated wildcard paths ("Logs/*.log|C:\Brevant\data\*.data";
  // wildcards in the last component only), skipping folders and names beginning with '.'.
  // Sorted with `compare` when given. Returns a new[]'d array (caller delete[]s it), or
  // nullptr when nothing matched; the count goes to `countOut`.
  static HVFfileEntry* ListFiles(const char* patterns, int* countOut,
                                 int (*compare)(const void*, const void*) = nullptr);
  // The embedded-edition flag (false until CheckVersion).
  static bool IsEmbedded();
  // Detects the edition and registers the log channel "System"; called at start-up.
  static void CheckVersion();
};
