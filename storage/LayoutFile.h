#pragma once
// The ".layout" file of a composed job, "X:\Brevant\layout\<id>.layout": LayoutFileHeader,
// then `imageCount` LayoutImage records, written and read as one piece. It is read from
// the shared member slot and written there and, with parity, on the next member as well
// (and on a member being rebuilt).
// The layout's time is the file's modification time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/DiskArray.h"
#include "storage/JobHeader.h"
#include "storage/PrintModeTable.h"

#pragma pack(push, 1)
// Placement of one stored image in a layout; positions and sizes in printer pixels.
struct LayoutImage {
  char imageId[kJobIdSize];
  int32_t width, height;               // of the image
  int32_t x, y;                        // top-left in the layout
  int32_t repeatWidth, repeatHeight;   // 0 = no repeat
  int32_t stepX, stepY;                // shift per row / column of copies, image pixels
  uint8_t zero[72];
};

struct LayoutFileHeader {
  static constexpr int kPreviewSize = 100;  // pixels, square
  char id[kJobIdSize];
  char name[256];
  char profile[128];
  uint8_t preview[kPreviewSize * kPreviewSize * 4];  // blue, green, red, fourth byte
  PrintModeEntry printMode;                          // direction index in byte 47
  int32_t copies;
  int32_t imageCount;
};
#pragma pack(pop)

static_assert(sizeof(LayoutImage) == 128, "layout image records are 128 bytes");
static_assert(offsetof(LayoutImage, width) == 24);
static_assert(offsetof(LayoutImage, height) == 28);
static_assert(offsetof(LayoutImage, x) == 32);
static_assert(offsetof(LayoutImage, y) == 36);
static_assert(offsetof(LayoutImage, repeatWidth) == 40);
static_assert(offsetof(LayoutImage, repeatHeight) == 44);
static_assert(offsetof(LayoutImage, stepX) == 48);
static_assert(offsetof(LayoutImage, stepY) == 52);
static_assert(offsetof(LayoutImage, zero) == 56);
static_assert(offsetof(LayoutFileHeader, name) == 24);
static_assert(offsetof(LayoutFileHeader, profile) == 280);
static_assert(offsetof(LayoutFileHeader, preview) == 408);
static_assert(offsetof(LayoutFileHeader, printMode) == 40408);
static_assert(offsetof(LayoutFileHeader, copies) == 40460);
static_assert(offsetof(LayoutFileHeader, imageCount) == 40464);
static_assert(sizeof(LayoutFileHeader) == 40468);

class LayoutFile {
 public:
  // Writes the layout `header.id` with `header.imageCount` records from `images`.
  // Each copy is replaced as a whole (a crash leaves the old or the new one).
  static bool Write(const LayoutFileHeader& header, const LayoutImage* images, DiskArray& array);
  // Reads layout `id`. False when the file is missing, short, or its count does not
  // match its size. `modified` = the file's modification time, seconds since 1970.
  static bool Read(const char* id, LayoutFileHeader& header, std::vector<LayoutImage>& images, int64_t& modified,
                   DiskArray& array);
  // Reads the layout file `path` (anywhere; a copy kept by service staff), as Read does.
  static bool ReadPath(const std::string& path, LayoutFileHeader& header, std::vector<LayoutImage>& images,
                       int64_t& modified);
  // Native path of the layout file of `id` on the shared slot.
  static std::string Path(const char* id, DiskArray& array);
};
