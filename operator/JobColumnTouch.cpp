// Touches of the job column: tabs, the list (scrolling, swipes, reorder, multi-select,
// double tap opening a job) and the active strip (swipe buttons, copies while printing).
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/HVFdialogs.h"
#include "framework/ui/HVFwnd.h"
#include "layout/LayoutEditor.h"
#include "operator/JobColumn.h"
#include "operator/QueueRowPainter.h"
#include "queues/OutQ.h"
#include "queues/QueueListLock.h"

// Clears every field of the touch and releases the active list's lock when PressStrip took it, so
// each touch-down starts from the same state and the lock is never left held into the next touch.
void JobColumn::ResetTouch() {
  taken_ = strip_ = false;
  touch_ = kTouchNone;
  touched_ = 0;
  fast_ = reorder_ = false;
  target_ = 0;
  if (stripLocked_) {
    stripLocked_ = false;
    q_.Active().Unlock();
  }
}

// Redraws the strip only when it was actually swiped open; a closed strip costs nothing.
void JobColumn::CloseStrip() {
  if (stripOffset_ == 0) return;
  stripOffset_ = 0;
  DrawStrip();
}

// Fills the four swipe buttons of a row for the current list, zero meaning no button. A queued job
// in JOB_PLAY gets trash and archive on the left and pause and skip on the right; a queued job in
// any other state gets only the two left buttons.
void JobColumn::SetActions(QueueRecord& r) const {
  uint8_t* a = r.actions;  // farther left, nearer left, nearer right, farther right
  a[0] = a[1] = a[2] = a[3] = 0;
  switch (q_.CurrentList()) {
    case OutQ::kQueued:
      a[0] = OutQ::kTrashIt, a[1] = OutQ::kArchiveIt;
      if (r.job.state == JOB_PLAY) a[2] = OutQ::kPause, a[3] = OutQ::kSkip;
      else if (r.job.state == JOB_PAUSE) a[2] = OutQ::kPlay, a[3] = OutQ::kSkip;
      else if (r.job.state == JOB_SKIP) a[2] = OutQ::kPlay, a[3] = OutQ::kPause;
      break;
    case OutQ::kPrinted:
      a[0] = OutQ::kTrashIt, a[1] = OutQ::kArchiveIt, a[2] = OutQ::kCopyPlay, a[3] = OutQ::kCopyPause;
      break;
    case OutQ::kArchived:
      a[1] = OutQ::kTrashIt, a[2] = OutQ::kCopyPlay, a[3] = OutQ::kCopyPause;
      break;
    default:
      a[1] = OutQ::kDelete, a[2] = OutQ::kTrashPlay, a[3] = OutQ::kTrashPause;
      break;
  }
}

// The strip is drawn shifted by stripOffset_, so the point is shifted back first. With sx_ = 100,
// an offset of 80 and px = 150, xp = 70 lies left of the strip and gives abort while printing,
// otherwise delete. A point inside the strip gives 0.
int JobColumn::StripCode(int px) const {
  const bool printing = q_.Control().StatusCode() == OutQControl::kStatusWorking;
  const int xp = px - stripOffset_;
  if (xp < sx_) return printing ? OutQ::kActiveAbort : OutQ::kDelete;
  if (xp > sx_ + sw_) return printing ? OutQ::kActiveStop : OutQ::kActiveStart;
  return 0;
}

bool JobColumn::Press(int px, int py, bool doubleTap) {
  // A touch-down while an earlier touch still looks open must not inherit its row, mode or lock.
  ResetTouch();
  // Every touch-down closes the strip's swipe; a touch on the strip hit-tests it first.
  if (InStrip(px, py)) return PressStrip(px, py, doubleTap);
  // Any touch outside the strip closes its swipe.
  CloseStrip();
  if (InList(px, py)) return PressList(px, py, doubleTap);
  return false;
}

bool JobColumn::PressStrip(int px, int py, bool doubleTap) {
  // Read before CloseStrip, because closing zeroes the offset that StripCode depends on.
  const int code = stripOffset_ != 0 ? StripCode(px) : 0;
  CloseStrip();
  // A double tap edits the copies only when the printer takes them; the touch is not taken.
  if (doubleTap && links_.printerTakesCopies && links_.printerTakesCopies()) {
    q_.EditCopies(true);
    DrawStrip();
    return false;
  }
  if (code) {
    // The question box takes the finger: the touch is not the strip's any more.
    q_.ActiveAction(code);
    Resize();
    Draw();
    return false;
  }
  // Held until ResetTouch runs at the release or at the next touch-down.
  q_.Active().Lock();
  stripLocked_ = true;
  taken_ = strip_ = true;
  startX_ = px, startY_ = py;
  return true;
}

