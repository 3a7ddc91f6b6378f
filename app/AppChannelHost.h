#pragma once
// The application's ChannelHost: the RIP channels reach the application object
// (theBVapp()) through it.
#include "channels/ChannelHost.h"

class AppChannelHost : public ChannelHost {
 public:
  static AppChannelHost& Instance();
  // Makes this host the process's (the application object's constructor calls it).
  static void Install();

  PrinterStatusChannel& StatusChannel() override;
  std::string PrinterAddress() override;
  int PrinterControlPort() override;
  std::string ServerAddress() override;
  bool IsEmbedded() override;
  // Ends the run with panel code 5: the process exits with code 1 after 5 seconds.
  void EndForUpdate() override;
};
