#pragma once
// The proof of a job: a picture of the very lines the print engine sends for one copy of a
// layout, before anything is printed. The lines come from the print engine's own
// composition (Layout::LoadImages, SetupCompositions, Layout::ComposeLine), so a proof
// cannot differ from the print; they are drawn with PlanePicture, as the printer
// substitute draws what it receives (inks in their colours, drop sizes as tones, scaled by
// averaging to the chosen width in the print's proportions), and written as PNG.
//
// Marks (unless left out): a band above the lines shows the media (a grey bar from the
// left edge to the media width, ticks every 100 mm and, when they are far enough apart,
// every 10 mm); a red line marks the media's edge where the lines are wider than the
// media, and what lies beyond it is greyed. Each image's repeat frame (the area its
// repeats fill, from where the engine puts it: x in whole bytes) is outlined in blue, and
// the first copy of a repeated image dashed.
//
// Threads: a proof runs on the calling thread with helper threads of its own ("Proof%d")
// that compose and gather rows of the picture; the layout belongs to the proof while it
// runs. Several proofs, and a print of the same images, may run at the same time: each
// reads the images through its own layout.
#include <cstdint>
#include <memory>
#include <string>

class DiskArray;
class Layout;
class PrintModeTable;
class QueueDb;

struct ProofOptions {
  static constexpr int kDefaultWidth = 2000;
  static constexpr int kMaxWidth = 20000;
  int width = kDefaultWidth;  // picture width in pixels (1 .. kMaxWidth)
  double mediaWidthMm = 0;    // media width to mark; 0 = unknown (the band shows the ruler only)
  bool marks = true;          // false: the lines alone, drawn as the printer substitute draws them
  int threads = 0;            // composing threads; 0 = one per processor (at most 8)
};

class Proof {
 public:
  enum Result {
    kDone = 0,
    kNotFound,        // neither a layout nor a stored image of that id, or no layout file
    kReceiving,       // an image of the layout is still being received
    kImageFailed,     // an image cannot be read (or its print mode is not the printer's)
    kEmpty,           // the layout has no lines
    kWriteFailed,     // the picture cannot be written
  };
  static const char* ResultText(Result r);

  // The rows of the band of marks above the lines.
  static constexpr int kBandRows = 14;
  // Colours of the marks (red, green, blue).
  static constexpr uint8_t kFrameColour[3] = {0, 0, 255};
  static constexpr uint8_t kMediaEdgeColour[3] = {255, 0, 0};

  // A job id of this system: "%d-%d", digits only (the id the web server accepts).
  static bool ValidId(const char* text);
  // The layout of job `id` ("X:\Brevant\layout\<id>.layout"), or else the one-image job of
  // stored image `id` as it would be queued; null when neither exists.
  static std::unique_ptr<Layout> LayoutOf(const char* id, DiskArray& array, const PrintModeTable& modes);
  // The layout of a ".layout" file anywhere; null when it cannot be read.
  static std::unique_ptr<Layout> LayoutFromFile(const std::string& path, DiskArray& array);

  // Loads the layout's images (against `modes`; `receiving` is the source queue's
  // receiving list) and writes the proof of one copy to the PNG file `path`.
  static Result WriteFile(Layout& layout, const PrintModeTable& modes, QueueDb& receiving, const ProofOptions& o,
                          const std::string& path);
  // The same, the PNG's bytes appended to `png`.
  static Result WriteToMemory(Layout& layout, const PrintModeTable& modes, QueueDb& receiving, const ProofOptions& o,
                              std::string& png);

  // The picture's size for a layout of `widthPx` x `heightPx` printer pixels at these
  // resolutions (dpi), marks band included when `marks`.
  static void PictureSize(int64_t widthPx, int64_t heightPx, int resolutionX, int resolutionY, const ProofOptions& o,
                          int& width, int64_t& height);
};
