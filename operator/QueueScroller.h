#pragma once
// The vertical scroller of the queue columns (source images and jobs): the rows of a list
// shown top-down from the list's top plus an offset that is never positive. While a finger
// drags the list, a pending delta is added; past either end the list follows the finger
// with a rubber band (the overshoot raised to the power 0.7), and on release the delta is
// committed and the offset settles back into range.
//
// Plain state of one column, used on the interface thread only. Pixels throughout.
#include <cstdint>

class QueueScroller {
 public:
  static constexpr int kBarWidth = 16;      // scroll bar at the right edge
  static constexpr int kBarMargin = 100;    // the bar shows once the content is this much taller
  static constexpr int kFastScrollBand = 48;  // a touch this near the right edge scrolls fast

  // The list's top, its visible height and the row pitch; the row count and offset stay.
  void SetGeometry(int top, int height, int pitch);
  // A new row count; the offset settles into the new range (it is not reset).
  void SetCount(int count);

  int top() const { return top_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  int count() const { return count_; }
  int offset() const { return offset_; }
  int delta() const { return delta_; }
  int content() const { return count_ * pitch_; }

  // The finger moved the list by `delta` pixels since the touch began.
  void SetDelta(int delta) { delta_ = delta; }
  // The drag delta of a fast scroll: the whole content for one list height, opposite to
  // the finger (start y and current y of the finger).
  int FastDelta(int startY, int y) const;
  // Release: the delta is committed and the offset settles.
  void Commit();
  // o > 0 -> 0; past the bottom -> the last page (or 0 when everything fits).
  void Settle();
  void SetOffset(int offset) { offset_ = offset; }

  // The offset the rows are drawn with: the committed offset plus the pending delta, with
  // the rubber band past either end.
  int Shown() const;
  // First and end (exclusive) row visible with the shown offset.
  int FirstRow() const;
  int EndRow() const;
  // The scroll bar is drawn (content at least kBarMargin taller than the list).
  bool HasBar() const { return content() >= height_ + kBarMargin; }
  // Thumb of the scroll bar: length and distance from the list's top.
  void Thumb(int& from, int& length) const;
  // View row under screen y (may be outside 0..count-1).
  int RowAt(int y) const;

  // x^0.7 truncated to an integer (0 for x <= 0).
  static int Rubber(int x);

 private:
  int top_ = 0, height_ = 0, pitch_ = 106, count_ = 0;
  int offset_ = 0, delta_ = 0;
};
