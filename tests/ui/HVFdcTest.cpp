#include "framework/draw/HVFdc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "framework/ui/HVFflags.h"
#include "tests/ui/ReferenceBlur.h"
#include "tests/ui/UiFixture.h"

namespace {

// A 30 x 30 frame picture with a colour per slice: corners red, green, blue, white; edges
// grey; centre yellow.
HVFbitmap* SlicedPicture() {
  HVFbitmap* b = HVFbitmap::Create(30, 30);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      int col = x < 10 ? 0 : x < 20 ? 1 : 2, row = y < 10 ? 0 : y < 20 ? 1 : 2;
      uint32_t c = 0xFF808080u;
      if (col == 1 && row == 1) c = 0xFFFFFF00u;
      if (col == 0 && row == 0) c = 0xFFFF0000u;
      if (col == 2 && row == 0) c = 0xFF00FF00u;
      if (col == 0 && row == 2) c = 0xFF0000FFu;
      if (col == 2 && row == 2) c = 0xFFFFFFFFu;
      b->SetPixel(x, y, c);
    }
  }
  return b;
}

TEST(HVFdc, NineSliceKeepsCornersAndStretchesEdgesAndCentre) {
  HVFbitmap* pic = SlicedPicture();
  HVFbitmap* target = HVFbitmap::Create(100, 60);
  target->Fill(0xFF000000u);
  HVFdc dc(target);
  dc.DrawFrameImage(5, 5, 80, 40, pic, -1);
  struct Probe {
    int x, y;
    uint32_t c;
  } probes[] = {
      {4, 4, 0xFF000000u},   {5, 5, 0xFFFF0000u},   {14, 14, 0xFFFF0000u},  // top-left corner, 10 x 10
      {75, 5, 0xFF00FF00u},  {84, 14, 0xFF00FF00u}, {85, 5, 0xFF000000u},   // top-right
      {5, 35, 0xFF0000FFu},  {14, 44, 0xFF0000FFu}, {5, 45, 0xFF000000u},   // bottom-left
      {75, 35, 0xFFFFFFFFu}, {84, 44, 0xFFFFFFFFu},                         // bottom-right
      {15, 5, 0xFF808080u},  {74, 14, 0xFF808080u}, {5, 15, 0xFF808080u},   // edges
      {84, 34, 0xFF808080u}, {40, 44, 0xFF808080u},
      {15, 15, 0xFFFFFF00u}, {74, 34, 0xFFFFFF00u}, {45, 25, 0xFFFFFF00u},  // centre
  };
  for (const auto& p : probes) EXPECT_EQ(target->Pixel(p.x, p.y), p.c) << p.x << "," << p.y;

  // The target size equal to the picture's draws the picture whole.
  target->Fill(0xFF000000u);
  dc.DrawFrameImage(50, 20, 30, 30, pic, 255);
  EXPECT_EQ(target->Pixel(50, 20), 0xFFFF0000u);
  EXPECT_EQ(target->Pixel(65, 35), 0xFFFFFF00u);
  EXPECT_EQ(target->Pixel(79, 49), 0xFFFFFFFFu);
  delete target;
  delete pic;
}

