#pragma once
// AnsweringDialogs: dialogs for tests that answer the questions with `answers` in turn
// while it holds any, then with `answer`, and keep the texts asked and shown.
#include <deque>
#include <string>
#include <vector>

#include "framework/core/HVFdialogs.h"

class AnsweringDialogs : public HVFdialogs {
 public:
  bool AskYesNo(const char* text) override {
    asked.emplace_back(text);
    if (answers.empty()) return answer;
    const bool next = answers.front();
    answers.pop_front();
    return next;
  }
  void Inform(const char* text) override { informed.emplace_back(text); }
  bool answer = true;
  std::deque<bool> answers;
  std::vector<std::string> asked, informed;
};
