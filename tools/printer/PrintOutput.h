#pragma once
// The files of one print in the output folder: "print-NNNN.planes" (for every line the
// eight planes of `lineBytes` bytes each, absent planes zero), "print-NNNN.png" (what
// would be printed, planes drawn in ink colours) and "print-NNNN.txt" (a summary).
#include <cstdint>
#include <cstdio>
#include <string>

class PrintOutput {
 public:
  static constexpr int kPlanes = 8;

  PrintOutput() = default;
  ~PrintOutput();
  PrintOutput(const PrintOutput&) = delete;
  PrintOutput& operator=(const PrintOutput&) = delete;

  // The number after the highest "print-NNNN.*" in `folder` (1 for an empty folder).
  static int NextNumber(const std::string& folder);
  // Base path "<folder>/print-NNNN" (no extension).
  static std::string BasePath(const std::string& folder, int number);

  // Creates the planes file; `lineBytes` is the length of every plane line.
  bool Open(const std::string& folder, int number, uint32_t lineBytes);
  bool IsOpen() const { return file_ != nullptr; }
  // Appends one line; `planes[p]` is read only when `present[p]`.
  bool WriteLine(const uint8_t* const planes[kPlanes], const bool present[kPlanes]);
  void Close();
  uint32_t lines() const { return lines_; }
  uint32_t lineBytes() const { return lineBytes_; }
  const std::string& base() const { return base_; }

  // Draws the planes file (closed first) as a PNG of the print's `widthPixels`, scaled to
  // `maxWidth` pixels when wider (PlanePicture, the same drawing as the print engine's
  // proof; resolutions in dpi keep the proportions, 0 = square pixels). Levels above
  // `maxLevel` print full ink.
  bool RenderPng(uint32_t widthPixels, int bitsPerPixel, int maxLevel, int maxWidth, int resolutionX = 0,
                 int resolutionY = 0);
  // The picture's size after RenderPng (0 when none was written).
  int pictureWidth() const { return pictureWidth_; }
  int pictureHeight() const { return pictureHeight_; }
  bool WriteSummary(const std::string& text);

 private:
  std::FILE* file_ = nullptr;
  std::string base_;
  uint32_t lineBytes_ = 0;
  uint32_t lines_ = 0;
  int pictureWidth_ = 0, pictureHeight_ = 0;
};
