#pragma once
// What the controller knows at any moment: its settings, its print modes and the print in
// progress. The print is simulated as a print head that moves at the configured speed
// and never runs ahead of the lines that have arrived. Shared by every port; all members
// are thread-safe.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/printer/PrinterOptions.h"
#include "tools/printer/PrinterRecords.h"

class PrinterState {
 public:
  PrinterState(const PrinterOptions& options, std::vector<PrinterModeRecord> modes);

  const PrinterOptions& options() const { return options_; }
  const std::vector<PrinterModeRecord>& modes() const { return modes_; }  // fixed after start

  // --- the print (data-port thread) ---
  // A new print begins: counters reset, the printer stays ready until its first line.
  int BeginPrint();
  void SetTotalLines(uint32_t totalLines);
  void SetCopies(uint32_t copies);
  void SetResolutionY(uint16_t dpi);
  void SetModeLetter(char letter);
  // One more line arrived; the first one starts printing (state 9).
  void LineReceived();
  // No more lines will come; printing goes on until the head has printed what arrived.
  void EndReceiving();
  // True once the head has printed every line that arrived after EndReceiving.
  bool PrintDone();
  // The print ends now (connection lost, or printing done): the printer is ready again.
  void FinishPrint();
  // Seconds from the first line to the end of printing (so far).
  double PrintSeconds();

  // --- readers (status, control and web ports) ---
  PrinterStatusRecord Status();
  // Incremented whenever the printer state changes (printing starts or ends).
  uint32_t Changes() const { return changes_.load(std::memory_order_acquire); }
  // Stops waits in progress (shutdown).
  void Stop() { stopping_.store(true, std::memory_order_release); }
  bool Stopping() const { return stopping_.load(std::memory_order_acquire); }

 private:
  void AdvanceLocked(uint64_t nowMs);

  const PrinterOptions options_;
  const std::vector<PrinterModeRecord> modes_;
  std::atomic<uint32_t> changes_{0};
  std::atomic<bool> stopping_{false};

  std::mutex m_;                   // guards everything below
  bool printing_ = false;
  bool receivingEnded_ = false;
  uint32_t printCount_ = 0;
  uint32_t received_ = 0;
  double printed_ = 0;             // lines; fractional while the head moves
  uint32_t totalLines_ = 0;
  uint32_t copies_ = 0;
  uint16_t resolutionY_ = 0;
  char modeLetter_ = 0;
  uint64_t lastAdvanceMs_ = 0;
  uint64_t startMs_ = 0;
  uint64_t endMs_ = 0;
};
