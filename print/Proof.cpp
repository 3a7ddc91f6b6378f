/*
 * Renders a layout as a scaled-down PNG proof of the lines the print engine would send. Run loads
 * the images and checks the layout, sets up composition, and on every path releases the
 * composition and frees the images afterwards. Draw builds a PlanePicture from the print mode and
 * writes the optional marks band. It then composes lines in parallel slots, one chunk at a time,
 * and writes the picture rows in order. PlanMarks works out ruler ticks, the media edge and image
 * frames in picture coordinates once, so DrawBand and DrawRow only paint. WriteFile and
 * WriteToMemory differ only in how the PNG is created.
 */
#include "print/Proof.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "channels/DataPortFormat.h"
#include "channels/PlanePicture.h"
#include "framework/core/HVFlog.h"
#include "framework/platform/Thread.h"
#include "framework/platform/image/PngWriter.h"
#include "layout/Layout.h"
#include "print/LayoutCompose.h"
#include "print/OneImageJob.h"
#include "storage/DiskArray.h"
#include "storage/JobFiles.h"

namespace {

// The channel is registered once, on first use, through the function-local static.
int BrevantChannel() {
  static const int channel = HVFlog::Instance().AddChannel("Brevant");
  return channel;
}

constexpr int kMaxThreads = 8;
constexpr int kRowsPerThreadChunk = 64;  // picture rows a thread gathers between two writes
// Dashed lines paint 4 pixels out of every 7: offsets 0 to 3 are drawn and 4 to 6 are skipped.
constexpr int kDashOn = 4, kDashPeriod = 7;

const uint8_t kBandColour[3] = {242, 242, 242};
const uint8_t kBandLineColour[3] = {150, 150, 150};
const uint8_t kMediaBarColour[3] = {185, 185, 185};
const uint8_t kTickColour[3] = {70, 70, 70};

// rgb holds three bytes per picture column, so column x starts at byte 3 * x.
void Put(uint8_t* rgb, int64_t x, const uint8_t colour[3]) { std::memcpy(rgb + x * 3, colour, 3); }

// Where the marks go, in picture columns and rows of the lines (the band not counted).
struct MarkPlan {
  struct Frame {
    int64_t left, right, top, bottom;  // inclusive
    bool dashed;
  };
  int width = 0;
  int64_t mediaEdge = -1;  // column of the media's right edge; -1 = unknown
  bool mediaInside = false;  // the media ends within the picture: beyond it is off the media
  std::vector<int64_t> majorTicks, minorTicks;
  std::vector<Frame> frames;

  // Draws the marks that cross content row `row` into `rgb`.
  void DrawRow(int64_t row, uint8_t* rgb) const {
    // Past the media edge every channel is averaged with 150, which greys the off-media area: 0
    // becomes 75 and 255 becomes 202.
    if (mediaInside) {
      for (int64_t x = mediaEdge + 1; x < width; ++x)
        for (int k = 0; k < 3; ++k) rgb[x * 3 + k] = static_cast<uint8_t>((rgb[x * 3 + k] + 150) / 2);
      Put(rgb, mediaEdge, Proof::kMediaEdgeColour);
    }
    for (const Frame& f : frames) {
      if (row < f.top || row > f.bottom) continue;
      // The top and bottom rows of a frame paint its whole horizontal edge, dashed along x. Rows
      // in between paint only the two side columns, dashed along the row offset.
      if (row == f.top || row == f.bottom) {
        for (int64_t x = f.left; x <= f.right; ++x)
          if (!f.dashed || (x - f.left) % kDashPeriod < kDashOn) Put(rgb, x, Proof::kFrameColour);
      } else if (!f.dashed || (row - f.top) % kDashPeriod < kDashOn) {
        Put(rgb, f.left, Proof::kFrameColour);
        Put(rgb, f.right, Proof::kFrameColour);
      }
    }
  }

