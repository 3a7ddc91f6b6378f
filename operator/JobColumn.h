#pragma once
// The job column of the main page: the four tabs of the job lists with their counts
// (queued, printed, archived, trash), the current list's rows in one of three view modes
// (region 1 less the tab row), and above them the active-job strip (region 4). The data side
// is the OutQ; this class draws it into the panel's back buffer and turns the panel's
// touches into its actions: tab choice, scrolling, swipes and their buttons, multi-select
// by long press, reordering by the handle, double taps (open the job in the layout, or edit
// the copies of the printing job on the strip).
//
// Interface thread only. A touch on the strip holds the active list's lock from touch-down
// to release.
//
// Sections (sources): geometry, commands, drawing     JobColumn.cpp
//                     touches                          JobColumnTouch.cpp
#include <cstdint>
#include <functional>
#include <string>

#include "operator/QueueScroller.h"

class HVFbitmap;
class HVFdc;
class HVFdialogs;
class HVFwnd;
class LayoutEditor;
class OutQ;
class QueueDb;
struct QueueRecord;

class JobColumn {
 public:
  enum TouchMode : int { kTouchNone = 0, kTouchScrolling, kTouchSwiping, kTouchReorder, kTouchConsumed };
  enum ViewMode : int { kLargeIcons = 0, kSmallIcons = 1, kList = 2 };
  static constexpr int kPitch[3] = {106, 56, 31};
  static constexpr int kButtonWidth[3] = {80, 40, 20};
  static constexpr int kTabRow = 52;       // drawn height of the tab row
  static constexpr int kTabSpace = 54;     // the list starts this far below the region's top
  static constexpr int kTabPitch = 114;
  static constexpr int kTabHit = 110;
  static constexpr int kHandleBand = 30;   // the right end of a queued row starts a reorder
  static constexpr int kStripButton = 80;
  static constexpr int kLongPressMs = 600;
  static constexpr int kDeadZone = 10;

  struct Links {
    LayoutEditor* editor = nullptr;  // double tap on a job opens it here
    HVFdialogs* dialogs = nullptr;   // the missing-image question
    // The printer takes copy changes while printing ("Y" among its extended commands).
    std::function<bool()> printerTakesCopies;
    std::function<void()> layoutChanged;  // after a job was opened in the layout
  };

  JobColumn(OutQ& queue, HVFwnd& window, Links links);
  ~JobColumn();
  JobColumn(const JobColumn&) = delete;
  JobColumn& operator=(const JobColumn&) = delete;

  // --- geometry and view ---
  // Region 1 (tabs and list) and region 4 (active strip), screen pixels.
  void SetRects(int x, int y, int w, int h, int stripX, int stripY, int stripW, int stripH);
  bool InList(int px, int py) const { return px > x_ && px < x_ + w_ && py > y_ && py < y_ + h_; }
  bool InStrip(int px, int py) const {
    return px > sx_ && px < sx_ + sw_ && py > sy_ && py < sy_ + sh_;
  }
  int listTop() const { return y_ + kTabSpace; }
  int listHeight() const { return h_ - kTabSpace; }
  void SetViewMode(int mode);
  int viewMode() const { return mode_; }
  int pitch() const { return kPitch[mode_]; }
  int buttonWidth() const { return kButtonWidth[mode_]; }
  void Resize();
  const QueueScroller& scroller() const { return scroller_; }
  QueueScroller& scroller() { return scroller_; }

  // --- drawing ---
  void Draw();       // tabs, list and strip, presented
  void DrawList();   // tabs and list, presented
  void DrawStrip();  // the active strip, presented
  void Render();     // all of it, not presented

  // --- commands ---
  // 2 filter (value: the list), 3 view mode (value), 4..12. True when handled.
  bool Command(int id, int value);
  bool ClearSelection();
  // Tab `list` chosen (0..3): parameter 2 follows, selection cleared.
  void ChooseTab(int list);

  // --- touches, routed by the panel ---
  // Touch-down in region 1 or 4; `doubleTap` for the second press of a double tap. True
  // when the column took the touch (owner 1 for the list, 4 for the strip).
  bool Press(int px, int py, bool doubleTap);
  void LongPress();
  void Move(int px, int py);
  void Release(int px, int py);
  TouchMode touchMode() const { return touch_; }
  int touchedRow() const { return touched_; }
  bool Touching() const { return taken_; }
  bool StripTouched() const { return strip_; }
  int stripOffset() const { return stripOffset_; }
  int reorderTarget() const { return target_; }
  // Any job row or the strip is swiped open (the automatic start waits).
  bool SwipeOpen() const;

 private:
  void RenderTabs(HVFdc& dc);
  void RenderList(HVFdc& dc);
  void RenderStrip(HVFdc& dc);
  void DrawRow(HVFdc& dc, QueueRecord& r, int x, int y, int w, bool multi);
  void SetActions(QueueRecord& r) const;
  int StripCode(int px) const;
  bool PressStrip(int px, int py, bool doubleTap);
  bool PressList(int px, int py, bool doubleTap);
  void OpenJob(int row);
  void ResetTouch();
  void CloseStrip();

  OutQ& q_;
  HVFwnd& wnd_;
  Links links_;
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;      // region 1
  int sx_ = 0, sy_ = 0, sw_ = 0, sh_ = 0;  // region 4
  int mode_ = kLargeIcons;
  QueueScroller scroller_;
  HVFbitmap* preview_ = nullptr;

  bool taken_ = false;
  bool strip_ = false;           // the touch is the strip's
  bool stripLocked_ = false;     // the active list's lock is held for it
  TouchMode touch_ = kTouchNone;
  int touched_ = 0;              // 1-based view row
  int startX_ = 0, startY_ = 0;
  bool fast_ = false;
  bool reorder_ = false;         // the touch may start a reorder
  int target_ = 0;               // reorder target row (1-based), 0 = none
  int dragY_ = 0;
  int stripOffset_ = 0;
};
