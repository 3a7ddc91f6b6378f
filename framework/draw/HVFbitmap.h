#pragma once
// A 32-bit bitmap with premultiplied alpha: pixels are 0xAARRGGBB words (blue first in
// memory), each colour channel already multiplied by the pixel's alpha. All pictures of
// the UI are bitmaps: the window buffers, skin images, scratch pictures for shadows.
#include <cstdint>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

class HVFbitmap {
 public:
  // A transparent bitmap of w x h pixels (0 x 0 is an empty bitmap); null when the memory
  // cannot be had.
  static HVFbitmap* Create(int w, int h);
  ~HVFbitmap();
  HVFbitmap(const HVFbitmap&) = delete;
  HVFbitmap& operator=(const HVFbitmap&) = delete;

  HVFbitmap* Copy() const;

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }  // bytes per row

  // Pixel access. Call Changed() after writing pixels directly, so that later drawing sees them.
  uint32_t* Pixels();
  const uint32_t* Pixels() const;
  uint32_t* Row(int y) { return Pixels() + static_cast<size_t>(y) * (stride_ / 4); }
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t argb);
  void Changed();
  void Fill(uint32_t argb);

  // Writes the picture as a PNG file (premultiplied pixels are written as straight colours).
  bool SavePng(const std::string& path) const;

  // For the drawing surface only.
  cairo_surface_t* surface() const { return surface_; }

 private:
  HVFbitmap() = default;
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0, stride_ = 0;
};
