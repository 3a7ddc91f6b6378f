// Touches of the layout area: moving an image with snapping and clamping, removing it by
// dragging it out, and the rulers (unit toggle, media-width editor, vertical jumps and
// drag).
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "framework/core/HVFparm.h"
#include "framework/ui/HVFwnd.h"
#include "layout/LayoutEditor.h"
#include "layout/UndoAction_ImageProperties.h"
#include "layout/UndoAction_RemoveImage.h"
#include "layout/UndoManager.h"
#include "operator/LayoutArea.h"
#include "queues/ParameterIds.h"

// Returns true only when a drag begins (ruler or image). A tap on the corner, the top ruler, a
// jump band or a double tap with a properties handler acts at once and returns false. The bounds
// test is strict, so the region's border pixels are ignored, as is any press while a touch is
// active.
bool LayoutArea::Press(int px, int py, bool doubleTap) {
  const LayoutEditor::Rect& r = editor_.region();
  if (touch_ != kTouchNone || px <= r.x || px >= r.x + r.w || py <= r.y || py >= r.y + r.h) return false;
  const int x0 = editor_.x0(), y0 = editor_.y0();
  if (px < x0 && py < y0) {
    ToggleUnit();
    return false;
  }
  if (py < y0) {
    // Only the right kRulerEndWidth pixels of the top ruler react; a tap elsewhere on it does
    // nothing.
    if (px >= r.x + r.w - kRulerEndWidth) EditMediaWidth();
    return false;
  }
  if (px < x0) {
    const int offset = editor_.verticalOffset();
    // A negative offset means the content is scrolled up; beyond kScrolledSlack, the top band
    // jumps back to offset 0.
    if (py < y0 + kJumpBand && offset < -kScrolledSlack) {
      editor_.SetVerticalOffset(0);
      Draw();
      return false;
    }
    const int bottom = editor_.ContentBottom();
    // The content reaches below the area; offset H - bottom puts its bottom on the area's bottom
    // edge, e.g. H 600 and bottom 1000 give offset -400.
    if (py >= r.y + r.h - kJumpBand && bottom + offset > editor_.H()) {
      editor_.SetVerticalOffset(editor_.H() - bottom);
      Draw();
      return false;
    }
    touch_ = kTouchRuler;
    pressX_ = px, pressY_ = py;
    // Move adds the whole displacement since the press to this start, so steps do not accumulate
    // rounding.
    startOffset_ = offset;
    editor_.rulerDrag = true;
    editor_.rulerDragStart = py;
    return true;
  }
  const int hit = HitImage(px, py);
  if (hit < 0) return false;
  if (doubleTap && openProperties_) {
    openProperties_(hit);
    return false;
  }
  touch_ = kTouchMove;
  pressX_ = px, pressY_ = py;
  index_ = hit;
  // The copy before the drag: MoveImage measures from it, Release compares with it for undo, and
  // Cancel restores it.
  before_ = editor_.image(hit);
  editor_.touched = static_cast<uint8_t>(hit);
  editor_.guideX = editor_.guideY = -1;
  Draw();
  return true;
}

void LayoutArea::Move(int px, int py) {
  switch (touch_) {
    case kTouchRuler:
      // For example, start -200, press at y 300 and finger at 350 give offset -150.
      editor_.SetVerticalOffset(startOffset_ + py - pressY_);
      Draw();
      break;
    case kTouchMove:
      MoveImage(px, py);
      break;
    default:
      break;
  }
}

void LayoutArea::MoveImage(int px, int py) {
  if (index_ < 0 || index_ >= editor_.count()) return;
  EditorImage& e = editor_.image(index_);
  // Measured from the pre-drag position, so a snap in one step does not carry into the next.
  int32_t x = before_.x + (px - pressX_), y = before_.y + (py - pressY_);
  Snap(index_, x, y);
  // Clamped after snapping; max(0, ...) keeps the upper bound valid when the image is wider than
  // the area, which pins x to 0. y has only a floor because content may extend below.
  e.x = std::clamp(x, 0, std::max(0, editor_.W() - e.footW));
  e.y = std::max(0, y);
  // The finger, not the image, decides removal: further than kRemoveMargin left of the area, or
  // past its right edge.
  const bool out = px < editor_.x0() - kRemoveMargin || px > editor_.x0() + editor_.W();
  SetRemoveMark(out, px, py);
  Draw();
}

