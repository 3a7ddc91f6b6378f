/*
 * Computes each test-picture line on demand from its row index and the size set by Init, writing
 * three bytes per pixel (red, green, blue) into the caller's buffer. Init maps the name to a kind
 * and fixes the feature size, and ReadLine switches on that kind, so Init must succeed before any
 * line is read. No line depends on another, so lines can be read in any order and any number of
 * times.
 */
#include "tools/rip/PatternSource.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                          {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
constexpr Rgb kBands[4] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};

// Mixes both coordinates into 32 bits with multiplies and xor-shifts, so a pixel's colour depends
// only on its x and y, and the same size always gives the same noise.
uint32_t Hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

void Put(uint8_t* p, Rgb c) {
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

}  // namespace

bool PatternSource::Known(const std::string& name) {
  return name == "gradient" || name == "bars" || name == "checker" || name == "noise" || name == "shapes";
}

bool PatternSource::Init(const std::string& name, int width, int height, int cell) {
  if (!Known(name) || width < 1 || height < 1) return false;
  kind_ = name == "gradient" ? Kind::Gradient
          : name == "bars"   ? Kind::Bars
          : name == "checker" ? Kind::Checker
          : name == "noise"  ? Kind::Noise
                             : Kind::Shapes;
  name_ = name;
  width_ = width;
  height_ = height;
  // A cell of 0 or less becomes an eighth of the shorter side, at least 1: a 100x40 picture gets
  // cell 5, and a 4x4 one gets 1.
  cell_ = cell > 0 ? cell : std::max(1, std::min(width, height) / 8);
  return true;
}

std::string PatternSource::Describe() const {
  return "pattern " + name_ + " " + std::to_string(width_) + "x" + std::to_string(height_);
}

void PatternSource::ReadLine(int y, uint8_t* rgb) const {
  const int64_t w = width_, h = height_;
  switch (kind_) {
    case Kind::Gradient: {
      // y*4/h picks the band: with h = 10, rows 0-2 give band 0, rows 3-4 band 1, rows 5-7 band 2
      // and rows 8-9 band 3, and the min keeps the index at most 3.
      const Rgb band = kBands[std::min<int64_t>(3, y * 4 / h)];
      // Dividing by w-1 lets the last column reach t = 255; a one-pixel-wide picture divides by 1
      // instead of 0, so its only column is white.
      const int64_t last = std::max<int64_t>(1, w - 1);
      for (int64_t x = 0; x < w; ++x) {
        const int64_t t = x * 255 / last;  // 0 white .. 255 full colour
        uint8_t* p = rgb + x * 3;
        // Each channel moves linearly from 255 toward the band's value: for cyan at t = 128, red
        // is 255 - 255*128/255 = 127.
        p[0] = static_cast<uint8_t>(255 - (255 - band.r) * t / 255);
        p[1] = static_cast<uint8_t>(255 - (255 - band.g) * t / 255);
        p[2] = static_cast<uint8_t>(255 - (255 - band.b) * t / 255);
      }
      break;
    }
    case Kind::Bars:
      // x*8/w spreads the eight bars evenly and stays below 8 because x < w: with w = 10, columns
      // 0-1 are bar 0 and column 9 is bar 7.
      for (int64_t x = 0; x < w; ++x) Put(rgb + x * 3, kBars[x * 8 / w]);
      break;
    case Kind::Checker:
      for (int64_t x = 0; x < w; ++x) {
        // Squares alternate by the parity of the sum of the cell indices, so the square holding
        // (0,0) is black.
        const bool black = ((x / cell_) + (y / cell_)) % 2 == 0;
        Put(rgb + x * 3, black ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
      }
      break;
    case Kind::Noise:
      for (int64_t x = 0; x < w; ++x) {
        const uint32_t v = Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        Put(rgb + x * 3, Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
      }
      break;
    case Kind::Shapes: {
      // For 400x200 the disc is centred at (100,100) with radius min(100,100)*4/5 = 80, so it
      // stays inside the left half.
      const int64_t cx = w / 4, cy = h / 2, radius = std::max<int64_t>(1, std::min(w / 4, h / 2) * 4 / 5);
      const int64_t thick = std::max<int64_t>(1, cell_ / 4);
      for (int64_t x = 0; x < w; ++x) {
        Rgb c{255, 255, 255};
        const int64_t dx = x - cx, dy = y - cy;
        // Later tests overwrite earlier ones, so the rectangle covers the disc, the triangle
        // covers both, and the diagonal is drawn over everything.
        if (dx * dx + dy * dy <= radius * radius) c = {220, 20, 20};
        if (x >= w / 2 && x < w * 3 / 4 && y >= h / 4 && y < h * 3 / 4) c = {20, 40, 200};
        // Triangle in the right quarter: apex at the top, base at the bottom.
        const int64_t left = w * 3 / 4, span = w - left;
        if (span > 0 && x >= left) {
          // The half width is 0 at the top row (the apex) and nears span/2 at the bottom: with
          // span 100 and h = 200, row 100 gives 100*100/400 = 25.
          const int64_t half = span * y / (2 * h);  // half width grows with y
          const int64_t mid = left + span / 2;
          if (x >= mid - half && x <= mid + half) c = {30, 170, 60};
        }
        // Diagonal from the top-left to the bottom-right corner.
        if (std::llabs(x * h - y * w) <= thick * std::max(w, h)) c = {0, 0, 0};
        Put(rgb + x * 3, c);
      }
      break;
    }
  }
}
