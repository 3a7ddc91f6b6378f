#pragma once
// AnsweringDialogs: dialogs for tests that answer every question with `answer` and keep
// the texts asked and shown.
#include <string>
#include <vector>

#include "framework/core/HVFdialogs.h"

class AnsweringDialogs : public HVFdialogs {
 public:
  bool AskYesNo(const char* text) override {
    asked.emplace_back(text);
    return answer;
  }
  void Inform(const char* text) override { informed.emplace_back(text); }
  bool answer = true;
  std::vector<std::string> asked, informed;
};
