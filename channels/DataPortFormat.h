#pragma once
// Byte layouts of a data-port conversation (TCP 9100): what a RIP sends to Brevant and
// what Brevant sends to the printer. Brevant's receiver and writer and the tools (the
// RIP tool, the printer substitute) all read them from here. All numbers little-endian.
//
//   challenge   kChallengeSize bytes the receiving side sends first;
//   packet      "X", the command letter, the parameter length n (0..255), then max(n, 1)
//               parameter bytes: a packet with n = 0 still carries one filler byte, so
//               no packet is shorter than 4 bytes. Only XD (plane line) and XI (preview
//               pixels) are followed by further bytes outside their parameters;
//   parameters  the structs below for the commands with fixed fields; texts (XJ, XC,
//               XU) are n bytes, XG is the drop-level count d and d levels (1..4), XA
//               the kAnswerSize-byte answer, XL and XE one byte.
//
// The answer (XA) is the MD5 of the challenge followed by the kKeySize-byte data-port
// key, which is set as 44 hexadecimal digits: Brevant's setting kKeySetting and the
// tools' --key, all holding kDefaultKeyHex by default.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "framework/core/HVFformat.h"

namespace dataport {

constexpr uint8_t kPacketMark = 'X';
constexpr int kHeadSize = 3;              // "X", letter, n
constexpr int kChallengeSize = 32;
constexpr int kAnswerSize = 16;           // XA parameters
constexpr int kKeySize = 22;
constexpr int kMaxParameters = 255;
constexpr uint8_t kFiller = 0;            // the parameter byte of a packet with n = 0
constexpr int kPlanes = 8;
constexpr int kMaxPlaneBytes = 262143;    // an XD plane line: the receiver's buffer less its presence byte
constexpr int kMaxJobName = 120;          // XJ characters the job header keeps
constexpr int kMaxUserText = 39;          // XU characters the job header keeps

constexpr const char* kKeySetting = "Settings.Printer.DataPortKey";
constexpr const char* kDefaultKeyHex = "9c4669022ccbd123e897616804111b4fe1d43374cc3e";

#pragma pack(push, 1)
// XS as a RIP sends it.
struct XSParameters {
  int32_t width;   // pixels
  int32_t height;  // lines
};
// XS as Brevant sends it to the printer.
struct XSPrintParameters {
  int32_t width;       // pixels
  int32_t totalLines;  // of all copies
  int32_t startTime;   // seconds since 1970, low 32 bits
  int16_t copies;
};
struct XRParameters {
  int16_t horizontalDpi;
  int16_t verticalDpi;
};
// XP: n = 1..4; fields beyond n are absent.
struct XPParameters {
  uint8_t parameterA;
  uint8_t direction;  // direction index (or a print mode's direction byte)
  uint8_t unused;
  uint8_t parameterB;
};
struct XDParameters {
  uint8_t plane;        // 0..kPlanes - 1
  uint8_t compression;  // 0: the only form receivers take
  uint8_t count[3];     // 24-bit byte count of the plane line that follows
};
struct XIParameters {
  int16_t width;   // then width x height x 3 bytes (red, green, blue)
  int16_t height;
};
struct XNParameters {
  int16_t copies;
};
struct XOParameters {
  int32_t x;  // placement, pixels
  int32_t y;
};
struct XTParameters {
  int32_t repeatWidthMm;
  int32_t repeatHeightMm;
  int32_t extra0;
  int32_t extra1;
};
struct XYParameters {
  int32_t totalLines;  // of all copies, after a change of the copies
};
#pragma pack(pop)

static_assert(sizeof(XSParameters) == 8);
static_assert(offsetof(XSParameters, height) == 4);
static_assert(sizeof(XSPrintParameters) == 14);
static_assert(offsetof(XSPrintParameters, totalLines) == 4);
static_assert(offsetof(XSPrintParameters, startTime) == 8);
static_assert(offsetof(XSPrintParameters, copies) == 12);
static_assert(sizeof(XRParameters) == 4);
static_assert(offsetof(XRParameters, verticalDpi) == 2);
static_assert(sizeof(XPParameters) == 4);
static_assert(offsetof(XPParameters, direction) == 1);
static_assert(offsetof(XPParameters, parameterB) == 3);
static_assert(sizeof(XDParameters) == 5);
static_assert(offsetof(XDParameters, compression) == 1);
static_assert(offsetof(XDParameters, count) == 2);
static_assert(sizeof(XIParameters) == 4);
static_assert(offsetof(XIParameters, height) == 2);
static_assert(sizeof(XNParameters) == 2);
static_assert(sizeof(XOParameters) == 8);
static_assert(offsetof(XOParameters, y) == 4);
static_assert(sizeof(XTParameters) == 16);
static_assert(offsetof(XTParameters, repeatHeightMm) == 4);
static_assert(offsetof(XTParameters, extra0) == 8);
static_assert(offsetof(XTParameters, extra1) == 12);
static_assert(sizeof(XYParameters) == 4);
// The structs are copied to and from the wire as they are.
static_assert(std::endian::native == std::endian::little);

// The parameters of a received packet as `T`; `parameters` holds at least sizeof(T) bytes
// (bytes beyond the packet's n zero).
template <typename T>
T ReadParameters(const uint8_t* parameters) {
  T value;
  std::memcpy(&value, parameters, sizeof value);
  return value;
}

// The 24-bit byte count of an XD packet.
constexpr uint32_t PlaneByteCount(const XDParameters& p) {
  return uint32_t{p.count[0]} | uint32_t{p.count[1]} << 8 | uint32_t{p.count[2]} << 16;
}

// The key from its 44 hexadecimal digits (either case); false, leaving `key` (kKeySize
// bytes) untouched, when the text is anything else.
inline bool ParseKey(std::string_view hex, uint8_t* key) {
  if (hex.size() != 2 * static_cast<size_t>(kKeySize)) return false;
  uint8_t k[kKeySize];
  for (int i = 0; i < kKeySize; ++i) {
    const int hi = HVFformat::HexDigit(hex[2 * i]), lo = HVFformat::HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    k[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  std::memcpy(key, k, sizeof k);
  return true;
}

}  // namespace dataport
