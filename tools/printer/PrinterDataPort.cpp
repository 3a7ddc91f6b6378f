/*
 * Receives one print per data-port connection. Run sends a random challenge and accepts the
 * connection only when the first packet, XA, carries the expected digest of challenge and key. It
 * then reads "X" packets until XE, an error or the end of the connection: setting packets fill a
 * Job, XD packets fill per-plane line buffers, and XL writes those buffers as one line through
 * PrintOutput and reports progress to PrinterState. After the loop the planes file is drawn as a
 * PNG, a complete print waits until the state has finished printing it, and a summary file and a
 * log line end the print.
 */
#include "tools/printer/PrinterDataPort.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/platform/Sockets.h"
#include "framework/platform/Time.h"
#include "channels/PlanePicture.h"
#include "tools/printer/PrintOutput.h"
#include "tools/printer/PrinterLog.h"
#include "tools/printer/PrinterState.h"

namespace {

using dataport::ReadParameters;

std::string Text(const uint8_t* p, int n) {
  // Takes the n bytes as text up to the first zero byte, so padding is dropped and an unterminated
  // field keeps all n bytes.
  return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
}

// Everything one print's packets have said.
struct Job {
  uint32_t width = 0;          // pixels
  uint32_t totalLines = 0;     // announced by XS, changed by XY
  uint32_t startTime = 0;
  uint32_t copies = 1;
  uint16_t resolutionX = 0, resolutionY = 0;
  // -1 until XP sends the value; the summary shows -1 for any that never came.
  int paramA = -1, direction = -1, paramB = -1;
  int dropLevels = 0;          // XG
  std::string name, profile, userText;
  uint32_t lineBytes = 0;      // fixed at the first XD or XL
  uint32_t lines = 0;
  uint64_t dataBytes = 0;
  uint32_t planesSeen = 0;     // bit p: plane p was sent at least once
  int xyChanges = 0;
  uint64_t packets = 0;
  std::string end = "connection closed before XE";
  bool complete = false;       // XE arrived

  // 4 bits per pixel with more than three drop levels, or when the lines are that long.
  int BitsPerPixel() const {
    if (dropLevels > 3) return 4;
    // Example: 1000 pixels at three drop levels need 250 bytes, so first plane lines of 500 bytes
    // make this 4.
    if (width != 0 && lineBytes > BytesForWidth()) return 4;
    return 2;
  }
  uint32_t BytesForWidth() const {
    // Rounds up to whole bytes: 1001 pixels at 2 bits are 2002 bits, and (2002+7)/8 gives 251
    // bytes.
    return static_cast<uint32_t>((uint64_t{width} * (dropLevels > 3 ? 4u : 2u) + 7) / 8);
  }
};

}  // namespace

void PrinterDataPort::Answer(const uint8_t challenge[kChallengeBytes], const uint8_t key[dataport::kKeySize],
                             uint8_t out[kAnswerBytes]) {
  uint8_t input[kChallengeBytes + dataport::kKeySize];
  std::memcpy(input, challenge, kChallengeBytes);
  std::memcpy(input + kChallengeBytes, key, dataport::kKeySize);
  unsigned int len = 0;
  uint8_t md[EVP_MAX_MD_SIZE];
  // MD5 over the challenge followed by the key; the first kAnswerBytes bytes of the digest form
  // the answer.
  EVP_Digest(input, sizeof(input), md, &len, EVP_md5(), nullptr);
  std::memcpy(out, md, kAnswerBytes);
}