  // Band row `row` (0 .. kBandRows - 1): the media bar and the ruler's ticks.
  void DrawBand(int row, uint8_t* rgb) const {
    // The band's last row is a single-colour dividing line with no ticks or bar.
    const int last = Proof::kBandRows - 1;
    for (int64_t x = 0; x < width; ++x) Put(rgb, x, row == last ? kBandLineColour : kBandColour);
    if (row == last) return;
    // The media bar fills band rows 3 to 9. It spans the whole width when the media reaches past
    // the picture.
    if (mediaEdge >= 0 && row >= 3 && row <= 9) {
      const int64_t end = mediaInside ? mediaEdge : width - 1;
      for (int64_t x = 0; x <= end; ++x) Put(rgb, x, kMediaBarColour);
    }
    for (int64_t x : majorTicks) Put(rgb, x, kTickColour);
    // Minor ticks start at row 8, so they come out shorter than major ticks, which run through
    // every row but the last.
    if (row >= 8)
      for (int64_t x : minorTicks) Put(rgb, x, kTickColour);
    if (mediaInside) Put(rgb, mediaEdge, Proof::kMediaEdgeColour);
  }
};

MarkPlan PlanMarks(const Layout& layout, const PlanePicture& picture, const ProofOptions& o) {
  MarkPlan plan;
  plan.width = picture.width();
  const int64_t w = layout.widthPx, h = layout.heightPx;
  const int dpi = layout.printMode.resolutionX;
  // Ticks and the media edge need the mode's horizontal resolution, so with no resolution the plan
  // holds only frames.
  if (dpi > 0) {
    // Ticks every 100 mm; every 10 mm as well when those are at least 6 columns apart.
    const bool minor = picture.ColumnOf(static_cast<int64_t>(10 * dpi / 25.4)) >= 6;
    // The loop steps through multiples of 10 mm until the pixel position reaches the layout width.
    // Multiples of 100 mm become major ticks.
    for (int mm = 10;; mm += 10) {
      const int64_t px = static_cast<int64_t>(mm * dpi / 25.4);
      if (px >= w) break;
      if (mm % 100 == 0) plan.majorTicks.push_back(picture.ColumnOf(px));
      else if (minor) plan.minorTicks.push_back(picture.ColumnOf(px));
    }
    if (o.mediaWidthMm > 0) {
      // If the media is not narrower than the layout, mediaInside stays false and the edge is put
      // at the last column. Then nothing is greyed and the bar runs the full width.
      const int64_t media = static_cast<int64_t>(o.mediaWidthMm * dpi / 25.4);
      plan.mediaInside = media < w;
      plan.mediaEdge = plan.mediaInside ? picture.ColumnOf(std::max<int64_t>(0, media - 1)) : plan.width - 1;
    }
  }
  // Pixels per byte: at 2 bits per pixel this is 4, so an image at x = 10 is framed from x = 8.
  const int ppb = 8 / CompositionOf(layout)->bitsPerPixel;
  for (const LayoutImage& src : layout.images) {
    // Where the engine puts the image: its x is taken in whole bytes.
    LayoutImage im = src;
    im.x = im.x / ppb * ppb;
    // A repeated image gets a solid frame around its whole repeat span and a dashed frame around
    // the single tile inside it.
    const int64_t spanW = im.repeatWidth ? im.repeatWidth : im.width;
    const int64_t spanH = im.repeatHeight ? im.repeatHeight : im.height;
    auto frame = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool dashed) {
      // Frames are clipped to the layout, and a frame lying wholly outside it is dropped.
      x0 = std::max<int64_t>(0, x0);
      y0 = std::max<int64_t>(0, y0);
      x1 = std::min(w - 1, x1);
      y1 = std::min(h - 1, y1);
      if (x1 < x0 || y1 < y0) return;
      plan.frames.push_back({picture.ColumnOf(x0), picture.ColumnOf(x1), picture.RowOf(y0), picture.RowOf(y1), dashed});
    };
    frame(im.x, im.y, im.x + spanW - 1, im.y + spanH - 1, false);
    if (spanW > im.width || spanH > im.height)
      frame(im.x, im.y, im.x + std::min<int64_t>(spanW, im.width) - 1, im.y + std::min<int64_t>(spanH, im.height) - 1,
            true);
  }
  return plan;
}

