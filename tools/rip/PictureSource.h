#pragma once
// A picture file (PNG, JPEG, TIFF...) decoded whole, optionally scaled to a given size
// (bilinear, computed per line as lines are read).
#include <string>

#include "framework/platform/image/ImageFile.h"
#include "tools/rip/ImageSource.h"

class PictureSource : public ImageSource {
 public:
  // Decodes `path`; false with `error` set when it cannot. `width`/`height` 0 keep the
  // picture's own size; one of them 0 keeps the proportion.
  bool Load(const std::string& path, int width, int height, std::string& error);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void ReadLine(int y, uint8_t* rgb) const override;
  std::string Describe() const override { return name_; }

 private:
  platform::RgbImage image_;
  int width_ = 0;
  int height_ = 0;
  std::string name_;
};
