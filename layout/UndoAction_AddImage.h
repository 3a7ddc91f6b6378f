#pragma once
// An image added to the layout at the end of the table. Undo removes the last image;
// Redo adds it again with the stored placement (a dropped image keeps a zero position and
// is placed by its header or by the nesting, as the first time).
#include "layout/LayoutEditor.h"
#include "layout/UndoAction.h"

class UndoAction_AddImage : public UndoAction {
 public:
  UndoAction_AddImage(LayoutEditor& editor, const LayoutEditor::Placement& placement)
      : editor_(editor), placement_(placement) {}
  void Undo() override;
  void Redo() override;
  const LayoutEditor::Placement& placement() const { return placement_; }

 private:
  LayoutEditor& editor_;
  LayoutEditor::Placement placement_;
};
