#pragma once
// The operator's modal questions and notices, as the code below the UI toolkit asks them.
// The toolkit's dialogs (a window's Ask and Inform) implement this interface and install
// themselves once the main panel exists; tests install a fake that answers at once.
// Without an installed implementation every question is answered "<No>", so nothing that
// needs the operator's consent happens unasked.
#include <atomic>

class HVFdialogs {
 public:
  virtual ~HVFdialogs() = default;
  // Shows `text` with the buttons "<No>" and "<Yes>"; true only when Yes was chosen.
  // Runs a modal loop on the interface thread.
  virtual bool AskYesNo(const char* text) = 0;
  // Shows `text` with the button "<Ok>" and returns when it is closed.
  virtual void Inform(const char* text) = 0;

  // The implementation in use (null until one is installed). Any thread.
  static HVFdialogs* Installed() { return slot().load(std::memory_order_acquire); }
  static void Install(HVFdialogs* dialogs) { slot().store(dialogs, std::memory_order_release); }

 private:
  static std::atomic<HVFdialogs*>& slot() {
    static std::atomic<HVFdialogs*> installed{nullptr};
    return installed;
  }
};
