/*
 * Answers requests on the printer status port. Run reads one request byte at a time, has the
 * static Reply build the whole answer from the shared PrinterState, and sends it. It repeats until
 * the peer closes or a send fails. Reply lays each record out as raw bytes behind a little-endian
 * length field, two bytes wide except for service data, which gets four. Unknown request numbers
 * get an empty body.
 */
#include "tools/printer/PrinterStatusPort.h"

#include <cstring>
#include <string>

#include "tools/printer/PrinterLog.h"
#include "tools/printer/PrinterModeList.h"
#include "tools/printer/PrinterState.h"

namespace {

void Append(std::vector<uint8_t>& out, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

// Puts `lengthBytes` of the body size in front of the body, least significant byte first. For
// example, a 300-byte body with two length bytes starts 0x2C 0x01.
std::vector<uint8_t> WithLength(const std::vector<uint8_t>& body, int lengthBytes) {
  std::vector<uint8_t> out;
  auto n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < lengthBytes; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  Append(out, body.data(), body.size());
  return out;
}

}  // namespace

std::vector<uint8_t> PrinterStatusPort::Reply(PrinterState& state, int request) {
  std::vector<uint8_t> body;
  const PrinterOptions& o = state.options();
  switch (request) {
    case 1: {  // printer status
      PrinterStatusRecord r = state.Status();
      // The record goes out byte for byte as it is laid out in memory, padding included.
      Append(body, &r, sizeof(r));
      break;
    }
    case 2: {  // ink configuration: the plane count, then one ink letter per plane
      const char inks[] = "\x08" "CMYKcmOG";
      Append(body, inks, 9);
      break;
    }
    case 3: {  // service data, relayed with a 32-bit length
      char text[64] = {};
      std::snprintf(text, sizeof(text), "head temperatures 35 35 35 35; prints %u", state.Status().printCount);
      // All 64 bytes are sent, with the zeros after the text, so this reply is always 68 bytes
      // long.
      Append(body, text, sizeof(text));
      return WithLength(body, 4);
    }
    case 4: {  // printer information
      char text[64] = {};
      // The name fills at most the first 32 bytes (31 characters and a NUL), and the version text
      // starts at offset 32.
      std::snprintf(text, sizeof(text), "%s", o.printerName.c_str());
      std::snprintf(text + 32, 32, "substitute 1.0");
      Append(body, text, sizeof(text));
      break;
    }
    case 5:  // print modes
      for (const PrinterModeRecord& m : state.modes()) Append(body, &m, sizeof(m));
      break;
    case 6:  // extended-command letters
      Append(body, o.extendedLetters.data(), o.extendedLetters.size());
      break;
    case 7: {  // Brevant's network configuration
      BrevantConfigRecord c;
      // Zeroing first means padding and the unused ends of the address texts go out as zeros. The
      // strncpy bounds of size minus one always leave a final NUL.
      std::memset(&c, 0, sizeof(c));
      std::strncpy(c.ip, o.serverIp.c_str(), sizeof(c.ip) - 1);
      std::strncpy(c.mask, o.serverMask.c_str(), sizeof(c.mask) - 1);
      c.maxMediaWidthMm = static_cast<uint16_t>(o.maxMediaWidthMm);
      Append(body, &c, sizeof(c));
      break;
    }
    default:  // unknown: an empty reply keeps the conversation in step
      break;
  }
  return WithLength(body, 2);
}

void PrinterStatusPort::Run() {
  std::string peer = PeerAddress();
  PrinterLog::Write("status", "connection from %s", peer.c_str());
  int requests = 0;
  for (;;) {
    uint8_t request;
    if (Receive(&request, 1, true) <= 0) break;
    ++requests;
    // Out-of-range numbers, 0 among them, are only logged here; they are still answered with the
    // empty reply that Reply gives them.
    if (request < 1 || request > 7) {
      PrinterLog::Write("status", "unknown request %d from %s: empty reply", request, peer.c_str());
    }
    std::vector<uint8_t> reply = Reply(*state_, request);
    if (state_->options().verbose) {
      // Subtracts the length field, which is four bytes for request 3 and two otherwise, so the
      // log shows the body size.
      PrinterLog::Write("status", "request %d: %zu bytes", request, reply.size() - (request == 3 ? 4 : 2));
    }
    if (Send(reply.data(), static_cast<int>(reply.size())) < 0) break;
  }
  PrinterLog::Write("status", "connection from %s closed after %d requests", peer.c_str(), requests);
}
