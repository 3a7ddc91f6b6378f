/*
 * Tests how Windows-style drive paths map onto folders under a settable volume root, one
 * lower-case folder per drive letter. The root is process-wide state, so each test saves it with
 * VolumeRoot and restores it at the end.
 */
#include "framework/platform/Volumes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

TEST(Volumes, NativePathMapsDriveLettersBelowTheRoot) {
  std::string old = platform::VolumeRoot();
  platform::SetVolumeRoot("/srv/vol");
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"\\\\.\\C:", "/srv/vol/c"},            // the raw volume is the volume folder
      {"\\\\.\\d:", "/srv/vol/d"},
      {"C:\\a\\b", "/srv/vol/c/a/b"},
      {"c:/x", "/srv/vol/c/x"},
      {"E:", "/srv/vol/e"},
      {"E:\\", "/srv/vol/e"},
      {"Z:\\Brevant\\DivIvi", "/srv/vol/z/Brevant/DivIvi"},
      {"Logs/2024-01-01 00.00.00.log", "Logs/2024-01-01 00.00.00.log"},
      {"Skins\\Default\\a.png", "Skins/Default/a.png"},
      {"users.dat", "users.dat"},
      {"/abs/path", "/abs/path"},
  };
  // A drive letter, with a raw-volume prefix, a bare colon or a trailing separator, becomes
  // root/letter in lower case plus the rest with backslashes turned to slashes; paths without a
  // drive only get the slash change.
  for (const auto& k : cases) EXPECT_EQ(platform::NativePath(k.in), k.want) << k.in;
  platform::SetVolumeRoot(old);
}

TEST(Volumes, RelativeRootIsFixedAtTheTimeOfTheCall) {
  std::string old = platform::VolumeRoot();
  platform::SetVolumeRoot("volumes");
  // A relative root is made absolute when it is set, so VolumePath builds on the absolute form.
  EXPECT_EQ(platform::VolumeRoot().front(), '/');
  EXPECT_EQ(platform::VolumePath('D'), platform::VolumeRoot() + "/d");
  platform::SetVolumeRoot(old);
}

TEST(Volumes, ExistenceSpaceAndFlushFollowTheVolumeFolder) {
  TempDir root;
  std::string old = platform::VolumeRoot();
  platform::SetVolumeRoot(root.path());
  ASSERT_TRUE(std::filesystem::create_directory(root / "d"));
  // A volume exists only when its folder does, whatever the letter's case; space, flush and device
  // lookups succeed for d, and fail or give 0 for the absent e.
  EXPECT_TRUE(platform::VolumeExists('D'));
  EXPECT_FALSE(platform::VolumeExists('e'));
  uint64_t freeBytes = 0, total = 0;
  EXPECT_TRUE(platform::VolumeSpace('d', freeBytes, total));
  EXPECT_GT(total, 0u);
  EXPECT_LE(freeBytes, total);
  EXPECT_FALSE(platform::VolumeSpace('e', freeBytes, total));
  EXPECT_TRUE(platform::FlushVolume('d'));
  EXPECT_FALSE(platform::FlushVolume('e'));
  EXPECT_NE(platform::VolumeDevice('d'), 0u);
  EXPECT_EQ(platform::VolumeDevice('e'), 0u);
  platform::SetVolumeRoot(old);
}
