#pragma once
// Picture files: decoding of PNG, JPEG, TIFF and whatever else the system's image loader
// knows, and writing of PNG files. The one place that speaks to the image loader; the
// skin's pictures, the RIP tool's pictures and the screen's PNG files all come through here.
#include <cstddef>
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

// One decoded picture, kept in the loader's own form until it is read out (a skin picture
// is scaled from it once, to the size its user asks for).
class ImageFile {
 public:
  ImageFile() = default;
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // Decodes `path`; false with the loader's reason in `error` ("" when it gave none).
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return pixbuf_ != nullptr; }
  int width() const;   // 0 when not open
  int height() const;

  // Writes the picture scaled to w x h (the loader's best filter; unscaled when that is its
  // own size) as straight RGBA, 4 bytes a pixel, into rows of `stride` bytes at `rgba`.
  // Opaque pictures get alpha 255. When scaling fails the picture is copied unscaled,
  // clipped to w x h. Nothing is written when not open.
  void ReadRgba(int w, int h, uint8_t* rgba, size_t stride) const;

 private:
  void* pixbuf_ = nullptr;  // the loader's picture (GdkPixbuf)
};

// Writes w x h pixels of premultiplied 0xAARRGGBB words (rows of `stride` bytes) as a PNG
// file with straight colours. False with the reason in `error` when the file cannot be
// written.
bool SavePremultipliedPng(const std::string& path, const uint32_t* pixels, int w, int h, int stride,
                          std::string& error);

}  // namespace platform
