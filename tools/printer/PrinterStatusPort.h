#pragma once
// Status port (9101): a request number as one byte, answered with a 16-bit little-endian
// length and that many bytes (request 3: a 32-bit length). A thread per connection.
#include <cstdint>
#include <vector>

#include <memory>

#include "framework/net/HVFsocket.h"

class PrinterState;

class PrinterStatusPort : public HVFsocket {
 public:
  explicit PrinterStatusPort(std::shared_ptr<PrinterState> state) : state_(std::move(state)) {}
  PrinterStatusPort(const PrinterStatusPort&) = default;
  PrinterStatusPort* Clone() const override { return new PrinterStatusPort(*this); }
  void Run() override;

  // The whole reply (length field and body) to request `request`.
  static std::vector<uint8_t> Reply(PrinterState& state, int request);

 private:
  std::shared_ptr<PrinterState> state_;  // shared with the copies, which may outlive the listener
};
