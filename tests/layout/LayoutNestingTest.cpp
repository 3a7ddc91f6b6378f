// Automatic nesting: the placement rule on its own and through the editor.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "layout/LayoutEditor.h"
#include "tests/layout/LayoutFixture.h"

namespace {

using Footprint = LayoutEditor::Footprint;

// One table row: the footprints already placed, the new image's size, the area width, the
// horizontal and vertical spacing, and the x and y expected.
struct Case {
  const char* what;
  std::vector<Footprint> placed;
  int32_t w, h, areaWidth, sx, sy;
  int32_t x, y;
};

// Strict comparisons mean footprints that only share an edge do not overlap, as the touching-edges
// case needs.
bool Overlap(const Footprint& a, const Footprint& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

TEST(LayoutNesting, FindPositionFollowsTheCandidateRule) {
  // In the exact-gap case, x 105 is the first image's 100 plus spacing 5, and 105 + 100 + 5 = 210
  // meets the second image exactly. With the second image at 204 that sum passes it, so the image
  // drops to y 60, which is 50 rows plus spacing 10.
  const std::vector<Case> cases = {
      {"first image at the origin", {}, 100, 50, 900, 10, 10, 0, 0},
      {"right of the first with spacing", {{0, 0, 360, 50}}, 360, 50, 902, 10, 10, 370, 0},
      {"touching edges do not overlap", {{0, 0, 100, 50}}, 100, 50, 200, 0, 0, 100, 0},
      {"too wide for the row: below", {{0, 0, 360, 50}, {370, 0, 360, 50}}, 360, 50, 902, 10, 10, 0, 60},
      {"wider than the media: x 0 below", {{0, 0, 100, 50}}, 500, 40, 300, 10, 10, 0, 60},
      {"a gap that fits exactly is used", {{0, 0, 100, 50}, {210, 0, 100, 50}}, 100, 50, 320, 5, 10, 105, 0},
      {"a gap one pixel short is not", {{0, 0, 100, 50}, {204, 0, 100, 50}}, 100, 50, 320, 5, 10, 0, 60},
      {"under the shorter neighbour", {{0, 0, 100, 300}, {110, 0, 100, 50}}, 100, 50, 215, 10, 10, 110, 60},
      {"row below slides left to a taller neighbour", {{0, 0, 100, 300}, {150, 0, 250, 50}}, 80, 40, 420, 10, 10,
       110, 60},
      {"left edge at the top plus spacing", {{200, 0, 100, 100}}, 150, 30, 320, 10, 10, 0, 10},
  };
  // One scratch vector goes to every call and is reused between cases.
  std::vector<uint64_t> scratch;
  for (const Case& c : cases) {
    // Both outputs start at -1, so a call that sets neither fails both checks.
    int32_t x = -1, y = -1;
    LayoutEditor::FindPosition(c.w, c.h, c.placed, c.areaWidth, c.sx, c.sy, scratch, x, y);
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
}

TEST(LayoutNesting, PlacedFootprintsNeverOverlapAndStayInTheWidth) {
  // A fixed seed makes every run place the same 1200 footprints, 20 rounds of 60.
  std::mt19937 rng(7);
  std::vector<uint64_t> scratch;
  for (int round = 0; round < 20; ++round) {
    const int32_t areaWidth = 300 + static_cast<int32_t>(rng() % 900);
    const int32_t sx = static_cast<int32_t>(rng() % 15), sy = static_cast<int32_t>(rng() % 15);
    std::vector<Footprint> placed;
    for (int i = 0; i < 60; ++i) {
      Footprint f{0, 0, 5 + static_cast<int32_t>(rng() % 400), 5 + static_cast<int32_t>(rng() % 200)};
      // About one image in ten is wider than the area; such an image can only fit at x 0, so the
      // width check skips x 0.
      if (rng() % 10 == 0) f.w = areaWidth + 50;  // wider than the media
      LayoutEditor::FindPosition(f.w, f.h, placed, areaWidth, sx, sy, scratch, f.x, f.y);
      if (f.x != 0) {
        EXPECT_LE(f.x + f.w, areaWidth);
      }
      // ASSERT ends the test at the first overlap, naming the round and image.
      for (const Footprint& p : placed) ASSERT_FALSE(Overlap(f, p)) << "round " << round << " image " << i;
      placed.push_back(f);
    }
  }
}

// The drawing area of the main page is 902 pixels wide; a media width of 902 mm makes one
// pixel one millimetre.
TEST_F(LayoutTest, ThreeImagesOfFourTenthsTheWidthNestInTwoRows) {
  SetMediaWidth(902);
  auto editor = NewEditor();
  ASSERT_EQ(editor->W(), 902);
  editor->UpdateScale();
  // At 360 dpi these pixel counts make a 360 x 50 mm tile, which at one millimetre per pixel is
  // 360 x 50 editor pixels.
  const std::string id = StoreImage("tenths", Px(360), Px(50));
  ASSERT_FALSE(id.empty());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor->AddImage(editor->count(), id.c_str(), 0, 0, 0, 0, 0, 0));
  const int32_t w = editor->image(0).tileW, h = editor->image(0).tileH;
  ASSERT_EQ(w, 360);
  ASSERT_EQ(h, 50);
  // Two 360-wide tiles with spacing 10 end at 730, and a third would end at 1090, past 902, so it
  // starts a new row at 50 + 10.
  const int32_t expected[3][2] = {{0, 0}, {w + 10, 0}, {0, h + 10}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(editor->image(i).x, expected[i][0]) << i;
    EXPECT_EQ(editor->image(i).y, expected[i][1]) << i;
  }
  // Scattered by hand, Nest puts them back, and one undo step scatters them again.
  for (int i = 0; i < 3; ++i) editor->image(i).x = 500, editor->image(i).y = 300 * i;
  editor->Nest();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(editor->image(i).x, expected[i][0]) << i;
  // Nest recorded exactly one undo step and the adds recorded none, so a single Undo restores the
  // scattered positions and leaves nothing more to undo.
  undo_.Undo();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(editor->image(i).y, 300 * i) << i;
  EXPECT_FALSE(undo_.CanUndo());
}

TEST_F(LayoutTest, ImageWiderThanTheMediaRepeatsAcrossItFromXZero) {
  SetMediaWidth(902);
  auto editor = NewEditor();
  const std::string small = StoreImage("small", Px(360), Px(50));
  const std::string wide = StoreImage("wide", Px(1000), Px(40));
  ASSERT_TRUE(editor->AddImage(0, small.c_str(), 0, 0, 0, 0, 0, 0));
  ASSERT_TRUE(editor->AddImage(1, wide.c_str(), 0, 0, 0, 0, 0, 0));
  const EditorImage& e = editor->image(1);
  EXPECT_EQ(e.tileW, 1000);
  EXPECT_EQ(e.repeatX, 902);  // the media width in mm
  EXPECT_EQ(e.footW, 902);
  EXPECT_EQ(e.x, 0);
  // The wide image goes below the small one: 50 rows plus spacing 10.
  EXPECT_EQ(e.y, 60);
}

TEST_F(LayoutTest, ChangingTheMediaWidthRemeasuresAndNestsAgain) {
  SetMediaWidth(902);
  auto editor = NewEditor();
  const std::string id = StoreImage("tenths", Px(360), Px(50));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor->AddImage(i, id.c_str(), 0, 0, 0, 0, 0, 0));
  ASSERT_EQ(editor->image(2).y, 60);

  SetMediaWidth(1804);  // two millimetres per pixel: all three fit in one row
  editor->MediaWidthChanged();
  EXPECT_DOUBLE_EQ(editor->scale(), 2.0);
  // At two millimetres per pixel the tiles halve to 180 x 25; with spacing 10 they start at 0, 190
  // and 380, and the last ends at 560, well inside 902.
  const int32_t expected[3] = {0, 190, 380};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(editor->image(i).tileW, 180);
    EXPECT_EQ(editor->image(i).footH, 25);
    EXPECT_EQ(editor->image(i).x, expected[i]) << i;
    EXPECT_EQ(editor->image(i).y, 0) << i;
  }
}
