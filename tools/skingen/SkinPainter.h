#pragma once
// SkinPainter: one 32-bit picture being drawn (cairo ARGB32, premultiplied alpha) and the
// drawing vocabulary of the default skin: rounded shapes, gradients, soft shadows, glyphs of
// the Material Design icon font and text. Coordinates are pixels, colours 0xAARRGGBB.
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>

struct Rgba {
  double r, g, b, a;
  static Rgba Hex(uint32_t argb);  // 0xAARRGGBB
  Rgba WithAlpha(double alpha) const { return {r, g, b, alpha}; }
  Rgba Mix(const Rgba& o, double t) const;  // t = 0 -> this, 1 -> o
};

class SkinPainter {
 public:
  SkinPainter(int width, int height);            // a fully transparent picture
  explicit SkinPainter(cairo_surface_t* adopt);  // takes ownership of an image surface
  ~SkinPainter();
  SkinPainter(const SkinPainter&) = delete;
  SkinPainter& operator=(const SkinPainter&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }

  // Paths. RoundedRect adds a closed path with corner radius r (clamped to half the size).
  void RoundedRect(double x, double y, double w, double h, double r);
  static void RoundedRectOn(cairo_t* cr, double x, double y, double w, double h, double r);
  void TopRoundedRect(double x, double y, double w, double h, double r);  // square bottom

  // Fills of the current path (the path is consumed).
  void Fill(const Rgba& c);
  void FillVertical(const Rgba& top, const Rgba& bottom, double y0, double y1);
  void FillRadial(const Rgba& inner, const Rgba& outer, double cx, double cy, double r0, double r1);
  void Stroke(const Rgba& c, double width);

  // A soft shadow of whatever `shape` adds as path: filled black at `alpha`, blurred with a
  // box blur approximating a Gaussian of `sigma` pixels and offset by (dx, dy).
  void Shadow(const std::function<void(cairo_t*)>& shape, double sigma, double dx, double dy, double alpha);

  // A glyph of the Material Icons font (codepoint), `size` pixels on the font's 24-unit grid,
  // centred on (cx, cy). Returns false (and remembers it) when the font lacks the glyph.
  bool Icon(uint32_t codepoint, double cx, double cy, double size, const Rgba& c);

  // One line of text in `family`, `px` pixels high, centred on (cx, cy) by its ink extents.
  void Text(const std::string& text, const std::string& family, double px, bool bold, double cx, double cy,
            const Rgba& c);
  // Left-aligned text with its logical top-left at (x, y); returns the width used.
  double TextAt(const std::string& text, const std::string& family, double px, bool bold, double x, double y,
                const Rgba& c);

  // Adds a fixed pseudo-random noise of +-`amount` levels to every channel so that wide, dark
  // gradients show no bands.
  void Dither(int amount);

  bool WritePng(const std::string& path) const;  // false (and a message on stderr) on failure
  bool missingGlyph() const { return missingGlyph_; }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  int width_;
  int height_;
  bool missingGlyph_ = false;
};

// Blurs the alpha channel of an A8 or ARGB32 surface in place (three box passes).
void BlurSurface(cairo_surface_t* s, double sigma);
