#include "framework/platform/image/ImageFile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace platform {

bool LoadRgbImage(const std::string& path, RgbImage& out, std::string& error) {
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
  if (turned) {
    g_object_unref(pix);
    pix = turned;
  }
  const int w = gdk_pixbuf_get_width(pix);
  const int h = gdk_pixbuf_get_height(pix);
  const int channels = gdk_pixbuf_get_n_channels(pix);
  const int stride = gdk_pixbuf_get_rowstride(pix);
  const bool alpha = gdk_pixbuf_get_has_alpha(pix);
  if (w <= 0 || h <= 0 || gdk_pixbuf_get_bits_per_sample(pix) != 8 || channels < 3) {
    g_object_unref(pix);
    error = "unsupported pixel format";
    return false;
  }
  const guint8* src = gdk_pixbuf_read_pixels(pix);
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  uint8_t* dst = out.pixels.data();
  for (int y = 0; y < h; ++y) {
    const guint8* p = src + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < w; ++x, p += channels, dst += 3) {
      if (alpha) {
        const int a = p[3];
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

}  // namespace platform
