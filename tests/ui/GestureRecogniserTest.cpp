/*
 * Tests how GestureRecogniser turns raw presses, moves and releases into gestures. Click and
 * BackgroundPress pair presses into double taps only when the second comes sooner than a limit,
 * and Click also requires it to be near the first. Down, Move and Up track a press point and a
 * cursor: moves while down become drags, or swipes when they go far enough to the left.
 * LongPressCheck reports a long press only while the finger stays near the press point. Most cases
 * build a fresh recogniser, so no state carries over between them.
 */
#include "framework/platform/window/GestureRecogniser.h"

#include <gtest/gtest.h>

namespace {

using platform::Gesture;
using platform::GestureRecogniser;

// Turns gestures into text so that EXPECT_STREQ prints readable names on failure; "?" covers
// values outside the enum.
const char* Name(Gesture g) {
  switch (g) {
    case Gesture::None: return "none";
    case Gesture::Press: return "press";
    case Gesture::DoubleTap: return "double";
    case Gesture::LongPress: return "long";
    case Gesture::Swipe: return "swipe";
    case Gesture::Drag: return "drag";
    case Gesture::Release: return "release";
  }
  return "?";
}

TEST(GestureRecogniser, SecondClickIsADoubleClickOnlyWithinTimeAndDistance) {
  constexpr uint64_t kMs = GestureRecogniser::kDoubleClickMs;
  constexpr int kPx = GestureRecogniser::kDoubleClickDistance;
  struct Case {
    uint64_t after;
    int dx, dy;
    Gesture expect;
  } cases[] = {
      {kMs - 1, 0, 0, Gesture::DoubleTap},   {kMs, 0, 0, Gesture::Press},
      {1, kPx, -kPx, Gesture::DoubleTap},    {1, kPx + 1, 0, Gesture::Press},
      {1, 0, -(kPx + 1), Gesture::Press},    {0, 0, 0, Gesture::DoubleTap},
  };
  for (const Case& c : cases) {
    GestureRecogniser g;
    // A first click is always a press.
    ASSERT_EQ(g.Click(1000, 100, 100), Gesture::Press);
    EXPECT_STREQ(Name(g.Click(1000 + c.after, 100 + c.dx, 100 + c.dy)), Name(c.expect))
        << "after " << c.after << " ms, moved " << c.dx << "," << c.dy;
  }
}

TEST(GestureRecogniser, ClickAfterADoubleClickStartsANewPair) {
  GestureRecogniser g;
  std::string seen;
  // Clicks 100 ms apart at one point: a double click uses up its pair, so the third click is a
  // press again.
  for (uint64_t t : {1000, 1100, 1200, 1300, 1400}) seen += std::string(Name(g.Click(t, 5, 5))) + " ";
  EXPECT_EQ(seen, "press double press double press ");
}

TEST(GestureRecogniser, BackgroundDoubleTapNeedsTheSecondPressSoonerThanTheLimit) {
  constexpr uint64_t kMs = GestureRecogniser::kDoubleTapMs;
  struct Case {
    uint64_t after;
    Gesture expect;
  } cases[] = {{kMs - 1, Gesture::DoubleTap}, {kMs, Gesture::Press}, {kMs + 500, Gesture::Press}};
  for (const Case& c : cases) {
    GestureRecogniser g;
    ASSERT_EQ(g.BackgroundPress(5000), Gesture::Press);
    EXPECT_STREQ(Name(g.BackgroundPress(5000 + c.after)), Name(c.expect)) << "after " << c.after << " ms";
  }
  // A double tap forgets the press before it: a third quick press is a press again, and
  // the one after that pairs with it.
  GestureRecogniser g;
  std::string seen;
  // Presses 150 ms apart pair up two by two.
  for (uint64_t t : {1000, 1150, 1300, 1450}) seen += std::string(Name(g.BackgroundPress(t))) + " ";
  EXPECT_EQ(seen, "press double press double ");
}

TEST(GestureRecogniser, MovesWhileDownAreDragsAndFarLeftOnesSwipes) {
  constexpr int kFar = GestureRecogniser::kSwipeDistance;
  constexpr int kSlant = GestureRecogniser::kSwipeSlant;
  const int px = 1000, py = 500;
  struct Case {
    int x, y;
    bool buttonDown;
    Gesture expect;
  } cases[] = {
      {px - kFar - 1, py, true, Gesture::Swipe},
      {px - kFar, py, true, Gesture::Drag},
      {px - kFar - 1, py + kSlant - 1, true, Gesture::Swipe},
      {px - kFar - 1, py + kSlant, true, Gesture::Drag},
      {px - kFar - 1, py - kSlant + 1, true, Gesture::Swipe},
      {px - kFar - 1, py - kSlant, true, Gesture::Drag},
      {px + kFar + 1, py, true, Gesture::Drag},  // to the right: never a swipe
      {px + 1, py, false, Gesture::None},        // button up: the cursor only follows
  };
  for (const Case& c : cases) {
    GestureRecogniser g;
    g.Down(px, py);
    EXPECT_STREQ(Name(g.Move(c.x, c.y, c.buttonDown)), Name(c.expect)) << c.x << "," << c.y;
    // The cursor follows every move, whatever the gesture.
    EXPECT_EQ(g.cursorX(), c.x);
    EXPECT_EQ(g.cursorY(), c.y);
  }
  GestureRecogniser idle;
  // Move with no Down first reports nothing.
  EXPECT_EQ(idle.Move(10, 10, true), Gesture::None);  // no press seen
}

TEST(GestureRecogniser, LongPressOnlyWhileTheFingerStaysNearThePressPoint) {
  constexpr int kSlop = GestureRecogniser::kLongPressSlop;
  struct Case {
    int dx, dy;
    bool buttonDown;
    Gesture expect;
  } cases[] = {
      {0, 0, true, Gesture::LongPress},
      {kSlop - 1, -(kSlop - 1), true, Gesture::LongPress},
      {kSlop, 0, true, Gesture::None},
      {0, -kSlop, true, Gesture::None},
      {kSlop, 0, false, Gesture::None},  // a move with the button up still moves the cursor
  };
  for (const Case& c : cases) {
    GestureRecogniser g;
    g.Down(200, 200);
    g.Move(200 + c.dx, 200 + c.dy, c.buttonDown);
    EXPECT_STREQ(Name(g.LongPressCheck()), Name(c.expect)) << c.dx << "," << c.dy;
    // The press point stays at 200 whatever the finger does.
    EXPECT_EQ(g.pressX(), 200);
  }
}

TEST(GestureRecogniser, ReleaseEndsATouchOnce) {
  GestureRecogniser g;
  // Up without a Down reports nothing.
  EXPECT_EQ(g.Up(1, 1), Gesture::None);  // no press seen
  g.Down(5, 6);
  EXPECT_TRUE(g.IsDown());
  EXPECT_EQ(g.Up(7, 8), Gesture::Release);
  EXPECT_FALSE(g.IsDown());
  EXPECT_EQ(g.cursorX(), 7);
  // A second Up after the release reports nothing.
  EXPECT_EQ(g.Up(7, 8), Gesture::None);
  EXPECT_EQ(g.Move(100, 8, true), Gesture::None);  // moves after the release are no drags
}

}  // namespace