// Writes the proof of a loaded, composed layout through `png` (not yet created: `create`
// does it with the picture's size).
template <typename Create>
Proof::Result Draw(Layout& layout, const ProofOptions& o, platform::PngWriter& png, Create create) {
  LayoutComposition* c = CompositionOf(layout);
  if (!c) return Proof::kImageFailed;
  const PrintModeEntry& mode = layout.printMode;
  // The drop levels the print engine announces (XG): three for modes "A" and "a".
  const int levels = mode.letter == 'A' || mode.letter == 'a' ? 3 : mode.dropLevelCount;
  const PlanePicture picture(layout.widthPx, c->bitsPerPixel, PlanePicture::TopLevel(levels, c->bitsPerPixel),
                             std::clamp(o.width, 1, ProofOptions::kMaxWidth), mode.resolutionX, mode.resolutionY);
  const int64_t lines = layout.heightPx;
  const int64_t rows = picture.RowsFor(lines);
  const int band = o.marks ? Proof::kBandRows : 0;
  // The PNG height is an int, so the content rows plus the band must fit in one.
  if (rows <= 0 || rows + band > INT32_MAX) return Proof::kEmpty;
  if (!create(picture.width(), static_cast<int>(rows + band))) return Proof::kWriteFailed;
  const MarkPlan marks = o.marks ? PlanMarks(layout, picture, o) : MarkPlan{};

  const int n = picture.width();
  const size_t rowBytes = static_cast<size_t>(n) * 3;
  std::vector<uint8_t> rgb(rowBytes);
  // The band is written first, above the content rows.
  for (int r = 0; r < band; ++r) {
    marks.DrawBand(r, rgb.data());
    png.WriteRow(rgb.data());
  }

  int threads = o.threads > 0 ? o.threads : static_cast<int>(std::thread::hardware_concurrency());
  // Each thread composes into its own layout slot, so the thread count is also capped by
  // Layout::kSlots.
  threads = std::clamp(threads, 1, std::min(kMaxThreads, Layout::kSlots));
  // The chunk buffer holds 64 rendered rows per thread, and all of them are written before the
  // next chunk starts.
  const int64_t chunk = int64_t{kRowsPerThreadChunk} * threads;
  std::vector<uint8_t> chunkRows(static_cast<size_t>(chunk) * rowBytes);
  // Thread t composes into slot t and gathers rows first + t, first + t + threads, ...
  auto gather = [&](int t, int64_t first, int64_t count) {
    PlanePicture::Row row(picture);
    for (int64_t r = first + t; r < first + count; r += threads) {
      int64_t from = 0, to = 0;
      // RowLines gives the half-open range [from, to) of layout lines folded into picture row r.
      picture.RowLines(r, lines, from, to);
      row.Clear();
      for (int64_t l = from; l < to; ++l) {
        layout.ComposeLine(t, l);
        const uint8_t* planes[PlanePicture::kPlanes];
        for (int p = 0; p < PlanePicture::kPlanes; ++p) {
          const uint8_t* plane = c->slotPlanes[t][p];
          // A plane whose first byte is zero is passed as absent. Otherwise the data after that
          // first byte is used.
          planes[p] = plane && plane[0] ? plane + 1 : nullptr;
        }
        row.AddLine(planes);
      }
      uint8_t* out = chunkRows.data() + static_cast<size_t>(r - first) * rowBytes;
      row.Render(out);
      // Marks are painted over the rendered row, using content row numbers that do not count the
      // band.
      if (o.marks) marks.DrawRow(r, out);
    }
  };
  std::vector<platform::Thread> helpers(static_cast<size_t>(threads - 1));
  for (int64_t first = 0; first < rows; first += chunk) {
    const int64_t count = std::min(chunk, rows - first);
    for (int t = 1; t < threads; ++t) {
      char name[16];
      std::snprintf(name, sizeof name, "Proof%d", t);
      // Helpers take thread numbers 1 and up, and the caller is thread 0. If a helper cannot
      // start, its rows are gathered here, one after another, before the caller's own.
      if (!helpers[static_cast<size_t>(t - 1)].Start(name, platform::Priority::BelowNormal,
                                                     [&gather, t, first, count] { gather(t, first, count); }))
        gather(t, first, count);  // no thread: the rows are gathered here
    }
    gather(0, first, count);
    // Every helper is joined before writing, so all rows of the chunk are complete and the PNG
    // gets them in order.
    for (platform::Thread& helper : helpers)
      if (helper.Joinable()) helper.Join();
    for (int64_t r = 0; r < count; ++r) png.WriteRow(chunkRows.data() + static_cast<size_t>(r) * rowBytes);
  }
  return png.Finish() ? Proof::kDone : Proof::kWriteFailed;
}

