#pragma once
// The layout name changed (name field, Clear, opening a job). Undo and Redo both exchange
// the stored name with the editor's and refresh the name field.
#include <cstring>

#include "layout/LayoutEditor.h"
#include "layout/UndoAction.h"

class UndoAction_SetLayoutName : public UndoAction {
 public:
  UndoAction_SetLayoutName(LayoutEditor& editor, const char* name) : editor_(editor) {
    if (name) std::memcpy(name_, name, strnlen(name, sizeof name_ - 1));
  }
  void Undo() override { editor_.SwapName(name_); }
  void Redo() override { editor_.SwapName(name_); }
  const char* name() const { return name_; }

 private:
  LayoutEditor& editor_;
  char name_[LayoutEditor::kNameSize] = {};
};
