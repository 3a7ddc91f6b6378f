#pragma once
// A composed job: the saved form of a layout ("X:\Brevant\layout\<id>.layout", see
// storage/LayoutFile.h) and, while it is printed, the loaded images and the composition
// pipeline of the print engine.
//
// One Layout object per operation that needs it (save, print, check); never shared
// between operations. Positions and sizes of the LayoutImage records are in printer
// pixels; the layout's width and height cover every image's footprint from min(0, x)
// and min(0, y).
//
// Contents of this header:
//   - saved fields (id .. images) and the file (Create, Read, Write)
//   - editing (AddImage, Bounds, MakePreview, AllImagesPresent, QueueInfo)
//   - the print engine's members: loaded images, slots, prefetch threads. The functions
//     LoadImages, StartPrefetch, WaitLine, ReleaseLine and ComposeLine are defined in
//     print/LayoutCompose.cpp, which belongs to the print engine.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/platform/Sync.h"
#include "framework/platform/Thread.h"
#include "queues/QueueEntryInfo.h"
#include "storage/DiskArray.h"
#include "storage/JobHeader.h"
#include "storage/LayoutFile.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"

class OutQControl;
class QueueDb;

class Layout {
 public:
  static constexpr int kNameSize = 256;
  static constexpr int kProfileSize = 128;
  static constexpr int kPreviewSide = LayoutFileHeader::kPreviewSize;  // 100 pixels
  static constexpr int kPreviewBytes = kPreviewSide * kPreviewSide * 4;
  static constexpr int kShadingHeight = 20;            // "IconLayoutShading2", 100 x 20
  static constexpr double kShadingAboveMm = 10000.0;   // taller layouts are previewed by width
  static constexpr int kSlots = 32;                    // print pipeline slots
  static constexpr int kPrefetchThreads = 8;
  static constexpr int kPlanes = ReceivedJob::kPlanes;

  // A new empty layout with a fresh layout id (id null or ""), or layout `id` read from its
  // file (null when it cannot be read; the reason is logged). `array` must outlive it.
  static std::unique_ptr<Layout> Create(const char* id, DiskArray& array);

  explicit Layout(DiskArray& array);
  // Stops the prefetch threads and frees the images the layout loaded.
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // --- the file ---
  // Reads layout `id`; time = the file's modification time. False (and the layout left
  // empty) when the file is missing or damaged.
  bool Read(const char* id);
  // Reads the layout file `path` (a copy outside the array); its images are still read
  // from the array. False when it cannot be read or is damaged.
  bool ReadFrom(const std::string& path);
  // Writes the file from the fields below; time = now. False when a copy failed (logged).
  bool Write();

  // --- editing ---
  // Appends a placement of `job` (id, width and height from its header) and keeps the job
  // pointer, which the caller keeps alive as long as this layout uses it. Positions and
  // repeats in printer pixels, steps in image pixels.
  void AddImage(ReceivedJob* job, int32_t x, int32_t y, int32_t repeatWidth, int32_t repeatHeight, int32_t stepX,
                int32_t stepY);
  // widthPx/heightPx from min(0, x) .. max(x + (repeat width or width)), likewise for y;
  // widthMm/heightMm with the print mode's resolutions (0 when a resolution is 0).
  void Bounds();
  // Draws the 100 x 100 preview from the images' previews (a grey block for an image
  // whose job is not loaded). Call Bounds first.
  void MakePreview();
  // Every image's files are complete on the array (JobFiles::Complete).
  bool AllImagesPresent() const;
  // The fields of a job-queue record for this layout (QueueDb::AddLayout); the preview
  // pointer refers to this object.
  QueueLayoutInfo QueueInfo() const;

  // The picture drawn 100 x 20 at the bottom of the preview of a layout taller than 10 m
  // (the skin image "IconLayoutShading2", blue, green, red, alpha per pixel). The operator
  // interface hands it over once its skin is loaded; until then a built-in fade is used.
  static void SetShadingImage(const uint8_t* bgra100x20);

  // --- saved fields ---
  char id[kJobIdSize] = {};
  char name[kNameSize] = {};
  char profile[kProfileSize] = {};
  PrintModeEntry printMode{};   // `direction` (byte 47) = print direction index 0..2
  int32_t copies = 1;           // at least 1
  uint8_t preview[kPreviewBytes] = {};  // rows top down; blue, green, red, 255
  std::vector<LayoutImage> images;

  // --- derived fields ---
  int32_t widthPx = 0, heightPx = 0;  // printer pixels (Bounds)
  float widthMm = 0, heightMm = 0;    // (Bounds)
  int64_t time = 0;                   // seconds since 1970: file time after Read / Write

  // --- images (parallel to `images`) ---
  // The job of every image: borrowed from the caller of AddImage, or owned through
  // `loadedJobs` after LoadImages; null when not loaded.
  std::vector<ReceivedJob*> jobs;
  // Jobs the layout itself loaded (LoadImages); freed by FreeImages and the destructor.
  std::vector<std::unique_ptr<ReceivedJob>> loadedJobs;
  // Finishes and frees `loadedJobs`; the `jobs` pointers to them become null.
  void FreeImages();

  // --- print engine (defined in print/LayoutCompose.cpp) ---
  // One line of the pipeline: 8 planes of bytesPerLine + 10001 bytes (presence byte, then
  // the plane line). `filled` starts at 0 and `free` at 1 (both at most 1).
  struct Slot {
    std::unique_ptr<uint8_t[]> planes[kPlanes];
    std::unique_ptr<platform::Semaphore> filled;
    std::unique_ptr<platform::Semaphore> free;
  };
  // Loads and opens every image, matched against the print modes of `modes`: 1 an image
  // is still being received (it is in `receiving`, the source queue's receiving list), 3
  // ready, 4 an image failed.
  int LoadImages(const PrintModeTable& modes, QueueDb& receiving);
  // Creates the slot semaphores and starts the prefetch threads.
  void StartPrefetch();
  // The 8 plane buffers of slot line mod 32 once composed; null when waiting was given up
  // (the prefetch stopped, or `control` asks for a stop or an abort).
  uint8_t* const* WaitLine(int64_t line, const OutQControl& control);
  // Hands slot line mod 32 back to the prefetch threads.
  void ReleaseLine(int64_t line);
  // Composes global line `line` into slot `slot`.
  void ComposeLine(int slot, int64_t line);
  // Sets the stop flag, wakes every waiter and joins the prefetch threads (idempotent;
  // defined here so the destructor can always call it).
  void StopPrefetch();

  int bytesPerLine = 0;                     // (bits per pixel x widthPx + 7) / 8
  bool simple = false;                      // one image at (0, 0)
  std::atomic<bool> prefetchStop{false};
  Slot slots[kSlots];
  platform::Thread prefetchThreads[kPrefetchThreads];

  DiskArray& array() const { return array_; }

 private:
  // The fields of a layout file just read.
  void Take(const LayoutFileHeader& header, std::vector<LayoutImage> read, int64_t modified);

  DiskArray& array_;
};
