// The print engine's side of Layout: loading the images, the 32-slot pipeline with its
// eight prefetch threads, and the composition of a layout line from the image lines.
//
// Hot path rule: composing a line allocates nothing; whole bytes are copied with memcpy
// and only tiles that start inside a byte are shifted bit by bit.
#include "print/LayoutCompose.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "framework/core/HVFlog.h"
#include "layout/Layout.h"
#include "queues/OutQControl.h"
#include "queues/QueueDb.h"

namespace {

int BrevantChannel() {
  static const int channel = HVFlog::Instance().AddChannel("Brevant");
  return channel;
}

constexpr uint32_t kWaitStepMs = 1000;
constexpr int kSlotSlack = 10001;  // bytes beyond the layout line in every slot buffer

// True while image `id` is still arriving: its record is in the source queue's receiving
// list with a live reception.
bool StillReceiving(QueueDb& receiving, const char* id) {
  receiving.Lock();
  const QueueRecord* r = receiving.Find(id);
  const ReceivedJob* live = r ? r->LiveJob() : nullptr;
  const bool arriving = live && live->state == ReceivedJob::kReceiving;
  receiving.Unlock();
  return arriving;
}

std::mutex registryMutex;  // guards registry
std::map<const Layout*, std::unique_ptr<LayoutComposition>> registry;

LayoutComposition& NewComposition(const Layout& layout) {
  std::lock_guard<std::mutex> lock(registryMutex);
  auto& slot = registry[&layout];
  slot = std::make_unique<LayoutComposition>();
  return *slot;
}

// 8 bits of `src` (`srcBytes` long) from bit `bit` on, most significant first; bits past
// the end read as zero.
inline uint8_t Fetch8(const uint8_t* src, int64_t srcBytes, int64_t bit) {
  const int64_t byte = bit >> 3;
  const int off = static_cast<int>(bit & 7);
  const unsigned hi = byte < srcBytes ? src[byte] : 0u;
  if (off == 0) return static_cast<uint8_t>(hi);
  const unsigned lo = byte + 1 < srcBytes ? src[byte + 1] : 0u;
  return static_cast<uint8_t>((hi << off) | (lo >> (8 - off)));
}

// Replaces `bits` bits of `dst` from bit `dstBit` on with the bits of `src` from `srcBit`
// on (zeros when `src` is null). The destination range is clipped to [0, dstLimit) bits;
// bits outside the range keep their value.
void CopyBits(uint8_t* dst, int64_t dstLimit, int64_t dstBit, const uint8_t* src, int64_t srcBytes, int64_t srcBit,
              int64_t bits) {
  if (dstBit < 0) {
    bits += dstBit;
    srcBit -= dstBit;
    dstBit = 0;
  }
  bits = std::min(bits, dstLimit - dstBit);
  if (bits <= 0) return;
  if ((dstBit & 7) == 0 && (srcBit & 7) == 0) {
    const int64_t whole = bits >> 3;
    uint8_t* d = dst + (dstBit >> 3);
    const int64_t s = srcBit >> 3;
    if (src) {
      const int64_t avail = std::clamp<int64_t>(srcBytes - s, 0, whole);
      std::memcpy(d, src + s, static_cast<size_t>(avail));
      if (avail < whole) std::memset(d + avail, 0, static_cast<size_t>(whole - avail));
    } else {
      std::memset(d, 0, static_cast<size_t>(whole));
    }
    const int rest = static_cast<int>(bits & 7);
    if (rest) {
      const uint8_t mask = static_cast<uint8_t>(0xFF00u >> rest);
      const uint8_t v = src && s + whole < srcBytes ? src[s + whole] : 0;
      d[whole] = static_cast<uint8_t>((d[whole] & ~mask) | (v & mask));
    }
    return;
  }
  while (bits > 0) {
    const int off = static_cast<int>(dstBit & 7);
    const int take = static_cast<int>(std::min<int64_t>(8 - off, bits));
    const uint8_t v = src ? Fetch8(src, srcBytes, srcBit) : 0;
    const uint8_t mask = static_cast<uint8_t>((0xFFu >> off) & (0xFFu << (8 - off - take)));
    uint8_t& b = dst[dstBit >> 3];
    b = static_cast<uint8_t>((b & ~mask) | ((v >> off) & mask));
    dstBit += take;
    srcBit += take;
    bits -= take;
  }
}

}  // namespace

LayoutComposition* CompositionOf(const Layout& layout) {
  std::lock_guard<std::mutex> lock(registryMutex);
  auto it = registry.find(&layout);
  return it == registry.end() ? nullptr : it->second.get();
}

