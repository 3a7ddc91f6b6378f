#include "framework/ui/HVFwnd.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "framework/core/HVFlog.h"
#include "framework/platform/Time.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFfont.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFskin.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/HVFwidget.h"

namespace {
std::atomic<bool> g_blinkPhase{false};
std::vector<HVFwnd*> g_windowStack;  // interface thread only; the panel at the bottom
// Rows from a frame's top edge (y - 10) downward that its line may take (up to 2 pixels,
// antialiased); a caption cuts the line away no lower than this.
constexpr int kFrameLineBand = 2;
}  // namespace

HVFwnd::HVFwnd() {
  asyncThread_ = std::thread([this] { AsyncLoop(); });
}

HVFwnd::~HVFwnd() {
  stopping_ = true;
  asyncEvent_.Set();
  if (asyncThread_.joinable()) asyncThread_.join();
  DestroyWindow();
}

HVFwidget* HVFwnd::InertWidget() {
  static HVFwidget inert;
  return &inert;
}

bool HVFwnd::BlinkPhase() { return g_blinkPhase.load(); }

int HVFwnd::WindowCount() { return static_cast<int>(g_windowStack.size()); }

HVFwnd* HVFwnd::WindowAt(int index) {
  return index >= 0 && index < WindowCount() ? g_windowStack[index] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Window lifetime

bool HVFwnd::CreateWindow(platform::Window* backend, bool doubleClicks) {
  if (!backend || handle_) return false;
  HVFpanel* panel = HVFpanel::Get();
  int w = panel ? panel->screenWidth : backend->width();
  int h = panel ? panel->screenHeight : backend->height();
  if (!CreateBuffers(w, h)) {
    theLog().Write(0, "No memory for the window buffers");
    return false;
  }
  backend_ = backend;
  handle_ = backend->AddClient(this, doubleClicks);
  SetPresentTarget(backend, handle_);
  backend->SetTimer(handle_, kBlinkTimer, 500);
  g_windowStack.push_back(this);
  return true;
}

HVFwidget* HVFwnd::CreateWidget(const HVFdecl& decl) {
  if ((decl.flags & UI_KIND_MASK) == UI_FRAME) {
    DrawFrame(decl);
    return nullptr;
  }
  ownDecls_.push_back(std::make_unique<HVFdecl>(decl));
  ownWidgets_.push_back(std::make_unique<HVFwidget>());
  HVFwidget* w = ownWidgets_.back().get();
  w->Init(this, *ownDecls_.back());
  w->shown = true;
  AddActive(w);
  return w;
}

void HVFwnd::DestroyWindow() {
  {
    std::lock_guard<std::recursive_mutex> lk(DrawLock());
    if (!ownWidgets_.empty()) {
      ClearActive();
      ownWidgets_.clear();
      ownDecls_.clear();
    }
  }
  if (!handle_) return;
  g_windowStack.erase(std::remove(g_windowStack.begin(), g_windowStack.end(), this), g_windowStack.end());
  backend_->RemoveClient(handle_);
  handle_ = 0;
  SetPresentTarget(nullptr, 0);
  std::lock_guard<std::recursive_mutex> lk(DrawLock());
  DestroyBuffers();
}

int HVFwnd::RunModal() { return backend_ ? backend_->RunModal(handle_) : -1; }

void HVFwnd::EndModal(int code) {
  if (backend_) backend_->EndModal(handle_, code);
}

// ---------------------------------------------------------------------------------------
// Widgets by number

// The active list changes on the interface thread only, under the drawing lock, so that
// an async command looking a widget up never walks a list being rebuilt.
void HVFwnd::AddActive(HVFwidget* w) {
  std::lock_guard<std::recursive_mutex> lk(DrawLock());
  w->listed = true;
  active_.push_back(w);
}

void HVFwnd::ClearActive() {
  std::lock_guard<std::recursive_mutex> lk(DrawLock());
  for (HVFwidget* w : active_) w->listed = false;
  active_.clear();
  active_.shrink_to_fit();
  pressed_ = nullptr;
}

HVFwidget* HVFwnd::FindWidget(int number) {
  std::lock_guard<std::recursive_mutex> lk(DrawLock());
  for (HVFwidget* w : active_) {
    if (w->number == number) return w;
  }
  return InertWidget();
}

void HVFwnd::EnableWidgets(int on, ...) {
  va_list ap;
  va_start(ap, on);
  for (int n = va_arg(ap, int); n != 0; n = va_arg(ap, int)) {
    HVFwidget* w = FindWidget(n);
    if (w->number) w->Enable(on != 0);
  }
  va_end(ap);
}

void HVFwnd::ShowWidgets(int on, ...) {
  va_list ap;
  va_start(ap, on);
  for (int n = va_arg(ap, int); n != 0; n = va_arg(ap, int)) {
    HVFwidget* w = FindWidget(n);
    if (w->number) w->Show(on != 0);
  }
  va_end(ap);
}

void HVFwnd::SetBlink(int on, ...) {
  va_list ap;
  va_start(ap, on);
  for (int n = va_arg(ap, int); n != 0; n = va_arg(ap, int)) SetBlinkOne(on != 0, n);
  va_end(ap);
}

void HVFwnd::SetBlinkOne(bool on, int number) {
  HVFwidget* w = FindWidget(number);
  if (on) {
    blink_.insert(number);
    if (w->number) w->flags |= UI_BLINK;
    return;
  }
  blink_.erase(number);
  if (!w->number) return;
  w->flags &= ~UI_BLINK;
  w->blinkPhase = false;
  w->Draw();
}

// ---------------------------------------------------------------------------------------
// Layout

int HVFwnd::CellWidth() const {
  if (cellWidth_) return cellWidth_;
  HVFpanel* p = HVFpanel::Get();
  return p ? p->cellWidth : 79;
}

int HVFwnd::CellHeight() const {
  if (cellHeight_) return cellHeight_;
  HVFpanel* p = HVFpanel::Get();
  return p ? p->cellHeight : 59;
}

void HVFwnd::SetCellOverride(int cellWidth, int cellHeight, int originX, int originY) {
  cellWidth_ = cellWidth, cellHeight_ = cellHeight, originX_ = originX, originY_ = originY;
}

void HVFwnd::LayoutPosition(double x, double y, int& px, int& py) const {
  HVFpanel* p = HVFpanel::Get();
  int mx = cellWidth_ || !p ? 0 : p->marginX;
  int my = cellHeight_ || !p ? 0 : p->marginY;
  if (x == -1) {
    px = lastRight_ - originX_;
  } else if (x >= 4096) {
    px = static_cast<int>(x) & 0xFFF;
  } else {
    px = static_cast<int>(CellWidth() * x) + mx;
  }
  if (y == -1) {
    py = lastBottom_ - originY_;
  } else if (y >= 4096) {
    py = static_cast<int>(y) & 0xFFF;
  } else {
    py = static_cast<int>(CellHeight() * y) + my;
  }
  px += originX_;
  py += originY_;
}

void HVFwnd::LayoutSize(double w, double h, int& pw, int& ph) const {
  pw = w >= 4096 ? (static_cast<int>(w) & 0xFFF) : w == 0 ? CellWidth() : static_cast<int>(CellWidth() * w);
  ph = h >= 4096 ? (static_cast<int>(h) & 0xFFF) : h == 0 ? CellHeight() : static_cast<int>(CellHeight() * h);
}

void HVFwnd::DrawFrame(const HVFdecl& d) {
  int x, y, w, h;
  LayoutPosition(d.x, d.y, x, y);
  LayoutSize(d.w, d.h, w, h);
  // The next "continue" position is the frame's own top-left corner.
  lastRight_ = x;
  lastBottom_ = y;
  HVFdc& dc = BackgroundDc();
  bool led = (d.flags & UI_LED_ROUND) != 0;
  std::string caption;
  int tw = 0, th = 0;
  bool hasFont = false;
  if (d.text && *d.text) {
    std::wstring wide;
    HVFuiHost::Get()->Translate(d.text, wide);
    caption = HVFutf8(wide);
    hasFont = dc.SelectFont(d.flags) && dc.MeasureText(std::string_view(caption), tw, th);
  }
  int bandX = x + 10, bandW = tw + 10, bandY = y - 10 - th / 2;
  if (hasFont && tw > 0) {
    // Only the frame line is cut away under the caption: the line runs along y - 10, and
    // below it a filled frame's face starts, which must stay whole under a tall caption.
    int ex = led ? bandX - 12 : bandX;
    int cutBottom = std::min(bandY + th, y - 10 + kFrameLineBand);
    if (cutBottom > bandY) dc.ExcludeClip(ex, bandY, bandW + (bandX - ex), cutBottom - bandY);
  }
  int style = (d.flags & UI_ALTERNATE_SKIN) ? 2 : 1;
  dc.DrawFrameImage(x - 13, y - 13, w + 26, h + 24, HVFskin::Rect(style, (d.flags & UI_FILLED) != 0), 255);
  dc.SetClip(0, 0, 0, 0);
  // The LED reaches below the frame line into a filled face: it goes on top of the frame.
  if (led) dc.DrawImage(x, y - 16, HVFskin::Led(true, static_cast<int>(d.flags & UI_COLOR_MASK) % HVFskin::kLedColors), 255);
  if (hasFont && tw > 0) dc.DrawText(std::string_view(caption), bandX, bandY, bandW, th, UI_CENTER, 0x000000);
}

// ---------------------------------------------------------------------------------------
// Events

uint64_t HVFwnd::ExtendTickCount() { return backend_ ? backend_->Now64() : platform::TickCount64(); }

uint64_t HVFwnd::ExtendMessageTime(uint32_t time) {
  // The message time is the low word of the backend clock: put the high word of "now" on
  // it, one wrap back when that lands in the future.
  uint64_t now = ExtendTickCount();
  uint64_t t = (now & ~0xFFFFFFFFull) | time;
  if (t > now + 0x80000000ull && t >= 0x100000000ull) t -= 0x100000000ull;
  return t;
}

void HVFwnd::OnWindowEvent(const platform::WindowEvent& e) {
  using platform::EventType;
  switch (e.type) {
    case EventType::MouseDown: HandlePress(e.x, e.y, e.time); break;
    case EventType::DoubleClick: HandleDoubleClick(e.x, e.y); break;
    case EventType::MouseMove: HandleMove(e.x, e.y, e.buttonDown); break;
    case EventType::MouseUp: HandleRelease(e.x, e.y); break;
    case EventType::Timer: HandleTimer(e.code); break;
    case EventType::Paint: {
      bool was = PresentEnabled();
      SetPresentEnabled(true);
      Present(0, 0, 0, 0);
      SetPresentEnabled(was);
      break;
    }
    default: OnOtherEvent(e); break;
  }
}

HVFwidget* HVFwnd::HitWidget(int x, int y) {
  for (HVFwidget* w : active_) {
    if (!w->shown) continue;
    if (w->child) {
      // The child chain is tried first, innermost first.
      HVFwidget* chain[16];
      int n = 0;
      for (HVFwidget* c = w->child; c && n < 16; c = c->child) chain[n++] = c;
      for (int i = n - 1; i >= 0; --i) {
        if (chain[i]->shown && chain[i]->HitTest(x, y)) return chain[i];
      }
    }
    if (w->HitTest(x, y)) return w;
  }
  return nullptr;
}

void HVFwnd::HandlePress(int x, int y, uint32_t time) {
  uint64_t t = ExtendMessageTime(time);
  if (t < blockUntil_) return;  // queued while the last command ran
  bool doubleTap = lastBackgroundPress_ != 0 && t - lastBackgroundPress_ < 200;
  down_ = true;
  pressX_ = cursorX_ = x;
  pressY_ = cursorY_ = y;
  HVFwidget* hit = busy_ ? nullptr : HitWidget(x, y);
  if (hit) {
    OnPress(0, x, y);
    pressed_ = hit;
    hit->Press(x, y);
    return;
  }
  if (doubleTap) {
    OnDoubleTap(1, x, y);
    lastBackgroundPress_ = 0;
  } else {
    OnPress(1, x, y);
    lastBackgroundPress_ = t == 0 ? 1 : t;
  }
}

void HVFwnd::HandleDoubleClick(int x, int y) {
  pressX_ = cursorX_ = x;
  pressY_ = cursorY_ = y;
  // The second press of a double click is a press too: its release must reach the widget,
  // or the widget would stay drawn pressed.
  down_ = true;
  if (busy_) return;
  if (HVFwidget* hit = HitWidget(x, y)) {
    pressed_ = hit;
    hit->Press(x, y);
  }
}

void HVFwnd::HandleMove(int x, int y, bool buttonDown) {
  cursorX_ = x;
  cursorY_ = y;
  if (!buttonDown || !down_) return;
  HVFpanel* p = HVFpanel::Get();
  if (p && p->swipeToLog && x < pressX_ - 350 && std::abs(y - pressY_) < 80) {
    theLog().Write(0, "Swipe: log window");
  }
  OnDrag(pressed_ == nullptr, x, y);
  if (pressed_) pressed_->Drag(x, y);
}

void HVFwnd::HandleRelease(int x, int y) {
  if (!down_) return;
  down_ = false;
  cursorX_ = x;
  cursorY_ = y;
  HVFwidget* w = pressed_;
  if (w) w->Release();
  OnRelease(w == nullptr, x, y);
  pressed_ = nullptr;
  StopTimer(kRepeatStartTimer);
  StopTimer(kRepeatTimer);
  StopTimer(kLongPressTimer);
}

void HVFwnd::HandleTimer(uint32_t id) {
  switch (id) {
    case kCursorTimer:
      if (backend_) backend_->ShowCursor(false);
      if (++cursorTicks_ >= 40) StopTimer(kCursorTimer);
      return;
    case kBlinkTimer:
      Tick(1);
      return;
    case kBusyTimer: {
      std::lock_guard<std::recursive_mutex> lk(DrawLock());
      if (!busyWidget_) {
        StopTimer(kBusyTimer);
        return;
      }
      busyWidget_->busy = busyWidget_->busy == 1 ? 2 : 1;
      busyWidget_->Draw();
      return;
    }
    case kRepeatStartTimer:
      if (pressed_) pressed_->RepeatStep();
      StopTimer(kRepeatStartTimer);
      if (backend_) backend_->SetTimer(handle_, kRepeatTimer, 100);
      return;
    case kRepeatTimer:
      if (pressed_) pressed_->RepeatStep();
      return;
    case kLongPressTimer:
      if (pressed_) {
        pressed_->LongPress();
      } else if (std::abs(cursorX_ - pressX_) < 10 && std::abs(cursorY_ - pressY_) < 10) {
        OnLongPress(1, pressX_, pressY_);
      }
      StopTimer(kLongPressTimer);
      return;
    default:
      break;
  }
  if (id >= kFirstUserTimer && id <= kLastUserTimer) {
    int16_t& c = userCounters_[id - kFirstUserTimer];
    int16_t was = c;
    c = static_cast<int16_t>(c - 1);
    if (was == 1) {
      if (backend_) backend_->KillTimer(handle_, id);
      c = 0;
    }
    OnUserTimer(static_cast<int>(id));
  }
}

// ---------------------------------------------------------------------------------------
// Timers, ticks, commands

void HVFwnd::StartTimer(int id, int ms, int count) {
  if (!backend_) return;
  if (id == kLongPressTimer) {
    backend_->SetTimer(handle_, id, ms > 0 ? ms : 2000);
  } else if (id >= kFirstUserTimer && id <= kLastUserTimer) {
    userCounters_[id - kFirstUserTimer] = static_cast<int16_t>(count);
    backend_->SetTimer(handle_, id, ms > 0 ? ms : 1);
  } else if (id == kCursorTimer || id == kBusyTimer || id == kRepeatStartTimer) {
    // The window's own timers (cursor, busy indicator, auto-repeat) start here too.
    backend_->SetTimer(handle_, id, ms > 0 ? ms : 1);
  }
}

void HVFwnd::StopTimer(int id) {
  if (id >= kFirstUserTimer && id <= kLastUserTimer) userCounters_[id - kFirstUserTimer] = 0;
  if (backend_) backend_->KillTimer(handle_, id);
}

void HVFwnd::Tick(int halfSecond) {
  if (halfSecond == 1) {
    // Every window ticks, but only the top one flips the shared phase: two flips per half
    // second (panel and overlay) would leave the phase where it was and nothing would blink.
    bool top = g_windowStack.empty() || g_windowStack.back() == this;
    bool phase = top ? !g_blinkPhase.load() : g_blinkPhase.load();
    g_blinkPhase = phase;
    for (int n : std::vector<int>(blink_.begin(), blink_.end())) {
      HVFwidget* w = FindWidget(n);
      if (!w->number || !w->shown) continue;
      w->blinkPhase = phase;
      w->Draw();
    }
  }
  for (int i = 0; i < pageCount_; ++i) pages_[i]->OnTick(halfSecond);
  OnTick(halfSecond);
}

void HVFwnd::Dispatch(int number) {
  bool done = false;
  for (int i = 0; i < pageCount_ && !done; ++i) done = pages_[i]->OnCommand(number, 0);
  if (!done) Execute(number, 0, 0);
  // Presses queued while the command ran are dropped.
  blockUntil_ = ExtendTickCount();
}

void HVFwnd::ExecuteAsync(int number, bool showBusy) {
  int64_t start = platform::PerfCounter();
  while (asyncCommand_.load() != 0) {
    if (platform::PerfCounter() - start > 500 * 1000000LL) return;  // still busy: dropped
    platform::SleepMs(1);
  }
  {
    std::lock_guard<std::recursive_mutex> lk(DrawLock());
    busyWidget_ = nullptr;
    if (showBusy) {
      busy_ = true;
      for (HVFwidget* w : active_) {
        if (w->number == number) {
          busyWidget_ = w;
          break;
        }
      }
      if (backend_) backend_->SetTimer(handle_, kBusyTimer, 150);
    }
  }
  asyncCommand_ = number;
  asyncEvent_.Set();
}

void HVFwnd::AsyncLoop() {
  platform::SetCurrentThreadName("HVFwnd async");
  for (;;) {
    asyncEvent_.Wait();
    if (stopping_) return;
    int number = asyncCommand_.load();
    if (number == 0) continue;
    theLog().Write(0, "Start async execution ID:%d.%d", number, 0);
    bool done = false;
    for (int i = 0; i < pageCount_ && !done; ++i) done = pages_[i]->OnCommand(number, 1);
    if (!done) Execute(number, 0, 1);
    asyncCommand_ = 0;
    {
      std::lock_guard<std::recursive_mutex> lk(DrawLock());
      if (busyWidget_) {
        busyWidget_->busy = 0;
        busyWidget_->Draw();
        busyWidget_ = nullptr;
      }
    }
    busy_ = false;
  }
}

void HVFwnd::PushPage(HVFpage* page) {
  if (pageCount_ < kMaxPages) pages_[pageCount_++] = page;
}

void HVFwnd::ClearPages() { pageCount_ = 0; }