TEST(HVFdc, ImagesBlendWithConstantAndOwnAlpha) {
  HVFbitmap* img = HVFbitmap::Create(2, 1);
  img->SetPixel(0, 0, 0xFFFF0000u);  // opaque red
  img->SetPixel(1, 0, 0x00000000u);  // transparent
  HVFbitmap* t = HVFbitmap::Create(4, 1);
  HVFdc dc(t);
  t->Fill(0xFF0000FFu);
  dc.DrawImage(0, 0, img, -1);  // a copy: the transparent pixel replaces the blue
  EXPECT_EQ(t->Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(t->Pixel(1, 0), 0x00000000u);
  t->Fill(0xFF0000FFu);
  dc.DrawImage(0, 0, img, 255);
  EXPECT_EQ(t->Pixel(1, 0), 0xFF0000FFu);
  t->Fill(0xFF0000FFu);
  dc.DrawImage(2, 0, img, 128);
  uint32_t p = t->Pixel(2, 0);
  EXPECT_NEAR(R(p), 128, 1);
  EXPECT_NEAR(B(p), 127, 1);
  EXPECT_EQ(A(p), 255u);
  // FillAlpha: colour over the rectangle with constant alpha.
  t->Fill(0xFFFFFFFFu);
  dc.FillAlpha(1, 0, 2, 1, 255, 0, 0, 64);
  EXPECT_EQ(t->Pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_NEAR(G(t->Pixel(1, 0)), 191, 1);
  EXPECT_EQ(R(t->Pixel(2, 0)), 255u);
  EXPECT_EQ(t->Pixel(3, 0), 0xFFFFFFFFu);
  // A clip keeps drawing inside it until removed.
  t->Fill(0xFF000000u);
  dc.SetClip(1, 0, 1, 1);
  dc.FillAlpha(0, 0, 4, 1, 0, 255, 0, 255);
  dc.SetClip(0, 0, 0, 0);
  EXPECT_EQ(t->Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(t->Pixel(1, 0), 0xFF00FF00u);
  EXPECT_EQ(t->Pixel(2, 0), 0xFF000000u);
  delete t;
  delete img;
}

// Channel bytes (blue, the first byte) of a w x h buffer of 32-bit pixels.
std::vector<uint32_t> Pixels(int w, int h, uint32_t fill) { return std::vector<uint32_t>(w * h, fill); }
uint8_t Blue(const std::vector<uint32_t>& p, int i) { return p[i] & 0xFF; }

TEST(HVFdcBlur, SigmaTwoIsBoxesThreeThreeFive) {
  // sigma 2: ideal width sqrt(17) = 4.12 -> boxes 3, 3 and 5. An impulse of 255 in one row:
  // [85 85 85] -> [28 57 85 57 28] -> 5-box with the end pixels repeated.
  auto p = Pixels(9, 1, 0xFF00AA00u);
  p[4] |= 0xFF;
  HVFdc::GaussianBlur(reinterpret_cast<uint8_t*>(p.data()), nullptr, 0, 0, 9, 1, 2, 9 * 4);
  const uint8_t expect[9] = {6, 17, 34, 45, 51, 45, 34, 17, 6};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(Blue(p, i), expect[i]) << i;
    EXPECT_EQ(p[i] & 0xFFFFFF00u, 0xFF00AA00u) << "other channels untouched at " << i;
  }
}

TEST(HVFdcBlur, SigmaOneIsOneThreeBoxInBothDirections) {
  // sigma 1: boxes 1, 1, 3; a centred impulse in 5 x 5 becomes a 3 x 3 block of 255/9 = 28
  // (rows first: 85, then columns: 85/3 = 28.3 -> 28).
  auto p = Pixels(5, 5, 0);
  p[12] = 255;
  HVFdc::GaussianBlur(reinterpret_cast<uint8_t*>(p.data()), nullptr, 0, 0, 5, 5, 1, 5 * 4);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      bool inner = x >= 1 && x <= 3 && y >= 1 && y <= 3;
      EXPECT_EQ(Blue(p, y * 5 + x), inner ? 28 : 0) << x << "," << y;
    }
  }
}

TEST(HVFdcBlur, OnlyTheRectangleIsProcessedAndEdgesRepeat) {
  // A constant area stays constant (the end pixels are repeated, nothing leaks in from
  // outside the rectangle), and pixels outside keep their values.
  auto p = Pixels(8, 6, 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) p[y * 8 + x] = (x >= 2 && x < 6 && y >= 1 && y < 5) ? 200 : 7;
  HVFdc::GaussianBlur(reinterpret_cast<uint8_t*>(p.data()), nullptr, 2, 1, 4, 4, 3, 8 * 4);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(Blue(p, y * 8 + x), (x >= 2 && x < 6 && y >= 1 && y < 5) ? 200 : 7) << x << "," << y;
}

TEST(HVFdcBlur, MatchesDirectWindowSumsForAnySizeAndSigma) {
  std::mt19937 rng(3);
  struct Size {
    int w, h, sigma;
  } sizes[] = {{1, 1, 3}, {2, 7, 5}, {13, 3, 10}, {40, 31, 2}, {64, 17, 7}, {5, 60, 4}};
  for (const auto& sz : sizes) {
    auto p = Pixels(sz.w, sz.h, 0);
    std::vector<int> ref(sz.w * sz.h);
    for (int i = 0; i < sz.w * sz.h; ++i) {
      int b = static_cast<int>(rng() % 256);
      p[i] = static_cast<uint32_t>(b) << 16;  // the red byte, at offset 2
      ref[i] = b;
    }
    HVFdc::GaussianBlur(reinterpret_cast<uint8_t*>(p.data()) + 2, nullptr, 0, 0, sz.w, sz.h, sz.sigma, sz.w * 4);
    ReferenceBlur(ref, sz.w, sz.h, sz.sigma);
    for (int i = 0; i < sz.w * sz.h; ++i) {
      ASSERT_EQ(static_cast<int>((p[i] >> 16) & 0xFF), ref[i]) << sz.w << "x" << sz.h << " sigma " << sz.sigma << " at " << i;
    }
  }
}

