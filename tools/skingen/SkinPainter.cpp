/*
 * Owns a cairo image surface and its context, and offers path helpers, fills, strokes, blurred
 * shadows, Pango text and icon-font glyphs, dithering and PNG output. The path helpers only build
 * a path, and Fill, FillVertical, FillRadial and Stroke consume it, so each drawing step is a path
 * call followed by one of these. Shadow draws a shape into its own A8 mask, blurs it with
 * BlurSurface's three box passes and paints a dark colour through it. Icon records a missing glyph
 * in missingGlyph_ and returns false instead of aborting. Colours are Rgba values in 0..1, usually
 * built from 0xAARRGGBB with Hex.
 */
#include "tools/skingen/SkinPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Each byte becomes a channel in 0..1; e.g. 0x80FF0000 gives r=1, g=0, b=0, a≈0.502.
Rgba Rgba::Hex(uint32_t argb) {
  return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
          ((argb >> 24) & 0xFF) / 255.0};
}

// Interpolates every channel, alpha included: t=0 keeps this colour and t=1 gives o, so a mix
// toward white at 0.12 moves each channel 12% of the way.
Rgba Rgba::Mix(const Rgba& o, double t) const {
  return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
}

SkinPainter::SkinPainter(int width, int height)
    : SkinPainter(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}

// Takes ownership of the surface, which the destructor destroys. The size is read with
// image-surface getters, so the surface must be an image surface.
SkinPainter::SkinPainter(cairo_surface_t* adopt)
    : surface_(adopt),
      cr_(cairo_create(adopt)),
      width_(cairo_image_surface_get_width(adopt)),
      height_(cairo_image_surface_get_height(adopt)) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_BEST);
}

SkinPainter::~SkinPainter() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

// The radius is clamped to half the smaller side so that the arcs never overlap; e.g. r=8 on a box
// 10 high becomes 5, giving a pill. Static so that shadow shapes can trace it on the mask's own
// context.
void SkinPainter::RoundedRectOn(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void SkinPainter::RoundedRect(double x, double y, double w, double h, double r) { RoundedRectOn(cr_, x, y, w, h, r); }

// Only the top corners are round: the path starts at the bottom-left and closes along a straight
// bottom edge. The radius is clamped to h rather than h/2 because only one arc spans the height.
void SkinPainter::TopRoundedRect(double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h});
  cairo_new_sub_path(cr_);
  cairo_move_to(cr_, x, y + h);
  cairo_arc(cr_, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_arc(cr_, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_line_to(cr_, x + w, y + h);
  cairo_close_path(cr_);
}

// cairo_fill clears the current path, which is why callers rebuild the path before every Fill or
// Stroke.
void SkinPainter::Fill(const Rgba& c) {
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
  cairo_fill(cr_);
}

// The gradient runs from y0 to y1 in user space whatever the path's bounds; outside that band
// cairo's default pad extend repeats the end colours.
void SkinPainter::FillVertical(const Rgba& top, const Rgba& bottom, double y0, double y1) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_set_source(cr_, p);
  cairo_fill(cr_);
  cairo_pattern_destroy(p);
}

void SkinPainter::FillRadial(const Rgba& inner, const Rgba& outer, double cx, double cy, double r0, double r1) {
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1);
  cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
  cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
  cairo_set_source(cr_, p);
  cairo_fill(cr_);
  cairo_pattern_destroy(p);
}

void SkinPainter::Stroke(const Rgba& c, double width) {
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
  cairo_set_line_width(cr_, width);
  cairo_stroke(cr_);
}

namespace {

// One box-blur pass of radius r over a single 8-bit channel with the given pixel stride.
void BoxPass(std::vector<uint8_t>& v, int w, int h, int r, bool rows) {
  const int len = rows ? w : h;
  const int lines = rows ? h : w;
  std::vector<uint8_t> line(len);
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> uint8_t& { return rows ? v[l * w + i] : v[i * w + l]; };
    for (int i = 0; i < len; ++i) line[i] = at(i);
    int sum = 0;
    // Seeds the window for i=0; clamped indices count pixels beyond the border as copies of the
    // edge pixel.
    for (int i = -r; i <= r; ++i) sum += line[std::clamp(i, 0, len - 1)];
    for (int i = 0; i < len; ++i) {
      // Adding r before dividing by the window size 2r+1 rounds the average to the nearest value.
      at(i) = static_cast<uint8_t>((sum + r) / (2 * r + 1));
      // Slides the window by one: adds the entering pixel and drops the leaving one, both clamped
      // to the line's ends.
      sum += line[std::min(i + r + 1, len - 1)] - line[std::max(i - r, 0)];
    }
  }
}

}  // namespace

void BlurSurface(cairo_surface_t* s, double sigma) {
  // A sigma of zero or less leaves the surface untouched.
  if (sigma <= 0) return;
  // Pixels are read and written directly, so pending drawing is flushed first and the surface
  // marked dirty at the end.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s);
  const int h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const bool a8 = cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8;
  unsigned char* data = cairo_image_surface_get_data(s);
  // Box widths for three passes approximating a Gaussian of this sigma.
  const double wi = std::sqrt(12 * sigma * sigma / 3 + 1);
  int wl = static_cast<int>(wi);
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  // m is how many of the three passes use the smaller width. Trace for sigma=1: wi=√5≈2.24, wl=1,
  // wu=3, m=round(-12/-8)=2, so the passes have radii 0, 0 and 1.
  const int m = static_cast<int>(std::lround((12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4)));
  const int channels = a8 ? 1 : 4;
  for (int c = 0; c < channels; ++c) {
    // Each channel is copied into a tight w×h buffer because the surface rows are stride bytes
    // long and interleave 4 channels (1 for A8).
    std::vector<uint8_t> v(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) v[y * w + x] = data[y * stride + x * channels + c];
    for (int i = 0; i < 3; ++i) {
      const int r = ((i < m ? wl : wu) - 1) / 2;
      BoxPass(v, w, h, r, true);
      BoxPass(v, w, h, r, false);
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) data[y * stride + x * channels + c] = v[y * w + x];
  }
  cairo_surface_mark_dirty(s);
}

