/*
 * Tests the file helpers inside a temporary folder: atomic whole-file writes with reads back,
 * folder listing with wildcard filters, and the string path helpers. Each test makes its own
 * TempDir, so paths come from its `/` operator and no files are shared between tests.
 */
#include "framework/platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

TEST(Files, WriteFileAtomicReplacesContentAndLeavesNoTemporary) {
  TempDir dir;
  std::string path = dir / "Settings.par";
  std::string out;
  ASSERT_TRUE(platform::WriteFileAtomic(path, "first", 5));
  ASSERT_TRUE(platform::ReadFile(path, out));
  EXPECT_EQ(out, "first");
  // A 200000-byte payload after the five-byte one shows that a longer write fully replaces the old
  // content rather than appending to it or cutting it.
  std::string big(200000, 'x');
  ASSERT_TRUE(platform::WriteFileAtomic(path, big.data(), big.size()));
  ASSERT_TRUE(platform::ReadFile(path, out));
  EXPECT_EQ(out, big);
  ASSERT_TRUE(platform::WriteFileAtomic(path, "", 0));
  EXPECT_EQ(platform::FileSize(path), 0);
  int entries = 0;
  // is_regular_file converts to 0 or 1, so this counts plain files; a temporary left beside
  // Settings.par would make the count 2.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1) << "only the file itself remains";
}

TEST(Files, WriteFileAtomicFailureKeepsTheOldContent) {
  TempDir dir;
  std::string path = dir / "a.dat";
  ASSERT_TRUE(platform::WriteFileAtomic(path, "old", 3));
  // The temporary cannot be created when a folder stands in its place.
  std::filesystem::create_directory(path + ".tmp");
  EXPECT_FALSE(platform::WriteFileAtomic(path, "new", 3));
  std::string out;
  ASSERT_TRUE(platform::ReadFile(path, out));
  EXPECT_EQ(out, "old");
  // A missing parent folder also makes the write fail; no folder is created for it.
  EXPECT_FALSE(platform::WriteFileAtomic(dir / "missing/a.dat", "x", 1));
}

TEST(Files, ListDirMatchesWildcardsAndReportsFolders) {
  TempDir dir;
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "a.log", "123", 3));
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "b.txt", "1", 1));
  // MakeDirs creates c.log and inner in one call; c.log is a folder matching "*.log", so the
  // filtered list holds a.log and c.log but not b.txt.
  ASSERT_TRUE(platform::MakeDirs(dir / "c.log/inner"));
  auto list = platform::ListDir(dir.path(), "*.log");
  ASSERT_EQ(list.size(), 2u);
  for (const auto& e : list) {
    if (e.name == "a.log") {
      EXPECT_EQ(e.size, 3u);
      EXPECT_FALSE(e.is_dir);
      EXPECT_GT(e.mtime, 0);
    } else {
      EXPECT_EQ(e.name, "c.log");
      EXPECT_TRUE(e.is_dir);
    }
  }
  // Without a pattern the three top-level entries come back; inner lies one level down and is not
  // listed.
  EXPECT_EQ(platform::ListDir(dir.path()).size(), 3u);
  EXPECT_TRUE(platform::ListDir(dir / "missing").empty());
}

TEST(Files, PathHelpers) {
  EXPECT_EQ(platform::ParentDir("a/b/c"), "a/b");
  EXPECT_EQ(platform::ParentDir("c"), ".");
  // A bare name's parent is "." and a top-level name's parent is "/"; JoinPath does not double a
  // trailing slash, and an empty first part gives the second part alone.
  EXPECT_EQ(platform::ParentDir("/c"), "/");
  EXPECT_EQ(platform::JoinPath("a", "b"), "a/b");
  EXPECT_EQ(platform::JoinPath("a/", "b"), "a/b");
  EXPECT_EQ(platform::JoinPath("", "b"), "b");
}
