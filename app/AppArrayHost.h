#pragma once
// The application's ArrayHost: messages and commands go to the application object
// (theApp()), the edition flag comes from HVFsys, the physical disks from the system's
// disk listing. The queue lists live above this library, so the queues install their
// saver here.
#include <functional>

#include "storage/ArrayHost.h"

class AppArrayHost : public ArrayHost {
 public:
  static AppArrayHost& Instance();

  void RaiseMessage(int code, int number) override;
  void PostCommand(uint32_t command) override;
  bool IsEmbedded() override;
  std::vector<std::string> PhysicalDiskIds() override;
  bool SaveQueueLists() override;

  // Installed once at start, before the array starts, by the owner of the queue lists.
  void SetQueueListSaver(std::function<bool()> saver);

 private:
  std::function<bool()> saver_;  // written before the array starts, read by the rebuild
};
