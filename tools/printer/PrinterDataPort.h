#pragma once
// Data port (9100): sends a 32-byte random challenge, checks the XA answer (MD5 of the
// challenge followed by the 22-byte data-port key), then reads the packet stream of one
// print ("X", letter, parameter length n, max(n, 1) parameter bytes; XD and XI carry
// further bytes) and prints it: lines are written to the output folder as they arrive
// and the simulated print head follows at the configured speed. Connections are served
// one after another, as a printer prints one job at a time.
#include <cstdint>

#include <memory>

#include "channels/DataPortFormat.h"
#include "framework/net/HVFsocket.h"

class PrinterState;

class PrinterDataPort : public HVFsocket {
 public:
  static constexpr int kChallengeBytes = dataport::kChallengeSize;
  static constexpr int kAnswerBytes = dataport::kAnswerSize;
  static constexpr int kReadAheadBytes = 524288;
  static constexpr uint32_t kMaxWidthPixels = 4000000;
  static constexpr uint32_t kMaxLineBytes = 16 * 1024 * 1024;

  explicit PrinterDataPort(std::shared_ptr<PrinterState> state) : state_(std::move(state)) {}
  PrinterDataPort(const PrinterDataPort&) = default;
  PrinterDataPort* Clone() const override { return new PrinterDataPort(*this); }
  void Run() override;

  // The expected XA answer: MD5 of the challenge followed by the key.
  static void Answer(const uint8_t challenge[kChallengeBytes], const uint8_t key[dataport::kKeySize], uint8_t out[kAnswerBytes]);

 private:
  std::shared_ptr<PrinterState> state_;  // shared with the copies, which may outlive the listener
};
