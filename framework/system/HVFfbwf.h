#pragma once
// Commits of files that must survive a restart (parameter files, account lists, received
// firmware and updates). On Linux there is no overlay library: a commit makes the file
// durable on its device (the file and the folder that names it are synced), so a power
// cut right after the commit cannot lose it.
//
// Paths: a drive letter ("C:/Updates/fw_update.pkg") or a leading backslash, which names
// the protected volume C: ("\Firmware"), resolve through the volume map
// (platform::NativePath); any other path is native, a bare or relative one relative to
// the working directory (the program folder).
#include <string>

class HVFfbwf {
 public:
  // Registers the log channel "Fbwf" and logs which form of commit is in use. Runs once
  // during start-up; calling it again is harmless.
  static void Init();
  // Makes `path` durable. `restore` (discard the overlay copy) needs nothing more here.
  // Returns 0 on success, else the error number, logged as "<path> Commit failed: <n>".
  static int CommitFile(const char* path, bool restore = false);
  // Makes every file and folder below `folder` durable. A folder that does not exist has
  // nothing to commit (0). Returns 0, or the last error number (each failure is logged).
  static int CommitFolder(const char* folder);
  // The native path a commit of `path` acts on (see above).
  static std::string ResolvePath(const char* path);
};
