#pragma once
// Control port (TCP 9102, "BV-ControlPort", one connection at a time on the accept
// thread, logged): relays a RIP's 16-byte command words to the printer's control port and
// the printer's reply bytes back. The application update ("bv_update") is kept here:
// the package is stored as "C:/Updates/fw_update.pkg" and the run ends so that the
// process exits with code 1 and whatever started it installs the package.
#include <cstddef>
#include <cstdint>
#include <string>

#include "channels/ChannelHost.h"
#include "framework/net/HVFsocket.h"

class ControlChannel : public HVFsocket {
 public:
  static constexpr int kWordSize = 16;
  static constexpr int kFileNameSize = 64;
  static constexpr int kDateSize = 16;
  static constexpr int kChunk = 64 * 1024;  // relayed and stored data move in pieces this large
  static constexpr const char* kUpdatePackage = "C:/Updates/fw_update.pkg";

  explicit ControlChannel(ChannelHost& host) : host_(&host) {}
  ControlChannel(const ControlChannel& other) = default;
  ~ControlChannel() override;
  HVFsocket* Clone() const override { return new ControlChannel(*this); }
  // One RIP connection (see the class comment).
  void Run() override;

  // True when `name` (at most `size` bytes, NUL-terminated within them or not) is a
  // relative path that stays inside the folder it is meant for: not empty, no leading
  // slash or backslash, no drive letter or other ':', no ".." component, no control
  // characters.
  static bool IsSafeFileName(const char* name, size_t size);
  // Local time of a date text (its first 12 or 14 digits: YYYYMMDDhhmm[ss], any other
  // characters between them ignored) as seconds since 1970; false when it is no date.
  static bool ParseDate(const char* text, size_t size, int64_t& seconds);

 private:
  // The exchanges after the command word; false ends the connection.
  bool Exchange(const char* word, HVFsocket& printer);
  bool StoreUpdate();
  ChannelHost* host_;  // copied into every connection
  // Receives `length` bytes from the RIP and sends them on to the printer while it is
  // up (a printer that fails is closed and the rest is still taken from the RIP, so
  // that the RIP's stream stays in step). False when the RIP fails.
  bool Pipe(HVFsocket& printer, uint32_t length);
  // The printer's reply byte (0 when it is down or the receive fails).
  static uint8_t PrinterReply(HVFsocket& printer);
  void SetClock(const char* date);
};
