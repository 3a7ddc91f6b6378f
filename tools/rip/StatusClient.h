#pragma once
// Status requests: one request byte, then a reply of a 16-bit little-endian length and
// that many bytes (request 3: a 32-bit length). Decodes the replies whose layout is known:
// 1 printer status (state at 0, progress at 39, printed millimetres at 48), 5 print modes
// (52-byte records), 6 extended-command letters, 7 Brevant's network configuration.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/PrintModeTable.h"
#include "tools/rip/RipLink.h"

class StatusClient {
 public:
  static constexpr uint32_t kMaxReply = 64u * 1024 * 1024;  // longer claims are refused

  // Sends `request` on a connected link and receives its reply body.
  static bool Request(RipLink& link, int request, std::vector<uint8_t>& reply, std::string& error);
  // "XR_STATUS" ... "XR_BREVANT_INFO"; "" for 3 and unknown numbers.
  static const char* RequestName(int request);
  // The reply for a person: a heading line, the decoded fields, a hex dump of the rest.
  static std::string Describe(int request, const std::vector<uint8_t>& reply);
  // The print modes of a request 5 reply, up to the first entry whose letter is 0.
  static std::vector<PrintModeEntry> Modes(const std::vector<uint8_t>& reply);
  // Offset-numbered hex and text lines.
  static std::string HexDump(const uint8_t* data, size_t size);
};
