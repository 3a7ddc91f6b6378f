#include "framework/platform/Durability.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/TempDir.h"

// Folders on one file system share its flush; a folder that cannot be opened fails alone
// and leaves the others flushed.
TEST(Durability, SyncFileSystemsFlushesEachFileSystemOnceAndReportsEachFolder) {
  TempDir tmp;
  ASSERT_TRUE(std::filesystem::create_directory(tmp / "a"));
  ASSERT_TRUE(std::filesystem::create_directory(tmp / "b"));
  std::filesystem::create_directory_symlink(tmp / "a", tmp / "link");
  std::ofstream(tmp / "file") << "x";

  struct Case {
    std::string folder;
    int error;
  };
  const Case cases[] = {
      {tmp / "a", 0},
      {tmp / "missing", ENOENT},
      {tmp / "b", 0},
      {"/proc", 0},  // a file system of its own on every Linux system
      {tmp / "link", 0},
      {tmp / "file", ENOTDIR},
  };
  std::vector<std::string> folders;
  for (const Case& c : cases) folders.push_back(c.folder);
  std::vector<int> errors;
  EXPECT_EQ(platform::SyncFileSystems(folders, errors), 2);
  ASSERT_EQ(errors.size(), folders.size());
  for (size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(errors[i], cases[i].error) << cases[i].folder;

  EXPECT_EQ(platform::SyncFileSystems({}, errors), 0);
  EXPECT_TRUE(errors.empty());
}
