#pragma once
// The application's ChannelHost: the RIP channels reach the application object through it.
#include "channels/ChannelHost.h"

class BVapp;

class AppChannelHost : public ChannelHost {
 public:
  explicit AppChannelHost(BVapp& app) : app_(app) {}

  PrinterStatusChannel& StatusChannel() override;
  std::string PrinterAddress() override;
  int PrinterControlPort() override;
  std::string ServerAddress() override;
  bool IsEmbedded() override;
  // Ends the run with panel code 5: the process exits with code 1 after 5 seconds.
  void EndForUpdate() override;

 private:
  BVapp& app_;
};
