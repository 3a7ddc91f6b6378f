/*
 * Implements the tool window's life and input. Open places and sizes it and makes its bitmap.
 * Redraw paints the frame, close box, title and the derived window's content into that bitmap and
 * hands it to the backend as overlay. Close removes the overlay. Press, Move and Release decide
 * from the point inside the window whether it closes, takes a click or is dragged.
 */
#include "framework/ui/HUDwnd.h"

#include <algorithm>

#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFtextFlags.h"
#include "framework/platform/window/Window.h"

namespace {
constexpr uint32_t kPen = 0xFFC8C8C8u, kWhite = 0xFFFFFFFFu, kGrey = 0xFF808080u;
}  // namespace

HUDwnd::HUDwnd() {
  font14_.reset(HVFfont::Create("Arial", 14, false));
  font10_.reset(HVFfont::Create("Arial", 10, false));
}

HUDwnd::~HUDwnd() { Close(); }

void HUDwnd::Open(platform::Window* backend, const char* title, int x, int y, int w, int h) {
  if (IsOpen() || !backend || w <= 0 || h <= 0) return;
  int sw = backend->width() + backend->SideWidth();
  // Negative x counts from the right: screen 1280 wide, w 300, x -10 gives 1280 - 10 - 300 = 970.
  if (x < 0) x = sw + x - w;
  // Placed beyond the screen (the log half of a panel on a desktop no wider than it): at
  // the right edge instead, so that it can be seen and used.
  if (x + w > sw) x = sw - w - 10;
  // A window wider than the screen ends at x 0.
  x_ = std::max(0, x), y_ = std::max(0, y), w_ = w, h_ = h;
  title_ = title ? title : "";
  bitmap_.reset(HVFbitmap::Create(w, h));
  // Without a bitmap backend_ stays null, so the window stays closed.
  if (!bitmap_) return;
  backend_ = backend;
  Redraw();
}

void HUDwnd::Close() {
  if (!backend_) return;
  // A null, zero-size overlay takes the picture off the screen.
  backend_->SetOverlay(nullptr, 0, 0, 0, 0, 0, 0);
  backend_ = nullptr;
  bitmap_.reset();
  dragging_ = false;
}

void HUDwnd::Redraw() {
  if (!backend_ || !bitmap_) return;
  HVFdc dc(bitmap_.get());
  dc.FillRect(0, 0, w_, h_, kPen);
  dc.FillRect(1, 1, w_ - 2, h_ - 2, kGrey);
  dc.FillRect(1, 1, w_ - 2, kTitleBand - 1, kWhite);
  // The close box: a cross in the top-left corner.
  dc.FillRect(4, 3, 9, 9, kGrey);
  // Two 7-pixel diagonals inside the 9x9 box form the cross.
  for (int i = 0; i < 7; ++i) {
    dc.FillRect(5 + i, 4 + i, 1, 1, kWhite);
    dc.FillRect(11 - i, 4 + i, 1, 1, kWhite);
  }
  if (font10_) dc.DrawText(*font10_, title_, kCloseBox, 1, w_ - kCloseBox - 4, kTitleBand - 1, UI_LEFT, 0x202020);
  DrawContent(dc);
  backend_->SetOverlay(bitmap_->Pixels(), bitmap_->stride(), x_, y_, w_, h_, kAlpha);
}

bool HUDwnd::Press(int sx, int sy) {
  if (!Contains(sx, sy)) return false;
  int x = sx - x_, y = sy - y_;
  // Rows 0..19 count as the title here, more than the 15-pixel band: their first 20 columns close,
  // the rest start a drag; OnClick only sees y >= 20.
  if (x < kCloseBox && y < kCloseBox) {
    OnClosed();
    // OnClosed runs while the window is still open.
    Close();
  } else if (y >= kCloseBox) {
    OnClick(x, y);
    Redraw();
  } else {
    dragging_ = true;
    dragX_ = sx - x_, dragY_ = sy - y_;
  }
  return true;
}

bool HUDwnd::Move(int sx, int sy) {
  if (!dragging_ || !backend_) return false;
  // The max(0, ...) keeps the upper bound valid when the window is larger than the screen.
  x_ = std::clamp(sx - dragX_, 0, std::max(0, backend_->width() + backend_->SideWidth() - w_));
  y_ = std::clamp(sy - dragY_, 0, std::max(0, backend_->height() - h_));
  Redraw();
  return true;
}

bool HUDwnd::Release() {
  // True only when a drag was under way.
  bool was = dragging_;
  dragging_ = false;
  return was;
}