// Left edge, centre and right edge (then top, middle, bottom) against those of every
// other image in table order: the first pair closer than kSnapDistance wins.
void LayoutArea::Snap(int index, int32_t& x, int32_t& y) {
  editor_.guideX = editor_.guideY = -1;
  const EditorImage& me = editor_.image(index);
  bool doneX = false, doneY = false;
  // Tries the nine pairs of my edges against theirs in order; the first within kSnapDistance
  // shifts pos so the two coincide. E.g. pos 98 against another at 100 moves pos to 100 with the
  // guide at 100.
  auto snap = [](int32_t& pos, int32_t size, int32_t otherPos, int32_t otherSize, int& guide) {
    const int32_t mine[3] = {pos, pos + size / 2, pos + size};
    const int32_t theirs[3] = {otherPos, otherPos + otherSize / 2, otherPos + otherSize};
    for (int32_t a : mine)
      for (int32_t b : theirs)
        if (std::abs(b - a) < kSnapDistance) {
          pos += b - a;
          guide = b;
          return true;
        }
    return false;
  };
  // Stops once both axes have snapped; guides were reset above, so an axis without a match shows
  // none.
  for (int k = 0; k < editor_.count() && !(doneX && doneY); ++k) {
    if (k == index) continue;
    const EditorImage& o = editor_.image(k);
    if (!doneX) doneX = snap(x, me.footW, o.x, o.footW, editor_.guideX);
    if (!doneY) doneY = snap(y, me.footH, o.y, o.footH, editor_.guideY);
  }
}

void LayoutArea::SetRemoveMark(bool on, int px, int py) {
  editor_.image(index_).removeMark = on ? 1 : 0;
  iconShown_ = on;
  iconX_ = px - kRemoveIconSize / 2;
  iconY_ = py - kRemoveIconSize;
  // The background is pushed once per drag; Release and Cancel pop it.
  if (on && !backgroundPushed_) {
    // The screen as it is (without the icon) becomes the background the icon moves over.
    std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
    wnd_.PushBackground();
    backgroundPushed_ = true;
  }
}

void LayoutArea::Release(int px, int py) {
  (void)px, (void)py;
  const TouchMode mode = touch_;
  touch_ = kTouchNone;
  if (mode == kTouchRuler) {
    editor_.rulerDrag = false;
    Draw();
    return;
  }
  if (mode != kTouchMove) return;
  const int index = index_;
  index_ = -1;
  iconShown_ = false;
  editor_.guideX = editor_.guideY = -1;
  editor_.touched = LayoutEditor::kNoImage;
  if (index >= 0 && index < editor_.count()) {
    EditorImage& e = editor_.image(index);
    if (e.removeMark) {
      // The undo brings the image back where it was before the drag.
      e.removeMark = 0;
      // Restored before the undo is built, so PlacementOf records the pre-drag placement, and it
      // must run before RemoveImage while the index still exists.
      e.x = before_.x, e.y = before_.y;
      undo_.Push(std::make_unique<UndoAction_RemoveImage>(editor_, index, editor_.PlacementOf(index)));
      editor_.RemoveImage(index);
    } else if (e.x != before_.x || e.y != before_.y) {
      // An undo step only when the image actually moved; a press without movement adds none.
      undo_.Push(std::make_unique<UndoAction_ImageProperties>(editor_, index, before_));
    }
  }
  Draw();
  if (backgroundPushed_) {
    std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
    wnd_.PopBackground();
    backgroundPushed_ = false;
  }
}

// Puts the image back without an undo step and without drawing.
void LayoutArea::Cancel() {
  if (touch_ == kTouchMove && index_ >= 0 && index_ < editor_.count()) {
    EditorImage& e = editor_.image(index_);
    e.x = before_.x, e.y = before_.y;
    e.removeMark = 0;
  }
  touch_ = kTouchNone;
  index_ = -1;
  editor_.rulerDrag = false;
  editor_.guideX = editor_.guideY = -1;
  editor_.touched = LayoutEditor::kNoImage;
  iconShown_ = oldIconShown_ = false;
  if (backgroundPushed_) {
    std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
    wnd_.PopBackground();
    backgroundPushed_ = false;
  }
}

void LayoutArea::ToggleUnit() {
  HVFparm* unit = HVFparm::ById(kParmLayoutUnit);
  if (unit->IsDummy()) return;
  // Metric stores 0, inch stores 1.
  unit->Set(Metric() ? 0 : 1);
  Draw();
}

void LayoutArea::EditMediaWidth() {
  HVFparm* width = HVFparm::ById(kParmMediaWidth);
  if (width->IsDummy()) return;
  const double before = editor_.MediaWidthMm();
  // The re-measure runs only when the editor confirmed and the width in mm really changed; the
  // area is drawn again either way.
  if (wnd_.EditValue("Media width", width, false) && editor_.MediaWidthMm() != before) {
    // New scale, every image re-measured, then nested again (one undo step).
    editor_.MediaWidthChanged();
  }
  Draw();
}