template <typename Create>
Proof::Result Run(Layout& layout, const PrintModeTable& modes, QueueDb& receiving, const ProofOptions& o,
                  Create create) {
  // LoadImages returning 1 means an image is still arriving, and 3 means the proof can go on; any
  // other value is a failure.
  const int loaded = layout.LoadImages(modes, receiving);
  Proof::Result result = Proof::kDone;
  if (loaded == 1) {
    result = Proof::kReceiving;
  } else if (loaded != 3) {
    result = Proof::kImageFailed;
  } else if (layout.widthPx <= 0 || layout.heightPx <= 0) {
    result = Proof::kEmpty;
  } else if (layout.bytesPerLine > dataport::kMaxPlaneBytes) {
    // The print engine refuses such lines: there is nothing to proof.
    HVFlog::Instance().Write(BrevantChannel(), "Proof: lines of %d bytes are too long", layout.bytesPerLine);
    result = Proof::kImageFailed;
  } else {
    SetupCompositions(layout, false);
    platform::PngWriter png;
    result = Draw(layout, o, png, [&](int w, int h) { return create(png, w, h); });
    if (result == Proof::kWriteFailed)
      HVFlog::Instance().Write(BrevantChannel(), "Proof: picture not written (%.60s)", png.error().c_str());
  }
  // Reached on every path, including early failures, so the images and composition never outlive a
  // call.
  ReleaseComposition(layout);
  layout.FreeImages();
  return result;
}

}  // namespace

const char* Proof::ResultText(Result r) {
  switch (r) {
    case kDone: return "done";
    case kNotFound: return "no such job or image";
    case kReceiving: return "an image is still being received";
    case kImageFailed: return "an image cannot be read or does not fit the printer's print modes";
    case kEmpty: return "the layout has no lines";
    case kWriteFailed: return "the picture cannot be written";
  }
  return "?";
}

bool Proof::ValidId(const char* text) {
  // "%d-%d": seconds since 1970 and a counter, both unsigned here.
  if (!text) return false;
  // strnlen is bounded by kJobIdSize, so text with no terminator inside that size is rejected.
  // "12-3" passes, while "-12", "12-", "1--2" and "1-2-3" fail.
  const size_t n = strnlen(text, kJobIdSize);
  if (n == 0 || n >= kJobIdSize) return false;
  int dashes = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '-') {
      if (i == 0 || i + 1 == n || text[i - 1] == '-') return false;
      ++dashes;
    } else if (text[i] < '0' || text[i] > '9') {
      return false;
    }
  }
  return dashes == 1;
}

std::unique_ptr<Layout> Proof::LayoutOf(const char* id, DiskArray& array, const PrintModeTable& modes) {
  // Ids are checked before any file path is built from them.
  if (!ValidId(id)) return nullptr;
  const int slot = array.SharedSlot();
  const std::string layoutFile = array.MemberFile(slot, "layout", id, ".layout");
  // A stored layout takes precedence. Failing that, a lone source image is made into a one-image
  // layout, and with neither present the result is null.
  if (!layoutFile.empty() && platform::FileExists(layoutFile)) return Layout::Create(id, array);
  const std::string imageFile = array.MemberFile(slot, "source", id, ".image");
  if (!imageFile.empty() && platform::FileExists(imageFile)) return OneImageJob::LayoutOf(id, array, modes);
  return nullptr;
}

std::unique_ptr<Layout> Proof::LayoutFromFile(const std::string& path, DiskArray& array) {
  auto layout = std::make_unique<Layout>(array);
  // A file that cannot be read yields null, and the partly built layout is freed with the
  // unique_ptr.
  if (!layout->ReadFrom(path)) return nullptr;
  return layout;
}

Proof::Result Proof::WriteFile(Layout& layout, const PrintModeTable& modes, QueueDb& receiving, const ProofOptions& o,
                               const std::string& path) {
  return Run(layout, modes, receiving, o,
             [&path](platform::PngWriter& png, int w, int h) { return png.Create(path, w, h); });
}

Proof::Result Proof::WriteToMemory(Layout& layout, const PrintModeTable& modes, QueueDb& receiving,
                                   const ProofOptions& o, std::string& out) {
  return Run(layout, modes, receiving, o,
             [&out](platform::PngWriter& png, int w, int h) { return png.CreateInMemory(&out, w, h); });
}

// Gives the size Draw would produce, with the same width clamp and band, from dimensions and
// resolutions alone and without loading any image.
void Proof::PictureSize(int64_t widthPx, int64_t heightPx, int resolutionX, int resolutionY, const ProofOptions& o,
                        int& width, int64_t& height) {
  const PlanePicture picture(widthPx, 2, 3, std::clamp(o.width, 1, ProofOptions::kMaxWidth), resolutionX,
                             resolutionY);
  width = picture.width();
  height = picture.RowsFor(heightPx) + (o.marks ? kBandRows : 0);
}
