// Composition of layout lines from stored images, against lines worked out by hand.
#include <gtest/gtest.h>

#include "print/LayoutCompose.h"
#include "queues/QueueDb.h"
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

// Image C: 8 x 3 pixels, plane 1 only; its second byte differs from its first on every line.
printtest::ImageSpec ImageC() {
  printtest::ImageSpec c;
  c.width = 8;
  c.height = 3;
  c.planes.resize(8);
  c.planes[1] = {"11112222", "22223333", "33331111"};
  return c;
}

// Planes present in a composed line, as digits ("02": planes 0 and 2).
std::string PresentPlanes(Layout& layout, int64_t g) {
  const int slot = static_cast<int>(g % Layout::kSlots);
  layout.ComposeLine(slot, g);
  std::string present;
  for (int p = 0; p < Layout::kPlanes; ++p)
    if (CompositionOf(layout)->slotPlanes[slot][p][0]) present += static_cast<char>('0' + p);
  return present;
}

}  // namespace

// A at x 0 repeated over 2.5 widths (15 pixels in a 4-byte span: tiles at pixels 0, 6 and
// 12, the second starting inside a byte, the third clipped, then the span's last byte
// blanked) with a vertical step of 2 lines; B at x 16, y 1, repeated down over 4 lines with
// a shift step of 2 pixels (less than a byte: its wrapped end is not written, pixels 16
// and 17 stay blank). B's 2-byte span ends in a blank byte too. 2 bits per pixel, 21
// pixels (6 bytes) per layout line, 5 lines; the second copy starts again at line 0.
TEST_F(Compose, TwoImagesWithRepeatStepAndShiftComposeTheHandWorkedLines) {
  const std::string a = Store(ImageA()), b = Store(ImageB());
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  auto layout = MakeLayout({{a, 6, 4, 0, 0, 15, 0, 0, 2}, {b, 5, 2, 16, 1, 0, 4, 2, 0}}, 2);
  ASSERT_EQ(layout->LoadImages(modes_, *receiving_), 3);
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
      //   A: tiles (lines a, a+2), last byte | B
      {0, "123012301230" "0000" "00000000", "000000100001" "0000" "00000000"},
      {1, "230123012301" "0000" "1232" "0000", "-"},
      {2, "301230123012" "0000" "0303" "0000", "100001000000" "0000" "00000000"},
      {3, "012301230123" "0000" "0012" "0000", "-"},
      {4, "000000000000" "0000" "0003" "0000", "-"},
      {8, "012301230123" "0000" "0012" "0000", "-"},  // second copy, line 3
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

// The last byte of every image's output span is blank, whatever the path: a one-image
// layout handed out as stored, repeats, an image placed off the line's start, side by side.
TEST_F(Compose, LastByteOfEveryImageSpanIsBlank) {
  printtest::ImageSpec d;  // 4 bits per pixel, 4 pixels (2 bytes)
  d.width = 4;
  d.height = 1;
  d.bpp = 4;
  d.planes.resize(8);
  d.planes[1] = {"1a3b"};
  printtest::ImageSpec n;  // 4 pixels, one byte at 2 bits per pixel
  n.width = 4;
  n.height = 1;
  n.planes.resize(8);
  n.planes[1] = {"2222"};
  const std::string cId = Store(ImageC()), dId = Store(d), nId = Store(n);
  ASSERT_FALSE(cId.empty() || dId.empty() || nId.empty());
  struct Case {
    const char* what;
    std::vector<Placement> placements;
    int bpp;
    const char* plane1;
  } cases[] = {
      {"one image as stored", {{cId, 8, 3, 0, 0, 0, 0, 0, 0}}, 2, "11110000"},
      {"one image, 4 bits per pixel", {{dId, 4, 1, 0, 0, 0, 0, 0, 0}}, 4, "1a00"},
      {"repeat width 2.5 x W", {{cId, 8, 3, 0, 0, 20, 0, 0, 0}}, 2, "1111222211112222" "0000"},
      {"placed at x 4", {{cId, 8, 3, 4, 0, 0, 0, 0, 0}}, 2, "0000" "11110000"},
      {"side by side", {{cId, 8, 3, 0, 0, 0, 0, 0, 0}, {nId, 4, 1, 8, 0, 0, 0, 0, 0}}, 2, "11110000" "0000"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto layout = MakeLayout(k.placements, k.bpp);
    ASSERT_EQ(layout->LoadImages(modes_, *receiving_), 3);
    for (size_t i = 0; i < k.placements.size(); ++i)
      ASSERT_TRUE(SetupComposition(*layout, static_cast<int>(i), k.placements[i].repeatWidth, 0));
    EXPECT_EQ(Line(*layout, 0, 1, k.bpp), k.plane1);
    layout->FreeImages();
    ReleaseComposition(*layout);
  }
}

// A one-image layout at (0, 0) is composed from the global line, so tile lines and the
// shift go on from copy to copy; a layout of more images starts every copy at its line 0.
// C is 3 lines tall and repeated down over 5, so a copy ends in the middle of the image.
TEST_F(Compose, OneImageLayoutGoesOnAcrossCopiesOthersStartAgain) {
  const std::string cId = Store(ImageC()), bId = Store(ImageB());
  ASSERT_FALSE(cId.empty() || bId.empty());
  struct Case {
    const char* what;
    std::vector<Placement> placements;
    const char* lines[5];  // plane 1, first 8 pixels, of lines g = 0, 4, 5, 7, 10
  } cases[] = {
      {"one image", {{cId, 8, 3, 0, 0, 0, 5, 0, 0}}, {"11110000", "22220000", "33330000", "22220000", "22220000"}},
      {"one image and another",
       {{cId, 8, 3, 0, 0, 0, 5, 0, 0}, {bId, 5, 2, 8, 0, 0, 0, 0, 0}},
       {"11110000", "22220000", "11110000", "33330000", "11110000"}},
  };
  const int64_t lines[] = {0, 4, 5, 7, 10};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto layout = MakeLayout(k.placements, 2);
    ASSERT_EQ(layout->LoadImages(modes_, *receiving_), 3);
    EXPECT_EQ(layout->heightPx, 5);
    for (size_t i = 0; i < k.placements.size(); ++i) ASSERT_TRUE(SetupComposition(*layout, static_cast<int>(i), 0, 0));
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(lines[i]);
      EXPECT_EQ(Line(*layout, lines[i], 1, 2).substr(0, 8), k.lines[i]);
    }
    layout->FreeImages();
    ReleaseComposition(*layout);
  }
}

