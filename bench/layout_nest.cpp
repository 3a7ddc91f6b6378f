// Automatic nesting of a full editor table: 128 footprints placed one by one in table
// order, each against those already placed, as LayoutEditor::Nest does. Prints one line
// per layout shape: the time of one whole nesting (best of several runs) and the goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "layout/LayoutEditor.h"

namespace {

using Footprint = LayoutEditor::Footprint;

double NestMs(const std::vector<Footprint>& sizes, int32_t areaWidth, int runs) {
  std::vector<uint64_t> scratch;
  std::vector<Footprint> placed;
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    placed.clear();
    for (const Footprint& s : sizes) {
      Footprint f{0, 0, s.w, s.h};
      LayoutEditor::FindPosition(f.w, f.h, placed, areaWidth, 10, 10, scratch, f.x, f.y);
      placed.push_back(f);
    }
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  constexpr int kImages = LayoutEditor::kMaxImages;
  constexpr int32_t kAreaWidth = 902;  // the main page's drawing area
  std::mt19937 rng(42);
  struct Shape {
    const char* name;
    std::vector<Footprint> sizes;
  } shapes[4];
  shapes[0].name = "mixed sizes";
  shapes[1].name = "equal tiles";
  shapes[2].name = "narrow columns";
  shapes[3].name = "tall then short";
  for (int i = 0; i < kImages; ++i) {
    shapes[0].sizes.push_back({0, 0, 20 + static_cast<int32_t>(rng() % 300), 10 + static_cast<int32_t>(rng() % 200)});
    shapes[1].sizes.push_back({0, 0, 100, 60});
    shapes[2].sizes.push_back({0, 0, 8 + static_cast<int32_t>(rng() % 8), 30 + static_cast<int32_t>(rng() % 400)});
    shapes[3].sizes.push_back({0, 0, 60, i < kImages / 2 ? 400 : 20});
  }
  std::printf("nesting of %d images, area %d px wide (goal: under 50 ms)\n", kImages, kAreaWidth);
  for (const Shape& s : shapes)
    std::printf("%-16s %8.2f ms   goal 50 ms\n", s.name, NestMs(s.sizes, kAreaWidth, 5));
  return 0;
}
