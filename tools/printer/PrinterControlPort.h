#pragma once
// Control port (9102), a thread per connection. A connection that starts with
// "bv_connect" and a version (16 bytes each) is a control link: the controller sends it
// 256-byte update records (state "starting" until the ready delay has passed, then the
// configured link state; again whenever printing starts or ends, and at least every
// update interval). Any other connection carries 16-byte command words, each answered
// with one reply byte (1 done, 0 unknown) plus the exchanges of "fw_update", "copyfile"
// and "set_date".
#include <cstdint>
#include <string>

#include <memory>

#include "framework/net/HVFsocket.h"

class PrinterState;

class PrinterControlPort : public HVFsocket {
 public:
  static constexpr int kWordBytes = 16;
  static constexpr int kFileNameBytes = 64;

  explicit PrinterControlPort(std::shared_ptr<PrinterState> state) : state_(std::move(state)) {}
  PrinterControlPort(const PrinterControlPort&) = default;
  PrinterControlPort* Clone() const override { return new PrinterControlPort(*this); }
  void Run() override;

  // A name from the network made safe as a file name in one folder: its last path
  // component, characters outside [A-Za-z0-9._-] replaced by '_', never "." or "..".
  static std::string SafeFileName(const char* name, size_t size);

 private:
  void ServeLink(const std::string& peer);
  bool ServeCommand(const char* word, const std::string& peer);  // false ends the connection
  // Receives `length` bytes into a new file `path` (nothing kept on failure).
  bool ReceiveFile(const std::string& path, uint32_t length);
  bool SendReply(uint8_t value);
  bool SendUpdate(uint8_t linkState, uint32_t sequence);

  std::shared_ptr<PrinterState> state_;  // shared with the copies, which may outlive the listener
};
