/*
 * Sends one status request byte over a connected link, reads a little-endian length and then that
 * many reply bytes, and turns the reply into text for a person. Request does the exchange and caps
 * the length before allocating. Describe chooses a decoder by request number: fixed offsets for
 * status, fixed-size records through Modes for print modes, text for request 6 and two text fields
 * plus a width for request 7. Any reply it cannot fully decode falls through to HexDump. Le,
 * TextAt and Format are local helpers that every decoder shares.
 */
#include "tools/rip/StatusClient.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kStateOffset = 0;
constexpr size_t kProgressOffset = 39;
constexpr size_t kPrintedMmOffset = 48;
constexpr size_t kConfigMaskOffset = 32;
constexpr size_t kConfigMediaWidthOffset = 130;

// Builds the value from the last byte down, so p[0] ends up least significant: the bytes 34 12
// give 0x1234. Four bytes at most fit the result.
uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Gives an empty string when offset is past the end. Otherwise size is trimmed to the bytes left,
// so strnlen never reads beyond the reply, and the text stops at the first NUL.
std::string TextAt(const std::vector<uint8_t>& r, size_t offset, size_t size) {
  if (offset >= r.size()) return "";
  size = std::min(size, r.size() - offset);
  const char* p = reinterpret_cast<const char*>(r.data() + offset);
  return std::string(p, strnlen(p, size));
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 511 characters is cut there by vsnprintf, so callers keep each piece short.
std::string Format(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof(buf), format, ap);
  va_end(ap);
  return buf;
}

}  // namespace

const char* StatusClient::RequestName(int request) {
  static const char* const kNames[] = {"",
                                       "XR_STATUS",
                                       "XR_INKCONFIG",
                                       "",
                                       "XR_PRINTERINFO",
                                       "XR_PRINTMODE_LIST",
                                       "XR_EXTENDED_COMMANDS",
                                       "XR_BREVANT_INFO"};
  // Numbers outside 1..7 never index the table; 0 and 3 map to its empty entries.
  return request >= 1 && request <= 7 ? kNames[request] : "";
}

bool StatusClient::Request(RipLink& link, int request, std::vector<uint8_t>& reply, std::string& error) {
  reply.clear();
  const uint8_t byte = static_cast<uint8_t>(request);
  if (!link.SendAll(&byte, 1, "status request", error)) return false;
  // Request 3 is the only one with a four-byte length; len is zeroed, so a two-byte length leaves
  // the upper bytes 0 for Le.
  const int lengthBytes = request == 3 ? 4 : 2;
  uint8_t len[4] = {};
  if (!link.ReceiveExact(len, lengthBytes, "reply length", error)) return false;
  const uint32_t length = Le(len, lengthBytes);
  // The limit is checked before resize, so a length claim larger than kMaxReply never allocates
  // the buffer.
  if (length > kMaxReply) {
    error = "reply of " + std::to_string(length) + " bytes from " + link.Where() + " is too long";
    return false;
  }
  reply.resize(length);
  // A zero length skips the receive and leaves reply empty with success.
  return length == 0 || link.ReceiveExact(reply.data(), static_cast<int>(length), "reply", error);
}

std::vector<PrintModeEntry> StatusClient::Modes(const std::vector<uint8_t>& reply) {
  std::vector<PrintModeEntry> modes;
  // Stops when fewer than a whole record remains; trailing bytes are left for Describe's hex dump.
  for (size_t at = 0; at + sizeof(PrintModeEntry) <= reply.size(); at += sizeof(PrintModeEntry)) {
    PrintModeEntry e;
    // memcpy copies each record from the unaligned reply bytes into a local entry.
    std::memcpy(&e, reply.data() + at, sizeof(e));
    if (e.letter == 0) break;
    // Forcing the last name byte to NUL lets the entry be printed with %s even if the printer
    // filled the field.
    e.name[sizeof(e.name) - 1] = 0;
    modes.push_back(e);
  }
  return modes;
}

std::string StatusClient::HexDump(const uint8_t* data, size_t size) {
  std::string out;
  for (size_t row = 0; row < size; row += 16) {
    out += Format("  %04zx ", row);
    // A short last row is padded with three blanks per missing byte, so its text column lines up:
    // 20 bytes give one full row and a row of 4 bytes plus 12 blanks.
    for (size_t i = 0; i < 16; ++i) out += row + i < size ? Format(" %02x", data[row + i]) : "   ";
    out += "  |";
    for (size_t i = 0; i < 16 && row + i < size; ++i) {
      const uint8_t c = data[row + i];
      out += c >= 32 && c < 127 ? static_cast<char>(c) : '.';
    }
    out += "|\n";
  }
  return out;
}

std::string StatusClient::Describe(int request, const std::vector<uint8_t>& reply) {
  const char* name = RequestName(request);
  // The quoted name appears only for requests RequestName knows.
  std::string out = Format("status request %d%s%s%s: %zu bytes\n", request, *name ? " \"" : "", name,
                           *name ? "\"" : "", reply.size());
  const uint8_t* r = reply.data();
  bool dump = true;
  switch (request) {
    case 1:
      // Each field is printed only when the reply is long enough to hold it, so a short reply
      // gives fewer lines and no read past its end.
      if (reply.size() > kStateOffset) {
        const int state = r[kStateOffset];
        out += Format("  printer state: %d (%s)\n", state,
                      state == 8 ? "ready for a job" : state == 9 ? "printing" : "not ready");
      }
      if (reply.size() > kProgressOffset) out += Format("  progress: %d %%\n", r[kProgressOffset]);
      if (reply.size() >= kPrintedMmOffset + 4) out += Format("  printed length: %u mm\n", Le(r + kPrintedMmOffset, 4));
      break;
    case 5: {
      const auto modes = Modes(reply);
      out += Format("  %zu print mode%s\n", modes.size(), modes.size() == 1 ? "" : "s");
      for (const PrintModeEntry& m : modes) {
        out += Format("  %c \"%s\": %ux%u dpi, %u drop levels, A %u, B %u, direction %u, mask 0x%02x\n",
                      m.letter, m.name, m.resolutionX, m.resolutionY, m.dropLevelCount, m.modeA, m.modeB,
                      m.direction, m.dropLevelMask & 0xFF);
      }
      // The dump is kept only when the size is not a whole number of records, e.g. 3 records plus
      // 10 bytes.
      dump = reply.size() % sizeof(PrintModeEntry) != 0;
      break;
    }
    case 6:
      out += "  extended commands: \"" + std::string(reply.begin(), reply.end()) + "\"\n";
      dump = false;
      break;
    case 7:
      out += "  IP address: " + TextAt(reply, 0, 32) + "\n";
      out += "  network mask: " + TextAt(reply, kConfigMaskOffset, 32) + "\n";
      if (reply.size() >= kConfigMediaWidthOffset + 2) {
        out += Format("  maximum media width: %u mm\n", Le(r + kConfigMediaWidthOffset, 2));
      }
      dump = false;
      break;
    default:
      break;
  }
  if (dump) out += HexDump(r, reply.size());
  return out;
}
