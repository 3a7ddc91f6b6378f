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
    const float q = std::clamp(std::round(wanted), 0.0f, top);
    const float error = wanted - q;
    sizes_[static_cast<size_t>(x)] = static_cast<uint8_t>(q);
    any |= q > 0;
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
  const int perByte = 8 / bits_;
  for (int px = 0; px < width_; ++px) {
    const int shift = 8 - bits_ * (px % perByte + 1);
    out[px / perByte] |= static_cast<uint8_t>(sizes_[static_cast<size_t>(px)] << shift);
  }
  return true;
}
