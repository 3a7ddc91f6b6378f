#include "framework/system/HVFfbwf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "framework/platform/Process.h"
#include "framework/platform/Volumes.h"
#include "tests/support/TempDir.h"
#include "tests/system/LogProbe.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

// Points the volume map at a temporary folder for the life of the fixture.
class HVFfbwfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldRoot_ = platform::VolumeRoot();
    platform::SetVolumeRoot(root_.path());
  }
  void TearDown() override { platform::SetVolumeRoot(oldRoot_); }
  TempDir root_;
  std::string oldRoot_;
};

}  // namespace

TEST_F(HVFfbwfTest, InitRegistersChannelAndSaysWhichFormIsUsed) {
  LogProbe probe;
  HVFfbwf::Init();
  EXPECT_TRUE(probe.Has("Fbwf", "Loading library..."));
  EXPECT_TRUE(probe.Has("Fbwf", "Write Filter not available! Commits sync files to disk."));
}

TEST_F(HVFfbwfTest, PathsResolveThroughTheVolumeMap) {
  const std::string c = root_.path() + "/c";
  struct Case {
    const char* in;
    std::string want;
  } cases[] = {
      {"C:/Updates/fw_update.pkg", c + "/Updates/fw_update.pkg"},
      {"c:\\Updates\\fw_update.pkg", c + "/Updates/fw_update.pkg"},
      {"\\Firmware", c + "/Firmware"},  // the root of the protected volume
      {"D:\\App\\users.dat", root_.path() + "/d/App/users.dat"},
      {"users.dat", "users.dat"},       // relative to the working directory
      {"Logs\\x.log", "Logs/x.log"},
      {"/var/tmp/x", "/var/tmp/x"},     // native absolute paths stay as they are
  };
  for (const auto& k : cases) EXPECT_EQ(HVFfbwf::ResolvePath(k.in), k.want) << k.in;
}

TEST_F(HVFfbwfTest, CommitFileOfDriveLetterPathSyncsTheMappedFile) {
  WriteText(root_.path() + "/c/Updates/fw_update.pkg", "package");
  LogProbe probe;
  EXPECT_EQ(HVFfbwf::CommitFile("C:/Updates/fw_update.pkg", true), 0);
  EXPECT_EQ(HVFfbwf::CommitFile("C:\\Updates\\fw_update.pkg"), 0);
  EXPECT_EQ(probe.Lines(), 0u) << "a successful commit logs nothing";
}

TEST_F(HVFfbwfTest, CommitFileOfBareNameUsesWorkingDirectory) {
  std::string old = platform::WorkingDirectory();
  ASSERT_TRUE(platform::SetWorkingDirectory(root_.path()));
  WriteText(root_.path() + "/users.dat", "accounts");
  int ok = HVFfbwf::CommitFile("users.dat");
  int missing = HVFfbwf::CommitFile("admins.dat");
  platform::SetWorkingDirectory(old);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(missing, ENOENT);
}

TEST_F(HVFfbwfTest, FailedCommitIsLoggedWithThePathPassedIn) {
  LogProbe probe;
  EXPECT_EQ(HVFfbwf::CommitFile("C:/Updates/none.pkg"), ENOENT);
  EXPECT_TRUE(probe.Has("Fbwf", "C:/Updates/none.pkg Commit failed: 2"));
  // A FIFO cannot be synced: the commit fails at once instead of hanging in open().
  fs::create_directories(root_.path() + "/c");
  ASSERT_EQ(mkfifo((root_.path() + "/c/pipe").c_str(), 0600), 0);
  EXPECT_EQ(HVFfbwf::CommitFile("C:\\pipe"), EINVAL);
  EXPECT_TRUE(probe.Has("Fbwf", "C:\\pipe Commit failed: 22"));
}

TEST_F(HVFfbwfTest, CommitFolderSyncsTheWholeTree) {
  const std::string fw = root_.path() + "/c/Firmware";
  WriteText(fw + "/a.bin", "a");
  WriteText(fw + "/sub/b.bin", "b");
  WriteText(fw + "/sub/deeper/c.bin", "c");
  fs::create_directories(fw + "/empty");
  ASSERT_EQ(mkfifo((fw + "/sub/pipe").c_str(), 0600), 0);            // skipped, never opened
  fs::create_symlink("/proc/self/fd/0", fw + "/sub/link");            // not followed
  LogProbe probe;
  EXPECT_EQ(HVFfbwf::CommitFolder("\\Firmware"), 0);
  EXPECT_EQ(HVFfbwf::CommitFolder("C:/Firmware/sub"), 0);
  EXPECT_EQ(HVFfbwf::CommitFolder("C:\\NoSuchFolder"), 0) << "nothing to commit";
  EXPECT_EQ(probe.Lines(), 0u);
}

TEST_F(HVFfbwfTest, CommitFolderReportsWhatItCannotSync) {
  // A tree deeper than any folder of ours is refused below the limit, and the refusal is
  // logged, while the rest is still synced.
  std::string deep = root_.path() + "/c/Deep";
  for (int i = 0; i < 70; ++i) deep += "/d";
  fs::create_directories(deep);
  LogProbe probe;
  EXPECT_NE(HVFfbwf::CommitFolder("C:/Deep"), 0);
  EXPECT_EQ(probe.Lines(), 1u);
}
