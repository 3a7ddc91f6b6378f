#include "operator/QueueRowCache.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFskin.h"
#include "queues/QueueRecord.h"

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

inline uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
inline uint64_t Round(uint64_t acc, uint64_t word) { return Rotl(acc + word * kPrime2, 31) * kPrime1; }
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The drawn bytes run from the start of the record to the live-job pointer; the swipe
// offset and the button codes after it are drawn by the column, not kept in the picture.
constexpr size_t kDrawnBytes = offsetof(QueueRecord, liveJob);
static_assert(kDrawnBytes % 32 == 8, "four lanes of whole words, then one word");

}  // namespace

QueueRowCache::~QueueRowCache() { Clear(); }

uint64_t QueueRowCache::Key(const QueueRecord& r, const Look& look) {
  // Four independent lanes keep the multiplier busy: about 40 KB per row in a few
  // microseconds.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  uint64_t a = kPrime1, b = kPrime2, c = 0, d = ~kPrime1;
  size_t i = 0;
  for (; i + 32 <= kDrawnBytes; i += 32) {
    a = Round(a, Load64(p + i));
    b = Round(b, Load64(p + i + 8));
    c = Round(c, Load64(p + i + 16));
    d = Round(d, Load64(p + i + 24));
  }
  for (; i + 8 <= kDrawnBytes; i += 8) a = Round(a, Load64(p + i));
  uint64_t h = Rotl(a, 1) + Rotl(b, 7) + Rotl(c, 12) + Rotl(d, 18);
  const uint64_t flags = uint64_t{r.incompatible} | uint64_t{r.selected} << 8;
  const uint64_t shape = static_cast<uint64_t>(look.mode & 0xFF) | static_cast<uint64_t>(look.list & 0xFF) << 8 |
                         static_cast<uint64_t>(look.multi ? 1 : 0) << 16 |
                         static_cast<uint64_t>(look.width & 0xFFFF) << 24 |
                         static_cast<uint64_t>(look.height & 0xFFFF) << 40;
  for (uint64_t v : {flags, shape, uint64_t{HVFskin::Generation()}}) h = Round(h ^ v, v + kPrime1);
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  return h;
}

const HVFbitmap* QueueRowCache::Get(uint64_t key, const Look& look, const std::function<void(HVFdc&)>& paint) {
  ++clock_;
  for (Entry& e : entries_) {
    if (e.key == key && e.bitmap->width() == look.width && e.bitmap->height() == look.height) {
      e.used = clock_;
      return e.bitmap;
    }
  }
  if (look.width <= 0 || look.height <= 0) return nullptr;
  // Room for one more: the picture used longest ago goes, and its bitmap is reused when it
  // has the right size.
  HVFbitmap* bitmap = nullptr;
  if (entries_.size() >= capacity_) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& x, const Entry& y) { return x.used < y.used; });
    if (oldest->bitmap->width() == look.width && oldest->bitmap->height() == look.height) {
      bitmap = oldest->bitmap;
    } else {
      delete oldest->bitmap;
    }
    entries_.erase(oldest);
  }
  if (!bitmap) bitmap = HVFbitmap::Create(look.width, look.height);
  if (!bitmap) return nullptr;
  bitmap->Fill(0xFFFFFFFF);
  {
    HVFdc dc(bitmap);
    paint(dc);
  }
  bitmap->Changed();
  ++paints_;
  entries_.push_back(Entry{key, bitmap, clock_});
  return bitmap;
}

void QueueRowCache::SetCapacity(int pictures) {
  capacity_ = static_cast<size_t>(std::max(1, pictures));
  Trim(capacity_);
}

void QueueRowCache::Clear() { Trim(0); }

void QueueRowCache::Trim(size_t keep) {
  while (entries_.size() > keep) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& x, const Entry& y) { return x.used < y.used; });
    delete oldest->bitmap;
    entries_.erase(oldest);
  }
}
