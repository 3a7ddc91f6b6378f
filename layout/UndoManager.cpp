#include "layout/UndoManager.h"

void UndoManager::BeginGroup() {
  groupOpen_ = true;
  ++groupCounter_;
}

void UndoManager::EndGroup() { groupOpen_ = false; }

void UndoManager::Push(std::unique_ptr<UndoAction> action) {
  if (!action) return;
  action->groupId = groupOpen_ ? groupCounter_ : 0;
  undo_.push_back(std::move(action));
  redo_.clear();
  Refresh();
}

void UndoManager::Undo() { Step(undo_, redo_, true); }

void UndoManager::Redo() { Step(redo_, undo_, false); }

void UndoManager::ClearAll() {
  undo_.clear();
  redo_.clear();
  Refresh();
}

// Moves the newest action of `from` (and, when it belongs to a group, every action of
// that group next to it) to `to`, applying each on the way. Undoing a group reverses its
// order on the redo stack, so redoing replays the actions in the order they were recorded.
void UndoManager::Step(std::vector<std::unique_ptr<UndoAction>>& from, std::vector<std::unique_ptr<UndoAction>>& to,
                       bool undo) {
  if (from.empty()) {
    Refresh();
    return;
  }
  const int32_t group = from.back()->groupId;
  for (;;) {
    std::unique_ptr<UndoAction> action = std::move(from.back());
    from.pop_back();
    if (undo)
      action->Undo();
    else
      action->Redo();
    to.push_back(std::move(action));
    if (from.empty() || from.back()->groupId == 0 || from.back()->groupId != group) break;
  }
  if (redraw) redraw();
  Refresh();
}

void UndoManager::Refresh() {
  if (refreshWidgets) refreshWidgets();
}
