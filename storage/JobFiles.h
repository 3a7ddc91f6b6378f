#pragma once
// Whole-job file operations on the array: completeness check and deletion.
#include <cstdint>

#include "storage/DiskArray.h"

class JobFiles {
 public:
  // True when the job's files are complete: the ".index" and ".image" of the shared slot
  // are non-empty and at least N data files (N - 1 while the array is degraded) are
  // present and hold every record their index points at. `bytes` = the sizes of those
  // files added up.
  static bool Complete(const char* id, int64_t& bytes, DiskArray& array);
  // Deletes "data\<id>.data", "data\<id>.index" and "source\<id>.image" on every member
  // slot; failures are ignored.
  static void Delete(const char* id, DiskArray& array);
  // Deletes "layout\<id>.layout" on every member slot.
  static void DeleteLayout(const char* id, DiskArray& array);
};