// 4 bits per pixel: one 3 x 2 image at (0, 0) repeated over 7 pixels (tiles at 0, 3 and 6,
// the second inside a byte) and down over 4 lines with a shift step of 1 pixel. The shift
// goes on in the second copy (lines 4 to 7): 0, 0, 1, 1, 2, 2, 0, 0 pixels. Below one
// byte the shifted-out end is not brought in on the left; from one byte on it is.
TEST_F(Compose, FourBitImageShiftGoesOnAcrossCopies) {
  printtest::ImageSpec s;
  s.width = 3;
  s.height = 2;
  s.bpp = 4;
  s.planes.resize(8);
  s.planes[5] = {"1a3", "b2c"};
  const std::string id = Store(s);
  ASSERT_FALSE(id.empty());
  auto layout = MakeLayout({{id, 3, 2, 0, 0, 7, 4, 1, 0}}, 4);
  ASSERT_EQ(layout->LoadImages(modes_, *receiving_), 3);
  ASSERT_TRUE(SetupComposition(*layout, 0, 7, 1));
  EXPECT_TRUE(layout->simple);
  EXPECT_EQ(layout->bytesPerLine, 4);
  const char* expected[] = {"1a31a300", "b2cb2c00", "01a31a00", "0b2cb200",
                            "a31a3100", "2cb2cb00", "1a31a300", "b2cb2c00"};
  for (int g = 0; g < 8; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(Line(*layout, g, 5, 4), expected[g]);
    EXPECT_EQ(Line(*layout, g, 0, 4), "-");
  }
  layout->FreeImages();
  ReleaseComposition(*layout);
}

