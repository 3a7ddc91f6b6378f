/*
 * Implements the job control's two handshakes. Status updates store the text under its mutex, then
 * colour and code, and count the change. The copies calls share one mutex, so an operator's change
 * is either taken before the engine's final check or refused.
 */
#include "queues/OutQControl.h"

void OutQControl::SetStatus(uint32_t colour, uint8_t code, const char* text) {
  {
    std::lock_guard<std::mutex> lock(textMutex_);
    text_ = text ? text : "";
  }
  colour_.store(colour, std::memory_order_release);
  code_.store(code, std::memory_order_release);
  // Counted last, so a reader that sees the new count also sees the new text, colour and code.
  changes_.fetch_add(1, std::memory_order_acq_rel);
}

std::string OutQControl::StatusText() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return text_;
}

void OutQControl::BeginSending(int32_t copies) {
  std::lock_guard<std::mutex> lock(copiesMutex_);
  copiesTarget.store(copies, std::memory_order_release);
  currentCopy.store(0, std::memory_order_release);
  takesCopies_.store(true, std::memory_order_release);
  sending.store(true, std::memory_order_release);
}

bool OutQControl::EndSending(bool cut) {
  std::lock_guard<std::mutex> lock(copiesMutex_);
  // With target 3 and currentCopy 2, this returns false and the engine keeps sending.
  if (!cut && copiesTarget.load(std::memory_order_acquire) > currentCopy.load(std::memory_order_acquire))
    return false;
  takesCopies_.store(false, std::memory_order_release);
  return true;
}

bool OutQControl::ChangeCopies(int32_t copies) {
  std::lock_guard<std::mutex> lock(copiesMutex_);
  // currentCopy is 0-based, so current + 2 asks for at least one copy beyond the one being sent:
  // at copy 1, the minimum is 3.
  if (!takesCopies_.load(std::memory_order_acquire) || copies < currentCopy.load(std::memory_order_acquire) + 2)
    return false;
  copiesTarget.store(copies, std::memory_order_release);
  return true;
}

void OutQControl::Reset() {
  activeState = 0;
  stopRequest = 0;
  copiesDialog = 0;
  copiesTarget = 0;
  currentCopy = 0;
  sending = false;
  takesCopies_ = false;
  SetStatus(0, 0, "");
}
