/*
 * Wraps a cairo ARGB32 image surface. Create sizes it and records cairo's row stride, and every
 * row is then addressed as stride / 4 words. Pixels flushes pending cairo drawing before handing
 * out memory, and Changed marks the surface dirty so cairo sees direct writes. Copy, SetPixel and
 * Fill call Changed themselves.
 */
#include "framework/draw/HVFbitmap.h"

#include <cairo.h>

#include <cstring>

HVFbitmap* HVFbitmap::Create(int w, int h) {
  // Negative sizes become 0, so a 0 x 0 bitmap is still created.
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  HVFbitmap* b = new HVFbitmap();
  b->surface_ = s;
  b->width_ = w;
  b->height_ = h;
  // The stride can exceed 4 x width, so rows are never assumed packed.
  b->stride_ = cairo_image_surface_get_stride(s);
  return b;  // cairo clears new image surfaces to transparent
}

HVFbitmap::~HVFbitmap() {
  if (surface_) cairo_surface_destroy(surface_);
}

HVFbitmap* HVFbitmap::Copy() const {
  HVFbitmap* b = Create(width_, height_);
  if (!b) return nullptr;
  // Equal width and format give equal strides, so the whole block is copied at once.
  if (height_ > 0 && width_ > 0) std::memcpy(b->Pixels(), Pixels(), static_cast<size_t>(stride_) * height_);
  b->Changed();
  return b;
}

uint32_t* HVFbitmap::Pixels() {
  cairo_surface_flush(surface_);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
}

const uint32_t* HVFbitmap::Pixels() const {
  cairo_surface_flush(surface_);
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_));
}

uint32_t HVFbitmap::Pixel(int x, int y) const {
  // Reads outside the bitmap give 0, a transparent pixel; writes there are ignored.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Pixels()[static_cast<size_t>(y) * (stride_ / 4) + x];
}

void HVFbitmap::SetPixel(int x, int y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Pixels()[static_cast<size_t>(y) * (stride_ / 4) + x] = argb;
  Changed();
}

void HVFbitmap::Changed() { cairo_surface_mark_dirty(surface_); }

void HVFbitmap::Fill(uint32_t argb) {
  uint32_t* p = Pixels();
  // Without pixel data nothing is filled or marked.
  if (!p) return;
  for (int y = 0; y < height_; ++y) {
    uint32_t* row = p + static_cast<size_t>(y) * (stride_ / 4);
    for (int x = 0; x < width_; ++x) row[x] = argb;
  }
  Changed();
}

bool HVFbitmap::SavePng(const std::string& path) const {
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}
