/*
 * Passes the disk array's requests on: messages and commands go to theApp() when one exists, the
 * edition flag and the disk list to the system, and list saves to the installed saver.
 */
#include "app/AppArrayHost.h"

#include "framework/core/HVFapp.h"
#include "framework/platform/Disks.h"
#include "framework/system/HVFsys.h"

void AppArrayHost::RaiseMessage(int code, int number) {
  if (HVFapp* app = theApp()) app->RaiseMessage(code, number);
}

void AppArrayHost::PostCommand(uint32_t command) {
  if (HVFapp* app = theApp()) app->PostCommand(command, 0);
}

bool AppArrayHost::IsEmbedded() { return HVFsys::IsEmbedded(); }

std::vector<std::string> AppArrayHost::PhysicalDiskIds() { return platform::ListPhysicalDisks(); }

// A save asked for before any saver is installed reports success.
bool AppArrayHost::SaveQueueLists() { return saver_ ? saver_() : true; }

void AppArrayHost::SetQueueListSaver(std::function<bool()> saver) { saver_ = std::move(saver); }
