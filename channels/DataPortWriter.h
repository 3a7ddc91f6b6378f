#pragma once
// Encoder of the data-port command stream: the packets a RIP sends to Brevant and Brevant
// sends to the printer. Every packet is "X", the command letter, the parameter length n
// (0..255) and the n parameter bytes; a packet with n = 0 still carries one filler byte,
// so no packet is shorter than 4 bytes. Numbers are little-endian. Only XD (plane line)
// and XI (preview pixels) are followed by bytes outside their parameters.
//
// The writer owns no connection: it hands finished bytes, in order, to a sink (a socket,
// a buffer in tests). One function per command; each returns false, writing nothing, when
// its arguments cannot be framed, and false when the sink refused bytes. After a refused
// write the stream is broken and every later call returns false at once.
// One writer is used by one thread at a time. The byte layouts are DataPortFormat's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "channels/DataPortFormat.h"

class HVFsocket;

class DataPortWriter {
 public:
  static constexpr int kChallengeSize = dataport::kChallengeSize;  // bytes the receiving side sends first
  static constexpr int kKeySize = dataport::kKeySize;              // shared data-port key
  static constexpr int kAnswerSize = dataport::kAnswerSize;        // XA parameters: MD5 of challenge + key
  static constexpr int kMaxParameters = dataport::kMaxParameters;
  static constexpr int kPlanes = dataport::kPlanes;
  static constexpr int kMaxPlaneBytes = dataport::kMaxPlaneBytes;  // a plane line fits the receiver's buffer
  static constexpr int kMaxJobName = dataport::kMaxJobName;        // characters the job header keeps
  static constexpr int kMaxUserText = dataport::kMaxUserText;
  static constexpr uint8_t kFiller = dataport::kFiller;            // the parameter byte of a packet with n = 0

  // Takes `size` bytes (never 0) in stream order; false when they could not be delivered.
  using Sink = std::function<bool(const uint8_t* data, size_t size)>;

  explicit DataPortWriter(Sink sink);
  // A sink over a connected socket (HVFsocket::Send, buffered or not). The socket must
  // outlive the writer.
  static Sink SocketSink(HVFsocket& socket);

  // MD5 (RFC 1321) of the 32 challenge bytes followed by the 22 key bytes.
  static std::array<uint8_t, kAnswerSize> ChallengeAnswer(const uint8_t* challenge, const uint8_t* key);

  // Any packet: letter and n = `length` parameter bytes (0..255). Unknown letters are
  // framed like known ones; receivers consume and ignore them.
  bool Packet(char letter, const void* parameters, int length);

  bool Answer(const std::array<uint8_t, kAnswerSize>& answer);             // XA, 16 bytes
  // XJ: the name and its NUL (n = length + 1); longer names are cut to 120 characters.
  bool JobName(std::string_view name);
  // XC: the profile name and its NUL; cut to 254 characters so that n stays within 255.
  bool Profile(std::string_view profile);
  // XU: the user text without NUL, cut to 39 characters (what the header keeps).
  bool UserText(std::string_view text);
  bool Size(int32_t width, int32_t height);                                 // XS, 8 bytes
  // XS as the print engine sends it: width, total lines, start time (seconds since
  // 1970, low 32 bits), copies; 14 bytes.
  bool PrintSize(int32_t width, int32_t totalLines, int32_t startTime, int16_t copies);
  bool Resolution(int16_t horizontalDpi, int16_t verticalDpi);              // XR, 4 bytes
  // XP, 4 bytes: parameter A, direction index (or a print mode's direction byte), 0, parameter B.
  bool PrintMode(uint8_t parameterA, uint8_t direction, uint8_t parameterB);
  // XG with the levels: n = count + 1, the count, then one level (1..4) per drop size.
  // Refused when count is not 1..254 or a level lies outside 1..4.
  bool DropLevels(const uint8_t* levels, int count);
  // XG with the count alone (n = 1), as sent for print modes without a level set.
  bool DropLevelCount(uint8_t count);
  bool Copies(int16_t copies);                                              // XN, 2 bytes
  bool Placement(int32_t x, int32_t y);                                     // XO, 8 bytes
  // XT, 16 bytes: repeat width and height in millimetres and two further values.
  bool Repeat(int32_t widthMm, int32_t heightMm, int32_t extra0 = 0, int32_t extra1 = 0);
  // XI: preview size (1..32767 each), then width x height x 3 bytes (red, green, blue).
  bool Preview(int width, int height, const uint8_t* rgb);
  // XD: plane 0..7, compression 0, 24-bit byte count (0..262143), then the bytes.
  bool PlaneData(int plane, const uint8_t* data, int count);
  bool EndOfLine();                                                         // XL, parameter 0
  bool TotalLines(int32_t totalLines);                                      // XY, 4 bytes
  // XE with one parameter: 0 all lines sent, 1 sending was cut short.
  bool End(bool cutShort = false);

  // Bytes handed to the sink so far.
  uint64_t BytesWritten() const { return written_; }
  // A sink refused bytes: the stream is broken.
  bool Failed() const { return failed_; }

 private:
  bool Emit(const uint8_t* data, size_t size);
  bool Text(char letter, std::string_view text, size_t maxChars, bool terminator);
  // Packet `letter` with the parameter struct `p` as it is.
  template <typename T>
  bool Fixed(char letter, const T& p) { return Packet(letter, &p, sizeof p); }

  Sink sink_;
  uint64_t written_ = 0;
  bool failed_ = false;
};
