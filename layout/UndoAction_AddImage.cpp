#include "layout/UndoAction_AddImage.h"

void UndoAction_AddImage::Undo() {
  if (editor_.count() > 0) editor_.RemoveImage(editor_.count() - 1);
}

void UndoAction_AddImage::Redo() {
  const LayoutEditor::Placement& p = placement_;
  editor_.AddImage(editor_.count(), p.imageId, p.repeatWidth, p.repeatHeight, p.stepX, p.stepY, p.x, p.y);
}
