/*
 * Undo removes the table's last image; Redo appends the stored placement again.
 */
#include "layout/UndoAction_AddImage.h"

void UndoAction_AddImage::Undo() {
  if (editor_.count() > 0) editor_.RemoveImage(editor_.count() - 1);
}

void UndoAction_AddImage::Redo() {
  editor_.AddImage(editor_.count(), placement_);
}
