#pragma once
// The controller's own web server (port 80): one page with the printer's state, print
// modes and the print in progress, answered as HTTP/1.1 with a Content-Length and the
// connection closed after each answer. A thread per connection.
#include <memory>
#include <string>

#include "framework/net/HVFsocket.h"

class PrinterState;

class PrinterWebPort : public HVFsocket {
 public:
  static constexpr int kMaxHeadBytes = 16384;
  static constexpr int kReceiveTimeoutMs = 5000;

  explicit PrinterWebPort(std::shared_ptr<PrinterState> state) : state_(std::move(state)) {}
  PrinterWebPort(const PrinterWebPort&) = default;
  PrinterWebPort* Clone() const override { return new PrinterWebPort(*this); }
  void Run() override;

  // The complete answer (status line, headers, body) to a request head.
  static std::string Answer(PrinterState& state, const std::string& head);
  static std::string EscapeHtml(const std::string& text);

 private:
  std::shared_ptr<PrinterState> state_;  // shared with the copies, which may outlive the listener
};
