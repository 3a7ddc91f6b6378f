// The layout area: construction, the state read from the parameters, the tile cache and
// presenting what a drawing step changed.
#include "operator/LayoutArea.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "framework/core/HVFparm.h"
#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "framework/ui/HVFwnd.h"
#include "layout/LayoutEditor.h"
#include "queues/ParameterIds.h"
#include "storage/ReceivedJob.h"

namespace {

// The job's preview scaled to w x h with bilinear sampling (pixel centres, edges
// clamped), every pixel opaque; grey without a preview.
void ScalePreview(const ReceivedJob* job, HVFbitmap* out) {
  const int w = out->width(), h = out->height();
  const int pw = job ? job->header.previewWidth : 0, ph = job ? job->header.previewHeight : 0;
  // The preview needs 4 bytes per pixel for the whole pw x ph area; a shorter or missing preview
  // gives grey. A positive pw implies job is not null.
  const bool have = pw > 0 && ph > 0 && job->previewBitmap.size() >= static_cast<size_t>(pw) * ph * 4;
  if (!have) {
    out->Fill(0xFFA0A0A0);
    return;
  }
  const uint8_t* src = job->previewBitmap.data();
  auto at = [&](int x, int y, int c) { return src[(static_cast<size_t>(y) * pw + x) * 4 + c]; };
  for (int y = 0; y < h; ++y) {
    // Pixel centres are mapped and clamped to the edges: with ph = 100 and h = 50, output row 0
    // samples 0.5 and averages source rows 0 and 1 equally.
    const double fy = std::clamp((y + 0.5) * ph / h - 0.5, 0.0, ph - 1.0);
    const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, ph - 1);
    const double ty = fy - y0;
    uint32_t* row = out->Row(y);
    for (int x = 0; x < w; ++x) {
      const double fx = std::clamp((x + 0.5) * pw / w - 0.5, 0.0, pw - 1.0);
      const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, pw - 1);
      const double tx = fx - x0;
      uint32_t pixel = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        const double top = at(x0, y0, c) * (1 - tx) + at(x1, y0, c) * tx;
        const double bottom = at(x0, y1, c) * (1 - tx) + at(x1, y1, c) * tx;
        // Source byte c goes to bits 8c, and alpha is forced to 0xFF.
        pixel |= static_cast<uint32_t>(std::lround(top * (1 - ty) + bottom * ty)) << (8 * c);
      }
      row[x] = pixel;
    }
  }
  out->Changed();
}

}  // namespace

LayoutArea::LayoutArea(LayoutEditor& editor, UndoManager& undo, HVFwnd& window)
    : editor_(editor), undo_(undo), wnd_(window) {}

LayoutArea::~LayoutArea() {
  // The tiles own their bitmaps.
  for (Tile& t : tiles_) delete t.bitmap;
}

bool LayoutArea::Metric() {
  HVFparm* p = HVFparm::ById(kParmLayoutUnit);
  // A dummy parameter counts as metric.
  return p->IsDummy() || p->Value() != 0;
}

bool LayoutArea::GridOn() {
  HVFparm* p = HVFparm::ById(kParmLayoutGrid);
  // A dummy parameter counts as grid off.
  return !p->IsDummy() && p->Value() != 0;
}

int LayoutArea::MinorDivisions(double majorMm, double scale) {
  // majorMm / 10 / scale is a tenth of the major spacing in pixels: 100 mm at scale 5 gives 2
  // pixels, under 4, so 5 divisions; at scale 1 it gives 10 pixels, so 10 divisions. A scale of
  // zero or less gives 10.
  return scale > 0 && majorMm / 10 / scale < 4 ? 5 : 10;
}

