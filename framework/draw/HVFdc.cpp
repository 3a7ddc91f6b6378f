/*
 * Draws into one HVFbitmap through a cairo context that Attach creates and that reattaching or
 * destruction frees. Copy writes pixels directly and marks only the copied rectangle dirty, while
 * fills, images, clips and text go through cairo. Every image call ends in Blend, which maps a
 * source rectangle onto a target rectangle with a pattern matrix and turns uniform stretched
 * slices into plain fills. DrawFrameImage splits a frame bitmap into up to nine Blend calls. Text
 * picks the selected slot, which UI_LEFT_FIT may shrink through FitFont, and PlaceText positions
 * it by alignment inside a clip of the box.
 */
#include "framework/draw/HVFdc.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFskin.h"
#include "framework/draw/HVFtextFlags.h"

HVFdc::~HVFdc() { Attach(nullptr); }

void HVFdc::Attach(HVFbitmap* target) {
  // The old context is freed before the target changes, so it never draws into a bitmap that is no
  // longer attached.
  if (cr_) cairo_destroy(cr_);
  cr_ = nullptr;
  target_ = target;
  if (target_) cr_ = cairo_create(target_->surface());
}

void HVFdc::Copy(int x, int y, int w, int h, const HVFbitmap* src, int sx, int sy) {
  if (!target_ || !src) return;
  // Clip the rectangle to both bitmaps.
  if (x < 0) w += x, sx -= x, x = 0;
  if (y < 0) h += y, sy -= y, y = 0;
  if (sx < 0) w += sx, x -= sx, sx = 0;
  if (sy < 0) h += sy, y -= sy, sy = 0;
  // Limits the width by what is left in both bitmaps; no overlap leaves w <= 0 and the copy
  // returns.
  w = std::min({w, target_->width() - x, src->width() - sx});
  h = std::min({h, target_->height() - y, src->height() - sy});
  if (w <= 0 || h <= 0) return;
  const uint32_t* sp = src->Pixels();
  uint32_t* dp = target_->Pixels();
  int ss = src->stride() / 4, ds = target_->stride() / 4;
  for (int row = 0; row < h; ++row) {
    std::memcpy(dp + static_cast<size_t>(y + row) * ds + x, sp + static_cast<size_t>(sy + row) * ss + sx,
                static_cast<size_t>(w) * 4);
  }
  cairo_surface_mark_dirty_rectangle(target_->surface(), x, y, w, h);
}

