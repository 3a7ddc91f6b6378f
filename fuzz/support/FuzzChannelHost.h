#pragma once
// A channel host for the RIP channels' fuzz targets: the status channel it is given, a
// printer on 127.0.0.1 at a port of the target's choosing, not the embedded edition (so
// the machine's clock is never set) and no end of the run after an update.
#include <string>

#include "channels/ChannelHost.h"
#include "channels/PrinterStatusChannel.h"

namespace fuzz {

class FuzzChannelHost : public ChannelHost {
 public:
  explicit FuzzChannelHost(int printerControlPort) : controlPort_(printerControlPort) {}
  PrinterStatusChannel& StatusChannel() override { return status_; }
  std::string PrinterAddress() override { return "127.0.0.1"; }
  int PrinterControlPort() override { return controlPort_; }
  std::string ServerAddress() override { return "127.0.0.1"; }
  bool IsEmbedded() override { return false; }
  void EndForUpdate() override {}

 private:
  PrinterStatusChannel status_;
  int controlPort_;
};

}  // namespace fuzz
