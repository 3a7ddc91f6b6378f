#pragma once
// Screens one plane, line by line, to the drop sizes 0..D with Floyd-Steinberg error
// diffusion (serpentine: the direction alternates per line so that no drift builds up
// to one side) and packs the drop sizes into a plane line: each pixel `bits` wide, most
// significant bits first, ceiling(width / pixels per byte) bytes.
#include <cstdint>
#include <vector>

class ErrorDiffusion {
 public:
  // `drops` D (1..15) drop sizes; `bits` 2 or 4 per pixel (D must fit).
  ErrorDiffusion(int width, int drops, int bits);

  int BytesPerLine() const { return bytesPerLine_; }
  // Screens amounts[0..width-1] (0..1, clamped) of the next line into `out`
  // (BytesPerLine() bytes). Returns true when any pixel got a drop.
  bool Line(const float* amounts, uint8_t* out);

  static int BytesPerLine(int width, int bits) {
    return static_cast<int>((static_cast<int64_t>(width) * bits + 7) / 8);
  }

 private:
  int width_;
  int drops_;
  int bits_;
  int bytesPerLine_;
  bool leftToRight_ = true;
  // Errors carried into this line and the next, with one guard pixel on each side.
  std::vector<float> current_;
  std::vector<float> next_;
  std::vector<uint8_t> sizes_;
};
