#include "channels/ControlChannel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "channels/ChannelHost.h"
#include "channels/PrinterStatusChannel.h"
#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "framework/system/HVFfbwf.h"
#include "framework/system/HVFsys.h"

namespace {

// Command names are compared over their own length, so a word that only begins with a
// name is that command.
bool Is(const char* word, const char* name) { return std::strncmp(word, name, std::strlen(name)) == 0; }

uint32_t Le32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

int Net() { return ChannelHost::LogChannel(); }

}  // namespace

ControlChannel::~ControlChannel() = default;

bool ControlChannel::IsSafeFileName(const char* name, size_t size) {
  std::string n(name, strnlen(name, size));
  if (n.empty() || n[0] == '/' || n[0] == '\\') return false;
  for (char c : n)
    if (static_cast<unsigned char>(c) < 0x20 || c == ':') return false;
  size_t start = 0;
  for (;;) {
    size_t end = n.find_first_of("/\\", start);
    std::string part = n.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool ControlChannel::ParseDate(const char* text, size_t size, int64_t& seconds) {
  int digits[14];
  int n = 0;
  for (size_t i = 0; i < size && text[i] && n < 14; ++i)
    if (std::isdigit(static_cast<unsigned char>(text[i]))) digits[n++] = text[i] - '0';
  if (n != 12 && n != 14) return false;
  auto field = [&](int at, int count) {
    int v = 0;
    for (int i = 0; i < count; ++i) v = v * 10 + digits[at + i];
    return v;
  };
  std::tm t{};
  t.tm_year = field(0, 4) - 1900;
  t.tm_mon = field(4, 2) - 1;
  t.tm_mday = field(6, 2);
  t.tm_hour = field(8, 2);
  t.tm_min = field(10, 2);
  t.tm_sec = n == 14 ? field(12, 2) : 0;
  if (t.tm_year < 70 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 ||
      t.tm_min > 59 || t.tm_sec > 59)
    return false;
  t.tm_isdst = -1;
  std::time_t s = std::mktime(&t);
  if (s == static_cast<std::time_t>(-1)) return false;
  seconds = static_cast<int64_t>(s);
  return true;
}

void ControlChannel::SetClock(const char* date) {
  ChannelHost* host = host_;
  if (!host || !host->IsEmbedded()) {
    // Setting the clock needs privileges that only the embedded installation grants.
    theLog().Write(Net(), "ControlPort: set_date %.16s (clock left unchanged)", date);
    return;
  }
  int64_t seconds = 0;
  if (!ParseDate(date, kDateSize, seconds)) {
    theLog().Write(Net(), "ControlPort: set_date %.16s is no date", date);
    return;
  }
  // The command line holds only the number made here, never the text from the network.
  char command[64];
  std::snprintf(command, sizeof command, "date -s @%lld", static_cast<long long>(seconds));
  int result = HVFsys::Exec(command, true);
  theLog().Write(Net(), "ControlPort: set_date %.16s: %s (%d)", date, command, result);
}

uint8_t ControlChannel::PrinterReply(HVFsocket& printer) {
  uint8_t reply = 0;
  if (!printer.IsConnected()) return 0;
  if (printer.Receive(&reply, 1, true) != 1) {
    printer.Close();
    return 0;
  }
  return reply;
}

bool ControlChannel::Pipe(HVFsocket& printer, uint32_t length) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint32_t>(length, kChunk)));
  for (uint32_t left = length; left > 0;) {
    int n = static_cast<int>(std::min<uint32_t>(left, kChunk));
    if (Receive(buffer.data(), n, true) != n) return false;
    if (printer.IsConnected() && printer.Send(buffer.data(), n) != n) printer.Close();
    left -= static_cast<uint32_t>(n);
  }
  return true;
}