int LayoutArea::HitImage(int px, int py) const {
  // Screen coordinates are made relative to the area, less the vertical scroll.
  const int ax = px - editor_.x0(), ay = py - editor_.y0() - editor_.verticalOffset();
  // The search runs from the last image, the one drawn on top.
  for (int i = editor_.count() - 1; i >= 0; --i) {
    const EditorImage& e = editor_.image(i);
    if (ax >= e.x && ax < e.x + e.footW && ay >= e.y && ay < e.y + e.footH) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------
// Tiles

const HVFbitmap* LayoutArea::TileOf(const ReceivedJob* job, int w, int h) {
  for (Tile& t : tiles_) {
    // Tiles are keyed by job pointer only; a new size replaces the bitmap in place.
    if (t.job != job) continue;
    t.used = true;
    if (t.bitmap && t.bitmap->width() == w && t.bitmap->height() == h) return t.bitmap;
    delete t.bitmap;
    t.bitmap = HVFbitmap::Create(w, h);
    if (t.bitmap) ScalePreview(job, t.bitmap);
    return t.bitmap;
  }
  Tile t;
  t.job = job;
  t.used = true;
  t.bitmap = HVFbitmap::Create(w, h);
  if (t.bitmap) ScalePreview(job, t.bitmap);
  tiles_.push_back(t);
  return t.bitmap;
}

// Tiles of images no longer drawn (removed, or their job replaced) are let go.
void LayoutArea::PruneTiles() {
  // Mark and sweep: a tile used since the last prune survives with its flag cleared. Any other
  // tile is deleted and swapped with the last one, so i stays put and the order is not kept.
  for (size_t i = 0; i < tiles_.size();) {
    if (tiles_[i].used) {
      tiles_[i].used = false;
      ++i;
      continue;
    }
    delete tiles_[i].bitmap;
    tiles_[i] = tiles_.back();
    tiles_.pop_back();
  }
}

// ---------------------------------------------------------------------------------------
// Drawing and presenting

void LayoutArea::Render() {
  if (!wnd_.HasBuffers()) return;
  // The mutex is recursive because Draw already holds it when it calls Render.
  std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
  HVFdc& dc = wnd_.BackDc();
  const int size = kRemoveIconSize;
  // The finger's remove icon may lie over the columns: its old place takes back the
  // screen as it was when the icon first showed.
  if (backgroundPushed_ && oldIconShown_) wnd_.RestoreBackground(oldIconX_, oldIconY_, size, size);
  DrawArea(dc);
  DrawRulers(dc);
  // Pruned after drawing, so that every tile drawn this frame has just been marked used.
  PruneTiles();
  dc.SetClip(0, 0, 0, 0);
  // The icon is drawn after the clip change above because it may lie outside the area.
  if (iconShown_) DrawRemoveIcon(dc);
}

void LayoutArea::Draw() {
  if (!wnd_.HasBuffers()) return;
  std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
  Render();
  PresentChanged();
}

void LayoutArea::PresentChanged() {
  const LayoutEditor::Rect& r = editor_.region();
  // Presents the bounding box of the region and both icon places. With the region at (100, 50)
  // sized 300 x 200 and the icon at (40, 60), x runs from 40 to 400.
  int x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
  const int size = kRemoveIconSize;
  auto add = [&](int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y);
    x1 = std::max(x1, x + size), y1 = std::max(y1, y + size);
  };
  // The old place is included so that its restored background reaches the screen.
  if (oldIconShown_) add(oldIconX_, oldIconY_);
  if (iconShown_) add(iconX_, iconY_);
  // Updated only after use, so that the next frame clears this frame's icon.
  oldIconShown_ = iconShown_;
  oldIconX_ = iconX_, oldIconY_ = iconY_;
  const HVFbitmap* back = wnd_.BackBitmap();
  // Clamped to the back buffer, since an icon near the edge can extend past it.
  x0 = std::max(0, x0), y0 = std::max(0, y0);
  x1 = std::min(back->width(), x1), y1 = std::min(back->height(), y1);
  if (x1 > x0 && y1 > y0) wnd_.Present(x0, y0, x1 - x0, y1 - y0);
}
