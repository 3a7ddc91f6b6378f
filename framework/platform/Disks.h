#pragma once
// Physical disks of the machine, as the system's disk listing names them.
#include <string>
#include <vector>

namespace platform {

// One identifier per whole disk: the names in /dev/disk/by-path (the controller and port
// the disk hangs on), partitions left out. Empty when the listing does not exist.
std::vector<std::string> ListPhysicalDisks();

}  // namespace platform
