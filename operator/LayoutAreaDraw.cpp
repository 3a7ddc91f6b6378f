// Drawing of the layout area: the media, the grid, every image's copies with their steps,
// the repeat frame around a repeated image's first copy, the remove marks and the snap
// guides.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "framework/ui/HVFflags.h"
#include "layout/LayoutEditor.h"
#include "operator/LayoutArea.h"
#include "operator/QueueRowPainter.h"
#include "storage/ReceivedJob.h"

namespace {

constexpr uint32_t kHint = 0x6E6E6E;
constexpr uint32_t kRepeatFrame = 0xFF1F6FD1;  // the first copy of a repeated image
constexpr uint32_t kGuide = 0xFFE6007E;        // snap guides

// Copies `tile` with its top-left at (dx, dy) into the pixels `dst` (`stride` words a
// row), clipped to [cl, cr) x [ct, cb). Tiles are opaque: a plain copy at alpha 255,
// otherwise a blend of the tile over what is there.
void Blit(uint32_t* dst, int stride, const uint32_t* src, int srcStride, int tw, int th, int dx, int dy, int cl,
          int ct, int cr, int cb, int alpha) {
  const int x0 = std::max(dx, cl), x1 = std::min(dx + tw, cr);
  const int y0 = std::max(dy, ct), y1 = std::min(dy + th, cb);
  if (x0 >= x1 || y0 >= y1) return;
  const int n = x1 - x0;
  for (int y = y0; y < y1; ++y) {
    uint32_t* d = dst + static_cast<size_t>(y) * stride + x0;
    const uint32_t* s = src + static_cast<size_t>(y - dy) * srcStride + (x0 - dx);
    if (alpha >= 255) {
      std::copy(s, s + n, d);
      continue;
    }
    for (int i = 0; i < n; ++i) {
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (s[i] >> shift) & 0xFF, b = (d[i] >> shift) & 0xFF;
        out |= ((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
      }
      d[i] = out;
    }
  }
}

// Step offsets (image pixels) as screen pixels of the area, within one tile.
int StepPixels(int32_t step, int dpi, double scale, int tile) {
  if (step == 0 || dpi <= 0 || scale <= 0 || tile <= 0) return 0;
  const long px = std::lround(step * 25.4 / dpi / scale);
  return static_cast<int>(((px % tile) + tile) % tile);
}

}  // namespace

void LayoutArea::DrawArea(HVFdc& dc) {
  const int x0 = editor_.x0(), y0 = editor_.y0(), W = editor_.W(), H = editor_.H();
  const int offset = editor_.verticalOffset();
  dc.SetClip(x0, y0, W, H);
  dc.FillRect(x0, y0, W, H, kMediaColour);
  if (GridOn()) {
    // A line at every major tick of the rulers, both ways.
    const double step = MajorMm(Metric()) / editor_.scale();
    if (step >= 2) {
      for (int k = 1;; ++k) {
        const int x = x0 + static_cast<int>(std::lround(k * step));
        if (x >= x0 + W) break;
        dc.FillRect(x, y0, 1, H, kGridColour);
      }
      const int first = std::max(1, static_cast<int>(std::floor(-offset / step)));
      for (int k = first;; ++k) {
        const int y = y0 + offset + static_cast<int>(std::lround(k * step));
        if (y >= y0 + H) break;
        if (y >= y0) dc.FillRect(x0, y, W, 1, kGridColour);
      }
    }
  }
  if (editor_.count() == 0) {
    if (dc.SelectFont(UI_FONT_MEDIUM))
      dc.DrawText(QueueRowPainter::Text("Drag source images here to compose a layout"), x0, y0, W, H, UI_CENTER,
                  kHint);
    return;
  }
  editor_.ContentBottom();  // kept for the rulers and the scroll jumps
  for (int i = 0; i < editor_.count(); ++i) DrawImage(dc, editor_.image(i));
  // The icon of an image about to be removed sits on its top-left corner as drawn.
  for (int i = 0; i < editor_.count(); ++i) {
    const EditorImage& e = editor_.image(i);
    if (e.removeMark)
      dc.DrawImage(x0 + e.x, y0 + e.y + offset, QueueRowPainter::Image("Icon_RemoveImage"), 255);
  }
  if (editor_.guideX >= 0) dc.FillRect(x0 + editor_.guideX, y0, 1, H, kGuide);
  if (editor_.guideY >= 0) dc.FillRect(x0, y0 + editor_.guideY + offset, W, 1, kGuide);
}

// Every copy of one image: columns i while i x tileW < footW, the visible rows j while
// j x tileH < footH. Row j of every column is shifted right by u = j x stepX (mod tileW),
// column i is shifted down by v = i x stepY (mod tileH); a copy is clipped to the
// footprint and the area. The gap a shift leaves at the footprint's left (first column)
// or top (first row) is filled by one more copy.
void LayoutArea::DrawImage(HVFdc& dc, const EditorImage& e) {
  if (!e.job) return;
  const int x0 = editor_.x0(), y0 = editor_.y0(), W = editor_.W(), H = editor_.H();
  const int tw = std::max(1, e.tileW), th = std::max(1, e.tileH);
  const int fw = std::max(1, e.footW), fh = std::max(1, e.footH);
  const int ox = x0 + e.x, oy = y0 + e.y + editor_.verticalOffset();
  const int cl = std::max(ox, x0), ct = std::max(oy, y0);
  const int cr = std::min(ox + fw, x0 + W), cb = std::min(oy + fh, y0 + H);
  if (cl >= cr || ct >= cb) return;
  const HVFbitmap* tile = TileOf(e.job, tw, th);
  if (!tile) return;
  const JobHeader& h = e.job->header;
  const double s = editor_.scale();
  const int64_t su = StepPixels(e.stepX, h.resolutionX, s, tw);
  const int64_t sv = StepPixels(e.stepY, h.resolutionY, s, th);
  const int alpha = e.removeMark ? 128 : 255;

  HVFbitmap* back = dc.bitmap();
  uint32_t* dst = back->Pixels();
  const int stride = back->stride() / 4;
  const uint32_t* src = tile->Pixels();
  const int srcStride = tile->stride() / 4;
  auto copy = [&](int dx, int dy) { Blit(dst, stride, src, srcStride, tw, th, dx, dy, cl, ct, cr, cb, alpha); };
  for (int i = 0; static_cast<int64_t>(i) * tw < fw; ++i) {
    const int colX = ox + i * tw;
    if (colX >= cr) break;               // this column and the next start right of the clip
    if (colX + 2 * tw <= cl) continue;   // even shifted by a whole tile it ends left of it
    const int v = static_cast<int>(i * sv % th);
    const int top = oy + v;
    const int first = ct > top ? (ct - top) / th : 0;
    for (int j = first; static_cast<int64_t>(j) * th < fh; ++j) {
      const int y = top + j * th;
      if (y >= cb) break;
      const int u = static_cast<int>(j * su % tw);
      copy(colX + u, y);
      if (i == 0 && u != 0) copy(ox + u - tw, y);
      if (j == 0 && v != 0) copy(colX, top - th);
    }
  }
  back->Changed();

  if (e.repeatX || e.repeatY) {
    // The frame lies inside the first copy, so neighbours never cover it.
    const int fx = ox, fy = oy, fwidth = std::min(tw, fw), fheight = std::min(th, fh);
    dc.SetClip(cl, ct, cr - cl, cb - ct);
    const int t = 2;
    auto rect = [&](int x, int y, int w, int hh) {
      if (e.removeMark) dc.FillAlpha(x, y, w, hh, 0x1F, 0x6F, 0xD1, 128);
      else dc.FillRect(x, y, w, hh, kRepeatFrame);
    };
    rect(fx, fy, fwidth, t);
    rect(fx, fy + fheight - t, fwidth, t);
    rect(fx, fy + t, t, fheight - 2 * t);
    rect(fx + fwidth - t, fy + t, t, fheight - 2 * t);
    dc.SetClip(x0, y0, W, H);
  }
}

void LayoutArea::DrawRemoveIcon(HVFdc& dc) {
  dc.DrawImage(iconX_, iconY_, QueueRowPainter::Image("Icon_RemoveImage"), 255);
}
