/*
 * Frames data-port commands into bytes and passes them, in order, to a sink. Each command builds a
 * parameter struct or byte buffer and passes it through Fixed or Text to Packet, which checks the
 * length and lays out the header and parameters in one stack buffer. Emit is the only place bytes
 * reach the sink: it counts them and sets failed_ when the sink refuses. Preview and PlaneData
 * follow their packet with a second Emit for the payload. Once failed_ is set, Packet and Emit
 * return false before writing anything.
 */
#include "channels/DataPortWriter.h"

#include <climits>
#include <cstring>

#include "framework/core/HVFlog.h"
#include "framework/net/HVFsocket.h"
#include "framework/platform/Md5.h"

namespace {

// Only logs; callers return false before anything reaches the sink, so a refusal leaves the stream
// intact.
void Refused(char letter, const char* why) {
  HVFlog& log = theLog();
  log.Write(log.AddChannel("Network"), "DataPortWriter: X%c refused (%s)", letter, why);
}

}  // namespace

DataPortWriter::DataPortWriter(Sink sink) : sink_(std::move(sink)) {}

DataPortWriter::Sink DataPortWriter::SocketSink(HVFsocket& socket) {
  return [&socket](const uint8_t* data, size_t size) {
    // Send takes an int and reads a length of 0 as "send the text": hand it bounded pieces.
    while (size > 0) {
      // A piece is at most INT_MAX / 2 bytes (1073741823) and never 0, so Send never sees its
      // length-0 case.
      int piece = size > static_cast<size_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(size);
      // A short send ends the loop with false, which Emit turns into the broken state.
      if (socket.Send(data, piece) != piece) return false;
      data += piece;
      size -= static_cast<size_t>(piece);
    }
    return true;
  };
}

std::array<uint8_t, DataPortWriter::kAnswerSize> DataPortWriter::ChallengeAnswer(const uint8_t* challenge,
                                                                                  const uint8_t* key) {
  // The challenge comes first and the key second; swapping them gives a different digest.
  uint8_t both[kChallengeSize + kKeySize];
  std::memcpy(both, challenge, kChallengeSize);
  std::memcpy(both + kChallengeSize, key, kKeySize);
  return platform::Md5(both, sizeof(both));
}

bool DataPortWriter::Emit(const uint8_t* data, size_t size) {
  // failed_ is checked before the size, so a broken stream reports false even for an empty write.
  if (failed_) return false;
  // An empty write skips the sink, keeping the Sink rule that it never gets 0 bytes.
  if (size == 0) return true;
  // A sink that was never set counts as a refusal; written_ grows only after a successful
  // delivery.
  if (!sink_ || !sink_(data, size)) {
    failed_ = true;
    return false;
  }
  written_ += size;
  return true;
}

bool DataPortWriter::Packet(char letter, const void* parameters, int length) {
  if (failed_) return false;
  // The length goes out as a single byte, so it must lie within 0..kMaxParameters; parameters may
  // be null only when the length is 0.
  if (length < 0 || length > kMaxParameters || (length > 0 && !parameters)) {
    Refused(letter, "parameter length");
    return false;
  }
  // Header and parameters go out as one piece so that an unbuffered socket sends one
  // segment per packet.
  uint8_t packet[dataport::kHeadSize + kMaxParameters];
  packet[0] = dataport::kPacketMark;
  packet[1] = static_cast<uint8_t>(letter);
  packet[2] = static_cast<uint8_t>(length);
  // With n = 0, the filler byte follows the header, so the packet is never just the header.
  if (length == 0) {
    packet[dataport::kHeadSize] = kFiller;
    return Emit(packet, dataport::kHeadSize + 1);
  }
  std::memcpy(packet + dataport::kHeadSize, parameters, static_cast<size_t>(length));
  return Emit(packet, dataport::kHeadSize + static_cast<size_t>(length));
}

bool DataPortWriter::Answer(const std::array<uint8_t, kAnswerSize>& answer) {
  return Packet('A', answer.data(), kAnswerSize);
}

bool DataPortWriter::Text(char letter, std::string_view text, size_t maxChars, bool terminator) {
  // A text ends at its first NUL, as the receiver reads it.
  size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  if (text.size() > maxChars) text = text.substr(0, maxChars);
  uint8_t p[kMaxParameters];
  std::memcpy(p, text.data(), text.size());
  size_t n = text.size();
  if (terminator) p[n++] = 0;
  return Packet(letter, p, static_cast<int>(n));
}

