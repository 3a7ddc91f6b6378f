/*
 * Keeps the one print in progress under one mutex and simulates its print head. The data-port
 * thread calls BeginPrint, the Set methods, LineReceived for each line and EndReceiving, then
 * polls PrintDone and ends with FinishPrint. Readers call Status and PrintSeconds at any time.
 * Each method that reads progress first calls AdvanceLocked, which moves the head by elapsed time
 * times speed but never past the lines received. changes_ is bumped outside the lock when printing
 * starts or stops.
 */
#include "tools/printer/PrinterState.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/platform/Time.h"

PrinterState::PrinterState(const PrinterOptions& options, std::vector<PrinterModeRecord> modes)
    : options_(options), modes_(std::move(modes)) {}

// Resets every per-print field but not printCount_, which is incremented and returned as the new
// print's number, starting at 1. copies_ defaults to 1 until SetCopies.
int PrinterState::BeginPrint() {
  std::lock_guard<std::mutex> lk(m_);
  printing_ = false;
  receivingEnded_ = false;
  received_ = 0;
  printed_ = 0;
  totalLines_ = 0;
  copies_ = 1;
  resolutionY_ = 0;
  modeLetter_ = 0;
  startMs_ = endMs_ = 0;
  return static_cast<int>(++printCount_);
}

void PrinterState::SetTotalLines(uint32_t totalLines) {
  std::lock_guard<std::mutex> lk(m_);
  totalLines_ = totalLines;
}

void PrinterState::SetCopies(uint32_t copies) {
  std::lock_guard<std::mutex> lk(m_);
  copies_ = copies;
}

void PrinterState::SetResolutionY(uint16_t dpi) {
  std::lock_guard<std::mutex> lk(m_);
  resolutionY_ = dpi;
}

void PrinterState::SetModeLetter(char letter) {
  std::lock_guard<std::mutex> lk(m_);
  modeLetter_ = letter;
}

// Example: at speed 600, 50 ms since the last call moves the head 30 lines, but with only 10 lines
// received printed_ stops at 10. lastAdvanceMs_ moves even when the head is capped, so a head that
// waited for data does not jump ahead later.
void PrinterState::AdvanceLocked(uint64_t nowMs) {
  if (!printing_) return;
  double dt = static_cast<double>(nowMs - lastAdvanceMs_) / 1000.0;
  lastAdvanceMs_ = nowMs;
  printed_ = std::min(static_cast<double>(received_), printed_ + dt * options_.speed);
}

void PrinterState::LineReceived() {
  uint64_t now = platform::TickCount64();
  bool started = false;
  {
    std::lock_guard<std::mutex> lk(m_);
    // Advancing before ++received_ (and not at all before the first line) keeps time spent waiting
    // for this line from being counted towards printing it.
    AdvanceLocked(now);
    ++received_;
    if (!printing_) {
      printing_ = true;
      started = true;
      startMs_ = lastAdvanceMs_ = now;
    }
  }
  if (started) changes_.fetch_add(1, std::memory_order_acq_rel);
}

void PrinterState::EndReceiving() {
  std::lock_guard<std::mutex> lk(m_);
  receivingEnded_ = true;
}

bool PrinterState::PrintDone() {
  std::lock_guard<std::mutex> lk(m_);
  AdvanceLocked(platform::TickCount64());
  // Both are needed: received_ can still grow until EndReceiving, and printed_ catches up with it
  // only as time passes.
  return receivingEnded_ && printed_ >= static_cast<double>(received_);
}

void PrinterState::FinishPrint() {
  bool was;
  {
    std::lock_guard<std::mutex> lk(m_);
    // Advancing before clearing printing_ records how far the head got. was keeps a repeated
    // FinishPrint, or one for a print with no line, from counting as a change.
    AdvanceLocked(platform::TickCount64());
    was = printing_;
    printing_ = false;
    endMs_ = platform::TickCount64();
  }
  if (was) changes_.fetch_add(1, std::memory_order_acq_rel);
}

double PrinterState::PrintSeconds() {
  std::lock_guard<std::mutex> lk(m_);
  if (startMs_ == 0) return 0;
  // While printing, the time so far runs up to now; after FinishPrint it runs up to endMs_.
  uint64_t end = printing_ || endMs_ == 0 ? platform::TickCount64() : endMs_;
  return static_cast<double>(end - startMs_) / 1000.0;
}

PrinterStatusRecord PrinterState::Status() {
  PrinterStatusRecord r;
  std::memset(&r, 0, sizeof(r));
  std::lock_guard<std::mutex> lk(m_);
  AdvanceLocked(platform::TickCount64());
  auto printed = static_cast<uint32_t>(printed_);
  // Progress uses the total announced by XS or XY when there is one, otherwise the lines received.
  // For example, 300 printed of 1200 announced gives 25.
  uint32_t total = totalLines_ != 0 ? totalLines_ : received_;
  r.state = printing_ ? 9 : 8;
  r.linkState = static_cast<uint8_t>(options_.linkState);
  r.linesReceived = received_;
  r.linesPrinted = printed;
  r.totalLines = totalLines_;
  r.printCount = printCount_;
  r.modeLetter = modeLetter_;
  r.progress = total == 0 ? 0 : static_cast<uint8_t>(std::min<uint64_t>(100, uint64_t{printed} * 100 / total));
  r.speed = static_cast<uint32_t>(options_.speed);
  r.copies = copies_;
  // 600 dpi is assumed for the length only; the record's resolutionY stays 0 when none was set.
  uint16_t dpi = resolutionY_ != 0 ? resolutionY_ : 600;
  // Rounded up: a reader that turns the length back into lines (lines = dpi x mm / 25.4)
  // then finds every line printed, where rounding down would lose the last copy.
  r.printedMm = static_cast<uint32_t>((uint64_t{printed} * 254 + uint64_t{dpi} * 10 - 1) / (uint64_t{dpi} * 10));
  r.resolutionY = resolutionY_;
  return r;
}
