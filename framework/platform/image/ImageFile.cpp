/*
 * Decodes and encodes pictures through gdk-pixbuf. `LoadRgbImage` decodes, applies orientation and
 * flattens any alpha over white into packed RGB. `ImageFile` keeps one decoded pixbuf, owned
 * through an untyped pointer and released on reopen and destruction, and reads it out as RGBA at a
 * requested size. `SavePremultipliedPng` turns premultiplied ARGB words back into straight RGBA
 * and has the loader save them as PNG.
 */
#include "framework/platform/image/ImageFile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace platform {

bool LoadRgbImage(const std::string& path, RgbImage& out, std::string& error) {
  // Cleared first so that every failure path leaves `out` empty.
  out = RgbImage{};
  GError* err = nullptr;
  GdkPixbuf* pix = gdk_pixbuf_new_from_file(path.c_str(), &err);
  if (!pix) {
    error = err && err->message ? err->message : "cannot be decoded";
    if (err) g_error_free(err);
    return false;
  }
  // Orientation tags of camera pictures are applied so the print matches what viewers show.
  GdkPixbuf* turned = gdk_pixbuf_apply_embedded_orientation(pix);
  // The orientation call returns a separate reference, so the original reference is dropped either
  // way.
  if (turned) {
    g_object_unref(pix);
    pix = turned;
  }
  const int w = gdk_pixbuf_get_width(pix);
  const int h = gdk_pixbuf_get_height(pix);
  const int channels = gdk_pixbuf_get_n_channels(pix);
  const int stride = gdk_pixbuf_get_rowstride(pix);
  const bool alpha = gdk_pixbuf_get_has_alpha(pix);
  // Only 8-bit samples with at least three channels can be copied byte by byte below.
  if (w <= 0 || h <= 0 || gdk_pixbuf_get_bits_per_sample(pix) != 8 || channels < 3) {
    g_object_unref(pix);
    error = "unsupported pixel format";
    return false;
  }
  const guint8* src = gdk_pixbuf_read_pixels(pix);
  out.width = w;
  out.height = h;
  // `size_t` arithmetic keeps large pictures from overflowing `int`. For example, 40000 x 30000 x
  // 3 is 3.6e9 bytes.
  out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  uint8_t* dst = out.pixels.data();
  for (int y = 0; y < h; ++y) {
    // Rows start at `stride` bytes apart, which may be more than `w * channels`. The destination
    // is packed.
    const guint8* p = src + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < w; ++x, p += channels, dst += 3) {
      if (alpha) {
        const int a = p[3];
        // Blends with white, rounding to nearest. For example, value 200 with alpha 128 gives
        // (25600 + 32385 + 127) / 255 = 227.
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
      } else {
        dst[0] = p[0];
        dst[1] = p[1];
        dst[2] = p[2];
      }
    }
  }
  g_object_unref(pix);
  return true;
}

// ---------------------------------------------------------------------------------------
// ImageFile

namespace {
GdkPixbuf* Pix(void* p) { return static_cast<GdkPixbuf*>(p); }
}  // namespace

ImageFile::~ImageFile() {
  if (pixbuf_) g_object_unref(Pix(pixbuf_));
}

bool ImageFile::Open(const std::string& path, std::string& error) {
  // Reopening releases the previous picture first, so a failed Open leaves the object closed.
  if (pixbuf_) g_object_unref(Pix(pixbuf_));
  pixbuf_ = nullptr;
  GError* err = nullptr;
  pixbuf_ = gdk_pixbuf_new_from_file(path.c_str(), &err);
  if (!pixbuf_) {
    error = err && err->message ? err->message : "";
    if (err) g_error_free(err);
    return false;
  }
  return true;
}

int ImageFile::width() const { return pixbuf_ ? gdk_pixbuf_get_width(Pix(pixbuf_)) : 0; }

int ImageFile::height() const { return pixbuf_ ? gdk_pixbuf_get_height(Pix(pixbuf_)) : 0; }

void ImageFile::ReadRgba(int w, int h, uint8_t* rgba, size_t stride) const {
  if (!pixbuf_ || w <= 0 || h <= 0) return;
  GdkPixbuf* src = Pix(pixbuf_);
  GdkPixbuf* scaled = nullptr;
  // If `gdk_pixbuf_scale_simple` returns null, the unscaled picture is used. The loops below then
  // clip it to w x h by taking the smaller size.
  if (w != width() || h != height()) {
    scaled = gdk_pixbuf_scale_simple(src, w, h, GDK_INTERP_HYPER);
    if (scaled) src = scaled;
  }
  const int sw = gdk_pixbuf_get_width(src), sh = gdk_pixbuf_get_height(src);
  const int nc = gdk_pixbuf_get_n_channels(src), rs = gdk_pixbuf_get_rowstride(src);
  const bool alpha = gdk_pixbuf_get_has_alpha(src);
  const guint8* sp = gdk_pixbuf_read_pixels(src);
  for (int y = 0; y < std::min(sh, h); ++y) {
    uint8_t* d = rgba + static_cast<size_t>(y) * stride;
    for (int x = 0; x < std::min(sw, w); ++x, d += 4) {
      // Each source address is computed from the row stride and the channel count, so both 3- and
      // 4-channel pixbufs are read correctly.
      const guint8* p = sp + static_cast<size_t>(y) * rs + static_cast<size_t>(x) * nc;
      d[0] = p[0], d[1] = p[1], d[2] = p[2];
      d[3] = alpha ? p[3] : 255;
    }
  }
  // Only the scaled copy is freed. The open picture stays owned by the object.
  if (scaled) g_object_unref(scaled);
}

// ---------------------------------------------------------------------------------------
// PNG files

bool SavePremultipliedPng(const std::string& path, const uint32_t* pixels, int w, int h, int stride,
                          std::string& error) {
  if (!pixels || w <= 0 || h <= 0) {
    error = "empty picture";
    return false;
  }
  // The picture is created with alpha and 8-bit samples, so each row holds 4 bytes a pixel plus
  // whatever padding `rs` adds.
  GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  if (!pix) {
    error = "out of memory";
    return false;
  }
  const int rs = gdk_pixbuf_get_rowstride(pix);
  guint8* dst = gdk_pixbuf_get_pixels(pix);
  for (int y = 0; y < h; ++y) {
    // `stride` is in bytes, so the row is found through a byte pointer before it is read as words.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                            static_cast<size_t>(y) * stride);
    guint8* d = dst + static_cast<size_t>(y) * rs;
    for (int x = 0; x < w; ++x, d += 4) {
      const uint32_t v = row[x];
      const uint32_t a = v >> 24;
      // Zero alpha is written as fully transparent black, which also avoids dividing by zero
      // below.
      if (a == 0) {
        d[0] = d[1] = d[2] = d[3] = 0;
        continue;
      }
      // Straight colours rounded to nearest, as cairo's PNG writer does.
      const uint32_t c[3] = {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
      // Undoes premultiplication with rounding. For example, colour 64 at alpha 128 gives (16320 +
      // 64) / 128 = 128. `min` caps colours stored larger than their alpha at 255.
      for (int i = 0; i < 3; ++i) d[i] = static_cast<guint8>(std::min<uint32_t>(255, (c[i] * 255 + a / 2) / a));
      d[3] = static_cast<guint8>(a);
    }
  }
  GError* err = nullptr;
  const bool ok = gdk_pixbuf_save(pix, path.c_str(), "png", &err, nullptr);
  g_object_unref(pix);
  if (!ok) {
    error = err && err->message ? err->message : "cannot be written";
    if (err) g_error_free(err);
  }
  return ok;
}

}  // namespace platform
