#pragma once
// Thin system commands: running a command line, restarting the machine, finding a
// network adapter, listing files by wildcard patterns, the embedded-edition flag.
#include <cstdint>
#include <string>

struct HVFfileEntry {
  char name[256];
  int64_t size;
  uint32_t time;  // last write, seconds since 1970 UTC
};

class HVFsys {
 public:
  static constexpr uint32_t kExecFailed = 0xB669FD2E;
  // Starts the command line; with `wait` returns its exit code, else 0; kExecFailed when
  // it cannot be started.
  static int Exec(const char* commandLine, bool wait);
  static bool Restart();
  // Last four bytes of the adapter's hardware address (big-endian), 0 when no IPv4
  // adapter has that name; a trailing '*' matches by prefix.
  static uint32_t AdapterId(const char* name, std::wstring* nameOut);
  // Files matching the '|'-separated wildcard paths; caller delete[]s the array.
  static HVFfileEntry* ListFiles(const char* patterns, int* countOut,
                                 int (*compare)(const void*, const void*) = nullptr);
  static bool IsEmbedded();
  static void CheckVersion();
};
