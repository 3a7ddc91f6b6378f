// The blur's kernels and its split into bands of rows against a direct reference: the
// 16-bit kernels at the top of their range (white and black pictures), the 32-bit kernels
// that boxes too wide for 16-bit sums fall back to, and a colour blur cut into two bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "tests/ui/ReferenceBlur.h"

namespace {

TEST(HVFdcBlur, SaturatedPicturesAndWideBoxesMatchDirectWindowSums) {
  std::mt19937 rng(11);
  struct Case {
    int w, h, sigma;
    bool saturated;  // only 0 and 255: window sums at the top of the 16-bit range
  } cases[] = {{71, 23, 10, true}, {100, 9, 37, true}, {33, 40, 60, false}, {150, 12, 110, false}, {9, 5, 120, true}};
  for (const auto& c : cases) {
    std::vector<uint32_t> p(static_cast<size_t>(c.w) * c.h);
    std::vector<int> ref(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
      int b = c.saturated ? (rng() % 3 ? 255 : 0) : static_cast<int>(rng() % 256);
      p[i] = static_cast<uint32_t>(b) << 8;  // the green byte, at offset 1
      ref[i] = b;
    }
    HVFdc::GaussianBlur(reinterpret_cast<uint8_t*>(p.data()) + 1, nullptr, 0, 0, c.w, c.h, c.sigma, c.w * 4);
    ReferenceBlur(ref, c.w, c.h, c.sigma);
    for (size_t i = 0; i < p.size(); ++i) {
      ASSERT_EQ(static_cast<int>((p[i] >> 8) & 0xFF), ref[i])
          << c.w << "x" << c.h << " sigma " << c.sigma << " at " << i;
    }
  }
}

TEST(HVFdcBlur, TwoBandsGiveEveryRowItsWholePictureValue) {
  // Tall enough for two bands with their borrowed rows; the rectangle leaves a margin that
  // must stay as it was, and the alpha bytes are kept.
  const int W = 90, H = 150, x0 = 4, y0 = 3, w = 80, h = 140, sigma = 6;
  std::mt19937 rng(5);
  HVFbitmap* bmp = HVFbitmap::Create(W, H);
  ASSERT_NE(bmp, nullptr);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) bmp->SetPixel(x, y, 0x80000000u | (rng() & 0xFFFFFF));
  std::vector<int> ref[3];
  for (int c = 0; c < 3; ++c) {
    ref[c].resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ref[c][y * w + x] = (bmp->Pixel(x0 + x, y0 + y) >> (8 * c)) & 0xFF;
    ReferenceBlur(ref[c], w, h, sigma);
  }
  HVFbitmap* before = bmp->Copy();
  HVFdc::BlurColors(bmp, x0, y0, w, h, sigma, true);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      uint32_t got = bmp->Pixel(x, y);
      bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
      if (!inside) {
        ASSERT_EQ(got, before->Pixel(x, y)) << "outside at " << x << "," << y;
        continue;
      }
      ASSERT_EQ(got >> 24, 0x80u);
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(static_cast<int>((got >> (8 * c)) & 0xFF), ref[c][(y - y0) * w + (x - x0)])
            << "channel " << c << " at " << x << "," << y;
      }
    }
  }
  delete before;
  delete bmp;
}

}  // namespace
