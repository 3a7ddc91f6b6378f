#include "tools/rip/ErrorDiffusion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ErrorDiffusion::ErrorDiffusion(int width, int drops, int bits)
    : width_(width),
      drops_(drops),
      bits_(bits),
      bytesPerLine_(BytesPerLine(width, bits)),
      current_(static_cast<size_t>(width) + 2, 0.0f),
      next_(static_cast<size_t>(width) + 2, 0.0f),
      sizes_(static_cast<size_t>(width), 0) {}

bool ErrorDiffusion::Line(const float* amounts, uint8_t* out) {
  const float top = static_cast<float>(drops_);
  const int step = leftToRight_ ? 1 : -1;
  int x = leftToRight_ ? 0 : width_ - 1;
  bool any = false;
  for (int i = 0; i < width_; ++i, x += step) {
    const size_t e = static_cast<size_t>(x) + 1;  // index with the guard pixel
    const float wanted = std::clamp(amounts[x], 0.0f, 1.0f) * top + current_[e];
    // Nearest drop size; the clamp first keeps the conversion in range (and is cheaper
    // than a rounding call on this path).
    const int size = static_cast<int>(std::clamp(wanted, 0.0f, top) + 0.5f);
    const float error = wanted - static_cast<float>(size);
    sizes_[static_cast<size_t>(x)] = static_cast<uint8_t>(size);
    any |= size > 0;
    // 7/16 ahead, 3/16 behind below, 5/16 below, 1/16 ahead below.
    current_[e + step] += error * (7.0f / 16.0f);
    next_[e - step] += error * (3.0f / 16.0f);
    next_[e] += error * (5.0f / 16.0f);
    next_[e + step] += error * (1.0f / 16.0f);
  }
  current_.swap(next_);
  std::fill(next_.begin(), next_.end(), 0.0f);
  leftToRight_ = !leftToRight_;

  std::memset(out, 0, static_cast<size_t>(bytesPerLine_));
  if (!any) return false;
  const uint8_t* in = sizes_.data();
  const int whole = bits_ == 2 ? width_ / 4 : width_ / 2;
  if (bits_ == 2) {
    for (int b = 0; b < whole; ++b, in += 4) out[b] = static_cast<uint8_t>(in[0] << 6 | in[1] << 4 | in[2] << 2 | in[3]);
  } else {
    for (int b = 0; b < whole; ++b, in += 2) out[b] = static_cast<uint8_t>(in[0] << 4 | in[1]);
  }
  // The last, partly filled byte keeps its pixels in the high bits.
  for (int px = whole * (8 / bits_), shift = 8 - bits_; px < width_; ++px, shift -= bits_) {
    out[whole] |= static_cast<uint8_t>(sizes_[static_cast<size_t>(px)] << shift);
  }
  return true;
}
