#pragma once
// The operator's questions and notices (HVFdialogs) asked with the message boxes of a
// window: "<No>" / "<Yes>" with their icons, "<Ok>". The panel attaches its window while
// its loop runs; the object itself lives as long as the process, so a late caller on
// another thread never finds it gone. A question asked without a window, or from another
// thread than the one that attached it, cannot open a dialog: it is logged and answered
// "<No>".
#include <atomic>
#include <thread>

#include "framework/core/HVFdialogs.h"

class HVFwnd;

class HVFpanelDialogs : public HVFdialogs {
 public:
  // The process's instance.
  static HVFpanelDialogs& Instance();
  // `window`: the window the boxes open above (null: none). The calling thread is the
  // interface thread from now on.
  void Attach(HVFwnd* window);

  bool AskYesNo(const char* text) override;
  void Inform(const char* text) override;

 private:
  bool OnInterfaceThread(const char* text) const;

  std::atomic<HVFwnd*> window_{nullptr};
  std::atomic<std::thread::id> thread_;
};