void SkinPainter::Shadow(const std::function<void(cairo_t*)>& shape, double sigma, double dx, double dy, double alpha) {
  // The mask matches the painter's size; the shape is offset by (dx, dy), blurred, then the fixed
  // dark colour at the given alpha is painted through it. Anything drawn afterwards lies on top,
  // so callers draw the shadow first.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width_, height_);
  cairo_t* m = cairo_create(mask);
  cairo_translate(m, dx, dy);
  shape(m);
  cairo_set_source_rgba(m, 0, 0, 0, 1);
  cairo_fill(m);
  cairo_destroy(m);
  BlurSurface(mask, sigma);
  cairo_set_source_rgba(cr_, 0.05, 0.09, 0.16, alpha);
  cairo_mask_surface(cr_, mask, 0, 0);
  cairo_surface_destroy(mask);
}

namespace {

PangoLayout* MakeLayout(cairo_t* cr, const std::string& text, const std::string& family, double px, bool bold) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* fd = pango_font_description_new();
  pango_font_description_set_family(fd, family.c_str());
  // The size is absolute, in pixels rather than points.
  pango_font_description_set_absolute_size(fd, px * PANGO_SCALE);
  pango_font_description_set_weight(fd, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, fd);
  pango_font_description_free(fd);
  pango_layout_set_text(layout, text.c_str(), -1);
  return layout;
}

// Encodes one, two or three bytes by range; e.g. U+00E9 gives C3 A9.
std::string Utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

}  // namespace

bool SkinPainter::Icon(uint32_t codepoint, double cx, double cy, double size, const Rgba& c) {
  PangoLayout* layout = MakeLayout(cr_, Utf8(codepoint), "Material Icons", size, false);
  // A nonzero unknown-glyph count means the icon font lacks the code point: nothing is drawn, a
  // message is logged and false is returned.
  const bool known = pango_layout_get_unknown_glyphs_count(layout) == 0;
  if (known) {
    // Centred by ink so that glyphs of different proportions sit in the middle of their box.
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    // Ink extents carry an offset, so subtracting it centres the ink box itself; e.g. ink 20 wide
    // at x=2 with cx=24 moves to 12 and spans 14..34.
    cairo_move_to(cr_, cx - ink.width / 2.0 - ink.x, cy - ink.height / 2.0 - ink.y);
    pango_cairo_show_layout(cr_, layout);
  } else {
    std::fprintf(stderr, "skingen: the icon font has no glyph U+%04X\n", codepoint);
    missingGlyph_ = true;
  }
  g_object_unref(layout);
  return known;
}

void SkinPainter::Text(const std::string& text, const std::string& family, double px, bool bold, double cx, double cy,
                       const Rgba& c) {
  PangoLayout* layout = MakeLayout(cr_, text, family, px, bold);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
  cairo_move_to(cr_, cx - ink.width / 2.0 - ink.x, cy - ink.height / 2.0 - ink.y);
  pango_cairo_show_layout(cr_, layout);
  g_object_unref(layout);
}

// Places the layout's top-left at (x, y) and returns its logical width so callers can continue the
// line after it.
double SkinPainter::TextAt(const std::string& text, const std::string& family, double px, bool bold, double x, double y,
                           const Rgba& c) {
  PangoLayout* layout = MakeLayout(cr_, text, family, px, bold);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout);
  g_object_unref(layout);
  return logical.width;
}

void SkinPainter::Dither(int amount) {
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // A fixed seed makes every run produce the same noise.
  uint32_t seed = 0x2545F491u;
  for (int y = 0; y < height_; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < width_; ++x) {
      // ARGB32 data is premultiplied, so each colour channel is clamped to the pixel's alpha to
      // stay valid; alpha itself is kept.
      const uint32_t a = row[x] >> 24;
      uint32_t out = a << 24;
      for (int shift = 0; shift <= 16; shift += 8) {
        seed = seed * 1664525u + 1013904223u;
        // Noise lies in [-amount, amount]; amount 1 gives -1, 0 or +1 per channel.
        const int noise = static_cast<int>(seed >> 24) % (2 * amount + 1) - amount;
        const int c = std::clamp(static_cast<int>((row[x] >> shift) & 0xFF) + noise, 0, static_cast<int>(a));
        out |= static_cast<uint32_t>(c) << shift;
      }
      row[x] = out;
    }
  }
  cairo_surface_mark_dirty(surface_);
}

// On failure logs the path and cairo's reason and returns false.
bool SkinPainter::WritePng(const std::string& path) const {
  cairo_surface_flush(surface_);
  const cairo_status_t st = cairo_surface_write_to_png(surface_, path.c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "skingen: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(st));
    return false;
  }
  return true;
}
