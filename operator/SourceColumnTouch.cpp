// Touches of the source column: touch-down, long press, moves (scrolling, swiping,
// dragging) and the release with its drops on the layout or the job list.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/HVFdialogs.h"
#include "framework/core/HVFlog.h"
#include "framework/ui/HVFwnd.h"
#include "layout/LayoutEditor.h"
#include "layout/UndoAction_AddImage.h"
#include "layout/UndoManager.h"
#include "operator/QueueRowPainter.h"
#include "operator/SourceColumn.h"
#include "queues/QueueListLock.h"
#include "queues/SourceQ.h"

namespace {

int BrevantChannel() {
  // The channel is registered once, on first use, and reused for every later press.
  static const int channel = theLog().AddChannel("Brevant");
  return channel;
}

}  // namespace

// Picks the two swipe buttons from the list being shown. Archived offers trash and restore, trash
// offers delete and restore, and any other list offers trash and archive.
void SourceColumn::SetActions(QueueRecord& r) const {
  // Farther button in byte 0, nearer in byte 1.
  switch (q_.CurrentList()) {
    case SourceQ::kArchived:
      r.actions[0] = SourceQ::kActionTrash, r.actions[1] = SourceQ::kActionRestore;
      break;
    case SourceQ::kTrash:
      r.actions[0] = SourceQ::kActionDelete, r.actions[1] = SourceQ::kActionRestore;
      break;
    default:
      r.actions[0] = SourceQ::kActionTrash, r.actions[1] = SourceQ::kActionArchive;
      break;
  }
  // The two unused bytes are cleared, so no earlier codes remain there.
  r.actions[2] = r.actions[3] = 0;
}

void SourceColumn::ResetTouch() {
  taken_ = false;
  touch_ = kTouchNone;
  touched_ = 0;
  fast_ = false;
}

bool SourceColumn::Press(int px, int py) {
  // Every press starts from a cleared touch. A press that is not taken leaves taken_ false, and
  // Move and Release then return at once.
  ResetTouch();
  if (!Contains(px, py)) return false;
  // Receiving rows: only the dismiss button at a failed row's right end acts.
  {
    QueueDb& receiving = q_.Receiving();
    // The count is read under a short lock that is released before ListHeight, which takes the
    // receiving list's lock itself.
    int n;
    {
      QueueListLock lock(receiving);
      n = receiving.Count();
    }
    if (n > 0 && py >= y_ + ListHeight()) {
      const int rowsTop = y_ + h_ - kReceivingPitch * n;
      // For example, h_ = 600, y_ = 0 and n = 2 give rowsTop = 388, so py = 450 selects receiving
      // row 0. A touch on the band (above rowsTop) or left of the dismiss width does nothing, and
      // a touch on the receiving area is never taken.
      if (px >= x_ + w_ - kDismissWidth && py >= rowsTop && q_.DismissReceiving((py - rowsTop) / kReceivingPitch)) {
        Resize();
        Draw();
      }
      return false;
    }
  }
  QueueDb& list = q_.Current();
  int code = 0;
  const int swiped = q_.SwipedRow();
  {
    QueueListLock lock(list);
    startX_ = px, startY_ = py;
    taken_ = true;
    // The right-edge band always means fast scrolling, whichever row lies under it; no row is
    // touched and no long-press timer starts.
    if (px > x_ + w_ - QueueScroller::kFastScrollBand) {
      fast_ = true;
      theLog().Write(BrevantChannel(), "Touch HitTest: %d, %d Scrolling %d", px, py, 1);
    } else {
      const int row = scroller_.RowAt(py);
      if (row >= 0 && row < list.Count()) {
        touched_ = row + 1;
        // A long press is only timed while no multi-selection is open, since it is what opens one.
        if (!q_.MultiSelect()) wnd_.StartTimer(HVFwnd::kLongPressTimer, kLongPressMs, 0);
        // Only the row whose swipe is open can have a button hit.
        if (swiped == touched_) code = QueueRowPainter::SwipeCode(*list.Item(row), px, x_, w_, buttonWidth());
      }
    }
  }
  if (swiped == 0) return true;
  // A touch on a column with an open swipe only closes it, or runs the button it hit.
  wnd_.StopTimer(HVFwnd::kLongPressTimer);
  ResetTouch();
  if (code) {
    // The question box takes the finger: the touch is not the column's any more.
    q_.RunAction(code);
    Resize();
  } else {
    q_.SetSwipedRow(0);
    taken_ = true;
    touch_ = kTouchConsumed;
  }
  Draw();
  return taken_;
}

