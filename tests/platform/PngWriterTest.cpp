// PNG files written row by row, read back with the picture loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/image/ImageFile.h"
#include "framework/platform/image/PngWriter.h"
#include "tests/support/TempDir.h"

namespace {

// Builds one RGB row of width * 3 bytes whose values depend on both byte index and row; for
// example, width 37 gives 111 bytes, and row 1 starts at 31, so a swapped or repeated row would
// show in the comparison.
std::vector<uint8_t> Row(int width, int y) {
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(y) * 31);
  return row;
}

// The same five rows go to a file and to a string, and the string is then saved as a file, so both
// pass through the same loader and must match `all`.
TEST(PngWriter, FileAndMemoryHoldTheRowsWritten) {
  TempDir dir;
  const int w = 37, h = 5;
  platform::PngWriter file, memory;
  std::string bytes;
  ASSERT_TRUE(file.Create(dir / "rows.png", w, h)) << file.error();
  ASSERT_TRUE(memory.CreateInMemory(&bytes, w, h)) << memory.error();
  std::vector<uint8_t> all;
  for (int y = 0; y < h; ++y) {
    const std::vector<uint8_t> row = Row(w, y);
    all.insert(all.end(), row.begin(), row.end());
    ASSERT_TRUE(file.WriteRow(row.data()));
    ASSERT_TRUE(memory.WriteRow(row.data()));
  }
  ASSERT_TRUE(file.Finish()) << file.error();
  ASSERT_TRUE(memory.Finish()) << memory.error();
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "memory.png", bytes.data(), bytes.size()));
  for (const char* name : {"rows.png", "memory.png"}) {
    platform::RgbImage picture;
    std::string error;
    ASSERT_TRUE(platform::LoadRgbImage(dir / name, picture, error)) << name << ": " << error;
    EXPECT_EQ(picture.width, w);
    EXPECT_EQ(picture.height, h);
    // `all` is the rows concatenated in order, so the loaded pixels must be packed RGB bytes of w
    // * h * 3 with nothing between rows.
    EXPECT_EQ(picture.pixels, all) << name;
  }
}

TEST(PngWriter, AnUnfinishedOrFailedPictureLeavesNoFile) {
  TempDir dir;
  const std::vector<uint8_t> row = Row(4, 0);
  {
    platform::PngWriter short_;
    ASSERT_TRUE(short_.Create(dir / "short.png", 4, 3));
    ASSERT_TRUE(short_.WriteRow(row.data()));
    // Only one of three rows was written, so Finish fails, sets an error, and leaves no file
    // behind.
    EXPECT_FALSE(short_.Finish()) << "a row is missing";
    EXPECT_FALSE(short_.error().empty());
  }
  EXPECT_FALSE(platform::FileExists(dir / "short.png"));
  {
    platform::PngWriter abandoned;
    ASSERT_TRUE(abandoned.Create(dir / "abandoned.png", 4, 1));
  }
  EXPECT_FALSE(platform::FileExists(dir / "abandoned.png"));
  platform::PngWriter extra;
  ASSERT_TRUE(extra.Create(dir / "extra.png", 4, 1));
  ASSERT_TRUE(extra.WriteRow(row.data()));
  // A second row on a height-1 picture is refused, and Finish then fails too, so the picture is
  // discarded.
  EXPECT_FALSE(extra.WriteRow(row.data())) << "more rows than the height";
  EXPECT_FALSE(extra.Finish());
  EXPECT_FALSE(platform::FileExists(dir / "extra.png"));
  platform::PngWriter nowhere;
  EXPECT_FALSE(nowhere.Create(dir / "no-such-folder/x.png", 4, 1));
  // A zero width is refused at Create, just as a folder that does not exist is.
  EXPECT_FALSE(nowhere.Create(dir / "empty.png", 0, 1));
}

}  // namespace
