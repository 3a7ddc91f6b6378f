/*
 * Manages a window's background and back buffers, a stack of saved backgrounds, and presenting the
 * back buffer to the backend. Buffers are taken from and given back to a small process-wide spare
 * list matched by size, so destroying one window and creating another of the same size reuses
 * memory. The two drawing contexts must be reattached whenever a buffer pointer changes. The usual
 * path: RestoreBackground copies background to back, widgets draw into back, and Present sends the
 * changed rectangle to the backend.
 */
#include "framework/ui/HVFcanvas.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "framework/draw/HVFskin.h"
#include "framework/platform/window/Window.h"

namespace {
// Buffers of destroyed windows, kept for the next window of the same size: an overlay
// opened later then neither asks for 16 MB nor pays the first touch of every page. Two
// are kept (one window's pair); more go back at once.
constexpr size_t kMaxSpare = 2;
std::mutex g_spareMutex;
// Guarded by g_spareMutex. Never destroyed: the kept buffers stay reachable until the
// process ends instead of being orphaned by the vector's destruction at exit.
std::vector<HVFbitmap*>& g_spare = *new std::vector<HVFbitmap*>;

HVFbitmap* TakeSpare(int w, int h) {
  {
    std::lock_guard<std::mutex> lk(g_spareMutex);
    // The first spare of exactly this size wins; when none fits, a new bitmap is made after the
    // lock is released.
    for (size_t i = 0; i < g_spare.size(); ++i) {
      HVFbitmap* b = g_spare[i];
      if (b->width() == w && b->height() == h) {
        g_spare.erase(g_spare.begin() + static_cast<std::ptrdiff_t>(i));
        return b;
      }
    }
  }
  return HVFbitmap::Create(w, h);
}

void GiveSpare(HVFbitmap* b) {
  if (!b) return;
  {
    std::lock_guard<std::mutex> lk(g_spareMutex);
    // Zero-size buffers are never kept; with two already kept, the buffer is deleted.
    if (g_spare.size() < kMaxSpare && b->width() > 0 && b->height() > 0) {
      g_spare.push_back(b);
      return;
    }
  }
  delete b;
}
}  // namespace

HVFcanvas::~HVFcanvas() { DestroyBuffers(); }

bool HVFcanvas::CreateBuffers(int w, int h, bool clear) {
  // Old buffers and saved backgrounds go first, so their memory can serve this call.
  DestroyBuffers();
  background_ = TakeSpare(w, h);
  back_ = TakeSpare(w, h);
  // With one buffer missing, both are given back, so HasBuffers stays false.
  if (!background_ || !back_) {
    DestroyBuffers();
    return false;
  }
  if (clear) {
    background_->Fill(0xFF000000u);
    back_->Fill(0xFF000000u);
  }
  backgroundDc_.Attach(background_);
  backDc_.Attach(back_);
  return true;
}

void HVFcanvas::DestroyBuffers() {
  // Contexts are detached before the buffers are given away or deleted, so neither draws into a
  // bitmap it no longer owns.
  backgroundDc_.Attach(nullptr);
  backDc_.Attach(nullptr);
  for (auto* b : saved_) delete b;
  saved_.clear();
  GiveSpare(background_);
  GiveSpare(back_);
  background_ = back_ = nullptr;
}

void HVFcanvas::SetPresentTarget(platform::Window* backend, int handle) {
  backend_ = backend;
  handle_ = handle;
}

void HVFcanvas::RestoreBackground(int x, int y, int w, int h) {
  if (!back_) return;
  // w or h of 0 or less means the whole buffer.
  if (w <= 0 || h <= 0) x = 0, y = 0, w = back_->width(), h = back_->height();
  backDc_.Copy(x, y, w, h, background_, x, y);
}

void HVFcanvas::Present(int x, int y, int w, int h) {
  if (!presentEnabled_ || !back_ || !backend_) return;
  if (w <= 0 || h <= 0) x = 0, y = 0, w = back_->width(), h = back_->height();
  backend_->Present(handle_, back_->Pixels(), back_->stride(), x, y, w, h);
}

void HVFcanvas::SetBackground(const HVFbitmap* bitmap) {
  if (!background_) return;
  if (!bitmap) bitmap = HVFskin::Background();
  // Same size: plain copy. Other sizes: stretched. An empty bitmap leaves the background as it
  // was.
  if (bitmap->width() == background_->width() && bitmap->height() == background_->height()) {
    backgroundDc_.Copy(0, 0, bitmap->width(), bitmap->height(), bitmap, 0, 0);
  } else if (bitmap->width() > 0 && bitmap->height() > 0) {
    backgroundDc_.DrawImageStretched(0, 0, background_->width(), background_->height(), bitmap, -1);
  }
}

void HVFcanvas::PushBackground() {
  if (!back_) return;
  HVFbitmap* copy = back_->Copy();
  // When no copy is made, the stack stays as it is.
  if (!copy) return;
  // The old background is kept as it is; the new one holds what the back buffer shows now, widgets
  // included.
  saved_.push_back(background_);
  background_ = copy;
  backgroundDc_.Attach(background_);
}

void HVFcanvas::PopBackground() {
  if (saved_.empty()) return;
  backgroundDc_.Attach(nullptr);
  // Pushed copies are owned here and deleted, never given to the spare list; with nothing saved
  // the call does nothing.
  delete background_;
  background_ = saved_.back();
  saved_.pop_back();
  backgroundDc_.Attach(background_);
}

void HVFcanvas::SnapshotBackground(int blurRadius, const HVFbitmap* overlay, int x, int y, int w, int h) {
  if (!background_) return;
  if (backend_) {
    // The screen is read under the backend's screen lock, row by row up to the smaller size;
    // screen rows are the backend width long, buffer rows stride/4.
    std::lock_guard<std::mutex> lk(backend_->ScreenLock());
    int cw = std::min(background_->width(), backend_->width());
    int ch = std::min(background_->height(), backend_->height());
    uint32_t* dp = background_->Pixels();
    const uint32_t* sp = backend_->Screen();
    for (int row = 0; row < ch; ++row) {
      std::memcpy(dp + static_cast<size_t>(row) * (background_->stride() / 4),
                  sp + static_cast<size_t>(row) * backend_->width(), static_cast<size_t>(cw) * 4);
    }
    background_->Changed();
  }
  if (blurRadius > 0) {
    // w or h of 0 or less blurs the whole buffer.
    if (w <= 0 || h <= 0) x = 0, y = 0, w = background_->width(), h = background_->height();
    // One thread per colour channel pays off only on large screens.
    HVFdc::BlurColors(background_, x, y, w, h, blurRadius, background_->width() > 1024, true);
  }
  if (overlay) backgroundDc_.DrawImage(0, 0, overlay, 255);
  // Finally the whole new background is copied into the back buffer.
  RestoreBackground(0, 0, 0, 0);
}
