#pragma once
// Commits of files that must survive a restart. On Linux there is no overlay library:
// a commit makes the file durable on its device (the file and the folder that names it
// are synced), so a power cut right after the commit cannot lose it.
#include <string>

class HVFfbwf {
 public:
  static void Init();
  // Makes `path` durable; with `restore` nothing more is needed here. Returns 0 on
  // success, else the error number.
  static int CommitFile(const char* path, bool restore = false);
  // Makes every file below `folder` durable.
  static void CommitFolder(const char* folder);
};
