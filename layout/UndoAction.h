#pragma once
// One recorded change of the layout being composed. Undo takes the change back, Redo
// applies it again; both run on the UI thread and never record actions themselves.
#include <cstdint>

class UndoAction {
 public:
  virtual ~UndoAction() = default;
  // Applies the change again (nothing in the base class).
  virtual void Redo() {}
  // Takes the change back (nothing in the base class).
  virtual void Undo() {}

  int32_t groupId = 0;  // 0 = not part of a group; set by UndoManager::Push
};
