/*
 * Checks that StartWriteback accepts a freshly written 3 MiB file, including a repeated call,
 * returns false for a missing path, and leaves the file's content unchanged.
 */
#include "framework/platform/Writeback.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/platform/Files.h"
#include "tests/support/TempDir.h"

TEST(Writeback, StartsOnAWrittenFileAndLeavesItsContent) {
  TempDir dir;
  const std::string path = dir / "member.data";
  const std::string content(3 << 20, 'r');
  ASSERT_TRUE(platform::WriteFileAtomic(path, content.data(), content.size()));
  EXPECT_TRUE(platform::StartWriteback(path));
  EXPECT_TRUE(platform::StartWriteback(path)) << "pages already on their way are no error";
  std::string out;
  ASSERT_TRUE(platform::ReadFile(path, out));
  EXPECT_EQ(out, content);
  EXPECT_FALSE(platform::StartWriteback(dir / "missing.data"));
}
