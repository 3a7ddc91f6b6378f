/*
 * Builds a box-filtered preview using nothing but ReadLine. Each preview row covers a band of
 * source lines, and up to eight evenly spaced lines of that band are read. Every source pixel on
 * them is summed into the preview column it falls in, and each preview pixel is the rounded mean.
 */
#include "tools/rip/ImageSource.h"

#include <algorithm>

void ImageSource::MakePreview(int longSide, int& width, int& height, std::vector<uint8_t>& rgb) const {
  const int64_t w = Width(), h = Height();
  const int64_t longer = std::max(w, h);
  if (longer <= longSide) {
    width = static_cast<int>(w);
    height = static_cast<int>(h);
  } else {
    // Scales both sides by the same factor with rounding, never below 1. For example, 4000x3000
    // with `longSide` 256 gives 256x192.
    width = static_cast<int>(std::max<int64_t>(1, (w * longSide + longer / 2) / longer));
    height = static_cast<int>(std::max<int64_t>(1, (h * longSide + longer / 2) / longer));
  }
  rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
  std::vector<uint8_t> line(static_cast<size_t>(w) * 3);
  std::vector<uint64_t> sum(static_cast<size_t>(width) * 3);
  std::vector<uint64_t> count(static_cast<size_t>(width));
  constexpr int64_t kSamples = 8;
  for (int py = 0; py < height; ++py) {
    // The band of source lines for row `py`; the max keeps at least one line when the preview has
    // as many rows as the source.
    const int64_t y0 = py * h / height, y1 = std::max(y0 + 1, (py + 1) * h / height);
    const int64_t span = y1 - y0;
    const int64_t samples = std::min(kSamples, span);
    std::fill(sum.begin(), sum.end(), 0);
    std::fill(count.begin(), count.end(), 0);
    for (int64_t s = 0; s < samples; ++s) {
      // Sample lines are spread evenly across the band: a band of 16 lines with 8 samples reads
      // every second line.
      ReadLine(static_cast<int>(y0 + s * span / samples), line.data());
      for (int64_t x = 0; x < w; ++x) {
        // Many source columns map to one preview column when the picture shrinks.
        const size_t px = static_cast<size_t>(x * width / w);
        for (int c = 0; c < 3; ++c) sum[px * 3 + static_cast<size_t>(c)] += line[static_cast<size_t>(x) * 3 + static_cast<size_t>(c)];
        ++count[px];
      }
    }
    uint8_t* out = rgb.data() + static_cast<size_t>(py) * static_cast<size_t>(width) * 3;
    for (size_t px = 0; px < static_cast<size_t>(width); ++px) {
      // The max guards the division, although each preview column gets at least one source pixel
      // whenever the preview is no wider than the source.
      const uint64_t n = std::max<uint64_t>(1, count[px]);
      for (size_t c = 0; c < 3; ++c) out[px * 3 + c] = static_cast<uint8_t>((sum[px * 3 + c] + n / 2) / n);
    }
  }
}
