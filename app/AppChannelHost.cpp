/*
 * Answers the RIP channels from the BVapp it holds: its status channel, printer address and
 * control port, plus a server address that BVapp takes under its lock.
 */
#include "app/AppChannelHost.h"

#include "app/BVapp.h"
#include "framework/system/HVFsys.h"

PrinterStatusChannel& AppChannelHost::StatusChannel() { return app_.statusChannel; }

std::string AppChannelHost::PrinterAddress() { return app_.printerAddress; }

int AppChannelHost::PrinterControlPort() { return app_.network.printerControlPort; }

std::string AppChannelHost::ServerAddress() { return app_.ServerAddress(); }

bool AppChannelHost::IsEmbedded() { return HVFsys::IsEmbedded(); }

void AppChannelHost::EndForUpdate() { app_.RequestEnd(5); }
