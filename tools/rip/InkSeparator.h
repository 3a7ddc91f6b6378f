#pragma once
// Turns RGB pixels into ink amounts (0 = no ink, 1 = full ink) for the planes a printer
// takes. Plane numbers are fixed by ink: 0 cyan, 1 magenta, 2 yellow, 3 black, 4 light
// cyan, 5 light magenta, 6 orange, 7 green.
//   1 ink:  black only (plane 3), from the luminance
//   4 inks: planes 0..3; grey goes to black, colour to cyan, magenta and yellow
//   6 inks: as 4, with the lighter part of cyan and magenta moved to planes 4 and 5
//           (a light ink lays a third of its dark ink's density)
//   8 inks: as 6, with half of the red and green overlaps printed as orange and green
// With 1, 4 and 6 inks, black, white and pure primaries and secondaries separate without
// any remainder, so they screen to exactly full or empty planes.
#include <cstdint>
#include <vector>

class InkSeparator {
 public:
  static constexpr int kPlanes = 8;

  // `inks` is 1, 4, 6 or 8.
  explicit InkSeparator(int inks);

  // True when plane `p` carries ink in this separation.
  bool Uses(int plane) const { return (mask_ >> plane) & 1u; }
  // Fills amounts[p][0..width-1] for every used plane p; other planes are left alone.
  void Separate(const uint8_t* rgb, int width, std::vector<float> (&amounts)[kPlanes]) const;

 private:
  int inks_;
  uint32_t mask_;
};