void PrinterDataPort::Run() {
  const PrinterOptions& o = state_->options();
  std::string peer = PeerAddress();
  // The read-ahead and time-out apply to every Receive below, and a time-out shows as a zero
  // result.
  SetReceiveBuffer(kReadAheadBytes);
  SetReceiveTimeout(o.receiveTimeoutS * 1000);

  uint8_t challenge[kChallengeBytes];
  if (!platform::RandomBytes(challenge, sizeof(challenge))) {
    PrinterLog::Write("data", "no random bytes for the challenge: connection from %s closed", peer.c_str());
    return;
  }
  if (Send(challenge, kChallengeBytes) != kChallengeBytes) {
    PrinterLog::Write("data", "challenge could not be sent to %s", peer.c_str());
    return;
  }
  PrinterLog::Write("data", "connection from %s: challenge sent", peer.c_str());

  uint8_t head[4];
  uint8_t params[256] = {};  // bytes beyond a packet's n are never used
  int r = Receive(head, 4, true);
  if (r <= 0) {
    PrinterLog::Write("data", "%s: %s before XA", peer.c_str(), r == 0 ? "no answer" : "connection closed");
    return;
  }
  // Every packet starts with a 4-byte head: the mark, a letter, the parameter count n and the
  // first parameter byte. XA must carry exactly the 16-byte answer.
  if (head[0] != dataport::kPacketMark || head[1] != 'A' || head[2] != kAnswerBytes) {
    PrinterLog::Write("data", "%s: first packet is not XA with 16 bytes (0x%02X 0x%02X %d): connection refused",
                      peer.c_str(), head[0], head[1], head[2]);
    return;
  }
  // The head's last byte is the first answer byte, so only 15 more are read.
  params[0] = head[3];
  if (Receive(params + 1, kAnswerBytes - 1, true) != kAnswerBytes - 1) {
    PrinterLog::Write("data", "%s: XA answer incomplete", peer.c_str());
    return;
  }
  uint8_t expected[kAnswerBytes];
  Answer(challenge, o.key, expected);
  // CRYPTO_memcmp takes the same time whichever bytes differ.
  if (CRYPTO_memcmp(expected, params, kAnswerBytes) != 0) {
    PrinterLog::Write("data", "%s: XA answer does not match the data-port key: connection refused", peer.c_str());
    return;
  }
  PrinterLog::Write("data", "%s: XA answer accepted", peer.c_str());

  // The state's print number and the file number are separate; the file number follows the highest
  // print file already in the output folder.
  int printNumber = state_->BeginPrint();
  int fileNumber = PrintOutput::NextNumber(o.outputFolder);
  PrintOutput out;
  Job job;
  std::vector<uint8_t> planes[PrintOutput::kPlanes];
  bool present[PrintOutput::kPlanes] = {};
  std::vector<uint8_t> discard(65536);
  uint32_t ignoredLetters = 0;
  bool extraLogged = false;
  uint64_t receiveStart = platform::TickCount64();

  // Receives `count` bytes and drops them; false (with the end reason set) on failure.
  auto skip = [&](uint64_t count, const char* what) {
    // Works through count in pieces of at most 64 KiB. A zero result is reported as a time-out,
    // and any other short read as a closed connection.
    while (count > 0) {
      int n = static_cast<int>(std::min<uint64_t>(count, discard.size()));
      int got = Receive(discard.data(), n, true);
      if (got != n) {
        job.end = std::string(got == 0 ? "time-out" : "connection closed") + " inside " + what;
        return false;
      }
      count -= static_cast<uint64_t>(n);
    }
    return true;
  };
  // The line length is fixed by the first XD (or XL): the width at the announced drop
  // levels, or the first plane line when that is longer (a 4-bit mode announced with three
  // drop levels) or when no width was announced.
  auto fixLineBytes = [&](uint32_t firstCount) {
    // Fixed once: later calls return at once, and after the output is open the length cannot
    // change.
    if (job.lineBytes != 0 || out.IsOpen()) return true;
    // Example: width 1000 at three drop levels gives 250, and a first XD of 500 bytes raises it to
    // 500 and logs 4 bits. An XL before any XD with no width leaves it 0, and lines are then only
    // counted.
    job.lineBytes = std::max(job.width != 0 ? job.BytesForWidth() : 0u, firstCount);
    if (job.width != 0 && job.lineBytes > job.BytesForWidth() && job.lineBytes <= kMaxLineBytes) {
      PrinterLog::Write("data", "plane lines of %u bytes for %u pixels: %d bits per pixel assumed", job.lineBytes,
                        job.width, job.BitsPerPixel());
    }
    if (job.lineBytes > kMaxLineBytes) {
      job.end = "line of " + std::to_string(job.lineBytes) + " bytes is too long";
      return false;
    }
    // Each plane buffer gets the full line length, zeroed, so shorter XD data can be padded in
    // place.
    for (auto& p : planes) p.assign(job.lineBytes, 0);
    return true;
  };

  bool stop = false;
  while (!stop) {
    r = Receive(head, 4, true);
    if (r <= 0) {
      // Zero means the receive time-out passed without a packet head.
      job.end = r == 0 ? "no data for " + std::to_string(o.receiveTimeoutS) + " s" : "connection closed before XE";
      break;
    }
    ++job.packets;
    if (head[0] != dataport::kPacketMark) {
      char what[64];
      std::snprintf(what, sizeof(what), "packet %llu does not start with X (0x%02X)",
                    static_cast<unsigned long long>(job.packets), head[0]);
      job.end = what;
      break;
    }
    char letter = static_cast<char>(head[1]);
    int n = head[2];
    params[0] = head[3];
    // For n of 0 or 1 the head already held everything; for n of 5, four more bytes are read.
    if (n > 1 && Receive(params + 1, n - 1, true) != n - 1) {
      job.end = std::string("parameters of X") + letter + " incomplete";
      break;
    }
    switch (letter) {
      case 'A':
        PrinterLog::Write("data", "second XA ignored");
        break;
      case 'S': {
        // Brevant's form; a RIP's stops after the height.
        const auto s = ReadParameters<dataport::XSPrintParameters>(params);
        // The size check follows the read. A short XS is ignored whole, while a longer one sets
        // the start time and copies only when n reaches those fields.
        if (n < static_cast<int>(sizeof(dataport::XSParameters))) {
          PrinterLog::Write("data", "XS with %d parameter bytes ignored (8 or more expected)", n);
          break;
        }
        if (static_cast<uint32_t>(s.width) > kMaxWidthPixels) {
          job.end = "XS width " + std::to_string(static_cast<uint32_t>(s.width)) + " is too large";
          stop = true;
          break;
        }
        // Once the line length is fixed a new width would no longer match it, so a later XS
        // changes only the counts.
        if (job.lineBytes != 0 || out.IsOpen()) {
          PrinterLog::Write("data", "XS after the first line: width kept");
        } else {
          job.width = static_cast<uint32_t>(s.width);
        }
        job.totalLines = static_cast<uint32_t>(s.totalLines);
        if (n >= static_cast<int>(offsetof(dataport::XSPrintParameters, copies)))
          job.startTime = static_cast<uint32_t>(s.startTime);
        if (n >= static_cast<int>(sizeof s)) job.copies = static_cast<uint16_t>(s.copies);
        state_->SetTotalLines(job.totalLines);
        state_->SetCopies(job.copies);
        break;
      }
      case 'R':
        if (n >= static_cast<int>(sizeof(dataport::XRParameters))) {
          const auto dpi = ReadParameters<dataport::XRParameters>(params);
          job.resolutionX = static_cast<uint16_t>(dpi.horizontalDpi);
          job.resolutionY = static_cast<uint16_t>(dpi.verticalDpi);
          // Only the vertical resolution goes to the state; both are kept for the picture's
          // proportions.
          state_->SetResolutionY(job.resolutionY);
        }
        break;
      case 'P': {
        const auto p = ReadParameters<dataport::XPParameters>(params);
        job.paramA = p.parameterA;
        if (n > 1) job.direction = p.direction;
        if (n > 3) job.paramB = p.parameterB;
        char mode = '?';
        for (const PrinterModeRecord& m : state_->modes()) {
          // The first mode whose A matches, and whose B also matches when XP sent one, gives the
          // letter; with no match the letter is '?'.
          if (m.modeA == job.paramA && (job.paramB < 0 || m.modeB == job.paramB)) {
            mode = m.letter;
            break;
          }
        }
        state_->SetModeLetter(mode);
        break;
      }
      case 'G':
        // The drop levels pick 2 or 4 bits per pixel through BitsPerPixel, but once the line
        // length is fixed they no longer change it.
        job.dropLevels = params[0];
        break;
      case 'J':
        job.name = Text(params, n);
        break;
      case 'C':
        job.profile = Text(params, n);
        break;
      case 'U':
        job.userText = Text(params, n);
        break;
      case 'N':
        if (n >= static_cast<int>(sizeof(dataport::XNParameters)))
          job.copies = static_cast<uint16_t>(ReadParameters<dataport::XNParameters>(params).copies);
        break;
      case 'I':
        if (n >= static_cast<int>(sizeof(dataport::XIParameters))) {
          const auto i = ReadParameters<dataport::XIParameters>(params);
          // The preview holds 3 bytes per pixel and is only drained: 100 x 50 pixels skip 15000
          // bytes.
          if (!skip(uint64_t{static_cast<uint16_t>(i.width)} * static_cast<uint16_t>(i.height) * 3, "the XI preview"))
            stop = true;
        }
        break;
      case 'D': {
        if (n != static_cast<int>(sizeof(dataport::XDParameters))) {
          job.end = "XD with " + std::to_string(n) + " parameter bytes (5 expected)";
          stop = true;
          break;
        }
        const auto d = ReadParameters<dataport::XDParameters>(params);
        int plane = d.plane;
        uint32_t count = dataport::PlaneByteCount(d);
        if (plane >= PrintOutput::kPlanes) {
          job.end = "XD plane " + std::to_string(plane) + " outside 0..7";
          stop = true;
          break;
        }
        if (d.compression != 0) {
          job.end = "XD compression " + std::to_string(d.compression) + " is not supported";
          stop = true;
          break;
        }
        if (!fixLineBytes(count)) {
          stop = true;
          break;
        }
        // With a 250-byte line, an XD of 100 bytes is stored as 100 bytes plus 150 zeros. One of
        // 300 bytes keeps 250 and skips 50.
        uint32_t keep = std::min(count, job.lineBytes);
        if (keep > 0) {
          int got = Receive(planes[plane].data(), static_cast<int>(keep), true);
          if (got != static_cast<int>(keep)) {
            job.end = std::string(got == 0 ? "time-out" : "connection closed") + " inside XD data";
            stop = true;
            break;
          }
        }
        std::fill(planes[plane].begin() + keep, planes[plane].end(), 0);
        if (count > job.lineBytes) {
          // The excess is logged only once per connection.
          if (!extraLogged) {
            PrinterLog::Write("data", "XD of %u bytes for a line of %u bytes: the rest is dropped", count,
                              job.lineBytes);
            extraLogged = true;
          }
          if (!skip(count - job.lineBytes, "XD data")) {
            stop = true;
            break;
          }
        }
        present[plane] = true;
        job.planesSeen |= 1u << plane;
        // dataBytes counts every byte sent, including dropped ones.
        job.dataBytes += count;
        break;
      }
      case 'L': {
        if (!fixLineBytes(0)) {
          stop = true;
          break;
        }
        // The planes file opens at the first line, when the line length is known.
        if (!out.IsOpen() && !out.Open(o.outputFolder, fileNumber, job.lineBytes)) {
          job.end = "output files could not be created";
          stop = true;
          break;
        }
        const uint8_t* rows[PrintOutput::kPlanes];
        for (int p = 0; p < PrintOutput::kPlanes; ++p) rows[p] = planes[p].data();
        if (!out.WriteLine(rows, present)) {
          job.end = "output file could not be written";
          stop = true;
          break;
        }
        // Clearing present makes a plane that the next line does not resend go to the file as
        // zeros, even though its buffer still holds the old bytes.
        std::fill(std::begin(present), std::end(present), false);
        ++job.lines;
        state_->LineReceived();
        if (job.lines == 1) {
          PrinterLog::Write("data", "print %d \"%s\": printing (%u x %u, %u copies)", printNumber, job.name.c_str(),
                            job.width, job.totalLines, job.copies);
        }
        break;
      }
      case 'Y':
        if (n >= static_cast<int>(sizeof(dataport::XYParameters))) {
          job.totalLines = static_cast<uint32_t>(ReadParameters<dataport::XYParameters>(params).totalLines);
          ++job.xyChanges;
          state_->SetTotalLines(job.totalLines);
          PrinterLog::Write("data", "XY: %u lines in all now", job.totalLines);
        }
        break;
      case 'E':
        job.complete = true;
        // The first parameter byte tells whether the sender finished (0) or stopped early.
        job.end = params[0] == 0 ? "XE (all lines sent)" : "XE (sending cut short)";
        stop = true;
        break;
      default:
        // Each unknown capital letter is logged once per connection, through one bit in
        // ignoredLetters; any other byte value is dropped silently.
        if (letter >= 'A' && letter <= 'Z' && !(ignoredLetters & (1u << (letter - 'A')))) {
          ignoredLetters |= 1u << (letter - 'A');
          PrinterLog::Write("data", "X%c ignored", letter);
        }
        break;
    }
  }
  double receiveSeconds = static_cast<double>(platform::TickCount64() - receiveStart) / 1000.0;
  if (!job.complete) PrinterLog::Write("data", "print %d from %s ended: %s", printNumber, peer.c_str(), job.end.c_str());

  // Files: the planes (possibly empty), then the picture.
  if (!out.IsOpen() && job.lines == 0) out.Open(o.outputFolder, fileNumber, job.lineBytes);
  // Without an announced width, the width follows from the line length: 250 bytes at 2 bits give
  // 1000 pixels.
  uint32_t widthPixels = job.width != 0 ? job.width
                                        : job.lineBytes * 8 / static_cast<uint32_t>(job.BitsPerPixel());
  // RenderPng also closes the planes file. It fails for a print without lines or line data, which
  // then reports the picture as "none".
  bool png = out.RenderPng(widthPixels, job.BitsPerPixel(), PlanePicture::TopLevel(job.dropLevels, job.BitsPerPixel()),
                           o.pngMaxWidth, job.resolutionX, job.resolutionY);
  char picture[64] = "none";
  if (png) std::snprintf(picture, sizeof picture, "%d x %d pixels", out.pictureWidth(), out.pictureHeight());

  // The head prints what arrived; a print whose connection broke off stops at once.
  if (job.complete) {
    // After EndReceiving, polls every 10 ms until the head has printed everything or the printer
    // is stopping.
    state_->EndReceiving();
    while (!state_->PrintDone() && !state_->Stopping()) platform::SleepMs(10);
  }
  double printSeconds = state_->PrintSeconds();

  std::string planeList;
  for (int p = 0; p < PrintOutput::kPlanes; ++p) {
    // Lists each plane sent at least once, for example "0 1 3".
    if (job.planesSeen & (1u << p)) planeList += (planeList.empty() ? "" : " ") + std::to_string(p);
  }
  char summary[2048];
  // snprintf cuts the summary at 2048 bytes.
  std::snprintf(summary, sizeof(summary),
                "print: %d\n"
                "from: %s\n"
                "name: %s\n"
                "user text: %s\n"
                "width: %u pixels\n"
                "line bytes: %u\n"
                "bits per pixel: %d\n"
                "drop levels: %d\n"
                "resolution: %u x %u dpi\n"
                "print mode: A %d, direction %d, B %d\n"
                "lines: %u\n"
                "lines announced: %u\n"
                "copies: %u\n"
                "planes: %s\n"
                "data bytes: %llu\n"
                "copies changes (XY): %d\n"
                "end: %s\n"
                "receive seconds: %.3f\n"
                "print seconds: %.3f\n"
                "picture: %s\n",
                printNumber, peer.c_str(), job.name.c_str(), job.userText.c_str(), widthPixels, job.lineBytes,
                job.BitsPerPixel(), job.dropLevels, job.resolutionX, job.resolutionY, job.paramA, job.direction,
                job.paramB, job.lines, job.totalLines, job.copies, planeList.c_str(),
                static_cast<unsigned long long>(job.dataBytes), job.xyChanges, job.end.c_str(), receiveSeconds,
                printSeconds, picture);
  // Ready again before the summary appears: whoever waits for the summary finds the
  // printer idle.
  state_->FinishPrint();
  // Fails when no output file was ever opened, since there is then no base path.
  if (!out.WriteSummary(summary)) PrinterLog::Write("data", "summary of print %d could not be written", printNumber);
  PrinterLog::Write("data", "print %d done: %u lines, planes %s, %llu bytes, %s -> %s.*", printNumber, job.lines,
                    planeList.empty() ? "none" : planeList.c_str(), static_cast<unsigned long long>(job.dataBytes),
                    job.end.c_str(), out.base().c_str());
}