TEST(HVFdcBlur, ChannelThreadsGiveTheSameResultAsOneThread) {
  std::mt19937 rng(7);
  HVFbitmap* a = HVFbitmap::Create(67, 41);
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 67; ++x) a->SetPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
  HVFbitmap* b = a->Copy();
  HVFdc::BlurColors(a, 3, 2, 60, 35, 4, true);
  HVFdc::BlurColors(b, 3, 2, 60, 35, 4, false);
  EXPECT_EQ(std::memcmp(a->Pixels(), b->Pixels(), static_cast<size_t>(a->stride()) * 41), 0);
  EXPECT_EQ(a->Pixel(0, 0), b->Pixel(0, 0));
  delete a;
  delete b;
}

TEST(HVFdc, RectShadowIsSoftDarkAndOffset) {
  HVFbitmap* t = HVFbitmap::Create(80, 80);
  t->Fill(0xFFFFFFFFu);
  HVFdc dc(t);
  dc.DrawRectShadow(20, 20, 30, 30, 4, 1, 255);
  // Centre of the moved square (24..53): 192 of black -> 255 - 192 = 63.
  EXPECT_NEAR(R(t->Pixel(39, 39)), 63, 1);
  // Soft edge: darker inside the moved square's edge than outside, nothing far away.
  EXPECT_LT(R(t->Pixel(26, 39)), R(t->Pixel(21, 39)));
  EXPECT_LT(R(t->Pixel(21, 39)), 255u);
  EXPECT_EQ(t->Pixel(2, 2), 0xFFFFFFFFu);
  // Offset by (r, r): the shadow reaches further right than left of the square.
  EXPECT_LT(R(t->Pixel(52, 39)), R(t->Pixel(17, 39)));
  delete t;
}

// --- text ---

class HVFdcText : public UiFolderTest {
 protected:
  void SetUp() override {
    UiFolderTest::SetUp();
    std::ofstream f("Skins/Default/Fonts.txt");
    f << "TINY,DejaVu Sans,10\nSMALL,DejaVu Sans,14\nMEDIUM,DejaVu Sans,20\n"
      << "BIG,DejaVu Sans,30\nHUGE,DejaVu Sans,44\n"
      << "WHATEVER,DejaVu Sans,99\n"   // not a slot name: ignored
      << "DEFAULT,DejaVu Sans\n";      // two fields: skipped
    f.close();
    HVFfont::ClearSlots();
    ASSERT_TRUE(HVFskin::LoadFonts());
  }
  void TearDown() override {
    HVFfont::ClearSlots();
    UiFolderTest::TearDown();
  }
};

TEST_F(HVFdcText, FontsTxtFillsNamedSlotsWithLineHeights) {
  EXPECT_EQ(HVFfont::Slot(0), nullptr);
  EXPECT_EQ(HVFfont::Slot(6), nullptr);
  const int heights[6] = {0, 10, 14, 20, 30, 44};
  for (int s = 1; s <= 5; ++s) {
    ASSERT_NE(HVFfont::Slot(s), nullptr) << s;
    int w = 0, h = 0;
    HVFfont::Slot(s)->Measure("Hxg", w, h);
    EXPECT_NEAR(h, heights[s], 2) << "slot " << s;
  }
  HVFdc dc;
  EXPECT_FALSE(dc.SelectFont(UI_FONT_DEFAULT));
  EXPECT_FALSE(dc.SelectFont(UI_FONT_NONE));
  EXPECT_TRUE(dc.SelectFont(UI_FONT_BIG));
  EXPECT_EQ(dc.fontSlot(), 4);
}

