#pragma once
// The restart screen after a crash: red over the whole screen, the crash report's lines
// in white, one per 18-pixel row from the top, and "DOUBLE-CLICK TO RESTART! " in the last
// row; a double click ends the process with exit code 3 (HVFcrash::kExitCode).
//
// The panel makes one when its window exists and sets it as the crash report's screen:
// the picture and the font are made then, so that a crash only lays out the text. It is
// a client of the window backend of its own, on top of every window once shown.
//
// Threads: Show runs on the faulting thread. When that is the interface thread it runs the
// loop there itself; on any other thread the interface thread's loop (still running) shows
// the screen and delivers the double click, and the faulting thread waits for the end.
#include <atomic>
#include <memory>

#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFfont.h"
#include "framework/platform/window/Window.h"

class HVFsod : public platform::WindowClient {
 public:
  static constexpr int kRowHeight = 18;
  static constexpr uint32_t kRed = 0xFFA00000;  // red 160, green 0, blue 0
  static constexpr const char* kHint = "DOUBLE-CLICK TO RESTART! ";
  static constexpr int kShownWaitMs = 10000;    // the interface thread's loop must answer

  // For the screen of `backend` (not owned; it outlives this object).
  explicit HVFsod(platform::Window* backend);
  ~HVFsod() override;
  HVFsod(const HVFsod&) = delete;
  HVFsod& operator=(const HVFsod&) = delete;

  // HVFcrash's screen (context: the HVFsod): paints the lines, shows the screen and waits
  // for the double click; returns only when the screen could not be shown.
  static void ShowForCrash(const char* const* lines, int count, void* context);
  // Draws the picture of these lines (null-terminated or `count` long).
  void Paint(const char* const* lines, int count);
  const HVFbitmap* Picture() const { return picture_.get(); }
  // True once the screen is on the output (the interface thread's loop showed it).
  bool Shown() const { return shown_.load(); }
  platform::Window* backend() const { return backend_; }

 protected:
  void OnWindowEvent(const platform::WindowEvent& event) override;

 private:
  void Show(const char* const* lines, int count);

  static constexpr uint32_t kShownMessage = 1;
  platform::Window* backend_;
  int handle_ = 0;
  std::unique_ptr<HVFbitmap> picture_;
  HVFdc dc_;
  std::unique_ptr<HVFfont> font_;
  std::atomic<bool> shown_{false};
};
