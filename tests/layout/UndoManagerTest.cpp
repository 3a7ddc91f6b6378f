// Undo and redo stacks: groups, order, and the redo stack discarded by a new action.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "layout/UndoManager.h"

namespace {

// Appends "u<n>" or "r<n>" to a shared trace.
class TraceAction : public UndoAction {
 public:
  TraceAction(std::string& trace, int n) : trace_(trace), n_(n) {}
  void Undo() override { trace_ += "u" + std::to_string(n_) + " "; }
  void Redo() override { trace_ += "r" + std::to_string(n_) + " "; }

 private:
  std::string& trace_;
  int n_;
};

}  // namespace

TEST(UndoManager, GroupsStepAsOneAndUngroupedActionsOneByOne) {
  UndoManager m;
  std::string trace;
  int refreshes = 0, redraws = 0;
  m.refreshWidgets = [&] { ++refreshes; };
  m.redraw = [&] { ++redraws; };
  m.Push(std::make_unique<TraceAction>(trace, 1));
  m.BeginGroup();
  m.Push(std::make_unique<TraceAction>(trace, 2));
  m.Push(std::make_unique<TraceAction>(trace, 3));
  m.BeginGroup();  // a begin inside an open group starts a new group
  m.Push(std::make_unique<TraceAction>(trace, 4));
  m.EndGroup();
  m.Push(std::make_unique<TraceAction>(trace, 5));
  m.Push(std::make_unique<TraceAction>(trace, 6));
  EXPECT_EQ(refreshes, 6);

  for (int i = 0; i < 4; ++i) m.Undo();
  EXPECT_EQ(trace, "u6 u5 u4 u3 u2 ");
  EXPECT_EQ(m.UndoCount(), 1u);
  EXPECT_EQ(redraws, 4);
  trace.clear();
  m.Redo();  // the group replays in recorded order
  EXPECT_EQ(trace, "r2 r3 ");
  m.Undo();
  m.Undo();
  m.Undo();
  EXPECT_FALSE(m.CanUndo());
  m.Undo();  // empty: only the widgets are refreshed
  EXPECT_EQ(redraws, 7);
  EXPECT_EQ(m.RedoCount(), 6u);

  m.Redo();
  m.Push(std::make_unique<TraceAction>(trace, 7));
  EXPECT_FALSE(m.CanRedo());
  EXPECT_EQ(m.UndoCount(), 2u);
}
