/*
 * Serves one control-port connection per object copy. Run reads the first 16-byte word and then
 * either hands the connection to ServeLink, or loops over ServeCommand. ServeLink pushes update
 * records built from the shared PrinterState until the link closes or the printer stops.
 * ServeCommand answers each command word and runs the extra byte exchanges of uploads and date
 * setting. ReceiveFile writes an upload into a ".part" file that is moved into place only after
 * every byte arrived.
 */
#include "tools/printer/PrinterControlPort.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "tools/printer/PrinterLog.h"
#include "tools/printer/PrinterRecords.h"
#include "tools/printer/PrinterState.h"

namespace {

constexpr int kLinkPollMs = 100;  // a control link checks for due records this often

bool StartsWith(const char* word, const char* prefix) {
  // True when word begins with every character of prefix, so "bv_connect" followed by padding
  // bytes still matches.
  return std::strncmp(word, prefix, std::strlen(prefix)) == 0;
}

uint32_t Le32(const uint8_t* b) {
  // Little-endian: the bytes 0x10 0x27 0x00 0x00 give 10000.
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

std::string PrinterControlPort::SafeFileName(const char* name, size_t size) {
  // strnlen stops at size, so a name field without a terminating zero is read only within its
  // buffer.
  std::string n(name, strnlen(name, size));
  size_t slash = n.find_last_of("/\\");
  // Keeps only the text after the last '/' or '\': "../x/a b.txt" becomes "a b.txt", and then
  // "a_b.txt" below.
  if (slash != std::string::npos) n = n.substr(slash + 1);
  for (char& c : n) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) c = '_';
  }
  // A name of only "." or ".." would point at the folder itself or its parent, so these and an
  // empty name become "unnamed".
  if (n.empty() || n == "." || n == "..") n = "unnamed";
  return n;
}

bool PrinterControlPort::SendReply(uint8_t value) { return Send(&value, 1) == 1; }

bool PrinterControlPort::SendUpdate(uint8_t linkState, uint32_t sequence) {
  PrinterUpdateRecord r;
  // Zeroing first leaves every unset byte of the record zero, and strncpy with size-1 keeps a
  // terminating zero in each text field.
  std::memset(&r, 0, sizeof(r));
  std::strncpy(r.tag, "printer-update", sizeof(r.tag) - 1);
  r.sequence = sequence;
  std::strncpy(r.printerName, state_->options().printerName.c_str(), sizeof(r.printerName) - 1);
  PrinterStatusRecord s = state_->Status();
  r.linkState = linkState;
  r.printerState = s.state;
  r.progress = s.progress;
  r.printedMm = s.printedMm;
  r.printCount = s.printCount;
  return Send(&r, sizeof(r)) == static_cast<int>(sizeof(r));
}

