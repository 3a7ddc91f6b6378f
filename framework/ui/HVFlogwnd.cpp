/*
 * Shows the log's in-memory ring as rows of time, channel and text, either slid over the panel as
 * its own window or parked in the backend's side area beside it. The log's line hook runs on the
 * writing thread and only moves first_ under scrollMutex_; a repeating 100 ms timer on the window
 * redraws when the write count has changed since the last Draw. Presses, drags and releases drive
 * both the buttons and finger scrolling: any scroll freezes the view, and reaching the end again
 * or a double tap releases it. Attach must precede SlideIn or Park, and Detach unhooks the log
 * before the window goes.
 */
#include "framework/ui/HVFlogwnd.h"

#include <algorithm>
#include <cstring>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFlog.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFtextFlags.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/UIeditor.h"

namespace {
constexpr int kBarLines = 20;  // the scroll bars are at full brightness this many lines away
}  // namespace

HVFlogwnd::HVFlogwnd(HVFpanel* panel) : panel_(panel) {
  width_ = panel->windowWidth;
  height_ = panel->windowHeight;
  font_.reset(HVFfont::Create("Arial", 12, true));
  // The automation monitors' buttons and the gateway monitor (captioned with the gateway
  // model's name; there is none here, so it is not created).
  const char* captions[] = {"HVFauto Monitor", "HVFphase Monitor", "", "Insert marker"};
  // Counts only the buttons created, so they stack 40 px apart without gaps: the empty third
  // caption is skipped and "Insert marker" lands at y = 85 while keeping action 3.
  int i = 0;
  for (int a = 0; a < 4; ++a) {
    if (!*captions[a]) continue;
    buttons_.push_back({captions[a], width_ - 155, 5 + 40 * i, kButtonWidth, kButtonHeight, a});
    ++i;
  }
  buttons_.push_back({"Close log", width_ - 155, height_ - 40, kButtonWidth, kButtonHeight, 4});
}

HVFlogwnd::~HVFlogwnd() {
  // Unhooking first keeps the log from calling back into a destroyed window.
  Detach();
  DestroyWindow();
}

void HVFlogwnd::Attach(platform::Window* backend) {
  attached_ = backend;
  {
    // ScrollToEnd expects the scroll lock to be held.
    std::lock_guard<std::mutex> lk(scrollMutex_);
    ScrollToEnd();
  }
  theLog().SetLineHook(&HVFlogwnd::LineHook, this);
  Park();
}

void HVFlogwnd::Detach() {
  theLog().SetLineHook(nullptr, nullptr);
  shown_ = false;
  if (HasWindow()) DestroyWindow();
  besideScreen_ = false;
  attached_ = nullptr;
}

void HVFlogwnd::SlideIn() {
  if (!attached_) return;
  // A parked window cannot be moved over the panel; it is destroyed and created again in the
  // slid-in place.
  if (HasWindow() && besideScreen_) DestroyWindow();
  besideScreen_ = false;
  if (!HasWindow()) {
    if (!CreateWindow(attached_, false)) return;
    StartTimer(kLogTimer, kTimerMs, 0);
  }
  shown_ = true;
  buttonsShown_ = HVFuiHost::Get()->UserLevel() > 3;
  theLog().Write(0, "Log window shown");
  Draw();
}

void HVFlogwnd::Park() {
  // The right half of the double-width window is the backend's side area, which exists
  // only when the desktop is wider than the panel; without it a parked window is not drawn.
  if (HasWindow() && besideScreen_) return;
  shown_ = false;
  if (HasWindow()) DestroyWindow();
  // Without a side area at least as wide as the window nothing is created and shown_ stays false.
  if (!attached_ || attached_->SideWidth() < width_) return;
  besideScreen_ = true;
  if (!CreateWindow(attached_, false)) {
    besideScreen_ = false;
    return;
  }
  StartTimer(kLogTimer, kTimerMs, 0);
  shown_ = true;
  Draw();
}

void HVFlogwnd::OnWindowEvent(const platform::WindowEvent& e) {
  // The UI editor's head-up window opens in this half: presses on it are its own.
  if (besideScreen_ && panel_->Editor() && panel_->Editor()->IsOpen()) {
    platform::WindowEvent moved = e;
    // This half sits to the right of the panel, so coordinates are shifted by the panel's width
    // into the editor's space; timer events are never passed to it.
    moved.x += panel_->windowWidth;
    if (e.type != platform::EventType::Timer && panel_->Editor()->OnToolEvent(moved)) return;
  }
  HVFwnd::OnWindowEvent(e);
}

