#pragma once
// Decoding of picture files (PNG, JPEG, TIFF and whatever else the system's image loader
// knows) into plain 8-bit RGB pixels, for tools that turn pictures into print data.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height x 3 bytes: red, green, blue; rows top to bottom
};

// Decodes `path`. Transparent pixels are laid over white (paper). On failure `error` gets
// the loader's reason and `out` is left empty.
bool LoadRgbImage(const std::string& path, RgbImage& out, std::string& error);

}  // namespace platform
