/*
 * Decodes a picture file once and serves it line by line at the requested size. Load decodes the
 * whole file and fixes the output size; ReadLine copies a row straight through when the sizes
 * match, and otherwise blends the four nearest source pixels for each output pixel.
 */
#include "tools/rip/PictureSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool PictureSource::Load(const std::string& path, int width, int height, std::string& error) {
  std::string why;
  if (!platform::LoadRgbImage(path, image_, why)) {
    error = "cannot decode " + path + ": " + why;
    return false;
  }
  const int64_t w = image_.width, h = image_.height;
  if (width == 0 && height == 0) {
    width = image_.width;
    height = image_.height;
  } else if (width == 0) {
    // The missing side keeps the aspect ratio, rounded to nearest: a 640x480 picture asked for
    // height 240 gets width (640*240 + 240)/480 = 320.
    width = static_cast<int>(std::max<int64_t>(1, (w * height + h / 2) / h));
  } else if (height == 0) {
    height = static_cast<int>(std::max<int64_t>(1, (h * width + w / 2) / w));
  }
  width_ = width;
  height_ = height;
  size_t slash = path.find_last_of('/');
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  return true;
}

void PictureSource::ReadLine(int y, uint8_t* rgb) const {
  const int sw = image_.width, sh = image_.height;
  const uint8_t* px = image_.pixels.data();
  // Equal sizes need no interpolation, so the row bytes are copied directly.
  if (sw == width_ && sh == height_) {
    std::memcpy(rgb, px + static_cast<size_t>(y) * static_cast<size_t>(sw) * 3, static_cast<size_t>(sw) * 3);
    return;
  }
  // Pixel centres map onto each other; edges are clamped.
  const double fy = std::clamp((y + 0.5) * sh / height_ - 0.5, 0.0, static_cast<double>(sh - 1));
  const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
  const double ty = fy - y0;
  const uint8_t* r0 = px + static_cast<size_t>(y0) * static_cast<size_t>(sw) * 3;
  const uint8_t* r1 = px + static_cast<size_t>(y1) * static_cast<size_t>(sw) * 3;
  for (int x = 0; x < width_; ++x) {
    const double fx = std::clamp((x + 0.5) * sw / width_ - 0.5, 0.0, static_cast<double>(sw - 1));
    const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
    const double tx = fx - x0;
    for (int c = 0; c < 3; ++c) {
      const double top = r0[x0 * 3 + c] * (1 - tx) + r0[x1 * 3 + c] * tx;
      const double bottom = r1[x0 * 3 + c] * (1 - tx) + r1[x1 * 3 + c] * tx;
      rgb[x * 3 + c] = static_cast<uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
    }
  }
}
