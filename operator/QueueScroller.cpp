/*
 * Keeps one list's committed scroll offset, a pending drag delta, and the geometry and row count
 * that bound them. SetGeometry, SetCount and Commit each end in Settle, so the committed offset is
 * back in range after every one of them. Shown adds the delta with a rubber band past either end,
 * and FirstRow, EndRow and the thumb are derived from that shown offset.
 */
#include "operator/QueueScroller.h"

#include <algorithm>
#include <cmath>

int QueueScroller::Rubber(int x) { return x > 0 ? static_cast<int>(std::pow(static_cast<double>(x), 0.7)) : 0; }

void QueueScroller::SetGeometry(int top, int height, int pitch) {
  top_ = top;
  height_ = std::max(0, height);
  pitch_ = std::max(1, pitch);
  Settle();
}

void QueueScroller::SetCount(int count) {
  count_ = std::max(0, count);
  Settle();
}

int QueueScroller::FastDelta(int startY, int y) const {
  if (height_ <= 0) return 0;
  // One list height of finger travel covers the whole content. For example, with 50 rows of pitch
  // 106 (5300 px) in a 530 px list, a finger 53 px up gives 50*106*53/530 = 530; the 64-bit
  // product keeps count*pitch*distance from overflowing.
  return static_cast<int>(static_cast<int64_t>(count_) * pitch_ * (startY - y) / height_);
}

void QueueScroller::Commit() {
  offset_ += delta_;
  delta_ = 0;
  Settle();
}

void QueueScroller::Settle() {
  const int c = content(), h = height_;
  if (offset_ > 0) offset_ = 0;
  else if (offset_ + c < h) offset_ = c >= h ? h - c : 0;
}

int QueueScroller::Shown() const {
  const int o = offset_, a = delta_, c = content(), h = height_;
  if (a == 0) return o;
  if (o + a > 0) return Rubber(o + a);
  if (o + a + c < h) {
    if (c >= h) return (h - c) - Rubber(h - (o + a + c));
    return o - Rubber(-a);
  }
  return o + a;
}

int QueueScroller::FirstRow() const { return std::max(0, -Shown() / pitch_); }

int QueueScroller::EndRow() const { return std::min(count_, (height_ + pitch_ - 1) / pitch_ + FirstRow() + 1); }

void QueueScroller::Thumb(int& from, int& length) const {
  const int c = std::max(1, content());
  length = static_cast<int>(static_cast<int64_t>(height_) * height_ / c);
  from = static_cast<int>(static_cast<int64_t>(height_) * FirstRow() * pitch_ / c);
}

int QueueScroller::RowAt(int y) const {
  const int d = y - top_ - offset_;
  // Negative distances are floored, so a y just above the list gives -1 rather than 0 (pitch 106,
  // d = -5 gives -1).
  return d < 0 ? -1 - (-d - 1) / pitch_ : d / pitch_;
}