void SourceColumn::LongPress() {
  // A long press only acts while the touch is still undecided and lies on a row; once it moved or
  // was consumed, the timer's firing is ignored.
  if (!taken_ || touch_ != kTouchNone || touched_ == 0) return;
  if (q_.MultiSelect() || mode_ == kList) return;
  if (q_.SelectRow(touched_ - 1)) {
    touch_ = kTouchConsumed;
    Draw();
  }
}

void SourceColumn::Move(int px, int py) {
  if (!taken_ || touch_ == kTouchConsumed) return;
  const int dx = px - startX_, dy = py - startY_;
  if (touch_ == kTouchNone) {
    // Until the finger leaves the 10 px dead zone on either axis, the touch stays undecided and
    // the long press can still fire.
    if (std::abs(dx) < kDeadZone && std::abs(dy) < kDeadZone) return;
    wnd_.StopTimer(HVFwnd::kLongPressTimer);
    // Mostly horizontal moves swipe to the right (not in list mode) or drag to the left. A tie or
    // a mostly vertical move scrolls.
    if (std::abs(dy) < std::abs(dx)) {
      QueueDb& list = q_.Current();
      QueueListLock lock(list);
      QueueRecord* r = touched_ ? list.Item(touched_ - 1) : nullptr;
      if (r && dx >= 0 && mode_ != kList) {
        touch_ = kTouchSwiping;
      } else if (r && dx < 0) {
        const char letter = links_.editor ? links_.editor->modeLetter() : 0;
        const uint8_t mask = links_.editor ? links_.editor->dropMask() : 0;
        if (SourceQ::CheckCompatible(*r, letter, mask)) {
          touch_ = kTouchDragging;
          BuildDragImage();
        }
      }
      // A horizontal move that can neither swipe nor drag, such as one with no touched row or an
      // incompatible image, stays undecided, and later moves decide again.
      if (touch_ == kTouchNone) return;
    } else {
      touch_ = kTouchScrolling;
    }
  }
  switch (touch_) {
    case kTouchScrolling:
      // A fast scroll maps the finger's travel over the whole content, while a normal scroll
      // follows the finger one to one.
      scroller_.SetDelta(fast_ ? scroller_.FastDelta(startY_, py) : dy);
      Draw();
      break;
    case kTouchSwiping: {
      const int open = 2 * buttonWidth();
      int offset = dx > 0 ? dx : 0;
      // Past fully open, the row lags the finger. For example, with b = 80 and dx = 260, the
      // overshoot is 100 and 100^0.7 gives 25, so the offset is 185.
      if (offset > open) offset = open + QueueScroller::Rubber(offset - open);
      QueueDb& list = q_.Current();
      {
        QueueListLock lock(list);
        QueueRecord* r = list.Item(touched_ - 1);
        if (!r) return;
        r->swipeOffset = static_cast<int16_t>(offset);
        SetActions(*r);
      }
      Draw();
      break;
    }
    case kTouchDragging:
      MoveDragImage(px, py);
      break;
    default:
      break;
  }
}

