#pragma once
// The undo and redo stacks of the layout editor (UI thread only).
//
// Actions are owned by the stacks, newest last; neither stack has a size limit. Actions
// pushed between BeginGroup and EndGroup share the group's id and are undone and redone
// as one step. A new action discards every action on the redo stack.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "layout/UndoAction.h"

class UndoManager {
 public:
  // Called after every push, undo and redo: the panel enables its undo and redo buttons
  // by CanUndo and CanRedo.
  std::function<void()> refreshWidgets;
  // Called after an undo or redo step: the panel redraws the layout and the source
  // column (whose compatibility shading depends on the layout).
  std::function<void()> redraw;

  void BeginGroup();  // a begin inside an open group starts a new group
  void EndGroup();
  bool GroupOpen() const { return groupOpen_; }
  int32_t groupCounter() const { return groupCounter_; }

  // Takes ownership; the action joins the open group, if any. Clears the redo stack.
  void Push(std::unique_ptr<UndoAction> action);
  // Takes back the newest action, or its whole group.
  void Undo();
  // Applies the most recently undone action (or group) again.
  void Redo();
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  size_t UndoCount() const { return undo_.size(); }
  size_t RedoCount() const { return redo_.size(); }
  // Deletes every action (the stacks start empty again).
  void ClearAll();

 private:
  void Step(std::vector<std::unique_ptr<UndoAction>>& from, std::vector<std::unique_ptr<UndoAction>>& to,
            bool undo);
  void Refresh();

  std::vector<std::unique_ptr<UndoAction>> undo_;
  std::vector<std::unique_ptr<UndoAction>> redo_;
  bool groupOpen_ = false;
  int32_t groupCounter_ = 0;
};
