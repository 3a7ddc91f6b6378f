#pragma once
// An image removed from table position `index`. Undo adds it again before that position
// with its repeats, steps and position (printer pixels); Redo removes it again.
#include "layout/LayoutEditor.h"
#include "layout/UndoAction.h"

class UndoAction_RemoveImage : public UndoAction {
 public:
  UndoAction_RemoveImage(LayoutEditor& editor, int index, const LayoutEditor::Placement& placement)
      : editor_(editor), index_(index), placement_(placement) {}
  void Undo() override;
  void Redo() override;
  int index() const { return index_; }
  const LayoutEditor::Placement& placement() const { return placement_; }

 private:
  LayoutEditor& editor_;
  int index_;
  LayoutEditor::Placement placement_;
};
