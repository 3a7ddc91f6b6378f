#include "channels/NetworkResponder.h"

#include <algorithm>
#include <cstring>

#include "channels/ChannelHost.h"
#include "framework/core/HVFlog.h"

NetworkResponder::~NetworkResponder() = default;

bool NetworkResponder::MakeReply(DiscoveryDatagram& d, int received, const std::string& address) {
  // Both texts must have arrived whole; the address field of the request is not read.
  if (received < static_cast<int>(offsetof(DiscoveryDatagram, address))) return false;
  if (std::strncmp(d.signature, "DODever", sizeof d.signature) != 0) return false;
  if (std::strncmp(d.question, "WhoRU", sizeof d.question) != 0) return false;
  std::memcpy(d.question, "HereIM", 7);
  size_t n = std::min(address.size(), sizeof d.address - 1);
  std::memcpy(d.address, address.data(), n);
  d.address[n] = 0;
  return true;
}

void NetworkResponder::Run() {
  const int channel = ChannelHost::LogChannel();
  theLog().Write(channel, "Responder running...");
  for (;;) {
    DiscoveryDatagram d;
    std::memset(&d, 0, sizeof d);
    HVFpeer peer;
    int r = ReceiveFrom(peer, &d, sizeof d);
    if (r < 0) {
      theLog().Write(channel, "Responder error %d", LastError());
      break;
    }
    // Nothing received: the close of the endpoint woke the receive, or an empty datagram
    // came, which is no request like any other short one.
    if (r == 0 && EndpointClosing()) break;
    ChannelHost* host = host_;
    if (!MakeReply(d, r, host ? host->ServerAddress() : std::string())) continue;
    SendTo(peer, &d, sizeof d);
  }
  theLog().Write(channel, "Responder terminated.");
}