// The shifted-out end of the image comes in on the left only when the shift reaches a whole
// byte. One line of 6 pixels at 4 bits per pixel repeated over 8, so every line is a
// further vertical repeat: the shift is line x step modulo 6.
TEST_F(Compose, ShiftedEndWrapsOnlyFromAWholeByteOn) {
  printtest::ImageSpec e;
  e.width = 6;
  e.height = 1;
  e.bpp = 4;
  e.planes.resize(8);
  e.planes[2] = {"123456"};
  const std::string id = Store(e);
  ASSERT_FALSE(id.empty());
  struct Case {
    int step;
    int64_t g;
    const char* plane2;
  } cases[] = {
      {1, 0, "12345600"},  // no shift
      {1, 1, "01234500"},  // 1 pixel: under a byte, the left stays blank
      {2, 1, "56123400"},  // one byte
      {3, 1, "45612300"},  // one byte and a half: the tile starts inside a byte
      {1, 2, "56123400"},  // the steps add up
      {1, 7, "01234500"},  // 7 x 1 modulo 6
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "step " << k.step << " line " << k.g);
    auto layout = MakeLayout({{id, 6, 1, 0, 0, 8, 0, k.step, 0}}, 4);
    ASSERT_EQ(layout->LoadImages(modes_, *receiving_), 3);
    ASSERT_TRUE(SetupComposition(*layout, 0, 8, k.step));
    EXPECT_EQ(Line(*layout, k.g, 2, 4), k.plane2);
    layout->FreeImages();
    ReleaseComposition(*layout);
  }
}

