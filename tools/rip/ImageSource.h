#pragma once
// A picture read line by line as 8-bit RGB: a decoded file or a generated test pattern.
// Lines may be read in any order and more than once (the preview samples them first).
#include <cstdint>
#include <string>
#include <vector>

class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Fills Width() x 3 bytes (red, green, blue) of line `y` (0 <= y < Height()).
  virtual void ReadLine(int y, uint8_t* rgb) const = 0;
  // What the picture is, for the default job name and the progress lines.
  virtual std::string Describe() const = 0;

  // A preview whose longer side is at most `longSide` pixels (the picture's own size when
  // smaller), each pixel the mean of the source pixels it covers (up to 8 lines sampled
  // per preview row). Fills `width`, `height` and `rgb` (width x height x 3 bytes).
  void MakePreview(int longSide, int& width, int& height, std::vector<uint8_t>& rgb) const;
};
