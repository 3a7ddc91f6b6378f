#include "framework/ui/HVFwnd.h"

#include "framework/core/HVFlog.h"
#include "framework/platform/Time.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFwidget.h"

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

void HVFwnd::HandlePress(int x, int y, uint32_t time) {
  uint64_t t = ExtendMessageTime(time);
  if (t < blockUntil_) return;  // queued while the last command ran
  gesture_.Down(x, y);
  HVFwidget* hit = busy_ ? nullptr : HitWidget(x, y);
  if (hit) {
    OnPress(0, x, y);
    pressed_ = hit;
    hit->Press(x, y);
    return;
  }
  if (gesture_.BackgroundPress(t) == platform::Gesture::DoubleTap) {
    OnDoubleTap(1, x, y);
  } else {
    OnPress(1, x, y);
  }
}

void HVFwnd::HandleDoubleClick(int x, int y) {
  // The second press of a double click is a press too: its release must reach the widget,
  // or the widget would stay drawn pressed.
  gesture_.Down(x, y);
  if (busy_) return;
  if (HVFwidget* hit = HitWidget(x, y)) {
    pressed_ = hit;
    hit->Press(x, y);
  }
}

void HVFwnd::HandleMove(int x, int y, bool buttonDown) {
  platform::Gesture g = gesture_.Move(x, y, buttonDown);
  if (g == platform::Gesture::None) return;
  HVFpanel* p = HVFpanel::Get();
  if (g == platform::Gesture::Swipe && p == this && p->swipeToLog && p->LogWindow()) {
    p->SlideInLog();
    return;
  }
  OnDrag(pressed_ == nullptr, x, y);
  if (pressed_) pressed_->Drag(x, y);
}

void HVFwnd::HandleRelease(int x, int y) {
  if (gesture_.Up(x, y) != platform::Gesture::Release) return;
  HVFwidget* w = pressed_;
  if (w) w->Release();
  OnRelease(w == nullptr, x, y);
  pressed_ = nullptr;
  StopTimer(kRepeatStartTimer);
  StopTimer(kRepeatTimer);
  StopTimer(kLongPressTimer);
}

// ---------------------------------------------------------------------------------------
// Timers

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
      if (backend_) backend_->SetTimer(handle_, kRepeatTimer, platform::GestureRecogniser::kRepeatPeriodMs);
      return;
    case kRepeatTimer:
      if (pressed_) pressed_->RepeatStep();
      return;
    case kLongPressTimer:
      if (pressed_) {
        pressed_->LongPress();
      } else if (gesture_.LongPressCheck() == platform::Gesture::LongPress) {
        OnLongPress(1, gesture_.pressX(), gesture_.pressY());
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

void HVFwnd::StartTimer(int id, int ms, int count) {
  if (!backend_) return;
  if (id == kLongPressTimer) {
    backend_->SetTimer(handle_, id, ms > 0 ? ms : platform::GestureRecogniser::kLongPressMs);
  } else if (id >= kFirstUserTimer && id <= kLastUserTimer) {
    userCounters_[id - kFirstUserTimer] = static_cast<int16_t>(count);
    backend_->SetTimer(handle_, id, ms > 0 ? ms : 1);
  } else if (id == kCursorTimer || id == kBusyTimer || id == kRepeatStartTimer) {
    // The window's own timers (cursor, busy indicator, auto-repeat) start here too.
    backend_->SetTimer(handle_, id, ms > 0 ? ms : 1);
  }
}

void HVFwnd::StartAutoRepeat() { StartTimer(kRepeatStartTimer, platform::GestureRecogniser::kRepeatDelayMs, 0); }

void HVFwnd::StartHold() { StartTimer(kLongPressTimer, platform::GestureRecogniser::kHoldMs, 0); }

void HVFwnd::StopTimer(int id) {
  if (id >= kFirstUserTimer && id <= kLastUserTimer) userCounters_[id - kFirstUserTimer] = 0;
  if (backend_) backend_->KillTimer(handle_, id);
}

void HVFwnd::ReleasePress() {
  // As a button-up at the press point: the pressed widget is released, and a touch on the
  // background ends with OnRelease, so whoever took it (and any lock it holds) lets go.
  if (!gesture_.IsDown()) return;
  HandleRelease(gesture_.pressX(), gesture_.pressY());
}
