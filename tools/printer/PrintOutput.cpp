/*
 * Stores one print on disk. Open creates the planes file under a numbered base path, and WriteLine
 * appends one fixed-length record of eight plane lines per line. RenderPng closes that file, reads
 * it back and draws it into a PNG through PlanePicture, and WriteSummary adds a text file beside
 * both. base_, lineBytes_ and lines_ are set by Open and WriteLine and read by the later calls, so
 * Open must come first and RenderPng after the last line.
 */
#include "tools/printer/PrintOutput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "channels/PlanePicture.h"
#include "framework/platform/Files.h"
#include "framework/platform/image/PngWriter.h"
#include "tools/printer/PrinterLog.h"

PrintOutput::~PrintOutput() { Close(); }

std::string PrintOutput::BasePath(const std::string& folder, int number) {
  char name[32];
  // "%04d" pads to at least four digits, so 7 gives "print-0007"; numbers past 9999 just grow
  // longer.
  std::snprintf(name, sizeof(name), "print-%04d", number);
  return platform::JoinPath(folder, name);
}

int PrintOutput::NextNumber(const std::string& folder) {
  int highest = 0;
  for (const platform::DirEntry& e : platform::ListDir(folder, "print-*")) {
    // Skips the six characters of "print-". atoi stops at the first non-digit, so "print-0012.png"
    // gives 12, and a name without digits there counts as 0.
    int n = std::atoi(e.name.c_str() + 6);
    highest = std::max(highest, n);
  }
  return highest + 1;
}

bool PrintOutput::Open(const std::string& folder, int number, uint32_t lineBytes) {
  // Any open planes file is closed first, so the same object can start a new print.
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
  // One 1 MiB block of zeros is built once and written in pieces for absent planes: a 2.5 MiB line
  // takes writes of 1, 1 and 0.5 MiB.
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
  // lines_ counts only fully written lines, and RenderPng reads exactly that many back.
  ++lines_;
  return true;
}

void PrintOutput::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool PrintOutput::RenderPng(uint32_t widthPixels, int bitsPerPixel, int maxLevel, int maxWidth, int resolutionX,
                            int resolutionY) {
  // Closing first flushes the buffered lines so the reader below sees them all. The sizes are
  // reset so that a failure reports no picture.
  Close();
  pictureWidth_ = pictureHeight_ = 0;
  if (base_.empty() || widthPixels == 0 || lines_ == 0 || lineBytes_ == 0) return false;
  // The print width capped at maxWidth, and at least 1: 5000 pixels with maxWidth 2000 gives 2000,
  // while 1200 pixels stays 1200.
  const int width = static_cast<int>(std::min<uint32_t>(widthPixels, static_cast<uint32_t>(std::max(1, maxWidth))));
  const PlanePicture picture(widthPixels, bitsPerPixel, maxLevel, width, resolutionX, resolutionY);
  const int64_t rows = picture.RowsFor(lines_);
  if (rows <= 0 || rows > INT32_MAX) return false;
  std::FILE* in = std::fopen((base_ + ".planes").c_str(), "rb");
  if (!in) return false;
  const std::string pngPath = base_ + ".png";
  platform::PngWriter png;
  bool ok = png.Create(pngPath, width, static_cast<int>(rows));
  // Lines of fewer bytes than the picture's width needs (a short planes file) read as blank.
  const size_t stride = static_cast<size_t>(lineBytes_) * kPlanes;
  const size_t pictureBytes = static_cast<size_t>(picture.lineBytes());
  std::vector<uint8_t> line(std::max(stride, static_cast<size_t>(kPlanes) * pictureBytes), 0);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
  PlanePicture::Row row(picture);
  int64_t next = -1;  // the line the file position is at
  for (int64_t r = 0; ok && r < rows; ++r) {
    int64_t first = 0, end = 0;
    picture.RowLines(r, lines_, first, end);
    row.Clear();
    for (int64_t l = first; l < end; ++l) {
      // Seeks only when the wanted line is not the next one in the file, so consecutive lines are
      // read without seeking.
      if (l != next && std::fseek(in, static_cast<long>(l * static_cast<int64_t>(stride)), SEEK_SET) != 0) ok = false;
      next = l + 1;
      if (!ok || std::fread(line.data(), 1, stride, in) != stride) {
        ok = false;
        break;
      }
      const uint8_t* planes[kPlanes];
      for (int p = 0; p < kPlanes; ++p) {
        const uint8_t* plane = line.data() + static_cast<size_t>(p) * lineBytes_;
        // An all-zero plane line adds nothing: it is left out.
        const bool blank = plane[0] == 0 && std::memcmp(plane, plane + 1, lineBytes_ - 1) == 0;
        planes[p] = blank || lineBytes_ < pictureBytes ? nullptr : plane;
      }
      row.AddLine(planes);
    }
    row.Render(rgb.data());
    ok = ok && png.WriteRow(rgb.data());
  }
  std::fclose(in);
  // Finish runs before ok is tested, so the PNG is finished even after a failed row; a failed
  // picture is then deleted.
  ok = png.Finish() && ok;
  if (!ok) {
    PrinterLog::Write("output", "picture %s not written: %s", pngPath.c_str(),
                      png.error().empty() ? "planes file cannot be read" : png.error().c_str());
    platform::RemoveFile(pngPath);
    return false;
  }
  pictureWidth_ = width;
  pictureHeight_ = static_cast<int>(rows);
  return true;
}

bool PrintOutput::WriteSummary(const std::string& text) {
  if (base_.empty()) return false;
  // Needs the base path from an earlier Open; the summary goes to "<base>.txt".
  return platform::WriteFileAtomic(base_ + ".txt", text.data(), text.size());
}