void HVFdc::FillRect(int x, int y, int w, int h, uint32_t argb) {
  if (!cr_) return;
  cairo_save(cr_);
  // SOURCE replaces pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  double a = (argb >> 24) / 255.0;
  // Pixels are premultiplied; cairo takes straight colours.
  auto ch = [&](int shift) { return a > 0 ? std::min(1.0, ((argb >> shift) & 0xFF) / 255.0 / a) : 0.0; };
  cairo_set_source_rgba(cr_, ch(16), ch(8), ch(0), a);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void HVFdc::Blend(const HVFbitmap* bmp, double sx, double sy, double sw, double sh, double dx, double dy, double dw,
                  double dh, int alpha) {
  // Empty rectangles and constant alpha 0 draw nothing.
  if (!cr_ || !bmp || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || alpha == 0) return;
  bool scaled = sw != dw || sh != dh;
  if (scaled) {
    // Stretching one colour gives that colour: a transparent slice blends to nothing and a
    // uniform one is a plain fill, both far cheaper than filtering (frame centres and edges).
    const uint32_t* px = bmp->Pixels();
    int stride = bmp->stride() / 4;
    // The double source rectangle is truncated to whole pixels for the uniformity test.
    int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
    int x1 = static_cast<int>(sx + sw), y1 = static_cast<int>(sy + sh);
    uint32_t first = px[static_cast<size_t>(y0) * stride + x0];
    bool uniform = true;
    for (int y = y0; y < y1 && uniform; ++y) {
      const uint32_t* row = px + static_cast<size_t>(y) * stride;
      for (int x = x0; x < x1; ++x) {
        if (row[x] != first) {
          uniform = false;
          break;
        }
      }
    }
    if (uniform) {
      // A transparent slice blended adds nothing; with alpha < 0 it still has to clear the target,
      // so it goes on.
      if (first == 0 && alpha >= 0) return;
      double a = (first >> 24) / 255.0;
      auto ch = [&](int shift) { return a > 0 ? std::min(1.0, ((first >> shift) & 0xFF) / 255.0 / a) : 0.0; };
      cairo_save(cr_);
      cairo_set_operator(cr_, alpha < 0 ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
      // alpha < 0 or >= 255 keeps the colour's own alpha; otherwise it is scaled by alpha / 255.
      cairo_set_source_rgba(cr_, ch(16), ch(8), ch(0), a * (alpha < 0 || alpha >= 255 ? 1.0 : alpha / 255.0));
      cairo_rectangle(cr_, dx, dy, dw, dh);
      cairo_fill(cr_);
      cairo_restore(cr_);
      return;
    }
  }
  // A view of just the slice, so PAD repeats the slice's own edge pixels.
  cairo_surface_t* sub = cairo_surface_create_for_rectangle(bmp->surface(), sx, sy, sw, sh);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(sub);
  // Sampling stays inside the slice (pad), so stretched edges never pick up their neighbours.
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  // Unscaled copies use NEAREST so whole-pixel positions stay exact.
  cairo_pattern_set_filter(pat, scaled ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  // Maps target to pattern: pattern = (target - d) x sw / dw. With dw = 2 x sw, target dx + 10
  // samples source x 5.
  cairo_matrix_init_scale(&m, sw / dw, sh / dh);
  cairo_matrix_translate(&m, -dx, -dy);
  cairo_pattern_set_matrix(pat, &m);
  cairo_save(cr_);
  cairo_rectangle(cr_, dx, dy, dw, dh);
  // The clip stops the padded pattern, which extends without end, at the target rectangle.
  cairo_clip(cr_);
  cairo_set_source(cr_, pat);
  // alpha < 0 copies with SOURCE, replacing the target's alpha as well.
  if (alpha < 0) {
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr_);
  } else {
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    if (alpha >= 255) {
      cairo_paint(cr_);
    } else {
      cairo_paint_with_alpha(cr_, alpha / 255.0);
    }
  }
  cairo_restore(cr_);
  // Destroyed after the restore, which releases the context's reference to the pattern.
  cairo_pattern_destroy(pat);
  cairo_surface_destroy(sub);
}

void HVFdc::DrawImage(int x, int y, const HVFbitmap* bmp, int alpha) {
  if (!bmp) return;
  Blend(bmp, 0, 0, bmp->width(), bmp->height(), x, y, bmp->width(), bmp->height(), alpha);
}

void HVFdc::DrawImageStretched(int x, int y, int w, int h, const HVFbitmap* bmp, int alpha) {
  if (!bmp) return;
  Blend(bmp, 0, 0, bmp->width(), bmp->height(), x, y, w, h, alpha);
}

void HVFdc::DrawImagePart(int x, int y, int w, int h, const HVFbitmap* bmp, int sx, int sy, int sw, int sh,
                          int alpha) {
  Blend(bmp, sx, sy, sw, sh, x, y, w, h, alpha);
}

void HVFdc::DrawFrameImage(int x, int y, int w, int h, const HVFbitmap* bmp, int alpha) {
  if (!bmp || w <= 0 || h <= 0) return;
  int bw = bmp->width(), bh = bmp->height();
  // Equal sizes draw the bitmap whole, with alpha as passed.
  if (bw == w && bh == h) {
    DrawImage(x, y, bmp, alpha);
    return;
  }
  // Under 20 pixels two 10-pixel corners do not fit. alpha < 0 becomes 255 here and below, so
  // frames always blend.
  if (bw < 20 || bh < 20) {  // too small to slice: stretched whole
    DrawImageStretched(x, y, w, h, bmp, alpha < 0 ? 255 : alpha);
    return;
  }
  int a = alpha < 0 ? 255 : alpha;
  const int c = 10;
  // cw or ch is <= 0 when the target is under 20 pixels; the edges or centre are then skipped and
  // the corners overlap.
  int cw = w - 2 * c, ch = h - 2 * c;  // centre of the target
  int sw = bw - 2 * c, sh = bh - 2 * c;  // centre of the bitmap
  // corners
  Blend(bmp, 0, 0, c, c, x, y, c, c, a);
  Blend(bmp, bw - c, 0, c, c, x + w - c, y, c, c, a);
  Blend(bmp, 0, bh - c, c, c, x, y + h - c, c, c, a);
  Blend(bmp, bw - c, bh - c, c, c, x + w - c, y + h - c, c, c, a);
  if (cw > 0) {  // top and bottom edges
    Blend(bmp, c, 0, sw, c, x + c, y, cw, c, a);
    Blend(bmp, c, bh - c, sw, c, x + c, y + h - c, cw, c, a);
  }
  if (ch > 0) {  // left and right edges
    Blend(bmp, 0, c, c, sh, x, y + c, c, ch, a);
    Blend(bmp, bw - c, c, c, sh, x + w - c, y + c, c, ch, a);
  }
  if (cw > 0 && ch > 0) Blend(bmp, c, c, sw, sh, x + c, y + c, cw, ch, a);
}

void HVFdc::DrawButtonFace(int x, int y, int w, int h, int style, int state) {
  DrawFrameImage(x, y, w, h, HVFskin::Button(style, state), 255);
}

void HVFdc::DrawFieldFrame(int x, int y, int w, int h, int style, bool filled) {
  // The skin rectangle is drawn 3 pixels outside the field on every side.
  DrawFrameImage(x - 3, y - 3, w + 6, h + 6, HVFskin::Rect(style, filled), 255);
}

void HVFdc::DrawBevel(int x, int y, int w, int h, int style, bool filled) {
  DrawFrameImage(x, y, w, h, HVFskin::Bevel(style, filled), 255);
}

void HVFdc::FillAlpha(int x, int y, int w, int h, int red, int green, int blue, int alpha) {
  // Channels and alpha are clamped to 0..255 before scaling.
  if (!cr_ || w <= 0 || h <= 0) return;
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr_, std::clamp(red, 0, 255) / 255.0, std::clamp(green, 0, 255) / 255.0,
                        std::clamp(blue, 0, 255) / 255.0, std::clamp(alpha, 0, 255) / 255.0);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void HVFdc::SetClip(int x, int y, int w, int h, int mode) {
  if (!cr_) return;
  // An empty rectangle removes the clip whatever the mode.
  if (w <= 0 || h <= 0) {
    cairo_reset_clip(cr_);
    return;
  }
  // Any mode other than 0 intersects with the current clip.
  if (mode == 0) cairo_reset_clip(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_clip(cr_);
}

void HVFdc::ExcludeClip(int x, int y, int w, int h) {
  if (!cr_ || !target_ || w <= 0 || h <= 0) return;
  // Even-odd over the whole bitmap plus the inner rectangle leaves a region with a hole; the
  // winding rule is restored for later fills.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr_, 0, 0, target_->width(), target_->height());
  cairo_rectangle(cr_, x, y, w, h);
  cairo_clip(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

// ---------------------------------------------------------------------------------------
// Text

bool HVFdc::SelectFont(uint32_t flags) {
  // The font field starts at bit 3 of the flags.
  int slot = static_cast<int>((flags & UI_FONT_MASK) >> 3);
  // On failure the previously selected slot stays.
  if ((flags & UI_FONT_MASK) == UI_FONT_NONE || !HVFfont::Slot(slot)) return false;
  font_ = slot;
  return true;
}

bool HVFdc::MeasureText(std::string_view utf8, int& w, int& h) const {
  // Zeroed first so callers get 0 x 0 without a font.
  w = h = 0;
  HVFfont* f = HVFfont::Slot(font_);
  if (!f) return false;
  f->Measure(utf8, w, h);
  return true;
}

bool HVFdc::MeasureText(std::wstring_view text, int& w, int& h) const { return MeasureText(HVFutf8(text), w, h); }

int HVFdc::FitFont(std::string_view utf8, int w, int startSlot) {
  int slot = startSlot;
  HVFfont* f = HVFfont::Slot(slot);
  if (!f) return slot;
  int tw = 0, th = 0;
  f->Measure(utf8, tw, th);
  // Keeps a 10-pixel margin and never goes below slot 1. Example: start 5 too wide and slot 4
  // empty, so slot 3 is measured next.
  while (tw > w - 10 && slot > 1) {
    int next = slot - 1;
    while (next > 1 && !HVFfont::Slot(next)) --next;
    // With no smaller slot holding a font, the last slot tried is kept.
    if (!HVFfont::Slot(next)) break;
    slot = next;
    HVFfont::Slot(slot)->Measure(utf8, tw, th);
  }
  return slot;
}

int HVFdc::DrawText(std::string_view utf8, int x, int y, int w, int h, uint32_t align, uint32_t rgb) {
  HVFfont* f = HVFfont::Slot(font_);
  // Returns the selected slot even when nothing is drawn.
  if (!cr_ || !f || utf8.empty()) return font_;
  int slot = font_;
  align &= UI_ALIGN_MASK;
  // Only UI_LEFT_FIT changes the slot, and font_ itself stays unchanged; the slot used is
  // returned.
  if (align == UI_LEFT_FIT) {
    slot = FitFont(utf8, w, font_);
    f = HVFfont::Slot(slot);
  }
  PlaceText(*f, utf8, x, y, w, h, align, rgb);
  return slot;
}

void HVFdc::DrawText(const HVFfont& font, std::string_view utf8, int x, int y, int w, int h, uint32_t align,
                     uint32_t rgb) {
  if (!cr_ || utf8.empty()) return;
  align &= UI_ALIGN_MASK;
  // A font outside the slots cannot shrink, so UI_LEFT_FIT is drawn as UI_LEFT.
  PlaceText(font, utf8, x, y, w, h, align == UI_LEFT_FIT ? UI_LEFT : align, rgb);
}

void HVFdc::PlaceText(const HVFfont& font, std::string_view utf8, int x, int y, int w, int h, uint32_t align,
                      uint32_t rgb) {
  const HVFfont* f = &font;
  int tw = 0, th = 0;
  f->Measure(utf8, tw, th);
  // Default placement: with h = 20 and th = 14 the text starts at y + 6, touching the bottom.
  int tx = x, ty = y + h - th;  // bottom-left unless said otherwise
  int maxWidth = 0;
  switch (align) {
    case UI_BOTTOMCENTER: tx = x + (w - tw) / 2; break;
    case UI_BOTTOMRIGHT: tx = x + w - tw; break;
    case UI_LEFT: case UI_LEFT_FIT: ty = y + (h - th) / 2; break;
    // Only this alignment passes a width limit to Draw; the rest pass 0.
    case UI_LEFT_ELLIPSIS: ty = y + (h - th) / 2; maxWidth = w; break;
    case UI_CENTER: tx = x + (w - tw) / 2, ty = y + (h - th) / 2; break;
    case UI_RIGHT: tx = x + w - tw, ty = y + (h - th) / 2; break;
    case UI_TOPLEFT: ty = y; break;
    case UI_TOPCENTER: tx = x + (w - tw) / 2, ty = y; break;
    case UI_TOPRIGHT: tx = x + w - tw, ty = y; break;
    default: break;
  }
  cairo_save(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  // Text wider or taller than the box is cut at its edges.
  cairo_clip(cr_);
  f->Draw(cr_, utf8, tx, ty, rgb, maxWidth > 0 ? std::max(1, maxWidth) : 0, false);
  cairo_restore(cr_);
}

int HVFdc::DrawText(std::wstring_view text, int x, int y, int w, int h, uint32_t align, uint32_t rgb) {
  // Converts to UTF-8 and returns the slot the UTF-8 call used.
  return DrawText(std::string_view(HVFutf8(text)), x, y, w, h, align, rgb);
}

void HVFdc::DrawTextBlock(std::wstring_view title, std::wstring_view text, int x, int y, int w, int h,
                          uint32_t rgb) {
  HVFfont* f = HVFfont::Slot(font_);
  if (!cr_ || !f) return;
  // Title and text are joined by a newline and measured as one block.
  std::string block = HVFutf8(title) + "\n" + HVFutf8(text);
  int tw = 0, th = 0;
  f->Measure(block, tw, th);
  cairo_save(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_clip(cr_);
  // Centred both ways; the final true differs from the false that single lines pass.
  f->Draw(cr_, block, x + (w - tw) / 2, y + (h - th) / 2, rgb, 0, true);
  cairo_restore(cr_);
}
