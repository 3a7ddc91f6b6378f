#pragma once
// Pictures of the rows of a queue column, drawn once and then copied while the column
// scrolls or repaints: laying out a row's texts costs far more than copying its pixels.
//
// A picture is found by a key that covers everything the row shows: the record's bytes
// (id, preview, texts, times, state, copies, failed, incompatible and selected flags) and
// the look it is drawn with (view mode, size, multi-select, which list, skin). A record
// that changes in any drawn byte gets another key, so its row is drawn again; the swipe
// offset, the swipe buttons and the live-job pointer are not part of the picture (the
// column draws the buttons and shifts the copy itself). Pictures not used for the longest
// time make way for new ones.
//
// Interface thread only, like the drawing it serves.
#include <cstdint>
#include <functional>
#include <vector>

class HVFbitmap;
class HVFdc;
struct QueueRecord;

class QueueRowCache {
 public:
  // How a row is drawn, besides its record.
  struct Look {
    int mode = 0;         // view mode 0..2
    int width = 0;        // picture size, pixels
    int height = 0;
    bool multi = false;   // multi-select mode (selection colour, no drag handles)
    int list = 0;         // which list of the column (the printed list draws other texts)
  };

  QueueRowCache() = default;
  ~QueueRowCache();
  QueueRowCache(const QueueRowCache&) = delete;
  QueueRowCache& operator=(const QueueRowCache&) = delete;

  // The key of `record` drawn with `look` under the current skin.
  static uint64_t Key(const QueueRecord& record, const Look& look);

  // The picture of `key`, look.width x look.height pixels; when none is kept, `paint` draws
  // it into a white bitmap of that size at (0, 0) first. Null when no bitmap can be made.
  // The picture stays valid until the next Get or Clear.
  const HVFbitmap* Get(uint64_t key, const Look& look, const std::function<void(HVFdc&)>& paint);

  // At most `pictures` are kept (at least 1); extra ones go at once.
  void SetCapacity(int pictures);
  int capacity() const { return static_cast<int>(capacity_); }
  void Clear();
  int size() const { return static_cast<int>(entries_.size()); }
  // Rows drawn since the cache was made (pictures that were not found).
  uint64_t paints() const { return paints_; }

 private:
  struct Entry {
    uint64_t key = 0;
    HVFbitmap* bitmap = nullptr;
    uint64_t used = 0;  // clock_ at the last Get
  };
  void Trim(size_t keep);

  std::vector<Entry> entries_;  // a few dozen: searched in order
  size_t capacity_ = 32;
  uint64_t clock_ = 0;
  uint64_t paints_ = 0;
};
