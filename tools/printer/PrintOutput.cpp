#include "tools/printer/PrintOutput.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/platform/Files.h"
#include "tools/printer/PrinterLog.h"

namespace {

// Ink colours of planes 0..7 (red, green, blue).
const uint8_t kInks[PrintOutput::kPlanes][3] = {
    {0, 174, 239},   {236, 0, 140},   {255, 230, 0},   {35, 31, 32},
    {120, 210, 250}, {245, 150, 200}, {247, 148, 29},  {0, 166, 81},
};

// Writes the PNG rows. Kept free of C++ objects with destructors: libpng reports errors
// by longjmp back into this function.
bool WritePngRows(std::FILE* in, std::FILE* out, uint32_t lineBytes, uint32_t lines, uint32_t width,
                  uint32_t factor, int bpp, int maxLevel, uint8_t* lineBuf, uint8_t* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  uint32_t outWidth = (width + factor - 1) / factor;
  uint32_t outHeight = (lines + factor - 1) / factor;
  png_init_io(png, out);
  png_set_IHDR(png, info, outWidth, outHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(lineBytes) * PrintOutput::kPlanes;
  const int pixelsPerByte = 8 / bpp;
  const int mask = (1 << bpp) - 1;
  for (uint32_t y = 0; y < outHeight; ++y) {
    uint64_t line = uint64_t{y} * factor;
    bool ok = std::fseek(in, static_cast<long>(line * stride), SEEK_SET) == 0 &&
              std::fread(lineBuf, 1, stride, in) == stride;
    if (!ok) std::memset(lineBuf, 0, stride);
    for (uint32_t x = 0; x < outWidth; ++x) {
      uint64_t px = uint64_t{x} * factor;
      size_t byte = static_cast<size_t>(px / pixelsPerByte);
      int shift = 8 - bpp * (static_cast<int>(px % pixelsPerByte) + 1);  // most significant bits first
      double c[3] = {255, 255, 255};
      for (int p = 0; p < PrintOutput::kPlanes; ++p) {
        if (byte >= lineBytes) break;
        int level = (lineBuf[static_cast<size_t>(p) * lineBytes + byte] >> shift) & mask;
        if (level == 0) continue;
        double f = std::min(1.0, static_cast<double>(level) / maxLevel);
        for (int k = 0; k < 3; ++k) c[k] *= 1.0 - f * (1.0 - kInks[p][k] / 255.0);
      }
      for (int k = 0; k < 3; ++k) row[x * 3 + k] = static_cast<uint8_t>(c[k] + 0.5);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PrintOutput::~PrintOutput() { Close(); }

std::string PrintOutput::BasePath(const std::string& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof(name), "print-%04d", number);
  return platform::JoinPath(folder, name);
}

int PrintOutput::NextNumber(const std::string& folder) {
  int highest = 0;
  for (const platform::DirEntry& e : platform::ListDir(folder, "print-*")) {
    int n = std::atoi(e.name.c_str() + 6);
    highest = std::max(highest, n);
  }
  return highest + 1;
}

bool PrintOutput::Open(const std::string& folder, int number, uint32_t lineBytes) {
  Close();
  if (!platform::MakeDirs(folder)) {
    PrinterLog::Write("output", "cannot create folder %s", folder.c_str());
    return false;
  }
  base_ = BasePath(folder, number);
  file_ = std::fopen((base_ + ".planes").c_str(), "wb");
  if (!file_) {
    PrinterLog::Write("output", "cannot create %s.planes", base_.c_str());
    return false;
  }
  lineBytes_ = lineBytes;
  lines_ = 0;
  return true;
}

bool PrintOutput::WriteLine(const uint8_t* const planes[kPlanes], const bool present[kPlanes]) {
  if (!file_) return false;
  if (lineBytes_ == 0) {  // lines without any plane data: counted, nothing to write
    ++lines_;
    return true;
  }
  static const std::vector<uint8_t> kZeros(1 << 20, 0);
  for (int p = 0; p < kPlanes; ++p) {
    if (present[p]) {
      if (std::fwrite(planes[p], 1, lineBytes_, file_) != lineBytes_) return false;
      continue;
    }
    for (uint32_t left = lineBytes_; left > 0;) {
      uint32_t n = std::min<uint32_t>(left, static_cast<uint32_t>(kZeros.size()));
      if (std::fwrite(kZeros.data(), 1, n, file_) != n) return false;
      left -= n;
    }
  }
  ++lines_;
  return true;
}

void PrintOutput::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool PrintOutput::RenderPng(uint32_t widthPixels, int bitsPerPixel, int maxLevel, int maxWidth) {
  Close();
  if (base_.empty() || widthPixels == 0 || lines_ == 0 || lineBytes_ == 0) return false;
  uint32_t factor = std::max<uint32_t>(1, (widthPixels + static_cast<uint32_t>(maxWidth) - 1) /
                                              static_cast<uint32_t>(maxWidth));
  std::FILE* in = std::fopen((base_ + ".planes").c_str(), "rb");
  if (!in) return false;
  std::string pngPath = base_ + ".png";
  std::FILE* out = std::fopen(pngPath.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  std::vector<uint8_t> lineBuf(static_cast<size_t>(lineBytes_) * kPlanes);
  std::vector<uint8_t> row(static_cast<size_t>((widthPixels + factor - 1) / factor) * 3);
  bool ok = WritePngRows(in, out, lineBytes_, lines_, widthPixels, factor, bitsPerPixel, std::max(1, maxLevel),
                         lineBuf.data(), row.data());
  std::fclose(in);
  ok = std::fclose(out) == 0 && ok;
  if (!ok) platform::RemoveFile(pngPath);
  return ok;
}

bool PrintOutput::WriteSummary(const std::string& text) {
  if (base_.empty()) return false;
  return platform::WriteFileAtomic(base_ + ".txt", text.data(), text.size());
}
