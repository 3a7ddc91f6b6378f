// A discovery datagram from a RIP (UDP 9101), as the responder's handler reads it: at most
// 64 bytes into a zeroed record, then MakeReply. A reply must say "HereIM" and carry a
// terminated address; anything else must leave the datagram untouched.
#include <cstdlib>
#include <cstring>
#include <string>

#include "channels/NetworkResponder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DiscoveryDatagram d;
  std::memset(&d, 0, sizeof d);
  const size_t received = size < sizeof d ? size : sizeof d;
  std::memcpy(&d, data, received);
  DiscoveryDatagram before = d;
  // A long address is cut to the field; a short one must be terminated.
  static const std::string addresses[2] = {"127.0.0.1", std::string(80, '7')};
  const std::string& address = addresses[size % 2];
  if (NetworkResponder::MakeReply(d, static_cast<int>(received), address)) {
    if (std::strcmp(d.question, "HereIM") != 0) std::abort();
    if (std::memchr(d.address, 0, sizeof d.address) == nullptr) std::abort();
    if (std::memcmp(d.signature, before.signature, sizeof d.signature) != 0) std::abort();
  } else if (std::memcmp(&d, &before, sizeof d) != 0) {
    std::abort();
  }
  return 0;
}
