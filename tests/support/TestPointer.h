#pragma once
// TestPointer: the pointer of an X display pressed and moved through the XTest extension, as a
// finger on the touch screen would (button 1). Its own connection to the display, so it
// may run on a thread of the test while the program's window runs its loop on another
// (call TestPointer::InitThreads before the first X connection of the process).
#include <memory>
#include <string>

class TestPointer {
 public:
  // Lets Xlib be used from several threads; call once before any X connection.
  static void InitThreads();

  explicit TestPointer(const std::string& display);
  ~TestPointer();
  TestPointer(const TestPointer&) = delete;
  TestPointer& operator=(const TestPointer&) = delete;

  // The display is open and offers XTest.
  bool ok() const;
  void MoveTo(int x, int y);
  void Button(bool down);
  // Slides from (x0, y0) to (x1, y1) in `steps` moves, one every 16 ms.
  void Slide(int x0, int y0, int x1, int y1, int steps);
  // Presses and releases the key of an X key symbol (XK_F4, XK_Right, ...), as the
  // keyboard of the machine would.
  void Key(unsigned long keysym);

 private:
  struct Connection;
  std::unique_ptr<Connection> c_;
};
