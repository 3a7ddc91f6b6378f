/*
 * Lists /dev/disk/by-path, drops every name containing "-part" (partitions), and returns the
 * remaining names sorted so their order is stable.
 */
#include "framework/platform/Disks.h"

#include <algorithm>

#include "framework/platform/Files.h"

namespace platform {

std::vector<std::string> ListPhysicalDisks() {
  std::vector<std::string> ids;
  for (const DirEntry& e : ListDir("/dev/disk/by-path", "*")) {
    if (e.name.find("-part") != std::string::npos) continue;
    ids.push_back(e.name);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace platform
