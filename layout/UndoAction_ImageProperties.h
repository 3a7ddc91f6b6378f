#pragma once
// Position, repeats and steps of one image changed (drag, nesting, image properties page).
// The action holds a full copy of the entry; Undo and Redo both exchange x, y, repeats,
// footprint and steps between the copy and the entry, so the copy always holds what the
// next Undo or Redo installs. Job, tile size and remove mark are not touched.
#include "layout/EditorImage.h"
#include "layout/LayoutEditor.h"
#include "layout/UndoAction.h"

class UndoAction_ImageProperties : public UndoAction {
 public:
  UndoAction_ImageProperties(LayoutEditor& editor, int index, const EditorImage& entry)
      : editor_(editor), index_(index), entry_(entry) {}
  void Undo() override { Swap(); }
  void Redo() override { Swap(); }
  int index() const { return index_; }
  const EditorImage& entry() const { return entry_; }

 private:
  void Swap();

  LayoutEditor& editor_;
  int index_;
  EditorImage entry_;
};
