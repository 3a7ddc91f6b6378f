// Composition of layout lines from stored images, against lines worked out by hand.
#include <gtest/gtest.h>

#include "layout/LayoutCompose.h"
#include "queues/SourceQ.h"
#include "tests/print/PrintFixture.h"

using printtest::Pack;
using printtest::Unpack;

namespace {

class Compose : public printtest::PrintFixture {
 protected:
  // Composes layout line `g` into slot g mod 32 and returns plane `p` as digits ("-" when
  // the plane is absent).
  static std::string Line(Layout& layout, int64_t g, int p, int bpp) {
    const int slot = static_cast<int>(g % Layout::kSlots);
    layout.ComposeLine(slot, g);
    const uint8_t* plane = CompositionOf(layout)->slotPlanes[slot][p];
    if (!plane[0]) return "-";
    return Unpack(plane + 1, layout.bytesPerLine * 8 / bpp, bpp);
  }
};

// Image A: 6 x 4 pixels, plane 0 on every line, plane 3 on line 2 only.
printtest::ImageSpec ImageA() {
  printtest::ImageSpec a;
  a.width = 6;
  a.height = 4;
  a.planes.resize(8);
  a.planes[0] = {"123012", "230123", "301230", "012301"};
  a.planes[3] = {"", "", "100001", ""};
  return a;
}

// Image B: 5 x 2 pixels, plane 0 only.
printtest::ImageSpec ImageB() {
  printtest::ImageSpec b;
  b.width = 5;
  b.height = 2;
  b.planes.resize(8);
  b.planes[0] = {"12321", "03030"};
  return b;
}

}  // namespace

// A at x 0 repeated over 2.5 widths (15 pixels, tiles at pixels 0, 6 and 12: the second
// starts inside a byte, the third is clipped) with a vertical step of 2 lines; B at x 16,
// y 1, repeated down over 4 lines with a shift step of 2 pixels. 2 bits per pixel, 21
// pixels (6 bytes) per layout line, 5 lines.
TEST_F(Compose, TwoImagesWithRepeatStepAndShiftComposeTheHandWorkedLines) {
  const std::string a = Store(ImageA()), b = Store(ImageB());
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  auto layout = MakeLayout({{a, 6, 4, 0, 0, 15, 0, 0, 2}, {b, 5, 2, 16, 1, 0, 4, 2, 0}}, 2);
  ASSERT_EQ(layout->LoadImages(), 3);
  ASSERT_TRUE(SetupComposition(*layout, 0, 15, 0));
  ASSERT_TRUE(SetupComposition(*layout, 1, 0, 2));
  EXPECT_EQ(layout->widthPx, 21);
  EXPECT_EQ(layout->heightPx, 5);
  EXPECT_EQ(layout->bytesPerLine, 6);
  EXPECT_FALSE(layout->simple);
  const LayoutComposition* c = CompositionOf(*layout);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->images[0].tiles, 3);
  EXPECT_EQ(c->images[0].spanBytes, 4);
  EXPECT_FALSE(c->images[0].overlap);

  struct Expected {
    int64_t g;
    const char* plane0;
    const char* plane3;
  } table[] = {
      //   A: tiles (lines a, a+2, a)  | px 15 | B (shifted from line 2 on)
      {0, "123012301230123" "0" "00000000", "000000100001000" "0" "00000000"},
      {1, "230123012301230" "0" "12321000", "-"},
      {2, "301230123012301" "0" "03030000", "100001000000100" "0" "00000000"},
      {3, "012301230123012" "0" "21123000", "-"},
      {4, "000000000000000" "0" "30030000", "-"},
      {8, "012301230123012" "0" "21123000", "-"},  // second copy, line 3
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.g);
    EXPECT_EQ(Line(*layout, e.g, 0, 2), e.plane0);
    EXPECT_EQ(Line(*layout, e.g, 3, 2), e.plane3);
    EXPECT_EQ(Line(*layout, e.g, 1, 2), "-");
  }
  layout->FreeImages();
  ReleaseComposition(*layout);
}

// 4 bits per pixel: one 3 x 2 image at (0, 0) repeated over 7 pixels (tiles at 0, 3 and 6,
// the second inside a byte) and down over 4 lines with a shift step of 1 pixel, so the
// second vertical repeat starts with the image's last pixel.
TEST_F(Compose, FourBitImageShiftedByLessThanAByteWrapsItsEnd) {
  printtest::ImageSpec s;
  s.width = 3;
  s.height = 2;
  s.bpp = 4;
  s.planes.resize(8);
  s.planes[5] = {"1a3", "b2c"};
  const std::string id = Store(s);
  ASSERT_FALSE(id.empty());
  auto layout = MakeLayout({{id, 3, 2, 0, 0, 7, 4, 1, 0}}, 4);
  ASSERT_EQ(layout->LoadImages(), 3);
  ASSERT_TRUE(SetupComposition(*layout, 0, 7, 1));
  EXPECT_TRUE(layout->simple);
  EXPECT_EQ(layout->bytesPerLine, 4);
  const char* expected[] = {"1a31a310", "b2cb2cb0", "31a31a30", "cb2cb2c0"};
  for (int g = 0; g < 4; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(Line(*layout, g, 5, 4), expected[g]);
    EXPECT_EQ(Line(*layout, g, 0, 4), "-");
  }
  layout->FreeImages();
  ReleaseComposition(*layout);
}