void ReleaseComposition(const Layout& layout) {
  std::lock_guard<std::mutex> lock(registryMutex);
  registry.erase(&layout);
}

// ---------------------------------------------------------------------------------------
// Loading

int Layout::LoadImages(const PrintModeTable& modes, QueueDb& receiving) {
  StopPrefetch();
  FreeImages();
  ReleaseComposition(*this);
  jobs.assign(images.size(), nullptr);
  for (size_t i = 0; i < images.size(); ++i) {
    auto job = std::make_unique<ReceivedJob>(array_, &modes);
    char imageId[kJobIdSize];
    std::memcpy(imageId, images[i].imageId, sizeof imageId);
    imageId[sizeof imageId - 1] = 0;
    job->Init(imageId, false);
    if (job->state == ReceivedJob::kReceiving || (job->state != ReceivedJob::kComplete && StillReceiving(receiving, imageId))) {
      FreeImages();
      return 1;
    }
    if (job->state != ReceivedJob::kComplete) {
      HVFlog::Instance().Write(BrevantChannel(), "LoadImages: image %.24s cannot be read", imageId);
      job->Finish();
      FreeImages();
      return 4;
    }
    jobs[i] = job.get();
    loadedJobs.push_back(std::move(job));
  }
  for (size_t i = 0; i < images.size(); ++i) {
    if (!jobs[i]->OpenForReading()) {
      HVFlog::Instance().Write(BrevantChannel(), "LoadImages: image %.24s cannot be opened", jobs[i]->id);
      FreeImages();
      return 4;
    }
  }

  LayoutComposition& c = NewComposition(*this);
  c.bitsPerPixel = printMode.dropLevelCount > 3 ? 4 : 2;
  c.pixelsPerByte = 8 / c.bitsPerPixel;
  if (widthPx <= 0 || heightPx <= 0) Bounds();
  bytesPerLine = static_cast<int>((int64_t{c.bitsPerPixel} * widthPx + 7) / 8);
  for (Slot& s : slots)
    for (auto& plane : s.planes) plane.reset(new uint8_t[static_cast<size_t>(bytesPerLine) + kSlotSlack]());
  for (int s = 0; s < kSlots; ++s)
    for (int p = 0; p < kPlanes; ++p) c.slotPlanes[s][p] = slots[s].planes[p].get();
  simple = images.size() == 1 && images[0].x == 0 && images[0].y == 0;

  c.images.resize(images.size());
  for (size_t k = 0; k < images.size(); ++k) {
    ImageComposition& ic = c.images[k];
    ic.job = jobs[k];
    if (jobs[k]->bitsPerPixel != c.bitsPerPixel) {
      HVFlog::Instance().Write(BrevantChannel(), "LoadImages: image %.24s has %d bits per pixel, layout %d",
                               jobs[k]->id, jobs[k]->bitsPerPixel, c.bitsPerPixel);
      ReleaseComposition(*this);
      FreeImages();
      return 4;
    }
    ic.xByte = images[k].x / c.pixelsPerByte;
    ic.stepY = images[k].stepY;
    ic.overlap = false;
  }
  // Overlapping images are composed with every plane, so that a later image writes its
  // blank planes over an earlier one. Image k overlaps a later image l when k's x, or k's x
  // plus its repeat width, lies strictly inside l's span; the search for k ends at its
  // first overlap. Images that only touch or share an x (rows nested below one another)
  // do not overlap, nor does a later image lying within an earlier one.
  for (size_t k = 0; k < images.size(); ++k) {
    const LayoutImage& a = images[k];
    const int64_t left = a.x, right = int64_t{a.x} + a.repeatWidth;
    for (size_t l = k + 1; l < images.size(); ++l) {
      const LayoutImage& b = images[l];
      const int64_t bEnd = int64_t{b.x} + (b.repeatWidth ? b.repeatWidth : b.width);
      const auto inside = [&](int64_t v) { return b.x < v && v < bEnd; };
      if (inside(left) || inside(right)) {
        c.images[k].overlap = c.images[l].overlap = true;
        break;
      }
    }
  }
  return 3;
}

bool SetupComposition(Layout& layout, int index, int32_t repeatWidth, int32_t shiftStep, bool logWidth) {
  LayoutComposition* c = CompositionOf(layout);
  if (!c || index < 0 || index >= static_cast<int>(c->images.size()) || !c->images[index].job) return false;
  ImageComposition& ic = c->images[index];
  const ReceivedJob& job = *ic.job;
  ic.width = job.header.width;
  ic.height = job.header.height;
  ic.bytesPerLine = job.bytesPerPlaneLine;
  ic.repeatWidth = std::max(0, repeatWidth);
  ic.spanBytes = ic.repeatWidth ? (ic.repeatWidth + c->pixelsPerByte - 1) / c->pixelsPerByte : ic.bytesPerLine;
  ic.tiles = ic.repeatWidth && ic.width > 0 ? (ic.repeatWidth + ic.width - 1) / ic.width : 1;
  ic.shiftStep = shiftStep;
  if (logWidth) HVFlog::Instance().Write(BrevantChannel(), "Image width %dpx (%.20s)", ic.width, job.header.name);
  return true;
}

