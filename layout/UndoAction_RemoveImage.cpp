#include "layout/UndoAction_RemoveImage.h"

void UndoAction_RemoveImage::Undo() {
  const LayoutEditor::Placement& p = placement_;
  editor_.AddImage(index_, p.imageId, p.repeatWidth, p.repeatHeight, p.stepX, p.stepY, p.x, p.y);
}

void UndoAction_RemoveImage::Redo() {
  if (index_ >= 0 && index_ < editor_.count()) editor_.RemoveImage(index_);
}
