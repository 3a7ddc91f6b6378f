/*
 * Turns one RGB line into ink amounts per plane. The constructor turns the ink count into a bit
 * mask of used planes, which Uses reads. Separate moves the grey part of each pixel to black. With
 * 8 inks it then moves part of the red and green overlaps to orange and green. With 6 or more it
 * splits cyan and magenta into dark and light parts.
 */
#include "tools/rip/InkSeparator.h"

#include <algorithm>

namespace {

// Splits an amount of dark ink into dark and light ink of the same density.
void SplitLight(float v, float& dark, float& light) {
  constexpr float kThird = 1.0f / 3.0f;
  // Up to a third, only light ink is laid, and at a third it is full. Above that, dark ink takes
  // over linearly. For example, v 0.6 gives dark 0.4 and light 0.6, whose density 0.4 + 0.6/3 is
  // again 0.6.
  if (v <= kThird) {
    light = v * 3.0f;
    dark = 0.0f;
  } else {
    light = 1.0f - (v - kThird) * 1.5f;
    dark = (v - kThird) * 1.5f;
  }
}

}  // namespace

InkSeparator::InkSeparator(int inks) : inks_(inks) {
  // Plane bits: 1 ink uses plane 3, 6 inks planes 0..5, 8 inks all eight. Any other count gets
  // planes 0..3.
  mask_ = inks == 1 ? 0x08u : inks == 6 ? 0x3Fu : inks == 8 ? 0xFFu : 0x0Fu;
}

void InkSeparator::Separate(const uint8_t* rgb, int width, std::vector<float> (&amounts)[kPlanes]) const {
  for (int p = 0; p < kPlanes; ++p) {
    if (Uses(p) && static_cast<int>(amounts[p].size()) < width) amounts[p].resize(static_cast<size_t>(width));
  }
  for (int x = 0; x < width; ++x) {
    const uint8_t* px = rgb + static_cast<size_t>(x) * 3;
    if (inks_ == 1) {
      // Ink is one minus the usual luminance weighting of red, green and blue.
      amounts[3][x] = 1.0f - (0.299f * px[0] + 0.587f * px[1] + 0.114f * px[2]) / 255.0f;
      continue;
    }
    float c = 1.0f - px[0] / 255.0f, m = 1.0f - px[1] / 255.0f, y = 1.0f - px[2] / 255.0f;
    const float k = std::min({c, m, y});
    c -= k;
    m -= k;
    y -= k;
    if (inks_ == 8) {
      // For pure red, m and y are 1, giving orange 0.5, which leaves magenta and yellow at 0.5
      // each.
      const float orange = 0.5f * std::min(m, y);
      const float green = 0.5f * std::min(c, y);
      m -= orange;
      c -= green;
      y = std::max(0.0f, y - std::max(orange, green));
      amounts[6][x] = orange;
      amounts[7][x] = green;
    }
    if (inks_ >= 6) {
      float dark = 0, light = 0;
      SplitLight(c, dark, light);
      c = dark;
      amounts[4][x] = light;
      SplitLight(m, dark, light);
      m = dark;
      amounts[5][x] = light;
    }
    amounts[0][x] = c;
    amounts[1][x] = m;
    amounts[2][x] = y;
    amounts[3][x] = k;
  }
}
