/*
 * Manages window lifetime, the shared stack of windows and the half-second blink tick.
 * CreateWindow builds buffers of the panel's screen size (the backend's size when there is no
 * panel), registers with the backend, starts a 500 ms blink timer and pushes the window on the
 * stack. DestroyWindow undoes this in reverse: it stops the async thread, drops owned widgets
 * under the drawing lock, leaves the stack and the backend, and frees the buffers under the lock.
 * Tick flips the blink phase shared by all windows, redraws blinking widgets, then ticks the pages
 * and the window's own hook.
 */
#include "framework/ui/HVFwnd.h"

#include <algorithm>

#include "framework/core/HVFlog.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFwidget.h"

namespace {
// Shared by every window, so the panel and its overlays blink in step.
std::atomic<bool> g_blinkPhase{false};
std::vector<HVFwnd*> g_windowStack;  // interface thread only; the panel at the bottom
}  // namespace

HVFwnd::HVFwnd() { StartAsync(); }

HVFwnd::~HVFwnd() { DestroyWindow(); }

// Its number stays 0, so Draw and the blink loop skip it.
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

bool HVFwnd::CreateWindow(platform::Window* backend, bool doubleClicks, bool clearBuffers) {
  // A null backend or an already created window is refused.
  if (!backend || handle_) return false;
  StartAsync();  // stopped when a window was destroyed before
  HVFpanel* panel = HVFpanel::Get();
  int w = panel ? panel->screenWidth : backend->width();
  int h = panel ? panel->screenHeight : backend->height();
  if (!CreateBuffers(w, h, clearBuffers)) {
    theLog().Write(0, "No memory for the window buffers");
    return false;
  }
  backend_ = backend;
  handle_ = besideScreen_ ? backend->AddSideClient(this) : backend->AddClient(this, doubleClicks);
  // If the backend gives no client handle, the buffers are freed again and the window stays
  // uncreated.
  if (!handle_) {
    DestroyBuffers();
    backend_ = nullptr;
    return false;
  }
  SetPresentTarget(backend, handle_);
  backend->SetTimer(handle_, kBlinkTimer, 500);
  g_windowStack.push_back(this);
  return true;
}

void HVFwnd::DestroyWindow() {
  StopAsync();
  {
    std::lock_guard<std::recursive_mutex> lk(DrawLock());
    // Owned widgets leave the active list before they are deleted, so no active pointer is left
    // pointing at a deleted widget.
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
// The half-second tick and the blink phase

void HVFwnd::Tick(int halfSecond) {
  if (halfSecond == 1) {
    // Every window ticks, but only the top one flips the shared phase: two flips per half
    // second (panel and overlay) would leave the phase where it was and nothing would blink.
    bool top = g_windowStack.empty() || g_windowStack.back() == this;
    bool phase = top ? !g_blinkPhase.load() : g_blinkPhase.load();
    g_blinkPhase = phase;
    // Iterates a copy of the blink set. A number without an active widget yields the inert widget,
    // which is skipped by its number 0.
    for (int n : std::vector<int>(blink_.begin(), blink_.end())) {
      HVFwidget* w = FindWidget(n);
      if (!w->number || !w->shown) continue;
      w->blinkPhase = phase;
      w->Draw();
    }
  }
  // Every tick value reaches each stacked page first, then the window's own hook.
  for (int i = 0; i < pageCount_; ++i) pages_[i]->OnTick(halfSecond);
  OnTick(halfSecond);
}
