// Layout files: the header, the placements, and whether each placed image is still stored
// (a layout with a missing image is shown red in the job queue).
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "storage/LayoutFile.h"
#include "tools/inspect/Inspect.h"

int InspectLayout(const std::string& idOrPath, const InspectOptions& o) {
  const InspectMembers m = InspectScanMembers();
  const char shared = m.slots[0] ? m.slots[0] : m.slots[1];
  std::string path = idOrPath;
  // A bare argument without a slash and without ".layout" is a layout id resolved in the layout
  // folder of slot 0, or of slot 1 when slot 0 has no member; anything else is used as a path.
  if (idOrPath.find('/') == std::string::npos && idOrPath.find(".layout") == std::string::npos) {
    if (!shared) {
      std::fprintf(stderr, "layout: no array member found under \"%s\"\n", platform::VolumeRoot().c_str());
      return 1;
    }
    path = platform::NativePath(std::string(1, shared) + ":\\Brevant\\layout\\" + idOrPath + ".layout");
  }
  std::string bytes;
  if (!platform::ReadFile(path, bytes)) {
    std::printf("%s: cannot be read\n", path.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
  auto h = std::make_unique<LayoutFileHeader>();
  if (bytes.size() < sizeof *h) {
    std::printf("  ERROR: shorter than the %zu-byte layout header\n", sizeof *h);
    return 1;
  }
  std::memcpy(h.get(), bytes.data(), sizeof *h);
  static const char* const kDirections[] = {"Uni", "Bidi", "SmartBidi"};
  const PrintModeEntry& pm = h->printMode;
  std::printf("  id               %s\n", InspectText(h->id, sizeof h->id).c_str());
  std::printf("  name             %s\n", InspectText(h->name, sizeof h->name).c_str());
  std::printf("  profile          %s\n", InspectText(h->profile, sizeof h->profile).c_str());
  std::printf("  print mode       letter %s, name %s, %d x %d dpi, direction %d (%s)\n",
              pm.letter ? InspectText(&pm.letter, 1).c_str() : "none", InspectText(pm.name, sizeof pm.name).c_str(),
              pm.resolutionX, pm.resolutionY, pm.direction, pm.direction < 3 ? kDirections[pm.direction] : "?");
  std::printf("  copies           %d\n", h->copies);
  std::printf("  images           %d\n", h->imageCount);
  int rc = 0;
  // Computed only after the header-size check, so the subtraction cannot go below zero; it counts
  // the whole image records after the header.
  const size_t room = (bytes.size() - sizeof *h) / sizeof(LayoutImage);
  // The file must be exactly the header plus imageCount records; a negative count or any other
  // size is reported, but the records that fit are still listed.
  if (h->imageCount < 0 || bytes.size() != sizeof *h + static_cast<size_t>(h->imageCount) * sizeof(LayoutImage)) {
    std::printf("  ERROR: the file holds room for %zu image records (%zu bytes after the header)\n", room,
                bytes.size() - sizeof *h);
    rc = 1;
  }
  // Lists no more records than both the count and the file allow, e.g. a count of 5 with room for
  // 3 lists 3.
  const size_t n = h->imageCount < 0 ? 0 : std::min(room, static_cast<size_t>(h->imageCount));
  int missing = 0;
  for (size_t i = 0; i < n; ++i) {
    LayoutImage im;
    std::memcpy(&im, bytes.data() + sizeof *h + i * sizeof im, sizeof im);
    // One extra zeroed byte ends the fixed-size id, so it can be appended to the path even when it
    // fills all kJobIdSize bytes.
    char id[kJobIdSize + 1] = {};
    std::memcpy(id, im.imageId, kJobIdSize);
    bool stored = true;
    // Without a shared slot nothing is looked up, and each image is shown as stored.
    if (shared) {
      stored = platform::FileExists(platform::NativePath(std::string(1, shared) + ":\\Brevant\\source\\" + id + ".image"));
      missing += stored ? 0 : 1;
    }
    std::printf("  %3zu  %-26s %6d x %-6d px at (%d, %d), repeat %d x %d, step %d, %d%s\n", i,
                InspectText(im.imageId, sizeof im.imageId).c_str(), im.width, im.height, im.x, im.y, im.repeatWidth,
                im.repeatHeight, im.stepX, im.stepY, stored ? "" : "  <- image not stored");
  }
  // Any image missing from the source folder makes the exit code 1, the same code as a malformed
  // file.
  if (missing) {
    std::printf("  %d placed images are no longer stored\n", missing);
    rc = 1;
  }
  return rc;
}
