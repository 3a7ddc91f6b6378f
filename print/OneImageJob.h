#pragma once
// Jobs made outside the layout editor: a source image dropped on the job list becomes a
// layout of that one image at (0, 0), queued armed. Also wires the job queue's load check
// to the layout model.
#include <memory>

class DiskArray;
class Layout;
class OutQ;
class PrintModeTable;

class OneImageJob {
 public:
  // Makes and queues the one-image job of stored image `imageId` (its print mode matched in
  // `modes`); false (logged) when the image cannot be read or the layout cannot be written.
  static bool Make(OutQ& queue, const char* imageId, DiskArray& array, const PrintModeTable& modes);
  // The layout Make writes for stored image `imageId`, with a fresh layout id, neither
  // written nor queued and with no image loaded; null (logged) when the image cannot be read.
  static std::unique_ptr<Layout> LayoutOf(const char* imageId, DiskArray& array, const PrintModeTable& modes);
  // Installs the load check of `queue` (Layout::AllImagesPresent on `array`).
  static void InstallLayoutCheck(OutQ& queue, DiskArray& array);
};