// Overlapping spans: the later image writes its blank plane over the earlier one; an
// image needing more than 64 tiles is left blank.
TEST_F(Compose, OverlapWritesBlankPlanesAndTooManyTilesStayBlank) {
  printtest::ImageSpec wide;
  wide.width = 8;
  wide.height = 1;
  wide.planes.resize(8);
  wide.planes[0] = {"33333333"};
  wide.planes[1] = {"11111111"};
  printtest::ImageSpec narrow;
  narrow.width = 4;
  narrow.height = 1;
  narrow.planes.resize(8);
  narrow.planes[0] = {"2222"};
  const std::string w = Store(wide), n = Store(narrow);
  auto layout = MakeLayout({{w, 8, 1, 0, 0, 0, 0, 0, 0}, {n, 4, 1, 4, 0, 0, 0, 0, 0}}, 2);
  ASSERT_EQ(layout->LoadImages(), 3);
  SetupComposition(*layout, 0, 0, 0);
  SetupComposition(*layout, 1, 0, 0);
  EXPECT_TRUE(CompositionOf(*layout)->images[0].overlap);
  EXPECT_EQ(Line(*layout, 0, 0, 2), "33332222");
  EXPECT_EQ(Line(*layout, 0, 1, 2), "11110000");
  layout->FreeImages();
  ReleaseComposition(*layout);

  auto many = MakeLayout({{n, 4, 1, 0, 0, 4 * 65, 0, 0, 0}}, 2);
  ASSERT_EQ(many->LoadImages(), 3);
  SetupComposition(*many, 0, 4 * 65, 0);
  EXPECT_EQ(CompositionOf(*many)->images[0].tiles, 65);
  EXPECT_EQ(Line(*many, 0, 0, 2), "-");
  many->FreeImages();
  ReleaseComposition(*many);
}

// The pipeline hands the slots out in line order, each composed once per use.
TEST_F(Compose, PrefetchThreadsDeliverLinesInOrderThroughTheSlots) {
  const std::string a = Store(ImageA());
  auto layout = MakeLayout({{a, 6, 4, 0, 0, 0, 0, 0, 0}}, 2);
  ASSERT_EQ(layout->LoadImages(), 3);
  SetupComposition(*layout, 0, 0, 0);
  layout->StartPrefetch();
  const auto rows = ImageA().planes[0];
  for (int64_t g = 0; g < 100; ++g) {
    uint8_t* const* planes = layout->WaitLine(g);
    ASSERT_NE(planes, nullptr);
    ASSERT_EQ(planes[0][0], 1);
    EXPECT_EQ(Unpack(planes[0] + 1, 6, 2), rows[g % 4]) << g;
    layout->ReleaseLine(g);
  }
  layout->StopPrefetch();
  EXPECT_EQ(layout->WaitLine(100), nullptr);
  layout->FreeImages();
  ReleaseComposition(*layout);
}

// Images still being received, and images that cannot be read.
TEST_F(Compose, LoadImagesWaitsForAReceptionAndReportsAMissingImage) {
  const std::string a = Store(ImageA());
  ReceivedJob arriving(*array_);
  arriving.Init(nullptr, false);
  std::strcpy(arriving.id, "1700000000-7");
  arriving.state = ReceivedJob::kReceiving;
  QueueDb& receiving = SourceQ::Instance().Receiving();
  receiving.AddReceived(&arriving, false);
  auto waiting = MakeLayout({{a, 6, 4, 0, 0, 0, 0, 0, 0}, {"1700000000-7", 6, 4, 8, 0, 0, 0, 0, 0}}, 2);
  EXPECT_EQ(waiting->LoadImages(), 1);
  EXPECT_TRUE(waiting->loadedJobs.empty());
  receiving.Lock();
  receiving.Clear(false);
  receiving.Unlock();

  auto layout = MakeLayout({{"123-4", 6, 4, 0, 0, 0, 0, 0, 0}}, 2);
  EXPECT_EQ(layout->LoadImages(), 4);
  EXPECT_EQ(CompositionOf(*layout), nullptr);
}
