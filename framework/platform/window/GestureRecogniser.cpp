/*
 * Pure state updates that decide gestures. Click and BackgroundPress compare a press time with the
 * one they remember. Down records the press point. Move, Up and LongPressCheck measure the cursor
 * against that point, so Down must come first for Move to report Drag or Swipe.
 */
#include "framework/platform/window/GestureRecogniser.h"

#include <cstdlib>

namespace platform {

Gesture GestureRecogniser::Click(uint64_t t, int x, int y) {
  // lastWasDouble_ keeps a third quick click from pairing with the second. The unsigned difference
  // wraps to a huge value when t is earlier than the last click, so such a press never pairs.
  bool pair = !lastWasDouble_ && lastClickTime_ != 0 && t - lastClickTime_ < kDoubleClickMs &&
              std::abs(x - lastClickX_) <= kDoubleClickDistance && std::abs(y - lastClickY_) <= kDoubleClickDistance;
  lastWasDouble_ = pair;
  // 0 means "no press", so a press at time 0 is stored as 1 to stay remembered.
  lastClickTime_ = t == 0 ? 1 : t;
  lastClickX_ = x;
  lastClickY_ = y;
  return pair ? Gesture::DoubleTap : Gesture::Press;
}

void GestureRecogniser::Down(int x, int y) {
  down_ = true;
  pressX_ = cursorX_ = x;
  pressY_ = cursorY_ = y;
}

Gesture GestureRecogniser::BackgroundPress(uint64_t t) {
  if (lastBackgroundPress_ != 0 && t - lastBackgroundPress_ < kDoubleTapMs) {
    lastBackgroundPress_ = 0;
    return Gesture::DoubleTap;
  }
  // As in Click, a press at time 0 is stored as 1 so it still counts as remembered.
  lastBackgroundPress_ = t == 0 ? 1 : t;
  return Gesture::Press;
}

Gesture GestureRecogniser::Move(int x, int y, bool buttonDown) {
  cursorX_ = x;
  cursorY_ = y;
  if (!buttonDown || !down_) return Gesture::None;
  if (x < pressX_ - kSwipeDistance && std::abs(y - pressY_) < kSwipeSlant) return Gesture::Swipe;
  return Gesture::Drag;
}

Gesture GestureRecogniser::Up(int x, int y) {
  if (!down_) return Gesture::None;
  down_ = false;
  cursorX_ = x;
  cursorY_ = y;
  return Gesture::Release;
}

Gesture GestureRecogniser::LongPressCheck() const {
  bool still = std::abs(cursorX_ - pressX_) < kLongPressSlop && std::abs(cursorY_ - pressY_) < kLongPressSlop;
  return still ? Gesture::LongPress : Gesture::None;
}

}  // namespace platform
