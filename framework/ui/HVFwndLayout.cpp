/*
 * Turns layout coordinates, given in grid cells, into pixels for this window. The cell size comes
 * from the window's own override, then from the panel, then from the fixed defaults 79 by 59.
 * Positions add the panel's margins only when the window has no override at all, and then add the
 * window's origin. A value of 4096 or more carries pixels in its low 12 bits, and -1 continues
 * from lastRight_ or lastBottom_.
 */
#include "framework/ui/HVFwnd.h"

#include "framework/ui/HVFpanel.h"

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
  // The margins centre the panel's grid on the screen; a window with its own cells or
  // origin (a floating page) lays out from its origin.
  HVFpanel* p = HVFpanel::Get();
  bool own = cellWidth_ || cellHeight_ || originX_ || originY_;
  int mx = own || !p ? 0 : p->marginX;
  int my = own || !p ? 0 : p->marginY;
  if (x == -1) {
    // Subtracting originX_ here cancels the addition below, so the stored position is used
    // unchanged.
    px = lastRight_ - originX_;
  } else if (x >= 4096) {
    px = static_cast<int>(x) & 0xFFF;
  } else {
    // Example: x = 1.5 with 79-pixel cells and a margin of 10 gives 118 + 10 = 128.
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
