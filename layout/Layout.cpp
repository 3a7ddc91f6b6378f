/*
 * Implements the file and editing side of Layout, plus the shared shading picture used by
 * previews. Create either gives a fresh id or goes through Read, and Read and ReadFrom both end in
 * Take, which copies the header fields, keeps `jobs` parallel to `images` and recomputes Bounds.
 * MakePreview depends on what Bounds leaves in widthPx, heightPx and heightMm, and on `jobs` for
 * each image's preview bitmap. The shading buffer is shared by every Layout under a mutex:
 * SetShadingImage fills it, or MakePreview lazily fills it with a built-in fade. The destructor
 * joins the prefetch threads before the loaded jobs are freed.
 */
#include "layout/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "storage/JobFiles.h"

namespace {

// Guards `shading` and `shadingSet`, which all Layout objects share and which SetShadingImage may
// replace while a preview is being drawn.
std::mutex shadingMutex;
bool shadingSet = false;
// Four bytes per pixel in blue, green, red, alpha order, blended over the preview's bottom
// kShadingHeight rows.
uint8_t shading[Layout::kPreviewSide * Layout::kShadingHeight * 4];

// The built-in fade: transparent at the top to mid grey at the bottom.
void DefaultShading(uint8_t* out) {
  for (int y = 0; y < Layout::kShadingHeight; ++y)
    for (int x = 0; x < Layout::kPreviewSide; ++x) {
      uint8_t* p = out + (y * Layout::kPreviewSide + x) * 4;
      p[0] = p[1] = p[2] = 128;
      // Alpha rises row by row: the first row gets 255 * 1 / 20 = 12 and the last gets 255.
      p[3] = static_cast<uint8_t>(255 * (y + 1) / Layout::kShadingHeight);
    }
}

void CopyText(char* dst, size_t size, const char* src) {
  std::memset(dst, 0, size);
  // strnlen stops at size - 1, so the last byte always stays zero, and src is never read past size
  // - 1 characters.
  if (src) std::memcpy(dst, src, strnlen(src, size - 1));
}

// One copy of an image scaled into the preview: the job's preview bitmap (or grey) drawn
// with nearest neighbours over the destination rectangle, clipped to `clip`.
void DrawCopy(uint8_t* preview, const ReceivedJob* job, double left, double top, double w, double h,
              double clipL, double clipT, double clipR, double clipB) {
  const int side = Layout::kPreviewSide;
  // Destination pixels covered by both the copy and the clip rectangle, widened to whole pixels
  // and kept inside the preview. With left 10.3, w 20 and a wider clip, this gives columns 10 to
  // 30.
  const int x0 = std::max(0, static_cast<int>(std::floor(std::max(left, clipL))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::max(top, clipT))));
  const int x1 = std::min(side, static_cast<int>(std::ceil(std::min(left + w, clipR))));
  const int y1 = std::min(side, static_cast<int>(std::ceil(std::min(top + h, clipB))));
  if (x0 >= x1 || y0 >= y1 || w <= 0 || h <= 0) return;
  const int pw = job ? job->header.previewWidth : 0;
  const int ph = job ? job->header.previewHeight : 0;
  // The bitmap is sampled only when it holds at least pw * ph four-byte pixels; otherwise the copy
  // is filled with grey.
  const bool bitmap = job && pw > 0 && ph > 0 && job->previewBitmap.size() >= static_cast<size_t>(pw) * ph * 4;
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = preview + static_cast<size_t>(y) * side * 4;
    // The source row is taken from the pixel centre, and the clamp keeps pixels widened by floor
    // and ceil inside the bitmap. With y 10, top 10.3, h 20 and ph 50: 0.2 / 20 * 50 = 0.5, which
    // gives row 0.
    const int sy = bitmap ? std::clamp(static_cast<int>((y + 0.5 - top) / h * ph), 0, ph - 1) : 0;
    for (int x = x0; x < x1; ++x) {
      uint8_t* p = row + x * 4;
      if (bitmap) {
        const int sx = std::clamp(static_cast<int>((x + 0.5 - left) / w * pw), 0, pw - 1);
        const uint8_t* s = job->previewBitmap.data() + (static_cast<size_t>(sy) * pw + sx) * 4;
        p[0] = s[0], p[1] = s[1], p[2] = s[2];
      } else {
        p[0] = p[1] = p[2] = 160;
      }
      p[3] = 255;
    }
  }
}

}  // namespace

