/*
 * Opens its own Xlib connection, held behind Connection, and fakes pointer motion, button 1
 * presses and key presses through XTest, flushing after each so the events reach the server at
 * once; ok() must be checked first, as the other methods use the display unchecked.
 */
#include "tests/support/TestPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

struct TestPointer::Connection {
  Display* dpy = nullptr;
};

void TestPointer::InitThreads() { XInitThreads(); }

TestPointer::TestPointer(const std::string& display) : c_(new Connection) { c_->dpy = XOpenDisplay(display.c_str()); }

TestPointer::~TestPointer() {
  // The display is null when XOpenDisplay failed.
  if (c_->dpy) XCloseDisplay(c_->dpy);
}

bool TestPointer::ok() const {
  int event, error, major, minor;
  return c_->dpy && XTestQueryExtension(c_->dpy, &event, &error, &major, &minor);
}

void TestPointer::MoveTo(int x, int y) {
  XTestFakeMotionEvent(c_->dpy, -1, x, y, CurrentTime);
  XFlush(c_->dpy);
}

void TestPointer::Button(bool down) {
  XTestFakeButtonEvent(c_->dpy, 1, down ? True : False, CurrentTime);
  XFlush(c_->dpy);
}

void TestPointer::Slide(int x0, int y0, int x1, int y1, int steps) {
  for (int i = 1; i <= steps; ++i) {
    // Integer steps end exactly at (x1, y1); 0 to 10 in 4 steps gives 2, 5, 7, 10.
    MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

void TestPointer::Key(unsigned long keysym) {
  KeyCode code = XKeysymToKeycode(c_->dpy, static_cast<KeySym>(keysym));
  XTestFakeKeyEvent(c_->dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(c_->dpy, code, False, CurrentTime);
  XFlush(c_->dpy);
}
