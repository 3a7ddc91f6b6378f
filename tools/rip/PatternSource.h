#pragma once
// Generated test pictures of any size, computed line by line (nothing is held in memory):
//   gradient  four bands (cyan, magenta, yellow, black), each from white on the left to
//             the full colour on the right
//   bars      eight vertical bars: white, yellow, cyan, green, magenta, red, blue, black
//   checker   black and white squares of `cell` pixels, black in the top-left corner
//   noise     random colours per pixel (a fixed seed: the same size gives the same picture)
//   shapes    a red disc, a blue rectangle, a green triangle and a black diagonal on white
#include <string>

#include "tools/rip/ImageSource.h"

class PatternSource : public ImageSource {
 public:
  // False for an unknown name. `cell` 0 chooses a feature size from the picture's size.
  bool Init(const std::string& name, int width, int height, int cell);
  static bool Known(const std::string& name);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void ReadLine(int y, uint8_t* rgb) const override;
  std::string Describe() const override;

 private:
  enum class Kind { Gradient, Bars, Checker, Noise, Shapes };
  Kind kind_ = Kind::Gradient;
  std::string name_;
  int width_ = 0;
  int height_ = 0;
  int cell_ = 1;
};
