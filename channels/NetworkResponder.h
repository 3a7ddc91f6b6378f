#pragma once
// Discovery responder (UDP 9101, "BV-Responder", one handler thread): a RIP's 64-byte
// datagram holding "DODever" and "WhoRU" is answered to its sender with "HereIM" and the
// data-port address of the server configuration; every other datagram is ignored.
#include <cstddef>
#include <cstdint>
#include <string>

#include "channels/ChannelHost.h"
#include "framework/net/HVFsocket.h"

#pragma pack(push, 1)
struct DiscoveryDatagram {
  char signature[8];   // "DODever", NUL-terminated; unchanged in the reply
  char question[8];    // "WhoRU" in the request, "HereIM" in the reply (byte 15 unchanged)
  char address[48];    // reply: the server's IP text, NUL-terminated; later bytes unchanged
};
#pragma pack(pop)
static_assert(sizeof(DiscoveryDatagram) == 64, "discovery datagrams are 64 bytes");
static_assert(offsetof(DiscoveryDatagram, question) == 8 && offsetof(DiscoveryDatagram, address) == 16,
              "discovery datagram layout");

class NetworkResponder : public HVFsocket {
 public:
  explicit NetworkResponder(ChannelHost& host) : host_(&host) {}
  NetworkResponder(const NetworkResponder& other) = default;
  ~NetworkResponder() override;
  HVFsocket* Clone() const override { return new NetworkResponder(*this); }
  // The handler thread: datagrams until the endpoint is closed (an empty datagram is
  // ignored like every other one that is no request).
  void Run() override;

  // Turns a request into its reply in place; false (datagram untouched) when it is no
  // discovery request. `received` is the number of bytes that arrived.
  static bool MakeReply(DiscoveryDatagram& datagram, int received, const std::string& address);

 private:
  ChannelHost* host_;
};
