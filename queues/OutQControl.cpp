#include "queues/OutQControl.h"

OutQControl& OutQControl::Instance() {
  static OutQControl* control = new OutQControl();  // lives until the process ends
  return *control;
}

void OutQControl::SetStatus(uint32_t colour, uint8_t code, const char* text) {
  {
    std::lock_guard<std::mutex> lock(textMutex_);
    text_ = text ? text : "";
  }
  colour_.store(colour, std::memory_order_release);
  code_.store(code, std::memory_order_release);
  changes_.fetch_add(1, std::memory_order_acq_rel);
}

std::string OutQControl::StatusText() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return text_;
}

void OutQControl::Reset() {
  activeState = 0;
  stopRequest = 0;
  copiesDialog = 0;
  copiesTarget = 0;
  currentCopy = 0;
  sending = false;
  SetStatus(0, 0, "");
}
