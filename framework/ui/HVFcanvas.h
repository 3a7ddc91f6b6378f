#pragma once
// The two screen-sized buffers of a window and its link to the screen: the background
// buffer holds everything static (page background, frames), the back buffer holds the
// background plus the widgets. Widgets are drawn into the back buffer over a copy of the
// background, and only changed rectangles are presented to the window backend.
//
// Threads: drawing into the buffers takes DrawLock(), so that the interface thread and the
// window's async thread never draw at the same time.
#include <mutex>
#include <vector>

#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"

namespace platform {
class Window;
}

class HVFcanvas {
 public:
  HVFcanvas() = default;
  virtual ~HVFcanvas();
  HVFcanvas(const HVFcanvas&) = delete;
  HVFcanvas& operator=(const HVFcanvas&) = delete;

  // Creates both buffers (w x h, opaque black; without `clear` their content is left as it
  // is, for a caller that covers both at once); false when memory is short. Buffers of a
  // window destroyed before are taken again where the size fits.
  bool CreateBuffers(int w, int h, bool clear = true);
  void DestroyBuffers();
  bool HasBuffers() const { return background_ != nullptr; }
  // Presents go to this backend client (null backend: presents are dropped).
  void SetPresentTarget(platform::Window* backend, int handle);

  HVFdc& BackgroundDc() { return backgroundDc_; }
  HVFdc& BackDc() { return backDc_; }
  HVFbitmap* BackgroundBitmap() const { return background_; }
  HVFbitmap* BackBitmap() const { return back_; }

  // Copies the rectangle from the background buffer to the back buffer (w or h 0 = all).
  void RestoreBackground(int x, int y, int w, int h);
  // Copies the rectangle of the back buffer to the window (w or h 0 = all); nothing while
  // present is disabled.
  void Present(int x, int y, int w, int h);
  // Fills the background buffer with the bitmap, stretched to the buffer when its size
  // differs (null = the skin's background image).
  void SetBackground(const HVFbitmap* bitmap);
  // Saves the current background and makes a new one that is a copy of the back buffer.
  void PushBackground();
  // Deletes the current background and brings back the one saved last.
  void PopBackground();
  int BackgroundDepth() const { return static_cast<int>(saved_.size()); }
  // Overlay windows: the screen picture becomes the background; with blurRadius > 0 the
  // rectangle (w or h 0 = all) is blurred and made opaque; an overlay bitmap is blended
  // over the whole background with its own alpha; then background -> back buffer.
  void SnapshotBackground(int blurRadius, const HVFbitmap* overlay, int x, int y, int w, int h);

  void SetPresentEnabled(bool on) { presentEnabled_ = on; }
  bool PresentEnabled() const { return presentEnabled_; }
  std::recursive_mutex& DrawLock() { return drawMutex_; }

 private:
  HVFbitmap* background_ = nullptr;
  HVFbitmap* back_ = nullptr;
  HVFdc backgroundDc_, backDc_;
  std::vector<HVFbitmap*> saved_;
  platform::Window* backend_ = nullptr;
  int handle_ = 0;
  bool presentEnabled_ = true;
  std::recursive_mutex drawMutex_;
};