bool DataPortWriter::JobName(std::string_view name) { return Text('J', name, kMaxJobName, true); }

bool DataPortWriter::Profile(std::string_view profile) { return Text('C', profile, kMaxParameters - 1, true); }

bool DataPortWriter::UserText(std::string_view text) { return Text('U', text, kMaxUserText, false); }

bool DataPortWriter::Size(int32_t width, int32_t height) { return Fixed('S', dataport::XSParameters{width, height}); }

bool DataPortWriter::PrintSize(int32_t width, int32_t totalLines, int32_t startTime, int16_t copies) {
  return Fixed('S', dataport::XSPrintParameters{width, totalLines, startTime, copies});
}

bool DataPortWriter::Resolution(int16_t horizontalDpi, int16_t verticalDpi) {
  return Fixed('R', dataport::XRParameters{horizontalDpi, verticalDpi});
}

bool DataPortWriter::PrintMode(uint8_t parameterA, uint8_t direction, uint8_t parameterB) {
  return Fixed('P', dataport::XPParameters{parameterA, direction, 0, parameterB});
}

bool DataPortWriter::DropLevels(const uint8_t* levels, int count) {
  if (failed_) return false;
  // The count travels in the first parameter byte, so count + 1 must fit within kMaxParameters.
  if (count < 1 || count > kMaxParameters - 1 || !levels) {
    Refused('G', "drop-level count");
    return false;
  }
  uint8_t p[kMaxParameters];
  p[0] = static_cast<uint8_t>(count);
  // Every level is checked before Packet is called, so one bad level sends nothing.
  for (int i = 0; i < count; ++i) {
    if (levels[i] < 1 || levels[i] > 4) {
      Refused('G', "drop level outside 1..4");
      return false;
    }
    p[1 + i] = levels[i];
  }
  return Packet('G', p, count + 1);
}

// Unlike DropLevels, the count here is sent as given, with no check.
bool DataPortWriter::DropLevelCount(uint8_t count) { return Packet('G', &count, 1); }

bool DataPortWriter::Copies(int16_t copies) { return Fixed('N', dataport::XNParameters{copies}); }

bool DataPortWriter::Placement(int32_t x, int32_t y) { return Fixed('O', dataport::XOParameters{x, y}); }

bool DataPortWriter::Repeat(int32_t widthMm, int32_t heightMm, int32_t extra0, int32_t extra1) {
  return Fixed('T', dataport::XTParameters{widthMm, heightMm, extra0, extra1});
}

bool DataPortWriter::Preview(int width, int height, const uint8_t* rgb) {
  if (failed_) return false;
  // Width and height must fit the int16 fields of XI. The payload is width x height x 3 bytes, so
  // 100 x 50 gives 15000.
  if (width < 1 || width > INT16_MAX || height < 1 || height > INT16_MAX || !rgb) {
    Refused('I', "preview size");
    return false;
  }
  const dataport::XIParameters p{static_cast<int16_t>(width), static_cast<int16_t>(height)};
  // If the header fails, && skips the pixel bytes.
  return Fixed('I', p) &&
         Emit(rgb, static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
}

bool DataPortWriter::PlaneData(int plane, const uint8_t* data, int count) {
  if (failed_) return false;
  if (plane < 0 || plane >= kPlanes || count < 0 || count > kMaxPlaneBytes || (count > 0 && !data)) {
    Refused('D', "plane or byte count");
    return false;
  }
  const auto c = static_cast<uint32_t>(count);
  // Uncompressed: the only form receivers take.
  const dataport::XDParameters p{static_cast<uint8_t>(plane), 0,
                                 {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)}};
  return Fixed('D', p) && Emit(data, static_cast<size_t>(count));
}

bool DataPortWriter::EndOfLine() {
  const uint8_t p = 0;
  return Packet('L', &p, 1);
}

bool DataPortWriter::TotalLines(int32_t totalLines) { return Fixed('Y', dataport::XYParameters{totalLines}); }

bool DataPortWriter::End(bool cutShort) {
  // The single parameter is 1 when sending was cut short and 0 when all lines were sent.
  const uint8_t p = cutShort ? 1 : 0;
  return Packet('E', &p, 1);
}
