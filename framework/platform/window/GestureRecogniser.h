#pragma once
// Gesture recognition of the touch screen, in one place: presses and releases, the window
// backend's double click, the double tap, long press, swipe and drag of a window, and the
// timing of auto-repeat. Every threshold is one of the named constants below.
//
// The recogniser only decides; it starts no timers and calls nobody. Its user feeds it the
// raw presses, moves, releases and the firing of its long-press timer, acts on the answer,
// and arms its timers with the times given here (see HVFwnd). It is plain state, owned by
// one window (or one backend client) and used on the interface thread only.
//
// Times are milliseconds of the window backend's clock; positions are client pixels.
#include <cstdint>

namespace platform {

// What a touch (or a step of one) turned out to be.
enum class Gesture : uint8_t {
  None,       // nothing to act on
  Press,      // a finger came down
  DoubleTap,  // a quick second press (a double click of the backend, a double tap of a window)
  LongPress,  // the finger stayed down in place until the long-press timer fired
  Swipe,      // a drag that reached far enough to the left
  Drag,       // the finger moved while down
  Release,    // the finger came up
};

class GestureRecogniser {
 public:
  // Double click of the window backend, for clients that ask for it: a second press sooner
  // than kDoubleClickMs after the first and at most kDoubleClickDistance pixels from it
  // (each axis).
  static constexpr uint64_t kDoubleClickMs = 500;
  static constexpr int kDoubleClickDistance = 4;
  // Double tap on a window's background: a second background press sooner than this after
  // the last one.
  static constexpr uint64_t kDoubleTapMs = 200;
  // Long press: after kLongPressMs unless the application chooses its own time, after kHoldMs
  // on a hold-to-confirm widget. On the background it counts only while the finger is less
  // than kLongPressSlop pixels from the press point (each axis).
  static constexpr uint32_t kLongPressMs = 2000;
  static constexpr uint32_t kHoldMs = 3000;
  static constexpr int kLongPressSlop = 10;
  // Swipe to the left: more than kSwipeDistance pixels left of the press point and less
  // than kSwipeSlant pixels above or below it.
  static constexpr int kSwipeDistance = 350;
  static constexpr int kSwipeSlant = 80;
  // Auto-repeat of a held scroll-bar arrow: the first step after kRepeatDelayMs, then one
  // every kRepeatPeriodMs until the finger comes up.
  static constexpr uint32_t kRepeatDelayMs = 400;
  static constexpr uint32_t kRepeatPeriodMs = 100;

  // --- double click of the window backend ---
  // A press at backend time t: DoubleTap when it is the second of a quick pair, else Press.
  // The press after a double click starts a new pair.
  Gesture Click(uint64_t t, int x, int y);

  // --- touches of a window ---
  // The finger came down at (x, y) (also the second press of a double click): a touch runs.
  void Down(int x, int y);
  // A press at time t that hit no widget: DoubleTap when the last background press is less
  // than kDoubleTapMs ago (that press is then forgotten), else Press (and remembered).
  Gesture BackgroundPress(uint64_t t);
  // The pointer moved (buttonDown: the finger or left button is held). While a touch runs
  // and the button is held: Swipe when it is also a swipe to the left, else Drag. None
  // otherwise; the cursor follows in every case.
  Gesture Move(int x, int y, bool buttonDown);
  // The finger came up: Release and the touch ends; None when no touch was running.
  Gesture Up(int x, int y);
  // The long-press timer fired with no widget pressed: LongPress while the cursor is still
  // near the press point, else None.
  Gesture LongPressCheck() const;

  bool IsDown() const { return down_; }
  int pressX() const { return pressX_; }
  int pressY() const { return pressY_; }
  int cursorX() const { return cursorX_; }
  int cursorY() const { return cursorY_; }

 private:
  // Backend double click: the last press (time 0 = none) and whether it ended a pair.
  uint64_t lastClickTime_ = 0;
  int lastClickX_ = 0, lastClickY_ = 0;
  bool lastWasDouble_ = false;
  // Touches of a window.
  bool down_ = false;
  int pressX_ = 0, pressY_ = 0, cursorX_ = 0, cursorY_ = 0;
  uint64_t lastBackgroundPress_ = 0;  // 0 = none
};

}  // namespace platform