bool PrinterControlPort::ReceiveFile(const std::string& path, uint32_t length) {
  const PrinterOptions& o = state_->options();
  // Refused before any data byte is read; both callers then end the connection.
  if (length > o.maxUploadBytes) {
    PrinterLog::Write("control", "file of %u bytes refused (more than --max-upload %lld)", length,
                      static_cast<long long>(o.maxUploadBytes));
    return false;
  }
  platform::MakeDirs(platform::ParentDir(path));
  std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  // Without a file the bytes are still received, so the connection stays in step with the sender.
  if (!f) PrinterLog::Write("control", "cannot create %s: the data are received and dropped", part.c_str());
  std::vector<uint8_t> buf(1 << 16);
  uint32_t left = length;
  bool ok = true;
  while (left > 0) {
    int n = static_cast<int>(std::min<uint32_t>(left, static_cast<uint32_t>(buf.size())));
    if (Receive(buf.data(), n, true) != n) {
      PrinterLog::Write("control", "file transfer broken off with %u of %u bytes missing", left, length);
      ok = false;
      break;
    }
    // After a write error the part file is removed, but the loop still drains the rest of the
    // data.
    if (f && std::fwrite(buf.data(), 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
      PrinterLog::Write("control", "cannot write %s", part.c_str());
      std::fclose(f);
      f = nullptr;
      platform::RemoveFile(part);
    }
    left -= static_cast<uint32_t>(n);
  }
  if (f) {
    bool closed = std::fclose(f) == 0;
    if (ok && closed) {
      // The data reach path only through this move, after a complete transfer and a clean close.
      // The return value reports only whether all bytes arrived, not whether they were kept.
      platform::MoveFile(part, path);
      PrinterLog::Write("control", "received %u bytes into %s", length, path.c_str());
    } else {
      platform::RemoveFile(part);
    }
  }
  return ok;
}

void PrinterControlPort::Run() {
  std::string peer = PeerAddress();
  // No receive time-out: Brevant opens its relay connection when a RIP connects to it and
  // sends the first command word whenever that RIP does, possibly much later.
  char word[kWordBytes + 1] = {};
  // word is one byte longer than kWordBytes and starts zeroed, so even a full 16-byte word is
  // terminated for StartsWith and logging.
  int r = Receive(word, kWordBytes, true);
  if (r <= 0) {
    PrinterLog::Write("control", "connection from %s closed before its first command", peer.c_str());
    return;
  }
  if (StartsWith(word, "bv_connect")) {
    ServeLink(peer);
    return;
  }
  PrinterLog::Write("control", "command connection from %s", peer.c_str());
  while (ServeCommand(word, peer)) {
    // Clearing keeps bytes of the previous command from showing through after a shorter read.
    std::memset(word, 0, sizeof(word));
    if (Receive(word, kWordBytes, true) <= 0) break;
  }
  PrinterLog::Write("control", "command connection from %s closed", peer.c_str());
}

void PrinterControlPort::ServeLink(const std::string& peer) {
  char version[kWordBytes + 1] = {};
  if (Receive(version, kWordBytes, true) <= 0) {
    PrinterLog::Write("control", "control link from %s closed before its version", peer.c_str());
    return;
  }
  PrinterLog::Write("control", "control link from %s, Brevant version %.16s", peer.c_str(), version);
  const PrinterOptions& o = state_->options();
  uint64_t start = platform::TickCount64();
  // With a ready delay of 0 the configured link state is sent from the first record on; otherwise
  // state 1 is sent until the delay has passed.
  bool ready = o.readyDelayMs == 0;
  uint32_t sequence = 0;
  uint32_t seenChanges = state_->Changes();
  uint64_t lastSent = start;
  if (!SendUpdate(static_cast<uint8_t>(ready ? o.linkState : 1), ++sequence)) return;
  // One thread serves the link: single-byte reads with a short time-out let it notice
  // both a closed link and records that fall due.
  SetReceiveTimeout(kLinkPollMs);
  for (;;) {
    uint8_t b;
    int r = Receive(&b, 1, true);
    // A negative result ends the link. A time-out or a received byte only lets the checks below
    // run, and the byte itself is not used.
    if (r < 0) break;
    if (state_->Stopping()) break;
    uint64_t now = platform::TickCount64();
    bool due = false;
    if (!ready && now - start >= static_cast<uint64_t>(o.readyDelayMs)) {
      ready = true;
      due = true;
      PrinterLog::Write("control", "printer ready (link state %d) on the link from %s", o.linkState, peer.c_str());
    }
    uint32_t changes = state_->Changes();
    if (changes != seenChanges) {
      seenChanges = changes;
      due = true;
    }
    // With an update interval of 5 s, a record goes out at least every 5000 ms, checked once per
    // 100 ms poll.
    if (now - lastSent >= static_cast<uint64_t>(o.updateIntervalS) * 1000) due = true;
    if (due) {
      if (!SendUpdate(static_cast<uint8_t>(ready ? o.linkState : 1), ++sequence)) break;
      lastSent = now;
    }
  }
  PrinterLog::Write("control", "control link from %s closed after %u records", peer.c_str(), sequence);
}

bool PrinterControlPort::ServeCommand(const char* word, const std::string& peer) {
  const PrinterOptions& o = state_->options();
  char shown[kWordBytes + 1] = {};
  std::memcpy(shown, word, kWordBytes);
  if (StartsWith(word, "fw_update")) {
    uint8_t len[4];
    if (Receive(len, 4, true) != 4) return false;
    uint32_t length = Le32(len);
    PrinterLog::Write("control", "fw_update of %u bytes from %s", length, peer.c_str());
    char name[64];
    // Static and atomic, so uploads handled by concurrent connection threads within the same
    // second still get distinct names.
    static std::atomic<unsigned> counter{0};
    std::snprintf(name, sizeof(name), "fw_update-%lld-%u.bin", static_cast<long long>(platform::NowSeconds()),
                  counter.fetch_add(1) + 1);
    bool ok = ReceiveFile(platform::JoinPath(platform::JoinPath(o.outputFolder, "firmware"), name), length);
    // The reply byte follows only a complete transfer. Either way the connection then ends.
    if (ok) SendReply(1);
    return false;  // the exchange ends the connection
  }
  if (StartsWith(word, "copyfile")) {
    // copyfile is acknowledged before its 64-byte name and 4-byte length arrive, and acknowledged
    // again after the data.
    if (!SendReply(1)) return false;
    char fileName[kFileNameBytes];
    uint8_t len[4];
    if (Receive(fileName, kFileNameBytes, true) != kFileNameBytes || Receive(len, 4, true) != 4) return false;
    std::string safe = SafeFileName(fileName, sizeof(fileName));
    uint32_t length = Le32(len);
    PrinterLog::Write("control", "copyfile \"%s\" (%u bytes) from %s", safe.c_str(), length, peer.c_str());
    if (!ReceiveFile(platform::JoinPath(platform::JoinPath(o.outputFolder, "files"), safe), length)) return false;
    return SendReply(1);
  }
  if (StartsWith(word, "set_date")) {
    if (!SendReply(1)) return false;
    char date[kWordBytes + 1] = {};
    if (Receive(date, kWordBytes, true) != kWordBytes) return false;
    // The substitute only notes the date; the clock of the machine it runs on stays as it is.
    PrinterLog::Write("control", "set_date \"%.16s\" from %s (noted, clock unchanged)", date, peer.c_str());
    return SendReply(1);
  }
  // "local" and "bv_update" get 1 with no further exchange. Any other word gets 0, and the
  // connection continues while the reply can be sent.
  bool known = StartsWith(word, "local") || StartsWith(word, "bv_update");
  PrinterLog::Write("control", "command \"%s\" from %s: reply %d", shown, peer.c_str(), known ? 1 : 0);
  return SendReply(known ? 1 : 0);
}
