#pragma once
// The log window: the in-memory log ring shown live, 12-pixel rows of time, channel and
// text. It lives in the right half of the panel's double-width window (parked) and is slid
// over the panel by the swipe to the left; a swipe to the right, the top-right corner or
// "Close log" parks it again. Scrolling with the finger freezes the view, a double tap
// toggles freezing. A 100 ms timer redraws it while new lines arrive.
//
// Threads: the log's line hook runs on whichever thread wrote a line; it only moves the
// scroll position (under the window's own lock). Drawing happens on the interface thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/ui/HVFwnd.h"

class HVFfont;
class HVFpanel;

class HVFlogwnd : public HVFwnd {
 public:
  static constexpr int kRowHeight = 12;
  static constexpr int kLogTimer = 672;       // the 100 ms redraw timer (a user timer of this window)
  static constexpr int kTimerMs = 100;
  static constexpr int kParkSwipe = 200;      // a move this far right of the press parks the window
  static constexpr int kCorner = 64;          // the top-right corner a release parks it in
  static constexpr int kButtonWidth = 150, kButtonHeight = 35;

  explicit HVFlogwnd(HVFpanel* panel);
  ~HVFlogwnd() override;

  // Links the window to the panel's backend and sets the log's line hook to it.
  void Attach(platform::Window* backend);
  // Unsets the line hook and parks the window (the panel goes).
  void Detach();
  // Over the panel's top-left corner and drawn (on top of the panel).
  void SlideIn();
  // Back to the right half; drawn there only when the desktop is wider than the panel
  // (the backend has a side area).
  void Park();
  bool Beside() const { return besideScreen_ && HasWindow(); }

  bool SlidIn() const { return HasWindow() && !besideScreen_; }
  bool Shown() const { return shown_; }
  bool Frozen() const;
  bool ButtonsShown() const { return buttonsShown_; }
  int FirstLine() const;
  int Lines() const;
  int LinesPerPage() const { return height_ / kRowHeight; }
  void SetLightTheme(bool on) { light_ = on; }
  // The log's write count when the window was drawn last.
  uint32_t DrawnCount() const { return drawnCount_; }
  // Left edge of the text column (after the time and the widest channel name).
  int TextX() const { return kTimeWidth + channelWidth_ + 10; }
  static constexpr int kTimeWidth = 70;
  // The buttons' captions in order ("Close log" last); empty captions are not created.
  std::vector<std::string> ButtonCaptions() const;

  void Execute(int commandId, intptr_t arg, int async) override {}

 protected:
  void OnWindowEvent(const platform::WindowEvent& event) override;
  void OnPress(int background, int x, int y) override;
  void OnDrag(int background, int x, int y) override;
  void OnRelease(int background, int x, int y) override;
  void OnDoubleTap(int background, int x, int y) override;
  void OnUserTimer(int timerId) override;

 private:
  struct Button {
    std::string caption;
    int x, y, w, h;
    int action;  // 0..2 monitors, 3 marker, 4 close
  };
  static void LineHook(void* context);
  void OnLine();
  void Draw();
  void DrawButtons(class HVFdc& dc);
  int ButtonAt(int x, int y) const;
  void RunButton(int action);
  void ScrollToEnd();  // lock held
  int LinesNow() const;

  HVFpanel* panel_;
  platform::Window* attached_ = nullptr;
  int width_ = 1920, height_ = 1080;
  std::unique_ptr<HVFfont> font_;
  std::vector<Button> buttons_;

  mutable std::mutex scrollMutex_;  // first_ and frozen_ (the line hook runs on any thread)
  int first_ = 0;
  bool frozen_ = false;

  bool shown_ = false, light_ = false, buttonsShown_ = false;
  uint32_t drawnCount_ = 0;          // the log's write count at the last drawing
  uint32_t channelChanges_ = ~0u;
  int channelWidth_ = 0;
  int pressX_ = 0, pressY_ = 0, pressFirst_ = 0;
  int pressedButton_ = -1;
};
