#pragma once
// Drives a headless window with a manual clock the way a finger would: presses, moves and
// releases at explicit times (milliseconds of the backend clock). Each call delivers
// everything due up to its time, so timers (long press, auto-repeat, blink) fire exactly
// where they belong between the touches.
//
//   TouchDriver touch(window);
//   touch.press(100, 200, 1000);   // finger down at t = 1000
//   touch.wait(4000);              // hold: timers up to t = 4000 fire
//   touch.release(4000);
//
// A modal loop (a dialog) on a manual clock waits for time to move: drive it from a second
// thread once window.ModalDepth() > 0; each call then hands the loop the new time and
// returns when the loop has caught up.
#include <cstdint>

#include "framework/platform/window/WindowHeadless.h"

class TouchDriver {
 public:
  explicit TouchDriver(platform::WindowHeadless& window) : w_(window) {}

  void press(int x, int y, uint64_t t) {
    x_ = x, y_ = y;
    w_.InjectDown(x, y, t);
    w_.AdvanceTo(t);
  }
  void move(int x, int y, uint64_t t) {
    x_ = x, y_ = y;
    w_.InjectMove(x, y, true, t);
    w_.AdvanceTo(t);
  }
  void release(uint64_t t) { release(x_, y_, t); }
  void release(int x, int y, uint64_t t) {
    x_ = x, y_ = y;
    w_.InjectUp(x, y, t);
    w_.AdvanceTo(t);
  }
  // Press and release `hold` milliseconds later.
  void tap(int x, int y, uint64_t t, uint64_t hold = 50) {
    press(x, y, t);
    release(x, y, t + hold);
  }
  void key(uint32_t character, uint64_t t) {
    w_.InjectChar(character, t);
    w_.AdvanceTo(t);
  }
  // Lets time pass up to t.
  void wait(uint64_t t) { w_.AdvanceTo(t); }
  uint64_t now() { return w_.Now64(); }

 private:
  platform::WindowHeadless& w_;
  int x_ = 0, y_ = 0;
};