bool JobColumn::PressList(int px, int py, bool doubleTap) {
  // In the tab row, rel / kTabHit picks the tab: rel = 230 chooses tab 2, and rel = 220 falls
  // exactly on a boundary and chooses nothing.
  if (py < y_ + kTabRow) {
    const int rel = px - x_;
    if (rel > 0 && rel < 4 * kTabHit && rel % kTabHit != 0) ChooseTab(rel / kTabHit);
    return false;
  }
  // Read before the list lock is taken.
  const int swiped = q_.SwipedRow();
  const bool multi = q_.MultiSelect();
  QueueDb& list = q_.Current();
  int code = 0, row = -1;
  {
    QueueListLock lock(list);
    startX_ = px, startY_ = py;
    taken_ = true;
    fast_ = px > x_ + w_ - QueueScroller::kFastScrollBand;
    row = scroller_.RowAt(py);
    // A point below the last record touches no row.
    if (row >= 0 && row < list.Count()) {
      touched_ = row + 1;
      wnd_.StartTimer(HVFwnd::kLongPressTimer, kLongPressMs, 0);
      // Only the queued list's handle band starts a reorder, and never in multi-select.
      reorder_ = px > x_ + w_ - kHandleBand && q_.CurrentList() == OutQ::kQueued && !multi;
      // Swipe buttons are hit-tested only on the row that is already open.
      if (swiped == touched_) code = QueueRowPainter::SwipeCode(*list.Item(row), px, x_, w_, buttonWidth());
    } else {
      row = -1;
    }
  }
  // A double tap opens the job only when no row is swiped open.
  if (doubleTap && row >= 0 && swiped == 0) {
    wnd_.StopTimer(HVFwnd::kLongPressTimer);
    ResetTouch();
    OpenJob(row);
    return false;
  }
  if (swiped == 0) return true;
  // With a row open, the touch-down either runs the button under the finger, and the touch is not
  // taken, or only closes the swipe; kTouchConsumed then makes Move and Release ignore the rest of
  // the touch.
  wnd_.StopTimer(HVFwnd::kLongPressTimer);
  ResetTouch();
  if (code) {
    q_.RunAction(code);
  } else {
    q_.SetSwipedRow(0);
    taken_ = true;
    touch_ = kTouchConsumed;
  }
  Resize();
  DrawList();
  return taken_;
}

void JobColumn::OpenJob(int row) {
  std::string id;
  {
    QueueDb& list = q_.Current();
    QueueListLock lock(list);
    // The id is copied under the lock, and strnlen bounds it even when it fills the whole field.
    if (const QueueRecord* r = list.Item(row)) id.assign(r->id, strnlen(r->id, sizeof r->id));
  }
  if (id.empty() || !links_.editor) return;
  const bool complete = links_.editor->OpenJob(id.c_str());
  if (links_.layoutChanged) links_.layoutChanged();
  // An open returning false leads to the delete question; true ends here.
  if (complete || !links_.dialogs) return;
  if (!links_.dialogs->AskYesNo("<Some images in this layout are not available anymore.>\n<Delete job?>")) return;
  {
    // The question took a while: the record is found again by its id.
    QueueDb& list = q_.Current();
    QueueListLock lock(list);
    const int stored = list.IndexOf(id.c_str());
    // The stored index is turned into a view index when the view order is reversed: with 5 records
    // and stored index 1, index 3 is removed.
    if (stored >= 0) list.RemoveAt(list.ViewOrder() ? list.Count() - 1 - stored : stored, true);
  }
  Resize();
  DrawList();
}

void JobColumn::LongPress() {
  // Acts only on a list row that has not moved yet, and never in multi-select or list view.
  if (!taken_ || strip_ || touch_ != kTouchNone || touched_ == 0) return;
  if (q_.MultiSelect() || mode_ == kList) return;
  if (q_.SelectRow(touched_ - 1)) {
    // Consumed, so that the release does not toggle the same row again.
    touch_ = kTouchConsumed;
    DrawList();
  }
}

