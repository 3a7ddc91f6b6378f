#pragma once
// The disk array's host in a service tool: operator messages go to the standard error,
// panel commands go nowhere, and nothing else runs around the array.
#include "storage/ArrayHost.h"

class ToolArrayHost : public ArrayHost {
 public:
  void RaiseMessage(int code, int number) override;
  void PostCommand(uint32_t) override {}
  bool IsEmbedded() override;
  std::vector<std::string> PhysicalDiskIds() override { return {}; }
  bool SaveQueueLists() override { return true; }
};
