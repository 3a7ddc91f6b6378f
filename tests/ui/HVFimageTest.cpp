#include "framework/draw/HVFimage.h"

#include <cstring>

#include "framework/draw/HVFbitmap.h"
#include "tests/ui/UiFixture.h"

namespace {

TEST(HVFimage, NameGrammarSplitsBaseSizeAndTint) {
  struct Case {
    const char* name;
    const char* base;
    bool sized;
    int w, h;
    bool tinted;
    uint8_t a, r, g, b;
  } cases[] = {
      {"Led_Round[17,17]#FFA0A0A0", "Led_Round", true, 17, 17, true, 0xFF, 0xA0, 0xA0, 0xA0},
      {"HVF/Icon_OK[40,40]", "HVF/Icon_OK", true, 40, 40, false, 0, 0, 0, 0},
      {"OutQ_Q#FF999999", "OutQ_Q", false, 0, 0, true, 0xFF, 0x99, 0x99, 0x99},
      {"Menu_skip[40,50]", "Menu_skip", true, 40, 50, false, 0, 0, 0, 0},
      {"Pic#00FF0000", "Pic", false, 0, 0, true, 0x00, 0xFF, 0x00, 0x00},
      {"Mark(5,7)", "Mark", false, 0, 0, false, 0, 0, 0, 0},
      {"Short#12AB", "Short", false, 0, 0, false, 0, 0, 0, 0},  // a tint needs eight digits
      {"Huge[30000,30000]", "Huge", false, 0, 0, false, 0, 0, 0, 0},
      {"Bad[4]", "Bad", false, 0, 0, false, 0, 0, 0, 0},
      {"AVeryLongBaseNameThatGoesOnAndOnPastFortySevenCharacters[3,4]",
       "AVeryLongBaseNameThatGoesOnAndOnPastFortySevenC", true, 3, 4, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    HVFimage::Name n;
    HVFimage::ParseName(c.name, n);
    EXPECT_STREQ(n.base, c.base) << c.name;
    EXPECT_EQ(n.sized, c.sized) << c.name;
    EXPECT_EQ(n.width, c.w) << c.name;
    EXPECT_EQ(n.height, c.h) << c.name;
    EXPECT_EQ(n.tinted, c.tinted) << c.name;
    if (c.tinted) {
      EXPECT_EQ(n.a, c.a) << c.name;
      EXPECT_EQ(n.r, c.r) << c.name;
      EXPECT_EQ(n.g, c.g) << c.name;
      EXPECT_EQ(n.b, c.b) << c.name;
    }
  }
}

using HVFimageFiles = UiFolderTest;

TEST_F(HVFimageFiles, PictureFitsInsideTargetSizeCentred) {
  WritePicture("Skins/Default/Pic.png", 40, 20, Argb(255, 200, 10, 10));
  HVFbitmap* b = HVFimage::Load("Pic[40,40]", false, false);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->width(), 40);
  ASSERT_EQ(b->height(), 40);
  for (int y = 0; y < 40; ++y) {
    bool inside = y >= 10 && y <= 29;
    for (int x : {0, 20, 39}) {
      EXPECT_EQ(b->Pixel(x, y), inside ? Argb(255, 200, 10, 10) : 0u) << x << "," << y;
    }
  }
  delete b;

  // Scaled down: 40 x 20 into 20 x 20 becomes 20 x 10 in rows 5..14.
  b = HVFimage::Load("Pic[20,20]", false, false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(A(b->Pixel(10, 4)), 0u);
  EXPECT_EQ(b->Pixel(10, 5), Argb(255, 200, 10, 10));
  EXPECT_EQ(b->Pixel(10, 14), Argb(255, 200, 10, 10));
  EXPECT_EQ(A(b->Pixel(10, 15)), 0u);
  delete b;
}

TEST_F(HVFimageFiles, SearchOrderIsFolderThenExtension) {
  std::filesystem::create_directories("Skins/Blue");
  // In the skin folder only as tif, in the fallback folder as png: the skin folder wins.
  WritePicture("Skins/Blue/A.tif", 2, 2, Argb(255, 0, 0, 255));
  WritePicture("Skins/Default/A.png", 2, 2, Argb(255, 255, 0, 0));
  // Same folder: png before jpg before tif.
  WritePicture("Skins/Default/C.tif", 2, 2, Argb(255, 0, 0, 255));
  WritePicture("Skins/Default/C.jpg", 2, 2, Argb(255, 0, 255, 0));
  HVFskin::SetName("Blue");
  EXPECT_EQ(HVFimage::FindFile("A"), "Skins/Blue/A.tif");
  EXPECT_EQ(HVFimage::FindFile("C"), "Skins/Default/C.jpg");
  HVFbitmap* a = HVFimage::Load("A", false, true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Pixel(0, 0), Argb(255, 0, 0, 255));
  delete a;
  // The prefix "DI-Raridivar/" is searched only on systems that are not embedded.
  WritePicture("DI-Raridivar/Skins/Default/D.png", 1, 1, Argb(255, 1, 2, 3));
  EXPECT_EQ(HVFimage::FindFile("D"), "");
  HVFskin::SetEmbedded(false);
  EXPECT_EQ(HVFimage::FindFile("D"), "DI-Raridivar/Skins/Default/D.png");
}

TEST_F(HVFimageFiles, MissingPictureIsTransparentUnlessRequired) {
  EXPECT_EQ(HVFimage::Load("Nope", false, true), nullptr);
  HVFbitmap* b = HVFimage::Load("Nope[12,7]", false, false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width(), 12);
  EXPECT_EQ(b->height(), 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(b->Pixel(x, y), 0u);
  delete b;
  b = HVFimage::Load("Nope", false, false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width(), 0);
  delete b;
  // A file that is not a picture is as good as missing.
  std::FILE* f = std::fopen("Skins/Default/Junk.png", "wb");
  std::fputs("not a picture", f);
  std::fclose(f);
  EXPECT_EQ(HVFimage::Load("Junk", false, true), nullptr);
  b = HVFimage::Load("Junk[3,3]", false, false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Pixel(1, 1), 0u);
  delete b;
}

TEST_F(HVFimageFiles, FlatTintKeepsAlphaAndHueTintFollowsHexcone) {
  // Four pixels: opaque white, opaque red, half-transparent red, transparent.
  HVFbitmap* src = HVFbitmap::Create(4, 1);
  src->SetPixel(0, 0, Argb(255, 255, 255, 255));
  src->SetPixel(1, 0, Argb(255, 255, 0, 0));
  src->SetPixel(2, 0, Argb(128, 255, 0, 0));
  WriteBitmap("Skins/Default/Mix.png", src);
  delete src;

  struct Case {
    const char* name;
    uint32_t expect[4];
  } cases[] = {
      // Flat red: every pixel red with its own alpha.
      {"Mix#00FF0000", {0xFFFF0000u, 0xFFFF0000u, 0x80800000u, 0}},
      // Grey tint: white becomes min(0.9, 1 x v x 2) = 0.9 -> 229; red has saturation 0 in
      // a grey tint -> (1/3 x 0.627 x 2) = 0.418 -> 106.
      {"Mix#FFA0A0A0", {0xFFE5E5E5u, 0xFF6A6A6Au, 0x80353535u, 0}},
      // Blue hue: white stays grey (0.9); red takes the hue at full value; the half-alpha red
      // has value 128/255 and alpha 128.
      {"Mix#FF0000FF", {0xFFE5E5E5u, 0xFF0000FFu, 0x80000080u, 0}},
      // Alpha 128 tint: alpha = 128 x a / 255, channel = colour x 128.
      {"Mix#800000FF", {0x80737373u, 0x80000080u, 0x40000040u, 0}},
  };
  for (const auto& c : cases) {
    HVFbitmap* b = HVFimage::Load(c.name, false, false);
    ASSERT_NE(b, nullptr);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b->Pixel(x, 0), c.expect[x]) << c.name << " pixel " << x;
    delete b;
  }
}

TEST_F(HVFimageFiles, CacheReturnsSameBitmapUntilCleared) {
  WritePicture("Skins/Default/Led_Round.png", 34, 34, Argb(255, 255, 255, 255));
  HVFbitmap* a = HVFimage::Load("Led_Round[17,17]#FFA0A0A0", true, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width(), 17);
  EXPECT_EQ(a->Pixel(8, 8), 0xFFE5E5E5u);  // scaled white, grey tint
  EXPECT_EQ(HVFimage::Load("Led_Round[17,17]#FFA0A0A0", true, false), a);
  // Names are searched by bisection: many names in any order are all found again.
  const char* names[] = {"Z#00010203", "B[2,2]", "a", "M(1,1)", "HVF/x", "B[2,3]"};
  for (const char* n : names) ASSERT_NE(HVFimage::Load(n, true, false), nullptr);
  for (const char* n : names) EXPECT_TRUE(HVFimage::IsCached(n)) << n;
  EXPECT_EQ(HVFimage::CacheCount(), 7);
  EXPECT_FALSE(HVFimage::IsCached("B[2,4]"));
  HVFimage::ClearCache();
  EXPECT_EQ(HVFimage::CacheCount(), 0);
}

TEST_F(HVFimageFiles, CacheBeyondItsSizeKeepsWorking) {
  char name[32];
  for (int i = 0; i < HVFimage::kCacheSize + 5; ++i) {
    std::snprintf(name, sizeof name, "N%d[1,1]", i);
    ASSERT_NE(HVFimage::Load(name, true, false), nullptr);
  }
  EXPECT_EQ(HVFimage::CacheCount(), HVFimage::kCacheSize);
}

TEST_F(HVFimageFiles, CompositeBlendsPartsAtOffsetsAndIsCached) {
  WritePicture("Skins/Default/Base.png", 10, 10, Argb(255, 255, 0, 0));
  WritePicture("Skins/Default/Dot.png", 2, 2, Argb(255, 0, 0, 255));
  HVFbitmap* c = HVFimage::Load("Base+Dot(3,2)+Dot", false, false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Pixel(3, 2), Argb(255, 0, 0, 255));
  EXPECT_EQ(c->Pixel(4, 3), Argb(255, 0, 0, 255));
  EXPECT_EQ(c->Pixel(0, 0), Argb(255, 0, 0, 255));  // the part without offset sits at 0,0
  EXPECT_EQ(c->Pixel(2, 2), Argb(255, 255, 0, 0));
  EXPECT_EQ(c->Pixel(5, 4), Argb(255, 255, 0, 0));
  // Kept in the cache under the whole name; the caller's own copy can be deleted.
  EXPECT_TRUE(HVFimage::IsCached("Base+Dot(3,2)+Dot"));
  HVFbitmap* cached = HVFimage::Load("Base+Dot(3,2)+Dot", true, false);
  EXPECT_NE(cached, c);
  EXPECT_EQ(cached->Pixel(3, 2), c->Pixel(3, 2));
  delete c;
}

}  // namespace