void SetupCompositions(Layout& layout, bool logWidths) {
  for (size_t i = 0; i < layout.images.size(); ++i)
    SetupComposition(layout, static_cast<int>(i), layout.images[i].repeatWidth, layout.images[i].stepX, logWidths);
}

// ---------------------------------------------------------------------------------------
// Composition

void ComposeItemLine(LayoutComposition& c, int index, uint8_t* const* slotPlanes, int slot, int64_t line,
                     int32_t xByte, int32_t stepY, int lineBytes) {
  ImageComposition& ic = c.images[static_cast<size_t>(index)];
  const int64_t W = ic.width, H = ic.height;
  if (!ic.job || W <= 0 || H <= 0 || ic.tiles > ReceivedJob::kMaxTiles || ic.tiles < 1 || line < 0) return;
  const int bpp = c.bitsPerPixel;

  // The tiles' lines: with a vertical step every further tile starts V lines further down.
  const uint8_t* const* tileLines[ReceivedJob::kMaxTiles];
  const int64_t a = line;
  if (stepY != 0) {
    for (int i = 0; i < ic.tiles; ++i) {
      const int64_t shown = (a + H - (int64_t{stepY} * i) % H) % H;
      tileLines[i] = ic.job->ReadLine(static_cast<int>((shown + H) % H), slot, i);
    }
  } else {
    const uint8_t* const* l = ic.job->ReadLine(static_cast<int>(a % H), slot, 0);
    for (int i = 0; i < ic.tiles; ++i) tileLines[i] = l;
  }

  // Every further vertical repeat is shifted right by S. Derived from the line number so
  // that lines composed out of order on different threads agree.
  int64_t shift = 0;
  if (ic.shiftStep != 0) {
    shift = ((a / H) % W) * (int64_t{ic.shiftStep} % W) % W;
    if (shift < 0) shift += W;
  }
  // The image's end pushed out on the right comes in on the left only once the shift
  // reaches a whole byte; a smaller shift leaves those pixels as they were.
  const bool wrap = shift / c.pixelsPerByte != 0;

  const int64_t spanPixels = ic.repeatWidth ? ic.repeatWidth : W;
  const int64_t base = int64_t{xByte} * 8;  // bit position of the span in the layout line
  const int64_t limit = int64_t{lineBytes} * 8;
  const int64_t srcBytes = ic.bytesPerLine;
  const int64_t lastByte = int64_t{xByte} + ic.spanBytes - 1;  // always printed blank
  for (int p = 0; p < ReceivedJob::kPlanes; ++p) {
    bool any = false;
    for (int i = 0; i < ic.tiles && !any; ++i) any = tileLines[i][p][0] != 0;
    if (!any && !ic.overlap) continue;
    uint8_t* out = slotPlanes[p];
    uint8_t* dst = out + 1;
    if (!out[0]) {
      // First image on this plane in this line: blank it unless the span covers the line.
      if (xByte != 0 || ic.spanBytes < lineBytes)
        std::memset(dst, 0, static_cast<size_t>(lineBytes));
      else if (shift != 0 && !wrap)
        dst[0] = 0;  // the pixels left of a shift of less than a byte
      out[0] = 1;
    }
    if (wrap) {
      const uint8_t* src = tileLines[0][p][0] ? tileLines[0][p] + 1 : nullptr;
      CopyBits(dst, limit, base, src, srcBytes, (W - shift) * bpp, std::min(shift, spanPixels) * bpp);
    }
    for (int i = 0; i < ic.tiles; ++i) {
      const int64_t start = shift + int64_t{i} * W;
      if (start >= spanPixels) break;
      const int64_t count = std::min(W, spanPixels - start);
      const uint8_t* src = tileLines[i][p][0] ? tileLines[i][p] + 1 : nullptr;
      CopyBits(dst, limit, base + start * bpp, src, srcBytes, 0, count * bpp);
    }
    // Also blanks whatever lies past the span's last pixel.
    if (lastByte >= 0 && lastByte < lineBytes) dst[lastByte] = 0;
  }
}