void JobColumn::Move(int px, int py) {
  if (!taken_ || touch_ == kTouchConsumed) return;
  const int dx = px - startX_, dy = py - startY_;
  const bool horizontal = std::abs(dy) < std::abs(dx);
  if (strip_) {
    if (touch_ == kTouchNone) {
      // Moves under kDeadZone on both axes are ignored until one axis exceeds it.
      if (std::abs(dx) < kDeadZone && std::abs(dy) < kDeadZone) return;
      // The strip swipes only horizontally and only when there are active jobs.
      if (!horizontal || q_.Active().Count() == 0) return;
      touch_ = kTouchSwiping;
    }
    int o = dx;
    // Beyond one button width the offset rubber-bands: dx = 120 gives 80 + Rubber(40).
    if (o > kStripButton) o = kStripButton + QueueScroller::Rubber(o - kStripButton);
    else if (o < -kStripButton) o = -kStripButton - QueueScroller::Rubber(-o - kStripButton);
    stripOffset_ = o;
    DrawStrip();
    return;
  }
  if (touch_ == kTouchNone) {
    if (std::abs(dx) < kDeadZone && std::abs(dy) < kDeadZone) return;
    // The first move out of the dead zone cancels the long press. A reorder takes precedence over
    // a scroll, and a scroll over a swipe; a horizontal move in list view or off a row leaves the
    // mode unset, to be decided again on the next move.
    wnd_.StopTimer(HVFwnd::kLongPressTimer);
    if (reorder_ && touched_) touch_ = kTouchReorder;
    else if (!horizontal) touch_ = kTouchScrolling;
    else if (touched_ && mode_ != kList) touch_ = kTouchSwiping;
    else return;
  }
  const int p = pitch(), b = buttonWidth();
  QueueDb& list = q_.Current();
  switch (touch_) {
    case kTouchScrolling:
      // Fast scrolling by the right band applies to every list except the queued one.
      scroller_.SetDelta(fast_ && q_.CurrentList() != OutQ::kQueued ? scroller_.FastDelta(startY_, py) : dy);
      break;
    case kTouchSwiping: {
      QueueListLock lock(list);
      QueueRecord* r = list.Item(touched_ - 1);
      if (!r) return;
      SetActions(*r);
      const int list_ = q_.CurrentList();
      // A positive offset shows the left buttons; archived and trash rows have only a[1] there, so
      // they slide one button width instead of two.
      const int n = list_ == OutQ::kArchived || list_ == OutQ::kTrash ? 1 : 2;
      int o = dx;
      if (o > n * b) o = n * b + QueueScroller::Rubber(o - n * b);
      // A row without right buttons (an idle queued job) does not slide left.
      if (o < 0 && r->actions[2] == 0) o = 0;
      if (o < -2 * b) o = -2 * b - QueueScroller::Rubber(-o - 2 * b);
      r->swipeOffset = static_cast<int16_t>(o);
      break;
    }
    case kTouchReorder: {
      QueueListLock lock(list);
      const int pos = (touched_ - 1) * p + dy;
      // Floor division for positions above the list: with p = 106, touched_ = 2 and dy = -200, pos
      // = -94 gives row -1, which is clamped to 0, so the target is row 1.
      int row = pos < 0 ? -1 - (-pos - 1) / p : pos / p;
      row = std::max(0, std::min(row, list.Count() - 1));
      // Dropping on the dragged row's own place means no target.
      target_ = row + 1 == touched_ ? 0 : row + 1;
      // The screen y of the dragged row, following the finger from its scrolled position.
      dragY_ = (touched_ - 1) * p + listTop() + scroller_.offset() + scroller_.delta() + dy;
      break;
    }
    default:
      return;
  }
  DrawList();
}

void JobColumn::Release(int px, int py) {
  (void)px, (void)py;
  if (!taken_) return;
  wnd_.StopTimer(HVFwnd::kLongPressTimer);
  if (strip_) {
    if (touch_ == kTouchSwiping) {
      // An offset under one button width closes the strip; otherwise it snaps to exactly one
      // button on that side.
      if (stripOffset_ > -kStripButton && stripOffset_ < kStripButton) stripOffset_ = 0;
      else stripOffset_ = stripOffset_ > 0 ? kStripButton : -kStripButton;
    }
    ResetTouch();
    DrawStrip();
    return;
  }
  QueueDb& list = q_.Current();
  const int b = buttonWidth();
  switch (touch_) {
    case kTouchNone:
      // A plain tap in multi-select toggles the touched row.
      if (q_.MultiSelect() && touched_) q_.ToggleSelection(touched_ - 1);
      break;
    case kTouchScrolling:
      scroller_.Commit();
      break;
    case kTouchSwiping: {
      bool open = false;
      {
        QueueListLock lock(list);
        if (QueueRecord* r = list.Item(touched_ - 1)) {
          const int current = q_.CurrentList();
          const int n = current == OutQ::kArchived || current == OutQ::kTrash ? 1 : 2;
          int o = r->swipeOffset;
          // A row snaps open only past all its buttons: with b = 80 and n = 2, an offset of 100
          // closes and 170 snaps to 160.
          if (o > 0) o = o < n * b ? 0 : n * b;
          else if (o < 0) o = o > -2 * b ? 0 : -2 * b;
          r->swipeOffset = static_cast<int16_t>(o);
          open = o != 0;
        }
      }
      if (open) q_.SetSwipedRow(touched_);
      break;
    }
    case kTouchReorder:
      // Rows are 1-based in the touch state and 0-based in the queue.
      if (target_ && target_ != touched_) q_.MoveJob(touched_ - 1, target_ - 1);
      target_ = 0;
      break;
    default:
      break;
  }
  ResetTouch();
  Resize();
  DrawList();
}
