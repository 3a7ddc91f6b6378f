#pragma once
// The dialogs the application hands to the objects it makes (the queue columns): each
// question goes to the dialogs the interface has installed at the time it is asked
// (HVFdialogs::Installed). Without installed dialogs nothing can be asked: the answer is
// "<No>" and a line says what was not confirmed.
#include "framework/core/HVFdialogs.h"

class AppDialogs : public HVFdialogs {
 public:
  bool AskYesNo(const char* text) override;
  void Inform(const char* text) override;
};
