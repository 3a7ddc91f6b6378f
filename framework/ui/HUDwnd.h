#pragma once
// A head-up tool window: a small translucent always-on-top picture with a 15-pixel title
// band and a close box, shown over the panel through the backend's tool picture (black
// is see-through, the rest is blended at 240 of 255). Presses on it go to it, not to
// the panel below: the close box closes it, the title band drags it, the area below the
// band goes to the derived window's click hook. Its content is redrawn every 500 ms (the
// panel's blink tick) and after every click through the derived window's draw hook.
#include <memory>
#include <string>

class HVFbitmap;
class HVFdc;
class HVFfont;
namespace platform {
class Window;
}

class HUDwnd {
 public:
  static constexpr int kTitleBand = 15;
  static constexpr int kCloseBox = 20;
  static constexpr int kAlpha = 240;

  HUDwnd();
  virtual ~HUDwnd();
  HUDwnd(const HUDwnd&) = delete;
  HUDwnd& operator=(const HUDwnd&) = delete;

  // Nothing when already open. A negative x counts from the right screen edge; a window
  // that would leave the screen is kept on it at its right edge.
  void Open(platform::Window* backend, const char* title, int x, int y, int w, int h);
  void Close();
  bool IsOpen() const { return backend_ != nullptr; }
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return w_; }
  int height() const { return h_; }
  bool Contains(int sx, int sy) const { return IsOpen() && sx >= x_ && sx < x_ + w_ && sy >= y_ && sy < y_ + h_; }

  // Screen-point input (the panel routes it here while the point is on the window or a
  // drag of it runs); true when taken.
  bool Press(int sx, int sy);
  bool Move(int sx, int sy);
  bool Release();
  // Draws the frame, title and content and shows them.
  void Redraw();

 protected:
  virtual void DrawContent(HVFdc& dc) {}
  virtual void OnClick(int x, int y) {}  // window pixels, below the title band
  virtual void OnClosed() {}             // the close box was pressed
  HVFfont* Font(bool big) const { return big ? font14_.get() : font10_.get(); }

 private:
  platform::Window* backend_ = nullptr;
  std::string title_;
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  std::unique_ptr<HVFbitmap> bitmap_;
  std::unique_ptr<HVFfont> font14_, font10_;
  bool dragging_ = false;
  int dragX_ = 0, dragY_ = 0;
};