bool HVFlogwnd::Frozen() const {
  std::lock_guard<std::mutex> lk(scrollMutex_);
  return frozen_;
}

int HVFlogwnd::FirstLine() const {
  std::lock_guard<std::mutex> lk(scrollMutex_);
  return first_;
}

// Only the last kRingEntries writes exist, so the count of lines is the smaller of the two.
int HVFlogwnd::LinesNow() const { return static_cast<int>(std::min<uint32_t>(theLog().WriteCount(), HVFlog::kRingEntries)); }

int HVFlogwnd::Lines() const { return LinesNow(); }

std::vector<std::string> HVFlogwnd::ButtonCaptions() const {
  std::vector<std::string> out;
  for (const Button& b : buttons_) out.push_back(b.caption);
  return out;
}

// With 1080 px there are 90 rows per page; 500 lines give a first line of 410, and fewer than 90
// give 0.
void HVFlogwnd::ScrollToEnd() { first_ = std::max(0, LinesNow() - LinesPerPage()); }

void HVFlogwnd::LineHook(void* context) { static_cast<HVFlogwnd*>(context)->OnLine(); }

void HVFlogwnd::OnLine() {
  std::lock_guard<std::mutex> lk(scrollMutex_);
  int lines = LinesNow();
  if (!frozen_) {
    // A live view follows the end only once the new lines no longer fit below first_.
    if (lines - first_ > LinesPerPage()) first_ = lines - LinesPerPage();
  } else if (theLog().WriteCount() > static_cast<uint32_t>(HVFlog::kRingEntries) && first_ > 0) {
    // The ring dropped its oldest line: the same lines stay in view one row higher up.
    --first_;
  }
}

void HVFlogwnd::OnUserTimer(int timerId) {
  if (timerId != kLogTimer) return;
  // Restarted on each tick, so the timer keeps firing as long as the window exists.
  StartTimer(kLogTimer, kTimerMs, 0);  // runs for as long as the window is slid in
  if (Frozen()) return;
  // A frozen view is not redrawn by the timer, and an unchanged write count skips the drawing.
  if (theLog().WriteCount() != drawnCount_) Draw();
}

void HVFlogwnd::Draw() {
  if (!shown_ || !HasWindow()) return;
  HVFlog& log = theLog();
  std::lock_guard<std::recursive_mutex> draw(DrawLock());
  HVFdc& dc = BackDc();
  dc.FillRect(0, 0, width_, height_, light_ ? 0xFFF0F0F0u : 0xFF000000u);
  uint32_t text = light_ ? 0x000000u : 0xC0C0C0u;
  // channelChanges_ starts at ~0u, so the first Draw always measures the channel names.
  if (log.ChannelChanges() != channelChanges_) {
    channelChanges_ = log.ChannelChanges();
    channelWidth_ = 0;
    for (int c = 0; c < HVFlog::kChannels && font_; ++c) {
      int w = 0, h = 0;
      font_->Measure(log.ChannelName(c), w, h);
      channelWidth_ = std::max(channelWidth_, w);
    }
  }
  uint32_t count = log.WriteCount();
  drawnCount_ = count;
  int lines = static_cast<int>(std::min<uint32_t>(count, HVFlog::kRingEntries));
  uint32_t oldest = count - static_cast<uint32_t>(lines);
  int first = FirstLine();
  int page = LinesPerPage();
  int textX = TextX();
  for (int row = 0; font_ && row < page && first + row < lines; ++row) {
    HVFlog::Entry e = log.EntryAt(oldest + static_cast<uint32_t>(first + row));
    // The local copy is terminated at its last byte before it is drawn.
    e.text[HVFlog::kTextSize - 1] = 0;
    int y = row * kRowHeight;
    dc.DrawText(*font_, HVFapp::FormatTime(0x06, e.time, e.milliseconds), 0, y, kTimeWidth, kRowHeight, UI_LEFT,
                text);
    dc.DrawText(*font_, log.ChannelName(e.channel), kTimeWidth, y, textX - kTimeWidth, kRowHeight, UI_LEFT, text);
    dc.DrawText(*font_, e.text, textX, y, width_ - textX, kRowHeight, UI_LEFT, text);
  }
  // Bars at the edges with lines beyond them, brighter the more there are.
  auto bar = [&](int y, int beyond) {
    if (beyond <= 0) return;
    // Full brightness at 20 lines or more; 5 lines give 255 * 5 / 20 = 63, which the light theme
    // inverts to 192.
    uint32_t v = static_cast<uint32_t>(255 * std::min(beyond, kBarLines) / kBarLines);
    uint32_t c = light_ ? 255 - v : v;
    dc.FillRect(0, y, width_, 2, 0xFF000000u | c << 16 | c << 8 | c);
  };
  bar(0, first);
  bar(height_ - 2, lines - (first + page));
  if (buttonsShown_) DrawButtons(dc);
  if (besideScreen_) {
    // A parked window is drawn into the backend's side area from its back bitmap; a slid-in one is
    // presented as a window.
    attached_->PresentSide(BackBitmap()->Pixels(), BackBitmap()->stride(), 0, 0, width_, height_);
  } else {
    Present(0, 0, width_, height_);
  }
}

