/*
 * Prints a picture or test pattern on a printer over its data port. Run opens the source,
 * optionally looks up the print mode on the status port, and checks that one plane line fits what
 * DataPortWriter can send. Converse then does the whole data-port session: the challenge answer,
 * the header records, each line separated, screened and sent plane by plane, the end record, and a
 * wait for the receiver to close. LookUpMode writes the mode's values into the options `o_` that
 * Converse reads, and Pace and Progress share the start tick Converse sets.
 */
#include "tools/rip/JobSender.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "channels/DataPortWriter.h"
#include "framework/platform/Time.h"
#include "tools/rip/ErrorDiffusion.h"
#include "tools/rip/InkSeparator.h"
#include "tools/rip/PatternSource.h"
#include "tools/rip/PictureSource.h"
#include "tools/rip/RipLink.h"
#include "tools/rip/StatusClient.h"

namespace {

constexpr uint64_t kProgressEveryMs = 1000;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string LevelList(const std::vector<uint8_t>& levels) {
  std::string s;
  for (uint8_t v : levels) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s;
}

}  // namespace

bool JobSender::OpenSource(std::string& error) {
  if (!o_.pattern.empty()) {
    auto p = std::make_unique<PatternSource>();
    if (!p->Init(o_.pattern, o_.width, o_.height, o_.cell)) {
      error = "unknown pattern " + o_.pattern;
      return false;
    }
    source_ = std::move(p);
    return true;
  }
  auto p = std::make_unique<PictureSource>();
  // Without a pattern, the first argument names the picture file.
  if (!p->Load(o_.arguments[0], o_.width, o_.height, error)) return false;
  source_ = std::move(p);
  return true;
}

bool JobSender::LookUpMode(std::string& error) {
  RipLink link;
  if (!link.Connect("RipStatus", o_.host, o_.statusPort, o_.connectTimeoutS, o_.timeoutS, error)) {
    error = "print mode: " + error;
    return false;
  }
  std::vector<uint8_t> reply;
  // Request 5 returns the printer's list of print modes.
  if (!StatusClient::Request(link, 5, reply, error)) {
    error = "print mode: " + error;
    return false;
  }
  link.Close();
  const auto modes = StatusClient::Modes(reply);
  const PrintModeEntry* found = nullptr;
  for (const PrintModeEntry& m : modes) {
    // A one-character mode matches a mode letter (case sensitive); any mode matches a name
    // regardless of case. The first entry that matches wins.
    const bool byLetter = o_.mode.size() == 1 && m.letter == o_.mode[0];
    const bool byName = Lower(m.name) == Lower(o_.mode);
    if (byLetter || byName) {
      found = &m;
      break;
    }
  }
  if (!found) {
    std::string known;
    for (const PrintModeEntry& m : modes) known += std::string(known.empty() ? "" : ", ") + m.letter + " \"" + m.name + "\"";
    error = "print mode \"" + o_.mode + "\" is not in the list of " + link.Where() + " (" +
            (known.empty() ? "the list is empty" : known) + ")";
    return false;
  }
  o_.resolutionX = found->resolutionX;
  o_.resolutionY = found->resolutionY;
  o_.modeA = found->modeA;
  o_.modeB = found->modeB;
  o_.direction = found->direction;
  o_.drops = found->dropLevelCount;
  // 15 is the largest drop size a 4-bit pixel can hold.
  if (o_.drops < 1 || o_.drops > 15) {
    error = "print mode \"" + o_.mode + "\" has " + std::to_string(o_.drops) + " drop levels; 1..15 can be sent";
    return false;
  }
  if (o_.levels.empty()) {
    // A mode lettered "A" prints the three-level drop set.
    if ((found->letter == 'A' || found->letter == 'a') && o_.drops == 3) o_.levels = {1, 2, 3};
    else o_.DefaultLevels(found->dropLevelMask);
  }
  if (!o_.ResolveDrops(error)) {
    error = "print mode \"" + o_.mode + "\": " + error;
    return false;
  }
  if (!o_.quiet) {
    std::printf("print mode %c \"%s\": %dx%d dpi, A %d, B %d, direction %d, %d drop levels (%s)\n", found->letter,
                found->name, o_.resolutionX, o_.resolutionY, o_.modeA, o_.modeB, o_.direction, o_.drops,
                LevelList(o_.levels).c_str());
  }
  return true;
}

