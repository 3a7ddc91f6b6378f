#pragma once
// The application's ArrayHost: messages and commands go to the application object
// (theApp()), the edition flag comes from HVFsys, the physical disks from the system's
// disk listing. The queue lists are made after the array, so their saver is handed over
// once they exist. One lives among the application's objects (app/AppObjects.h).
#include <functional>

#include "storage/ArrayHost.h"

class AppArrayHost : public ArrayHost {
 public:
  void RaiseMessage(int code, int number) override;
  void PostCommand(uint32_t command) override;
  bool IsEmbedded() override;
  std::vector<std::string> PhysicalDiskIds() override;
  bool SaveQueueLists() override;

  // Set once while the application's objects are built, before the array starts.
  void SetQueueListSaver(std::function<bool()> saver);

 private:
  std::function<bool()> saver_;  // written before the array starts, read by the rebuild
};