TEST_F(HVFdcText, LeftFitStepsDownToTinyAndSkipsEmptySlots) {
  const char* text = "Printing job 1234 of the day";
  int tiny = 0, small = 0, huge = 0, h = 0;
  HVFfont::Slot(1)->Measure(text, tiny, h);
  HVFfont::Slot(2)->Measure(text, small, h);
  HVFfont::Slot(5)->Measure(text, huge, h);
  ASSERT_LT(tiny, small);
  EXPECT_EQ(HVFdc::FitFont(text, huge + 10, 5), 5);     // fits as declared
  EXPECT_EQ(HVFdc::FitFont(text, tiny + 10, 5), 1);     // HUGE, BIG, MEDIUM, SMALL too wide
  EXPECT_EQ(HVFdc::FitFont(text, small + 10, 5), 2);
  EXPECT_EQ(HVFdc::FitFont(text, 5, 5), 1);             // never below TINY
  HVFfont::SetSlot(3, "DejaVu Sans", 0);                // refused: slot 3 stays
  ASSERT_NE(HVFfont::Slot(3), nullptr);

  // Drawn with UI_LEFT_FIT the text comes out in the fitted slot.
  HVFbitmap* t = HVFbitmap::Create(tiny + 10, 30);
  t->Fill(0xFFFFFFFFu);
  HVFdc dc(t);
  dc.SelectFont(UI_FONT_HUGE);
  EXPECT_EQ(dc.DrawText(text, 0, 0, tiny + 10, 30, UI_LEFT_FIT, 0), 1);
  delete t;
}

// Bounding box of non-white pixels.
struct Ink {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Ink FindInk(HVFbitmap* b) {
  Ink k;
  for (int y = 0; y < b->height(); ++y)
    for (int x = 0; x < b->width(); ++x)
      if (R(b->Pixel(x, y)) < 128) {
        k.x0 = std::min(k.x0, x), k.y0 = std::min(k.y0, y);
        k.x1 = std::max(k.x1, x), k.y1 = std::max(k.y1, y);
      }
  return k;
}

TEST_F(HVFdcText, AlignmentsPlaceTheLineInTheRectangle) {
  // A 200 x 100 box at (10, 10) in a 220 x 120 picture; "HH" in MEDIUM is about 30 x 20.
  struct Case {
    uint32_t align;
    int hx, vy;  // -1 left/top, 0 centre, 1 right/bottom
  } cases[] = {
      {UI_BOTTOMLEFT, -1, 1}, {UI_BOTTOMCENTER, 0, 1}, {UI_BOTTOMRIGHT, 1, 1},
      {UI_LEFT, -1, 0},       {UI_CENTER, 0, 0},       {UI_RIGHT, 1, 0},
      {UI_TOPLEFT, -1, -1},   {UI_TOPCENTER, 0, -1},   {UI_TOPRIGHT, 1, -1},
      {UI_LEFT_ELLIPSIS, -1, 0}, {UI_LEFT_FIT, -1, 0},
  };
  HVFbitmap* t = HVFbitmap::Create(220, 120);
  HVFdc dc(t);
  dc.SelectFont(UI_FONT_MEDIUM);
  for (const auto& c : cases) {
    t->Fill(0xFFFFFFFFu);
    dc.DrawText(std::wstring_view(L"HH"), 10, 10, 200, 100, c.align, 0x000000);
    Ink k = FindInk(t);
    ASSERT_GE(k.x1, 0) << std::hex << c.align;
    int cx = (k.x0 + k.x1) / 2, cy = (k.y0 + k.y1) / 2;
    if (c.hx < 0) {
      EXPECT_LT(k.x0, 16) << std::hex << c.align;
    }
    if (c.hx == 0) {
      EXPECT_NEAR(cx, 110, 3) << std::hex << c.align;
    }
    if (c.hx > 0) {
      EXPECT_GT(k.x1, 203) << std::hex << c.align;
    }
    if (c.vy < 0) {
      EXPECT_LT(k.y0, 20) << std::hex << c.align;
    }
    if (c.vy == 0) {
      EXPECT_NEAR(cy, 60, 4) << std::hex << c.align;
    }
    if (c.vy > 0) {
      EXPECT_GT(k.y1, 95) << std::hex << c.align;
    }
  }
  // An ellipsis ends a line too long for its box; without it the text runs to the clip.
  const wchar_t* longText = L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  t->Fill(0xFFFFFFFFu);
  dc.DrawText(std::wstring_view(longText), 10, 10, 100, 30, UI_LEFT_ELLIPSIS, 0);
  Ink e = FindInk(t);
  t->Fill(0xFFFFFFFFu);
  dc.DrawText(std::wstring_view(longText), 10, 10, 100, 30, UI_LEFT, 0);
  Ink plain = FindInk(t);
  EXPECT_EQ(plain.x1, 109);
  EXPECT_LT(e.x1, 109);
  // Wide characters come through.
  t->Fill(0xFFFFFFFFu);
  dc.DrawText(std::wstring_view(L"\u00c4\u00d6\u00dc \u20ac"), 10, 10, 200, 100, UI_CENTER, 0);
  EXPECT_GE(FindInk(t).x1, 0);
  delete t;
}

}  // namespace