// Images overlap when the earlier one's x, or its x plus its repeat width, lies strictly
// inside the later one's span; the search for an image stops at its first overlap. Images
// that only share an x (rows nested below each other) do not overlap. An overlapping image
// writes all 8 planes (its absent ones blank); others send only the planes they have.
TEST_F(Compose, OverlapFollowsTheEarlierImagesEdgesAndStopsAtTheFirst) {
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
  ASSERT_FALSE(w.empty() || n.empty());
  const Placement w0{w, 8, 1, 0, 0, 0, 0, 0, 0}, w2{w, 8, 1, 2, 0, 0, 0, 0, 0}, w8{w, 8, 1, 8, 0, 0, 0, 0, 0};
  const Placement n4{n, 4, 1, 4, 0, 0, 0, 0, 0}, n2{n, 4, 1, 2, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    std::vector<Placement> placements;
    std::vector<bool> overlap;
    const char* planesLine0;
  } cases[] = {
      {"later image inside the earlier one", {w0, n4}, {false, false}, "01"},
      {"earlier x inside the later span", {n4, w0}, {true, true}, "01234567"},
      {"nested rows sharing x 0", {w0, {n, 4, 1, 0, 1, 0, 0, 0, 0}}, {false, false}, "01"},
      {"repeat end inside the later span", {{n, 4, 1, 0, 0, 12, 0, 0, 0}, w8}, {true, true}, "01234567"},
      {"repeat end touching the later span", {{n, 4, 1, 0, 0, 8, 0, 0, 0}, w8}, {false, false}, "01"},
      {"search stops at the first overlap", {n4, w0, w2}, {true, true, false}, "01234567"},
      {"a later pair", {w0, n4, n2}, {false, true, true}, "01234567"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto layout = MakeLayout(k.placements, 2);
    ASSERT_EQ(layout->LoadImages(modes_, *receiving_), 3);
    for (size_t i = 0; i < k.placements.size(); ++i)
      ASSERT_TRUE(SetupComposition(*layout, static_cast<int>(i), k.placements[i].repeatWidth, 0));
    std::vector<bool> flags;
    for (const ImageComposition& ic : CompositionOf(*layout)->images) flags.push_back(ic.overlap);
    EXPECT_EQ(flags, k.overlap);
    EXPECT_EQ(PresentPlanes(*layout, 0), k.planesLine0);
    layout->FreeImages();
    ReleaseComposition(*layout);
  }

  // The later image writes its blank plane over the earlier one: the wide image at x 4
  // lies inside the narrow one's 12-pixel repeat.
  auto layout = MakeLayout({{w, 8, 1, 4, 0, 0, 0, 0, 0}, {n, 4, 1, 0, 0, 12, 0, 0, 0}}, 2);
  ASSERT_EQ(layout->LoadImages(modes_, *receiving_), 3);
  ASSERT_TRUE(SetupComposition(*layout, 0, 0, 0));
  ASSERT_TRUE(SetupComposition(*layout, 1, 12, 0));
  EXPECT_EQ(Line(*layout, 0, 0, 2), "222222220000");
  EXPECT_EQ(Line(*layout, 0, 1, 2), "000000000000");
  EXPECT_EQ(Line(*layout, 0, 2, 2), "000000000000");
  layout->FreeImages();
  ReleaseComposition(*layout);
}

// An image needing more than 64 tiles is left blank.
TEST_F(Compose, TooManyTilesStayBlank) {
  printtest::ImageSpec narrow;
  narrow.width = 4;
  narrow.height = 1;
  narrow.planes.resize(8);
  narrow.planes[0] = {"2222"};
  const std::string n = Store(narrow);
  auto many = MakeLayout({{n, 4, 1, 0, 0, 4 * 65, 0, 0, 0}}, 2);
  ASSERT_EQ(many->LoadImages(modes_, *receiving_), 3);
  SetupComposition(*many, 0, 4 * 65, 0);
  EXPECT_EQ(CompositionOf(*many)->images[0].tiles, 65);
  EXPECT_EQ(Line(*many, 0, 0, 2), "-");
  many->FreeImages();
  ReleaseComposition(*many);
}

// The pipeline hands the slots out in line order, each composed once per use (the last
// byte of the image's span, pixels 4 and 5, blank).
TEST_F(Compose, PrefetchThreadsDeliverLinesInOrderThroughTheSlots) {
  const std::string a = Store(ImageA());
  auto layout = MakeLayout({{a, 6, 4, 0, 0, 0, 0, 0, 0}}, 2);
  ASSERT_EQ(layout->LoadImages(modes_, *receiving_), 3);
  SetupComposition(*layout, 0, 0, 0);
  layout->StartPrefetch();
  const auto rows = ImageA().planes[0];
  for (int64_t g = 0; g < 100; ++g) {
    uint8_t* const* planes = layout->WaitLine(g, control_);
    ASSERT_NE(planes, nullptr);
    ASSERT_EQ(planes[0][0], 1);
    EXPECT_EQ(Unpack(planes[0] + 1, 6, 2), rows[g % 4].substr(0, 4) + "00") << g;
    layout->ReleaseLine(g);
  }
  layout->StopPrefetch();
  EXPECT_EQ(layout->WaitLine(100, control_), nullptr);
  layout->FreeImages();
  ReleaseComposition(*layout);
}

// Images still being received, and images that cannot be read.
TEST_F(Compose, LoadImagesWaitsForAReceptionAndReportsAMissingImage) {
  const std::string a = Store(ImageA());
  ReceivedJob arriving(*array_, &modes_);
  arriving.Init(nullptr, false);
  std::strcpy(arriving.id, "1700000000-7");
  arriving.state = ReceivedJob::kReceiving;
  QueueDb& receiving = *receiving_;
  receiving.AddReceived(&arriving, false);
  auto waiting = MakeLayout({{a, 6, 4, 0, 0, 0, 0, 0, 0}, {"1700000000-7", 6, 4, 8, 0, 0, 0, 0, 0}}, 2);
  EXPECT_EQ(waiting->LoadImages(modes_, *receiving_), 1);
  EXPECT_TRUE(waiting->loadedJobs.empty());
  receiving.Lock();
  receiving.Clear(false);
  receiving.Unlock();

  auto layout = MakeLayout({{"123-4", 6, 4, 0, 0, 0, 0, 0, 0}}, 2);
  EXPECT_EQ(layout->LoadImages(modes_, *receiving_), 4);
  EXPECT_EQ(CompositionOf(*layout), nullptr);
}
