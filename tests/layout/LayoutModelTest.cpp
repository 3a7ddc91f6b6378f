// The saved form of a layout: bounds, preview and the file.
#include <gtest/gtest.h>

#include <cstring>

#include "layout/Layout.h"
#include "storage/ReceivedJob.h"
#include "tests/layout/LayoutFixture.h"

namespace {

// Preview pixels are four bytes each, stored row by row over a square kPreviewSide wide; IsColour
// reads the first three as blue, green, red.
const uint8_t* Pixel(const Layout& l, int x, int y) { return l.preview + (y * Layout::kPreviewSide + x) * 4; }

bool IsColour(const uint8_t* p, uint8_t b, uint8_t g, uint8_t r) { return p[0] == b && p[1] == g && p[2] == r; }

}  // namespace

TEST_F(LayoutTest, BoundsCoverEveryFootprintFromZeroAndPreviewCentresThem) {
  const std::string a = StoreImage("alpha", 5000, 700);
  const std::string b = StoreImage("beta", 5000, 700);
  ReceivedJob ja(*array_, &modes_), jb(*array_, &modes_);
  ja.Init(a.c_str(), false);
  jb.Init(b.c_str(), false);
  ASSERT_EQ(jb.state, ReceivedJob::kComplete);
  // A null id creates a new layout, which already carries an id.
  std::unique_ptr<Layout> layout = Layout::Create(nullptr, *array_);
  ASSERT_TRUE(layout);
  EXPECT_NE(layout->id[0], 0);
  layout->printMode = modes_.Get()->at(0);
  layout->AddImage(&ja, -100, 0, 0, 0, 0, 0);
  layout->AddImage(&jb, 6000, 1000, 10000, 0, 0, 0);  // two copies across 10000 pixels
  layout->Bounds();
  // The span runs from -100, the first image's left edge, to 16000, where the second image's
  // 10000-pixel repeat from 6000 ends, which gives 16100. The height is the 1000 offset plus the
  // second image's 700 rows, 1700.
  EXPECT_EQ(layout->widthPx, 16100);
  EXPECT_EQ(layout->heightPx, 1700);
  EXPECT_FLOAT_EQ(layout->widthMm, static_cast<float>(16100 * 25.4 / 360));
  EXPECT_FLOAT_EQ(layout->heightMm, static_cast<float>(1700 * 25.4 / 360));

  layout->MakePreview();  // 161 pixels per preview pixel, 10.6 preview pixels high, centred
  const uint8_t* ca = ja.previewBitmap.data();
  const uint8_t* cb = jb.previewBitmap.data();
  // At 161 pixels per preview pixel the first image covers columns 0 to 31. Centring the 10.6 rows
  // starts them near row 44.7, so this image's 700 rows reach about row 49 and row 46 lies inside.
  EXPECT_TRUE(IsColour(Pixel(*layout, 15, 46), ca[0], ca[1], ca[2]));
  // The second image starts 1000 rows down, near preview row 50.9, and its first copy covers
  // columns 37.9 to 68.9.
  EXPECT_TRUE(IsColour(Pixel(*layout, 50, 53), cb[0], cb[1], cb[2]));  // first copy
  EXPECT_TRUE(IsColour(Pixel(*layout, 90, 53), cb[0], cb[1], cb[2]));  // repeated copy
  EXPECT_TRUE(IsColour(Pixel(*layout, 50, 10), 255, 255, 255));        // above the layout
  // Column 35 falls in the gap between column 31, where the first image ends, and 37.9, where the
  // second begins.
  EXPECT_TRUE(IsColour(Pixel(*layout, 35, 53), 255, 255, 255));        // between the images
}

TEST_F(LayoutTest, PreviewOfALayoutTallerThanTenMetresFitsTheWidthAndShadesTheBottom) {
  Layout layout(*array_);
  layout.printMode = modes_.Get()->at(0);
  LayoutImage im{};
  std::strcpy(im.imageId, "1-1");  // not loaded: drawn as a grey block
  im.width = 1000;
  im.height = 200000;  // 14.1 m at 360 dpi
  layout.images.push_back(im);
  layout.jobs.push_back(nullptr);
  layout.Bounds();
  ASSERT_GT(layout.heightMm, 10000.0f);
  layout.MakePreview();
  // Past ten metres the preview scale follows the width, so the 1000-pixel image fills every
  // column from 0 to 99.
  EXPECT_TRUE(IsColour(Pixel(layout, 0, 10), 160, 160, 160));
  EXPECT_TRUE(IsColour(Pixel(layout, 99, 79), 160, 160, 160));
  EXPECT_TRUE(IsColour(Pixel(layout, 50, 99), 128, 128, 128));  // the shading's last row
}

TEST_F(LayoutTest, DamagedOrMissingLayoutFileIsNotRead) {
  // An id with no file behind it makes Create return null.
  EXPECT_EQ(Layout::Create("123-4", *array_), nullptr);
  std::unique_ptr<Layout> layout = Layout::Create(nullptr, *array_);
  layout->images.push_back(LayoutImage{});
  layout->jobs.push_back(nullptr);
  ASSERT_TRUE(layout->Write());
  const std::string path = LayoutFile::Path(layout->id, *array_);
  std::string data;
  ASSERT_TRUE(platform::ReadFile(path, data));
  // Dropping only the last byte is enough for Read to reject the file, and the failed Read leaves
  // images empty rather than part-filled.
  data.resize(data.size() - 1);
  ASSERT_TRUE(platform::WriteFileAtomic(path, data.data(), data.size()));
  Layout other(*array_);
  EXPECT_FALSE(other.Read(layout->id));
  EXPECT_TRUE(other.images.empty());
}
