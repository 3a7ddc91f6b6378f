#pragma once
// Straightforward three-pass box blur that the blur tests compare HVFdc::GaussianBlur with:
// every output is the rounded mean of the clamped window, rows then columns, pass by pass.
#include <algorithm>
#include <cmath>
#include <vector>

inline void ReferenceBlur(std::vector<int>& v, int w, int h, int sigma) {
  int s2 = sigma * sigma;
  int wl = static_cast<int>(std::sqrt(4.0 * s2 + 1));
  if (wl % 2 == 0) --wl;
  int m = static_cast<int>(std::lround((3.0 * (4 * s2 - wl * wl - 4 * wl) - 9) / (-4.0 * (wl + 1))));
  for (int pass = 0; pass < 3; ++pass) {
    int r = ((pass < m ? wl : wl + 2) - 1) / 2, d = 2 * r + 1;
    std::vector<int> t(v.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int k = -r; k <= r; ++k) sum += v[y * w + std::clamp(x + k, 0, w - 1)];
        t[y * w + x] = (2 * sum + d) / (2 * d);
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int k = -r; k <= r; ++k) sum += t[std::clamp(y + k, 0, h - 1) * w + x];
        v[y * w + x] = (2 * sum + d) / (2 * d);
      }
  }
}
