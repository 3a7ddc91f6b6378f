/*
 * Undo re-adds the stored placement at index_; Redo removes that position, skipping out-of-range
 * indexes.
 */
#include "layout/UndoAction_RemoveImage.h"

void UndoAction_RemoveImage::Undo() {
  editor_.AddImage(index_, placement_);
}

void UndoAction_RemoveImage::Redo() {
  if (index_ >= 0 && index_ < editor_.count()) editor_.RemoveImage(index_);
}
