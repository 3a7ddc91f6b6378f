#pragma once
// What the queue lists and the two columns reach outside themselves, handed over when they
// are made: the disk array their list files live on, the dialogs that confirm the
// operator's actions, where their panel commands go and where operator messages are
// raised. The application builds the one for its queues (app/BVapp.cpp); tests and tools
// build their own. Everything it names must outlive the objects made with it.
#include <cstdint>
#include <functional>

class DiskArray;
class HVFdialogs;

struct QueueContext {
  DiskArray& array;
  // Asks the operator's confirmations; null: nothing can be asked, and an action that
  // needs a confirmation is not done (logged).
  HVFdialogs* dialogs = nullptr;
  // Receives the columns' panel commands (44, 46, 47); empty: they are dropped.
  std::function<void(uint32_t command)> postCommand;
  // Raises numbered operator message `code` (200: a list file of broken records); empty:
  // the message is dropped (the log line stays).
  std::function<void(int code)> raiseMessage;
};