std::unique_ptr<Layout> Layout::Create(const char* id, DiskArray& array) {
  auto layout = std::make_unique<Layout>(array);
  if (!id || !id[0]) {
    MakeLayoutId(layout->id);
    return layout;
  }
  // A non-empty id that cannot be read yields no layout.
  if (!layout->Read(id)) return nullptr;
  return layout;
}

Layout::Layout(DiskArray& array) : array_(array) {}

Layout::~Layout() {
  StopPrefetch();
  FreeImages();
}

void Layout::StopPrefetch() {
  prefetchStop.store(true, std::memory_order_release);
  for (Slot& s : slots) {
    if (s.filled) s.filled->Close();
    if (s.free) s.free->Close();
  }
  for (platform::Thread& t : prefetchThreads)
    if (t.Joinable()) t.Join();
}

void Layout::FreeImages() {
  for (std::unique_ptr<ReceivedJob>& job : loadedJobs) {
    if (!job) continue;
    // Borrowed slots that point at this job are cleared first, so no entry of `jobs` is left
    // pointing at freed memory.
    for (ReceivedJob*& p : jobs)
      if (p == job.get()) p = nullptr;
    job->Finish();
    job.reset();
  }
  loadedJobs.clear();
}

bool Layout::Read(const char* layoutId) {
  LayoutFileHeader header;
  std::vector<LayoutImage> read;
  int64_t modified = 0;
  images.clear();
  jobs.clear();
  if (!layoutId || !LayoutFile::Read(layoutId, header, read, modified, array_)) {
    // A damaged file has been logged by the reader; a missing one is logged here.
    if (!layoutId || !platform::FileExists(LayoutFile::Path(layoutId, array_)))
      HVFlog::Instance().Write(DiskArray::LogChannel(), "Layout: %.40s not found", layoutId ? layoutId : "");
    return false;
  }
  Take(header, std::move(read), modified);
  return true;
}

bool Layout::ReadFrom(const std::string& path) {
  LayoutFileHeader header;
  std::vector<LayoutImage> read;
  int64_t modified = 0;
  images.clear();
  jobs.clear();
  if (!LayoutFile::ReadPath(path, header, read, modified)) return false;
  Take(header, std::move(read), modified);
  return true;
}

void Layout::Take(const LayoutFileHeader& header, std::vector<LayoutImage> read, int64_t modified) {
  std::memcpy(id, header.id, sizeof id);
  std::memcpy(name, header.name, sizeof name);
  std::memcpy(profile, header.profile, sizeof profile);
  std::memcpy(preview, header.preview, sizeof preview);
  printMode = header.printMode;
  // Copies read as 0 or negative become 1.
  copies = std::max<int32_t>(1, header.copies);
  images = std::move(read);
  // Every image starts with no job; LoadImages or AddImage supply them later.
  jobs.assign(images.size(), nullptr);
  time = modified;
  Bounds();
}

bool Layout::Write() {
  LayoutFileHeader header;
  std::memset(&header, 0, sizeof header);
  std::memcpy(header.id, id, sizeof header.id);
  // The last byte of each text field is forced to zero, even when the in-memory field is full.
  header.id[sizeof header.id - 1] = 0;
  std::memcpy(header.name, name, sizeof header.name);
  header.name[sizeof header.name - 1] = 0;
  std::memcpy(header.profile, profile, sizeof header.profile);
  header.profile[sizeof header.profile - 1] = 0;
  std::memcpy(header.preview, preview, sizeof header.preview);
  header.printMode = printMode;
  header.copies = std::max<int32_t>(1, copies);
  header.imageCount = static_cast<int32_t>(images.size());
  const bool ok = LayoutFile::Write(header, images.data(), array_);
  // The time is set whether or not the write succeeded.
  time = platform::NowSeconds();
  return ok;
}