void Layout::ComposeLine(int slot, int64_t line) {
  LayoutComposition* c = CompositionOf(*this);
  Slot& s = slots[slot];
  if (!c || heightPx <= 0) {
    for (auto& plane : s.planes) std::memset(plane.get(), 0, static_cast<size_t>(bytesPerLine) + 1);
    return;
  }
  // A one-image layout at (0, 0) is composed from the global line, so its tile lines and
  // shift go on from copy to copy; other layouts start every copy at their line 0.
  const int64_t y = line % heightPx;
  // One image that is the whole line as stored: the slot hands out the decoded image line
  // itself (presence byte and plane line, as the slot buffers hold them) with the span's
  // last byte blanked in place. It stays valid until this slot is composed again, after
  // the sender has released it.
  if (simple && images.size() == 1 && c->images[0].job && c->images[0].height > 0) {
    const ImageComposition& ic = c->images[0];
    if (ic.tiles == 1 && ic.shiftStep == 0 && !ic.overlap && ic.xByte == 0 && ic.spanBytes == ic.bytesPerLine &&
        ic.bytesPerLine == bytesPerLine && ic.bytesPerLine > 0) {
      const uint8_t* const* l = ic.job->ReadLine(static_cast<int>(line % ic.height), slot, 0);
      for (int p = 0; p < kPlanes; ++p) {
        uint8_t* plane = const_cast<uint8_t*>(l[p]);  // written only when present: this slot's own buffer
        if (plane[0]) plane[ic.spanBytes] = 0;
        c->slotPlanes[slot][p] = plane;
      }
      return;
    }
  }
  // Planes are cleared when an image first writes to them (ComposeItemLine); an absent
  // plane is never sent, so only its presence byte matters.
  for (int p = 0; p < kPlanes; ++p) {
    c->slotPlanes[slot][p] = s.planes[p].get();
    s.planes[p][0] = 0;
  }
  for (size_t k = 0; k < images.size(); ++k) {
    const LayoutImage& im = images[k];
    const int64_t h = im.repeatHeight ? im.repeatHeight : im.height;
    if (!simple && (y < im.y || y >= int64_t{im.y} + h)) continue;
    ComposeItemLine(*c, static_cast<int>(k), c->slotPlanes[slot], slot, simple ? line : y - im.y,
                    c->images[k].xByte, im.stepY, bytesPerLine);
  }
}

// ---------------------------------------------------------------------------------------
// Pipeline

void Layout::StartPrefetch() {
  StopPrefetch();
  prefetchStop.store(false, std::memory_order_release);
  for (Slot& s : slots) {
    s.filled = std::make_unique<platform::Semaphore>(0, 1);
    s.free = std::make_unique<platform::Semaphore>(1, 1);
  }
  for (int j = 0; j < kPrefetchThreads; ++j) {
    char name[16];
    std::snprintf(name, sizeof name, "Prefetch%d", j);
    prefetchThreads[j].Start(name, platform::kDataPathPriority, [this, j] {
      int64_t g = j;
      for (;;) {
        const int s = static_cast<int>(g % kSlots);
        platform::WaitResult r = platform::WaitResult::Timeout;
        while (!prefetchStop.load(std::memory_order_acquire)) {
          r = slots[s].free->Wait(kWaitStepMs);
          if (r != platform::WaitResult::Timeout) break;
        }
        if (prefetchStop.load(std::memory_order_acquire) || r != platform::WaitResult::Signaled) break;
        ComposeLine(s, g);
        slots[s].filled->Release();
        g += kPrefetchThreads;
      }
      HVFlog::Instance().Write(BrevantChannel(), "Prefetch_ThreadFunction#%d end (%d lines)", j,
                               static_cast<int>(g));
    });
  }
}

uint8_t* const* Layout::WaitLine(int64_t line, const OutQControl& control) {
  LayoutComposition* c = CompositionOf(*this);
  const int s = static_cast<int>(line % kSlots);
  if (!c || !slots[s].filled) return nullptr;
  for (;;) {
    if (prefetchStop.load(std::memory_order_acquire)) return nullptr;
    const uint8_t stop = control.stopRequest.load(std::memory_order_acquire);
    if (stop == OutQControl::kStop || stop == OutQControl::kAbort) return nullptr;
    platform::WaitResult r = slots[s].filled->Wait(kWaitStepMs);
    if (r == platform::WaitResult::Signaled) return c->slotPlanes[s];
    if (r == platform::WaitResult::Abandoned) return nullptr;
  }
}

void Layout::ReleaseLine(int64_t line) {
  const int s = static_cast<int>(line % kSlots);
  if (slots[s].free) slots[s].free->Release();
}
