/*
 * Creates widgets from declarations and keeps the active list that drawing, lookup and hit testing
 * walk. A frame declaration is drawn straight onto the background and yields no widget. Every
 * other declaration is copied into ownDecls_, and its widget is owned by ownWidgets_. Lookup by
 * number falls back to InertWidget, and the helpers here skip any result whose number is 0.
 */
#include "framework/ui/HVFwnd.h"

#include <cstdarg>
#include <memory>

#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFwidget.h"

HVFwidget* HVFwnd::CreateWidget(const HVFdecl& decl) {
  if ((decl.flags & UI_KIND_MASK) == UI_FRAME) {
    DrawFrame(decl);
    return nullptr;
  }
  // Each declaration is held by a unique_ptr, so the reference Init receives keeps pointing at the
  // same object when the vector grows.
  ownDecls_.push_back(std::make_unique<HVFdecl>(decl));
  ownWidgets_.push_back(std::make_unique<HVFwidget>());
  HVFwidget* w = ownWidgets_.back().get();
  w->Init(this, *ownDecls_.back());
  w->shown = true;
  AddActive(w);
  return w;
}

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
  // shrink_to_fit also frees the list's storage, not just its entries.
  active_.shrink_to_fit();
  pressed_ = nullptr;
}

void HVFwnd::DrawActive() {
  std::lock_guard<std::recursive_mutex> lk(DrawLock());
  for (HVFwidget* w : active_) {
    if (w->shown) w->DrawLocked();
  }
}

HVFwidget* HVFwnd::FindWidget(int number) {
  std::lock_guard<std::recursive_mutex> lk(DrawLock());
  for (HVFwidget* w : active_) {
    if (w->number == number) return w;
  }
  // The fallback lets callers use the result without a null check.
  return InertWidget();
}

void HVFwnd::EnableWidgets(int on, ...) {
  va_list ap;
  va_start(ap, on);
  // The list of numbers must end with a 0, and every argument must be an int, or va_arg reads past
  // the call's arguments.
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

// blink_ records the number even when no widget with it is active yet. Turning blinking off also
// resets the phase and redraws the widget.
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

// Walks active_ in list order and returns the first hit. This method takes no lock.
HVFwidget* HVFwnd::HitWidget(int x, int y) {
  for (HVFwidget* w : active_) {
    if (!w->shown) continue;
    if (w->child) {
      // The child chain is tried first, innermost first.
      HVFwidget* chain[16];
      int n = 0;
      // At most 16 levels of a child chain are tried, and deeper children never get hits.
      for (HVFwidget* c = w->child; c && n < 16; c = c->child) chain[n++] = c;
      for (int i = n - 1; i >= 0; --i) {
        if (chain[i]->shown && chain[i]->HitTest(x, y)) return chain[i];
      }
    }
    if (w->HitTest(x, y)) return w;
  }
  return nullptr;
}
