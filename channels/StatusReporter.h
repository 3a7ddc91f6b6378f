#pragma once
// Status port (TCP 9101, "BV-StatusPort", a thread per connection, not logged): answers a
// RIP's numbered status questions through the application's printer status channel.
// Request 6 is answered here with Brevant's own extended commands, and the printer state
// of request 1 always reads as ready (8) to the RIP.
#include "channels/ChannelHost.h"
#include "framework/net/HVFsocket.h"

class StatusReporter : public HVFsocket {
 public:
  // Data-port commands Brevant serves itself (XN, XU, XO, XC, XI): the reply to request 6.
  static constexpr const char* kExtendedCommands = "NUOCI";
  static constexpr uint8_t kReadyState = 8;

  explicit StatusReporter(ChannelHost& host) : host_(&host) {}
  StatusReporter(const StatusReporter& other) = default;
  ~StatusReporter() override;
  HVFsocket* Clone() const override { return new StatusReporter(*this); }
  // One RIP connection: request after request until a receive or send fails.
  void Run() override;

 private:
  bool Serve(uint8_t request);  // false ends the connection
  ChannelHost* host_;  // copied into every connection
};
