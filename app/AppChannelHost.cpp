#include "app/AppChannelHost.h"

#include "app/BVapp.h"
#include "framework/system/HVFsys.h"

AppChannelHost& AppChannelHost::Instance() {
  static AppChannelHost host;
  return host;
}

void AppChannelHost::Install() { ChannelHost::Install(&Instance()); }

PrinterStatusChannel& AppChannelHost::StatusChannel() { return theBVapp()->statusChannel; }

std::string AppChannelHost::PrinterAddress() { return theBVapp()->printerAddress; }

int AppChannelHost::PrinterControlPort() { return theBVapp()->network.printerControlPort; }

std::string AppChannelHost::ServerAddress() { return theBVapp()->ServerAddress(); }

bool AppChannelHost::IsEmbedded() { return HVFsys::IsEmbedded(); }

void AppChannelHost::EndForUpdate() { theBVapp()->RequestEnd(5); }