bool ControlChannel::StoreUpdate() {
  uint8_t field[4];
  if (Receive(field, 4, true) != 4) return false;
  const uint32_t length = Le32(field);
  const std::string path = platform::NativePath(kUpdatePackage);
  const std::string part = path + ".part";
  platform::MakeDirs(platform::ParentDir(path));
  ChannelHost* host = host_;
  uint64_t freeBytes = 0;
  if (host && host->SystemVolumeFree(freeBytes) && length > freeBytes) {
    // A package that cannot fit would fill the system volume on its way and fail anyway.
    // Its bytes are taken and dropped, so that the RIP reads the answer after sending.
    theLog().Write(Net(), "ControlPort: update refused, %u bytes and %llu free on the system volume", length,
                   static_cast<unsigned long long>(freeBytes));
    std::vector<uint8_t> sink(static_cast<size_t>(std::min<uint32_t>(length, kChunk)));
    for (uint32_t left = length; left > 0;) {
      int n = static_cast<int>(std::min<uint32_t>(left, kChunk));
      if (Receive(sink.data(), n, true) != n) return false;
      left -= static_cast<uint32_t>(n);
    }
    uint8_t zero = 0;
    Send(&zero, 1);
    return false;
  }
  // The package is received into a file beside the final one and only renamed once it
  // is complete, so that a broken transfer never leaves a partial package to install.
  platform::OutputFile f;
  if (!f.Open(part)) theLog().Write(Net(), "ControlPort: cannot create %s", part.c_str());
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint32_t>(length, kChunk)));
  bool written = f.IsOpen();
  for (uint32_t left = length; left > 0;) {
    int n = static_cast<int>(std::min<uint32_t>(left, kChunk));
    if (Receive(buffer.data(), n, true) != n) {
      theLog().Write(Net(), "ControlPort: update broken off, %u of %u bytes missing", left, length);
      f.Close();
      platform::RemoveFile(part);
      return false;
    }
    if (written && !f.Write(buffer.data(), static_cast<size_t>(n))) written = false;
    left -= static_cast<uint32_t>(n);
  }
  written = f.Sync() && written;
  written = f.Close() && written;
  written = written && platform::MoveFile(part, path);
  if (!written) {
    // The RIP learns that nothing was stored; the run goes on.
    platform::RemoveFile(part);
    theLog().Write(Net(), "ControlPort: cannot store the update package %s", path.c_str());
    uint8_t zero = 0;
    Send(&zero, 1);
    return false;
  }
  HVFfbwf::CommitFile(kUpdatePackage, true);
  theLog().Write(Net(), "ControlPort: application update stored (%u bytes)", length);
  uint8_t one = 1;
  Send(&one, 1);
  if (host) host->EndForUpdate();
  return false;  // the exchange ends the connection
}

bool ControlChannel::Exchange(const char* word, HVFsocket& printer) {
  if (Is(word, "local")) return true;
  if (Is(word, "fw_update")) {
    uint8_t field[4];
    if (Receive(field, 4, true) != 4) return false;
    if (printer.IsConnected() && printer.Send(field, 4) != 4) printer.Close();
    if (!Pipe(printer, Le32(field))) return false;
    uint8_t reply = PrinterReply(printer);
    Send(&reply, 1);
    return false;  // the exchange ends the connection
  }
  if (Is(word, "bv_update")) return StoreUpdate();
  if (Is(word, "copyfile")) {
    uint8_t reply = PrinterReply(printer);
    if (Send(&reply, 1) != 1) return false;
    char name[kFileNameSize];
    if (Receive(name, kFileNameSize, true) != kFileNameSize) return false;
    if (!IsSafeFileName(name, sizeof name)) {
      // The printer is in the middle of the exchange: both connections end, so that
      // neither side takes the bytes that follow for something else.
      theLog().Write(Net(), "ControlPort: copyfile refused, unsafe file name \"%.64s\"", name);
      return false;
    }
    if (printer.IsConnected() && printer.Send(name, kFileNameSize) != kFileNameSize) printer.Close();
    uint8_t field[4];
    if (Receive(field, 4, true) != 4) return false;
    if (printer.IsConnected() && printer.Send(field, 4) != 4) printer.Close();
    return Pipe(printer, Le32(field));
  }
  if (Is(word, "set_date")) {
    uint8_t reply = PrinterReply(printer);
    if (Send(&reply, 1) != 1) return false;
    char date[kDateSize + 1] = {};
    if (Receive(date, kDateSize, true) != kDateSize) return false;
    if (printer.IsConnected() && printer.Send(date, kDateSize) != kDateSize) printer.Close();
    SetClock(date);
    return true;
  }
  return true;
}

void ControlChannel::Run() {
  ChannelHost* host = host_;
  if (!host) return;
  HVFsocket printer;
  // Without a printer (offline) there is nothing to connect to: every command is then
  // answered with 0 at once instead of the relay waiting for ever on the accept thread.
  if (!host->StatusChannel().IsOffline()) {
    std::string address = host->PrinterAddress();
    printer.Connect("PrinterControl", address.c_str(), host->PrinterControlPort(), 0, false);
  }
  for (;;) {
    char word[kWordSize + 1] = {};
    if (Receive(word, kWordSize, true) != kWordSize) break;
    if (printer.IsConnected()) {
      if (printer.Send(word, kWordSize) != kWordSize) printer.Close();
      if (!Exchange(word, printer)) break;
    }
    uint8_t reply = PrinterReply(printer);
    if (Send(&reply, 1) != 1) break;
  }
  printer.Close();
}