bool JobSender::Run(std::string& error) {
  if (!OpenSource(error)) return false;
  if (!o_.mode.empty() && !LookUpMode(error)) return false;
  // Read only after LookUpMode has had its chance to change o_.drops and o_.levels.
  const int bits = o_.BitsPerPixel();
  const int bytesPerLine = ErrorDiffusion::BytesPerLine(source_->Width(), bits);
  if (bytesPerLine > DataPortWriter::kMaxPlaneBytes) {
    error = "a line of " + std::to_string(source_->Width()) + " pixels takes " + std::to_string(bytesPerLine) +
            " bytes per plane; at most " + std::to_string(DataPortWriter::kMaxPlaneBytes) + " can be sent";
    return false;
  }
  if (o_.name.empty()) o_.name = source_->Describe();
  return Converse(error);
}

void JobSender::Progress(int64_t line, int64_t lines, uint64_t bytes, bool last) {
  if (o_.quiet) return;
  const uint64_t now = platform::TickCount64();
  // Lines are printed at most once a second; the last call always prints.
  if (!last && now - lastProgressTick_ < kProgressEveryMs) return;
  lastProgressTick_ = now;
  const double seconds = std::max<uint64_t>(1, now - startTick_) / 1000.0;
  std::printf("  %lld/%lld lines (%lld%%), %.1f MB, %.1f MB/s\n", static_cast<long long>(line),
              static_cast<long long>(lines), static_cast<long long>(lines > 0 ? line * 100 / lines : 100),
              static_cast<double>(bytes) / 1e6, static_cast<double>(bytes) / 1e6 / seconds);
  std::fflush(stdout);
}

void JobSender::Pace(uint64_t bytes) {
  if (o_.rateMbps <= 0) return;
  // The time the bytes should have taken at the set rate. For example, 12.5 MB at 100 Mbit/s is
  // due after 1000 ms; if 600 ms have passed, it sleeps 400 ms. One call never sleeps more than 60
  // s.
  const double dueMs = static_cast<double>(bytes) * 8.0 / (o_.rateMbps * 1e6) * 1000.0;
  const double spentMs = static_cast<double>(platform::TickCount64() - startTick_);
  if (dueMs > spentMs) platform::SleepMs(static_cast<uint32_t>(std::min(dueMs - spentMs, 60000.0)));
}