void Layout::AddImage(ReceivedJob* job, int32_t x, int32_t y, int32_t repeatWidth, int32_t repeatHeight,
                      int32_t stepX, int32_t stepY) {
  LayoutImage image;
  // Zeroes every byte, so an image without a job keeps an empty id and zero width and height.
  std::memset(&image, 0, sizeof image);
  if (job) {
    CopyText(image.imageId, sizeof image.imageId, job->id);
    image.width = job->header.width;
    image.height = job->header.height;
  }
  image.x = x;
  image.y = y;
  image.repeatWidth = repeatWidth;
  image.repeatHeight = repeatHeight;
  image.stepX = stepX;
  image.stepY = stepY;
  images.push_back(image);
  jobs.push_back(job);
}

void Layout::Bounds() {
  int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const LayoutImage& im : images) {
    minX = std::min<int64_t>(minX, im.x);
    minY = std::min<int64_t>(minY, im.y);
    // The footprint is the repeat length when one is set, otherwise the image size. The bounds
    // start at 0, so the span always includes the origin.
    maxX = std::max<int64_t>(maxX, int64_t{im.x} + (im.repeatWidth ? im.repeatWidth : im.width));
    maxY = std::max<int64_t>(maxY, int64_t{im.y} + (im.repeatHeight ? im.repeatHeight : im.height));
  }
  // With one image at x -100 width 300 and another at x 500 with repeatWidth 1000, minX = -100 and
  // maxX = 1500, giving widthPx 1600. At 600 dpi that is 1600 * 25.4 / 600 = 67.7 mm.
  widthPx = static_cast<int32_t>(std::clamp<int64_t>(maxX - minX, 0, INT32_MAX));
  heightPx = static_cast<int32_t>(std::clamp<int64_t>(maxY - minY, 0, INT32_MAX));
  widthMm = printMode.resolutionX ? static_cast<float>(widthPx * 25.4 / printMode.resolutionX) : 0.0f;
  heightMm = printMode.resolutionY ? static_cast<float>(heightPx * 25.4 / printMode.resolutionY) : 0.0f;
}

