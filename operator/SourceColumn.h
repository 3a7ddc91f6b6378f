#pragma once
// The source column of the main page (region 3): the current source list (recent,
// archived or trash) in one of three view modes, the receiving rows with their band at the
// bottom, the scroll bar, swipe buttons, multi-select by long press, and dragging one or
// many images onto the layout or the job list. The data side is the SourceQ; this class
// draws it into the panel's back buffer and turns the panel's touches into its actions.
//
// Interface thread only. The current list's lock is taken for every drawing and touch step
// but never held between two of them: the data-port connections lock the receiving list
// and then recent, so a lock on recent held over the event loop could meet them the other
// way round. Row numbers stay valid without it: a connection only appends to recent, and
// only while the column shows no swipe and no selection (SourceQ::Busy).
//
// Sections (sources): geometry, commands, selection     SourceColumn.cpp
//                     rows, receiving band, drag image  SourceColumnDraw.cpp
//                     touch-down, long press, moves,
//                     release and drops                 SourceColumnTouch.cpp
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "operator/QueueScroller.h"

class HVFbitmap;
class HVFdc;
class HVFdialogs;
class HVFwnd;
class LayoutEditor;
class QueueDb;
class SourceQ;
class UndoManager;
struct QueueRecord;

class SourceColumn {
 public:
  enum TouchMode : int { kTouchNone = 0, kTouchScrolling, kTouchSwiping, kTouchDragging, kTouchConsumed };
  // Where a dragged image is let go (the panel's region under the finger).
  enum Drop : int { kDropNowhere = 0, kDropLayout, kDropJobs };
  enum ViewMode : int { kLargeIcons = 0, kSmallIcons = 1, kList = 2 };
  static constexpr int kPitch[3] = {106, 56, 26};
  static constexpr int kButtonWidth[3] = {80, 40, 16};
  static constexpr int kLongPressMs = 600;
  static constexpr int kDeadZone = 10;          // pixels before a move counts
  static constexpr int kReceivingPitch = 106;
  static constexpr int kBandHeight = 20;
  static constexpr int kDismissWidth = 80;      // the right end of a receiving row
  static constexpr int kCascadeStep = 10;       // drag image of several rows
  static constexpr int kMaxCascade = 1000;
  static constexpr int kDragRestoreMargin = 20;
  static constexpr int kDragFingerOffset = 8;

  // What the column reaches besides its queue and window; all may be null / empty.
  struct Links {
    LayoutEditor* editor = nullptr;  // compatibility shading and drops on the layout
    UndoManager* undo = nullptr;     // where a drop on the layout records its actions
    // Makes and queues the one-image job of a stored image (a drop on the job list).
    std::function<bool(const char* imageId)> makeJob;
    HVFdialogs* dialogs = nullptr;   // the incompatible-modes notice
    std::function<void()> jobsChanged;  // after one-image jobs were queued
  };

  SourceColumn(SourceQ& queue, HVFwnd& window, Links links);
  ~SourceColumn();
  SourceColumn(const SourceColumn&) = delete;
  SourceColumn& operator=(const SourceColumn&) = delete;

  // --- geometry and view ---
  // The column's rectangle (region 3 of the main page), screen pixels.
  void SetRect(int x, int y, int w, int h);
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return w_; }
  int height() const { return h_; }
  bool Contains(int px, int py) const { return px > x_ && px < x_ + w_ && py > y_ && py < y_ + h_; }
  // View mode 0..2 (parameter 16): pitch and button width follow; selection cleared.
  void SetViewMode(int mode);
  int viewMode() const { return mode_; }
  int pitch() const { return kPitch[mode_]; }
  int buttonWidth() const { return kButtonWidth[mode_]; }
  // The scroller takes the current list's row count (and the receiving rows' room) and
  // settles.
  void Resize();
  const QueueScroller& scroller() const { return scroller_; }
  QueueScroller& scroller() { return scroller_; }
  // Height of the scrolled list (the column less the receiving band and rows).
  int ListHeight() const;

  // --- drawing ---
  // Redraws the column into the window's back buffer and presents it.
  void Draw();
  // The same without presenting (the window's drawing lock is taken).
  void Render();

  // --- commands (ids of the toolbar widgets) ---
  // 15 filter (value: the list), 16 view mode (value: the mode), 19..24. True when handled.
  bool Command(int id, int value);
  // A press elsewhere on the page: an open swipe or a multi-selection is cleared and the
  // column redrawn. True when something was cleared.
  bool ClearSelection();

  // --- touches, routed by the panel ---
  // Touch-down at (x, y): true when the column took the touch (later moves and the release
  // come here). A touch that only closed a swipe, picked a swipe button or dismissed a
  // receiving row is not taken.
  bool Press(int px, int py);
  void LongPress();
  void Move(int px, int py);
  void Release(int px, int py, Drop drop);
  TouchMode touchMode() const { return touch_; }
  int touchedRow() const { return touched_; }
  bool Touching() const { return taken_; }
  // Top-left of the drag image on the screen while dragging.
  int dragX() const { return dragX_; }
  int dragY() const { return dragY_; }
  const HVFbitmap* dragImage() const { return dragImage_; }

 private:
  // --- drawing (SourceColumnDraw.cpp) ---
  void DrawRows(HVFdc& dc);
  void DrawReceiving(HVFdc& dc);
  // One row of the current view mode at (x, y) (before the swipe offset), W wide.
  void DrawRow(HVFdc& dc, QueueRecord& r, int x, int y, int w, bool multi, int mode);
  void DrawLargeRow(HVFdc& dc, QueueRecord& r, int x, int y, int w, bool receiving);
  void DrawScrollBar(HVFdc& dc);
  // Builds the drag image of the touched row or of the selected rows.
  void BuildDragImage();
  // Moves the drag image to the finger at (px, py) and presents both places.
  void MoveDragImage(int px, int py);
  // Takes the drag image off the screen.
  void EndDragImage();
  std::string SizeLine(const QueueRecord& r) const;

  // --- touches (SourceColumnTouch.cpp) ---
  void HitSwipeButtons(QueueRecord& r, int px);
  void SetActions(QueueRecord& r) const;
  void DropOnLayout();
  void DropOnJobs();
  void ResetTouch();

  SourceQ& q_;
  HVFwnd& wnd_;
  Links links_;
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  int mode_ = kLargeIcons;
  QueueScroller scroller_;
  HVFbitmap* preview_ = nullptr;  // 100 x 100 scratch for previews

  // the touch
  bool taken_ = false;
  TouchMode touch_ = kTouchNone;
  int touched_ = 0;               // 1-based view row, 0 = none
  int startX_ = 0, startY_ = 0;
  bool fast_ = false;
  HVFbitmap* dragImage_ = nullptr;
  int dragX_ = 0, dragY_ = 0;
  bool dragShown_ = false;
};