void SourceColumn::Release(int px, int py, Drop drop) {
  (void)px, (void)py;
  if (!taken_) return;
  wnd_.StopTimer(HVFwnd::kLongPressTimer);
  QueueDb& list = q_.Current();
  switch (touch_) {
    case kTouchNone:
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
          // Only a row dragged strictly beyond two buttons stays open, and it snaps to exactly 2b.
          // With b = 80, 170 snaps to 160, while 150 and 160 close to 0.
          open = r->swipeOffset > 2 * buttonWidth();
          r->swipeOffset = static_cast<int16_t>(open ? 2 * buttonWidth() : 0);
        }
      }
      // The 1-based row is recorded, which is what Press compares against touched_.
      if (open) q_.SetSwipedRow(touched_);
      break;
    }
    case kTouchDragging:
      // The drag image leaves the screen before the drop runs.
      EndDragImage();
      if (drop == kDropLayout) DropOnLayout();
      else if (drop == kDropJobs) DropOnJobs();
      break;
    default:
      break;
  }
  ResetTouch();
  // The release may have changed the list (an action, a drop, a selection), so the scroller's
  // count is refreshed before the redraw.
  Resize();
  Draw();
}

void SourceColumn::DropOnLayout() {
  LayoutEditor* editor = links_.editor;
  if (!editor) return;
  const bool multi = q_.MultiSelect();
  bool skipped = false;
  {
    QueueDb& list = q_.Current();
    QueueListLock lock(list);
    std::vector<QueueRecord*> picks;
    if (multi) {
      for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i)->selected) picks.push_back(list.Item(i));
    } else if (QueueRecord* r = list.Item(touched_ - 1)) {
      picks.push_back(r);
    }
    // The images must share one print mode: the layout's, or while it is empty the first
    // selected image's. An image of another mode never reaches the editor.
    char letter = editor->modeLetter();
    uint8_t mask = editor->dropMask();
    // While the layout is empty, the first pick sets the mode that the other picks must match.
    if (letter == 0 && !picks.empty()) {
      SourceQ::CheckCompatible(*picks[0], 0, 0);
      letter = picks[0]->printMode.letter;
      mask = static_cast<uint8_t>(picks[0]->printMode.dropLevelMask & 0xFF);
    }
    // The whole drop is grouped, so one undo removes every image it added.
    if (links_.undo) links_.undo->BeginGroup();
    for (QueueRecord* r : picks) {
      if (!SourceQ::CheckCompatible(*r, letter, mask)) {
        skipped = true;
        continue;
      }
      // Each image is appended at the editor's end, and an image the editor refuses gets no undo
      // action.
      if (!editor->AddImage(editor->count(), *r, 0, 0, 0, 0, 0, 0)) continue;
      if (links_.undo) {
        LayoutEditor::Placement p;
        std::memcpy(p.imageId, r->id, sizeof p.imageId);
        // The copied id always ends in a NUL, even when r->id fills its field.
        p.imageId[sizeof p.imageId - 1] = 0;
        links_.undo->Push(std::make_unique<UndoAction_AddImage>(*editor, p));
      }
    }
    if (links_.undo) links_.undo->EndGroup();
  }
  // A single-image drop ends here: the incompatibility notice and the unselect are only for
  // multi-selections.
  if (!multi) return;
  if (skipped && links_.dialogs) links_.dialogs->Inform("<Some images has not been loaded due to incompatible print modes>");
  q_.UnselectAll();
}

void SourceColumn::DropOnJobs() {
  const bool multi = q_.MultiSelect();
  std::vector<std::string> ids;
  {
    QueueDb& list = q_.Current();
    QueueListLock lock(list);
    for (int i = 0; i < list.Count(); ++i) {
      const QueueRecord* r = list.Item(i);
      // The ids are copied under the lock, and makeJob runs after the lock is released, so the
      // callbacks never run with the list's lock held.
      if (multi ? r->selected != 0 : i == touched_ - 1) ids.emplace_back(r->id, strnlen(r->id, sizeof r->id));
    }
  }
  for (const std::string& id : ids)
    if (links_.makeJob) links_.makeJob(id.c_str());
  if (multi) q_.UnselectAll();
  // jobsChanged runs once per drop, and only if at least one id was collected, whatever makeJob
  // returned.
  if (!ids.empty() && links_.jobsChanged) links_.jobsChanged();
}
