// The picture of plane lines against a plain per-pixel reckoning of the same rule: each
// picture pixel averages the capped levels of the source pixels and lines it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "channels/PlanePicture.h"

namespace {

// Holds pixel levels of bpp bits, packed first pixel in the high bits. For bpp 2 and x = 5, Level
// reads byte 1, shifts right by 8 − 2 × 2 = 4 and masks with 3.
struct Source {
  int64_t width = 0, lines = 0;
  int bpp = 2;
  std::vector<std::vector<std::vector<uint8_t>>> planes;  // [line][plane] packed bytes, empty = absent
  int Level(int64_t line, int p, int64_t x) const {
    const std::vector<uint8_t>& bytes = planes[static_cast<size_t>(line)][static_cast<size_t>(p)];
    // An absent plane counts as level 0 at every pixel.
    if (bytes.empty()) return 0;
    const int ppb = 8 / bpp;
    return (bytes[static_cast<size_t>(x / ppb)] >> (8 - bpp * (x % ppb + 1))) & ((1 << bpp) - 1);
  }
};

// Deterministic for a seed. About a quarter of the planes are absent and about a third of the
// bytes are zero, so blank and inked areas mix. Each line holds (width × bpp + 7) / 8 bytes; for
// example, width 1001 at 2 bits gives 251 bytes.
Source Random(int64_t width, int64_t lines, int bpp, unsigned seed) {
  std::mt19937 rng(seed);
  Source s{width, lines, bpp, {}};
  const size_t bytes = static_cast<size_t>((width * bpp + 7) / 8);
  s.planes.resize(static_cast<size_t>(lines));
  for (auto& line : s.planes) {
    line.resize(8);
    for (int p = 0; p < 8; ++p) {
      if (rng() % 4 == 0) continue;  // absent
      line[static_cast<size_t>(p)].resize(bytes);
      for (uint8_t& b : line[static_cast<size_t>(p)]) b = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(rng());
    }
  }
  return s;
}

// The picture by the rule, pixel by pixel.
std::vector<uint8_t> Expected(const Source& s, const PlanePicture& pic, int top) {
  std::vector<uint8_t> out;
  for (int64_t r = 0; r < pic.RowsFor(s.lines); ++r) {
    int64_t first = 0, end = 0;
    pic.RowLines(r, s.lines, first, end);
    for (int x = 0; x < pic.width(); ++x) {
      // Column x covers source pixels [a, b). a is capped at width − 1, and b is at least a + 1,
      // so an enlarged picture still shows one pixel per column. For width 37 and picture width
      // 100 at x = 0: a = 0, and b = clamp(0, 1, 37) = 1.
      const int64_t a = std::min<int64_t>(s.width - 1, int64_t{x} * s.width / pic.width());
      const int64_t b = std::clamp<int64_t>((int64_t{x} + 1) * s.width / pic.width(), a + 1, s.width);
      // Starts from white. Each inked plane pulls the colour towards its ink by its coverage: the
      // capped level sum divided by top × pixels × lines, at most 1.
      double colour[3] = {255, 255, 255};
      for (int p = 0; p < 8; ++p) {
        double sum = 0;
        for (int64_t l = first; l < end; ++l)
          for (int64_t px = a; px < b; ++px) sum += std::min(s.Level(l, p, px), top);
        if (sum == 0) continue;
        const double coverage = std::min(1.0, sum / (static_cast<double>(top) * static_cast<double>(b - a) *
                                                    static_cast<double>(end - first)));
        for (int k = 0; k < 3; ++k) colour[k] *= 1.0 - coverage * (1.0 - PlanePicture::kInks[p][k] / 255.0);
      }
      // Adding 0.5 before truncating rounds to the nearest value.
      for (double c : colour) out.push_back(static_cast<uint8_t>(c + 0.5));
    }
  }
  return out;
}

// Draws the same rows through Row. It clears the row, adds every line the row shows (nullptr for
// an absent plane), then renders three bytes per picture column.
std::vector<uint8_t> Drawn(const Source& s, const PlanePicture& pic) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> row(static_cast<size_t>(pic.width()) * 3);
  PlanePicture::Row sums(pic);
  for (int64_t r = 0; r < pic.RowsFor(s.lines); ++r) {
    int64_t first = 0, end = 0;
    pic.RowLines(r, s.lines, first, end);
    sums.Clear();
    for (int64_t l = first; l < end; ++l) {
      const uint8_t* planes[8];
      for (int p = 0; p < 8; ++p) {
        const auto& bytes = s.planes[static_cast<size_t>(l)][static_cast<size_t>(p)];
        planes[p] = bytes.empty() ? nullptr : bytes.data();
      }
      sums.AddLine(planes);
    }
    sums.Render(row.data());
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

TEST(PlanePicture, EveryPixelIsTheAverageOfWhatItShows) {
  struct Case {
    const char* what;
    int64_t width, lines;
    int bpp, top, pictureWidth, dpiX, dpiY;
  } cases[] = {
      {"21 pixels a column (wide columns, bytes split)", 420, 60, 2, 3, 20, 0, 0},
      {"odd width, columns not a whole number of pixels", 1001, 37, 2, 3, 97, 0, 0},
      {"capped at 2", 403, 40, 2, 2, 50, 0, 0},
      {"capped at 1", 403, 40, 2, 1, 50, 0, 0},
      {"4 bits, capped at 4", 301, 33, 4, 4, 30, 0, 0},
      {"4 bits, no cap", 301, 33, 4, 15, 30, 0, 0},
      {"narrow columns (3 pixels)", 300, 30, 2, 3, 100, 0, 0},
      {"enlarged", 37, 9, 2, 3, 100, 0, 0},
      {"half as many lines as pixels a column (600 x 300 dpi)", 400, 80, 2, 3, 40, 600, 300},
      {"more lines than pixels a column (360 x 720 dpi)", 400, 50, 2, 3, 40, 360, 720},
  };
  unsigned seed = 1;
  // Each case gets its own seed, so the sources differ from case to case but repeat from run to
  // run.
  for (const Case& c : cases) {
    const Source s = Random(c.width, c.lines, c.bpp, seed++);
    const PlanePicture pic(c.width, c.bpp, c.top, c.pictureWidth, c.dpiX, c.dpiY);
    EXPECT_EQ(Drawn(s, pic), Expected(s, pic, c.top)) << c.what;
  }
}

TEST(PlanePicture, RowsKeepThePrintsProportions) {
  // 3 pixels a column; at 360 x 254 dpi a row shows 3 x 254 / 360 lines.
  const PlanePicture pic(300, 2, 3, 100, 360, 254);
  // A row shows 3 × 254 / 360, about 2.12 lines, so 127 lines make 60 rows and 254 lines make 120.
  EXPECT_EQ(pic.RowsFor(127), 60);
  EXPECT_EQ(pic.RowsFor(254), 120);
  int64_t first = 0, end = 0;
  pic.RowLines(59, 127, first, end);
  EXPECT_EQ(first, 124);
  EXPECT_EQ(end, 127);
  EXPECT_EQ(pic.ColumnOf(0), 0);
  // With 3 pixels a column, pixel 269 is the last of column 89, and pixel 270 starts column 90.
  EXPECT_EQ(pic.ColumnOf(269), 89);
  EXPECT_EQ(pic.ColumnOf(270), 90);
  EXPECT_EQ(PlanePicture(100, 2, 3, 300).ColumnOf(0), 2) << "enlarged: the last column showing the pixel";
}

TEST(PlanePicture, TopLevelFollowsTheAnnouncedDropLevels) {
  struct Case {
    int dropLevels, bpp, top;
  } cases[] = {{3, 2, 3}, {2, 2, 2}, {1, 2, 1}, {0, 2, 3}, {4, 2, 3}, {4, 4, 4}, {0, 4, 3}, {20, 4, 15}};
  // At 2 bits, 1 to 3 announced levels are kept, while 0 and 4 give 3. At 4 bits, 4 is kept, 0
  // gives 3, and 20 is capped at 15, the largest 4-bit level.
  for (const Case& c : cases) EXPECT_EQ(PlanePicture::TopLevel(c.dropLevels, c.bpp), c.top) << c.dropLevels;
}

TEST(PlanePicture, ManyLinesInOneRowAreSummedWithoutOverflow) {
  // 5000 full-ink lines in one row: more than the 16-bit byte sums hold at once.
  const int64_t width = 64;
  const PlanePicture pic(width * 100, 2, 3, 100);  // 100 x 64-pixel columns, about 6400 lines a row
  const std::vector<uint8_t> full(static_cast<size_t>(width * 100 / 4), 0xFF);
  PlanePicture::Row row(pic);
  // Only plane 0 is inked; the other seven pointers are null from aggregate initialisation.
  const uint8_t* planes[8] = {full.data()};
  for (int i = 0; i < 5000; ++i) row.AddLine(planes);
  std::vector<uint8_t> rgb(300);
  row.Render(rgb.data());
  for (int x = 0; x < 100; ++x) {
    // Full coverage multiplies white by ink / 255, which leaves exactly plane 0's ink colour.
    EXPECT_EQ(rgb[x * 3], PlanePicture::kInks[0][0]) << x;
    EXPECT_EQ(rgb[x * 3 + 1], PlanePicture::kInks[0][1]) << x;
    EXPECT_EQ(rgb[x * 3 + 2], PlanePicture::kInks[0][2]) << x;
  }
}

}  // namespace
