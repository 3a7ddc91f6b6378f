#pragma once
// QuietArrayHost: an array host for tests that ignores the array's messages and commands,
// runs unembedded with no physical disks and saves no source lists.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/ArrayHost.h"

class QuietArrayHost : public ArrayHost {
 public:
  void RaiseMessage(int, int) override {}
  void PostCommand(uint32_t) override {}
  bool IsEmbedded() override { return false; }
  std::vector<std::string> PhysicalDiskIds() override { return {}; }
  bool SaveQueueLists() override { return true; }
};
