// The scroller of the queue columns: rubber band past either end, settling, visible rows,
// the scroll bar's presence and fast scrolling.
#include <gtest/gtest.h>

#include "operator/QueueScroller.h"

namespace {

QueueScroller Make(int count, int offset = 0) {
  QueueScroller s;
  s.SetGeometry(100, 500, 100);  // list top 100, 500 visible, pitch 100
  s.SetCount(count);
  s.SetOffset(offset);
  return s;
}

TEST(QueueScroller, ShownOffsetFollowsTheFingerWithARubberBandPastEitherEnd) {
  struct Case {
    int count, offset, delta, shown;
  } cases[] = {
      {10, 0, -200, -200},      // inside the range: as dragged
      {10, 0, 50, 15},          // past the top: 50^0.7
      {10, -300, -300, -525},   // past the bottom of a long list: (h - c) - (h - (o + a + c))^0.7
      {3, 0, -50, -15},         // a list shorter than the view pulled up: o - (-a)^0.7
      {3, 0, 80, 21},           // ... and down
      {0, 0, -40, -13},         // no rows: touches still scroll
  };
  for (const Case& c : cases) {
    QueueScroller s = Make(c.count, c.offset);
    s.SetDelta(c.delta);
    EXPECT_EQ(s.Shown(), c.shown) << c.count << " " << c.offset << " " << c.delta;
  }
}

TEST(QueueScroller, ReleaseCommitsAndSettlesIntoRange) {
  struct Case {
    int count, offset, delta, settled;
  } cases[] = {
      {10, 0, -200, -200}, {10, 0, 60, 0}, {10, -300, -400, -500}, {3, 0, -50, 0}, {0, 0, -40, 0},
  };
  for (const Case& c : cases) {
    QueueScroller s = Make(c.count, c.offset);
    s.SetDelta(c.delta);
    s.Commit();
    EXPECT_EQ(s.offset(), c.settled) << c.count << " " << c.delta;
    EXPECT_EQ(s.delta(), 0);
  }
  // Rows removed under a scrolled list: the offset comes back into range, not to the top.
  QueueScroller s = Make(10, -500);
  s.SetCount(8);
  EXPECT_EQ(s.offset(), -300);
}

TEST(QueueScroller, VisibleRowsBarAndFastScroll) {
  QueueScroller s = Make(10, -250);
  EXPECT_EQ(s.FirstRow(), 2);
  EXPECT_EQ(s.EndRow(), 8);
  EXPECT_EQ(s.RowAt(100 + 260), 5);  // screen y below the list top, offset -250
  // The bar shows once the content is at least 100 pixels taller than the list.
  EXPECT_TRUE(Make(6).HasBar());
  EXPECT_FALSE(Make(5).HasBar());
  int from = 0, length = 0;
  s.Thumb(from, length);
  EXPECT_EQ(length, 250);
  EXPECT_EQ(from, 100);
  // Fast scroll: the whole content for one list height, opposite to the finger.
  EXPECT_EQ(s.FastDelta(300, 250), 100);
  EXPECT_EQ(s.FastDelta(300, 800), -1000);
}

}  // namespace