bool JobSender::Converse(std::string& error) {
  const int width = source_->Width();
  const int height = source_->Height();
  const int bits = o_.BitsPerPixel();
  // A negative o_.lines sends the whole picture; a larger one is cut to the picture's height.
  const int64_t lines = o_.lines >= 0 ? std::min<int64_t>(o_.lines, height) : height;
  const int port = o_.CommandPort();

  if (!o_.quiet) {
    std::printf("sending \"%s\" (%s) to %s:%d: %dx%d pixels, %d inks, %d drop levels (%s), %d bits per pixel, "
                "%dx%d dpi\n",
                o_.name.c_str(), source_->Describe().c_str(), o_.host.c_str(), port, width, height, o_.planes,
                o_.drops, LevelList(o_.levels).c_str(), bits, o_.resolutionX, o_.resolutionY);
    std::fflush(stdout);
  }

  RipLink link;
  if (!link.Connect("RipData", o_.host, port, o_.connectTimeoutS, o_.timeoutS, error)) return false;
  uint8_t challenge[DataPortWriter::kChallengeSize];
  if (!link.ReceiveExact(challenge, sizeof(challenge), "challenge", error)) return false;

  DataPortWriter writer(DataPortWriter::SocketSink(link.socket()));
  if (!writer.Answer(DataPortWriter::ChallengeAnswer(challenge, o_.key))) {
    error = "the challenge answer could not be sent to " + link.Where();
    return false;
  }
  // The receiver never speaks after the challenge; one that closes now refused the answer.
  if (link.ClosedWithin(kChallengeWaitForCloseMs)) {
    error = link.Where() + " refused the challenge answer and closed the connection (is the data-port key right? "
            "see --key)";
    return false;
  }

  // Timing starts after the challenge, so the connect and handshake count neither toward the rate
  // nor toward the MB/s shown.
  startTick_ = lastProgressTick_ = platform::TickCount64();
  // With a rate set, the send buffer is kept at 64 KiB.
  link.socket().EnableBufferedSend(o_.rateMbps > 0 ? 64 * 1024 : kSendBufferBytes);

  bool ok = writer.JobName(o_.name);
  // Optional records are sent only when their option is set. Once one send fails, `ok` stays false
  // and no later record is attempted.
  if (o_.profile) ok = ok && writer.Profile(*o_.profile);
  ok = ok && writer.Size(width, height) &&
       writer.Resolution(static_cast<int16_t>(o_.resolutionX), static_cast<int16_t>(o_.resolutionY)) &&
       writer.PrintMode(static_cast<uint8_t>(o_.modeA), static_cast<uint8_t>(o_.direction),
                        static_cast<uint8_t>(o_.modeB)) &&
       writer.DropLevels(o_.levels.data(), static_cast<int>(o_.levels.size()));
  if (o_.copies) ok = ok && writer.Copies(static_cast<int16_t>(*o_.copies));
  if (o_.placement) ok = ok && writer.Placement((*o_.placement)[0], (*o_.placement)[1]);
  if (o_.repeat) ok = ok && writer.Repeat((*o_.repeat)[0], (*o_.repeat)[1], (*o_.repeat)[2], (*o_.repeat)[3]);
  if (o_.userText) ok = ok && writer.UserText(*o_.userText);
  if (ok && o_.preview) {
    int pw = 0, ph = 0;
    std::vector<uint8_t> rgb;
    source_->MakePreview(o_.previewSize, pw, ph, rgb);
    ok = writer.Preview(pw, ph, rgb.data());
  }
  if (!ok) {
    error = "the header could not be sent to " + link.Where() + " (the connection was lost)";
    return false;
  }

  InkSeparator separator(o_.planes);
  std::vector<ErrorDiffusion> screens;
  screens.reserve(InkSeparator::kPlanes);
  // Each plane keeps its own diffusion state for all its lines, so one screen per plane is created
  // up front. reserve keeps them from moving while they are added.
  for (int p = 0; p < InkSeparator::kPlanes; ++p) screens.emplace_back(width, o_.drops, bits);
  std::vector<float> amounts[InkSeparator::kPlanes];
  std::vector<uint8_t> planeLine(static_cast<size_t>(ErrorDiffusion::BytesPerLine(width, bits)));
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);

  for (int64_t y = 0; y < lines; ++y) {
    source_->ReadLine(static_cast<int>(y), rgb.data());
    separator.Separate(rgb.data(), width, amounts);
    for (int p = 0; p < InkSeparator::kPlanes && ok; ++p) {
      if (!separator.Uses(p)) continue;
      // A plane without any drop in this line is not sent: the receiver takes it as empty.
      if (screens[static_cast<size_t>(p)].Line(amounts[p].data(), planeLine.data())) {
        ok = writer.PlaneData(p, planeLine.data(), static_cast<int>(planeLine.size()));
      }
    }
    // The end-of-line record goes out for every line, even one in which no plane had a drop.
    ok = ok && writer.EndOfLine();
    if (!ok) {
      // Buffered sending fails on its own thread: the line count is what can be told.
      error = "the connection to " + link.Where() + " was lost after " + std::to_string(y) + " of " +
              std::to_string(lines) + " lines";
      return false;
    }
    Pace(writer.BytesWritten());
    Progress(y + 1, lines, writer.BytesWritten(), false);
  }
  // Flush what is buffered: the first push starts the last transfer, the second waits for
  // it, so a failure of either means the end did not arrive.
  if (!writer.End(lines < height) || link.socket().Send(nullptr, 0) < 0 || link.socket().Send(nullptr, 0) < 0) {
    error = "the end of the image could not be sent to " + link.Where();
    return false;
  }
  Progress(lines, lines, writer.BytesWritten(), true);
  const double seconds = std::max<uint64_t>(1, platform::TickCount64() - startTick_) / 1000.0;
  // The receiver closes once it has taken the image; give it the time-out to do so.
  const bool closed = link.ClosedWithin(o_.timeoutS * 1000);
  link.Close();
  if (!o_.quiet) {
    std::printf("sent \"%s\": %lld of %d lines, %llu bytes in %.2f s (%.1f MB/s)%s\n", o_.name.c_str(),
                static_cast<long long>(lines), height, static_cast<unsigned long long>(writer.BytesWritten()), seconds,
                static_cast<double>(writer.BytesWritten()) / 1e6 / seconds,
                closed ? "" : "; the receiver kept the connection open");
  }
  return true;
}