void Layout::MakePreview() {
  const int side = kPreviewSide;
  for (int i = 0; i < side * side; ++i) {
    uint8_t* p = preview + i * 4;
    p[0] = p[1] = p[2] = p[3] = 255;
  }
  if (widthPx <= 0 || heightPx <= 0) return;
  const bool tall = heightMm > kShadingAboveMm;
  // k is printer pixels per preview pixel: a tall layout is fitted by width, any other by its
  // longer side. For 2000 x 1000 px, k = 20, so the layout is drawn 100 x 50.
  const double k = (tall ? widthPx : std::max(widthPx, heightPx)) / static_cast<double>(side);
  int64_t minX = 0, minY = 0;
  for (const LayoutImage& im : images) {
    minX = std::min<int64_t>(minX, im.x);
    minY = std::min<int64_t>(minY, im.y);
  }
  // The whole layout centred; a layout taller than the preview is cut at the bottom.
  const double offX = (side - widthPx / k) / 2;
  // Continuing that example, offX = 0 and offY = (100 - 50) / 2 = 25. A tall layout starts at the
  // top.
  const double offY = tall ? 0.0 : (side - heightPx / k) / 2;
  for (size_t n = 0; n < images.size(); ++n) {
    const LayoutImage& im = images[n];
    if (im.width <= 0 || im.height <= 0) continue;
    const ReceivedJob* job = n < jobs.size() ? jobs[n] : nullptr;
    const int64_t footW = im.repeatWidth ? im.repeatWidth : im.width;
    const int64_t footH = im.repeatHeight ? im.repeatHeight : im.height;
    const double left = offX + (im.x - minX) / k, top = offY + (im.y - minY) / k;
    const double w = im.width / k, h = im.height / k;
    const double clipR = left + footW / k, clipB = top + footH / k;
    // One extra column and row cover a partial copy at the footprint's edge and the part pushed in
    // by the steps. Copies are clipped to the footprint.
    const int64_t columns = footW / im.width + 1, rows = footH / im.height + 1;
    // Every further row of copies moves right by stepX and every further column down by
    // stepY (wrapping within one copy), as the print engine composes them; a shifted copy
    // also fills the gap it leaves on the left or at the top.
    for (int64_t i = 0; i < columns && left + i * w < side; ++i) {
      // Column i moves down by i * stepY wrapped within the image height. With stepY 300 and
      // height 1000, column 4 moves down 200 printer pixels.
      const double v = static_cast<double>((i * int64_t{im.stepY}) % im.height) / k;
      for (int64_t j = -1; j < rows && top + j * h < side; ++j) {
        // Row j moves right by j * stepX wrapped within the width. The extra row -1 uses no
        // horizontal shift.
        const double u = static_cast<double>(((j < 0 ? 0 : j) * int64_t{im.stepX}) % im.width) / k;
        const double cx = left + i * w + u, cy = top + j * h + v;
        // Row -1 exists only to fill the gap above a column moved down. Without a vertical shift
        // there is no gap, so it is skipped.
        if (j < 0 && v == 0) continue;
        DrawCopy(preview, job, cx, cy, w, h, left, top, clipR, clipB);
        // In the first column, a copy moved right leaves a gap at the footprint's left edge, which
        // the copy one width to its left fills.
        if (i == 0 && u > 0) DrawCopy(preview, job, cx - w, cy, w, h, left, top, clipR, clipB);
      }
    }
  }
  if (tall) {
    std::lock_guard<std::mutex> lk(shadingMutex);
    if (!shadingSet) {
      DefaultShading(shading);
      shadingSet = true;
    }
    // The shading covers the last kShadingHeight rows, marking that the preview cuts off the
    // layout.
    const int top = side - kShadingHeight;
    for (int y = 0; y < kShadingHeight; ++y)
      for (int x = 0; x < side; ++x) {
        const uint8_t* s = shading + (y * side + x) * 4;
        uint8_t* p = preview + ((top + y) * side + x) * 4;
        // Standard alpha blend per channel. For shade 128 with alpha 128 over white 255: (128 *
        // 128 + 255 * 127) / 255 = 191.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((s[c] * s[3] + p[c] * (255 - s[3])) / 255);
        p[3] = 255;
      }
  }
}

bool Layout::AllImagesPresent() const {
  for (const LayoutImage& im : images) {
    int64_t bytes = 0;
    if (!JobFiles::Complete(im.imageId, bytes, array_)) return false;
  }
  return true;
}

QueueLayoutInfo Layout::QueueInfo() const {
  QueueLayoutInfo info;
  std::memcpy(info.id, id, sizeof info.id);
  std::memcpy(info.name, name, sizeof info.name);
  std::memcpy(info.profile, profile, sizeof info.profile);
  info.printMode = printMode;
  // The queue record holds copies in 16 bits, so copies are limited to 1..INT16_MAX.
  info.copies = static_cast<int16_t>(std::clamp<int32_t>(copies, 1, INT16_MAX));
  info.width = widthMm;
  info.height = heightMm;
  info.preview = preview;
  return info;
}

void Layout::SetShadingImage(const uint8_t* bgra100x20) {
  std::lock_guard<std::mutex> lk(shadingMutex);
  if (bgra100x20) {
    std::memcpy(shading, bgra100x20, sizeof shading);
    shadingSet = true;
  } else {
    shadingSet = false;
  }
}