void HVFlogwnd::DrawButtons(HVFdc& dc) {
  HVFfont* f = font_.get();
  for (const Button& b : buttons_) {
    bool down = pressedButton_ >= 0 && &buttons_[static_cast<size_t>(pressedButton_)] == &b;
    dc.FillRect(b.x, b.y, b.w, b.h, 0xFFA0A0A0u);
    dc.FillRect(b.x + 1, b.y + 1, b.w - 2, b.h - 2, down ? 0xFF505050u : 0xFF707070u);
    if (f) dc.DrawText(*f, b.caption, b.x, b.y, b.w, b.h, UI_CENTER, 0xFFFFFF);
  }
}

int HVFlogwnd::ButtonAt(int x, int y) const {
  // Hidden buttons never match, so presses on their places scroll instead.
  if (!buttonsShown_) return -1;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const Button& b = buttons_[i];
    if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return static_cast<int>(i);
  }
  return -1;
}

void HVFlogwnd::RunButton(int action) {
  switch (action) {
    case 0:
    case 1:
    case 2:
      // The automation monitors are not part of this system.
      for (const Button& b : buttons_) {
        // No button carries action 2, so only the first two actions can write this line.
        if (b.action == action) theLog().Write(0, "Monitor %s not available", b.caption.c_str());
      }
      return;
    case 3: {
      char line[101];
      std::memset(line, '-', 100);
      line[100] = 0;
      theLog().Write(0, "%s", line);
      return;
    }
    case 4:
      Park();
      return;
    default:
      return;
  }
}

void HVFlogwnd::OnPress(int, int x, int y) {
  pressX_ = x, pressY_ = y;
  pressFirst_ = FirstLine();
  pressedButton_ = ButtonAt(x, y);
  // Redrawn only to show the button pressed; other presses just record where the drag starts.
  if (pressedButton_ >= 0) Draw();
}

void HVFlogwnd::OnDrag(int, int x, int y) {
  // A press that began on a button neither scrolls nor parks.
  if (pressedButton_ >= 0) return;
  if (x > pressX_ + kParkSwipe) {
    Park();
    return;
  }
  bool changed = false;
  {
    std::lock_guard<std::mutex> lk(scrollMutex_);
    int top = std::max(0, LinesNow() - 10);
    int first = std::clamp(pressFirst_ + (pressY_ - y) / kRowHeight, 0, top);
    if (first != first_) {
      first_ = first;
      // Any change of the first line freezes the view so that new lines stop moving it.
      frozen_ = true;
      changed = true;
    }
  }
  if (changed) Draw();
}

void HVFlogwnd::OnRelease(int, int x, int y) {
  if (pressedButton_ >= 0) {
    int b = pressedButton_;
    pressedButton_ = -1;
    Draw();
    // The action runs only when the release is over the same button, so sliding off cancels it.
    if (ButtonAt(x, y) == b) RunButton(buttons_[static_cast<size_t>(b)].action);
    return;
  }
  if (!HasWindow()) return;
  // The corner is active only in the dark theme.
  if (x >= width_ - kCorner && y < kCorner && !light_) {
    // The corner puts the window back into its half, with the buttons for service staff.
    buttonsShown_ = HVFuiHost::Get()->UserLevel() > 3;
    Park();
    return;
  }
  std::lock_guard<std::mutex> lk(scrollMutex_);
  // A view released at or past the end goes live again.
  if (first_ + LinesPerPage() >= LinesNow()) frozen_ = false;
}

void HVFlogwnd::OnDoubleTap(int, int, int) {
  {
    std::lock_guard<std::mutex> lk(scrollMutex_);
    frozen_ = !frozen_;
    // Unfreezing jumps straight to the newest lines.
    if (!frozen_) ScrollToEnd();
  }
  Draw();
}
