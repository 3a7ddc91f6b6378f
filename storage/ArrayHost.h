#pragma once
// What the disk array needs from the program around it: operator messages, panel
// commands, the edition flag, the physical disks and saving the queue lists.
// The application's host (AppArrayHost) forwards to the application object; tests pass
// a fake that records what the array asked for.
#include <cstdint>
#include <string>
#include <vector>

class ArrayHost {
 public:
  virtual ~ArrayHost() = default;
  // Raises numbered operator message `code` with $1 = `number`. Any thread.
  virtual void RaiseMessage(int code, int number) = 0;
  // Posts panel command `command` (argument 0). Any thread.
  virtual void PostCommand(uint32_t command) = 0;
  // True on the embedded edition: the scan starts at "D" and creates "X:\Brevant".
  virtual bool IsEmbedded() = 0;
  // Identifiers of the machine's physical disks (embedded edition only).
  virtual std::vector<std::string> PhysicalDiskIds() = 0;
  // Saves every queue list (source images and jobs) so that their copies reach slots 0
  // and 1 (end of a rebuild pass; runs on the rebuild thread). False when some list is not
  // loaded yet: the rebuild then waits before it ends, since the lists are read from the
  // rebuilt member from then on.
  virtual bool SaveQueueLists() = 0;
};
