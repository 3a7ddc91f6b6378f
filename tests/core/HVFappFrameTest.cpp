/*
 * Tests the application frame: StartFramework registering both the framework's settings and a
 * subclass's, then running Boot on its own named thread; the one-way end request; the version
 * table; and font installation. Recording overrides the two overridable steps so the test can see
 * what ran and on which thread. The settings registry is static, so the test resets it before and
 * after. It also points the registry at a temporary folder with the save thread off, so the
 * parameter file is written only when SaveAll is called.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "tests/support/TempDir.h"

namespace {

class Recording : public HVFapp {
 public:
  void RegisterSettings() override {
    // Binds the setting to value; after Load on an empty folder the test expects value to read 3.
    new HVFparm("App.Value", 0, 3, 9, &value);
  }
  void Boot() override {
    char name[16] = {};
    // Linux thread names fit in 16 bytes including the terminator, so this buffer holds any name
    // the framework can set.
    pthread_getname_np(pthread_self(), name, sizeof name);
    bootThread = name;
    HVFparm::Load();
  }
  int value = 0;
  std::string bootThread;
};

TEST(StartFramework, RegistersTheSettingsAndBootsOnItsOwnThread) {
  TempDir dir;
  HVFparm::Reset();
  // With the save thread off, HVF.par is written only by the explicit SaveAll below, so the file
  // text checked later comes from that call.
  HVFparm::EnableSaveThread(false);
  HVFparm::SetFolder(dir.path());
  {
    Recording app;
    app.StartFramework();
    // Boot runs on another thread; this polls for at most 500 × 10 ms = 5 s before asserting that
    // it finished.
    for (int i = 0; i < 500 && !app.BootFinished(); ++i) platform::SleepMs(10);
    ASSERT_TRUE(app.BootFinished());
    EXPECT_EQ(app.bootThread, "Boot");
    EXPECT_EQ(app.value, 3);
    EXPECT_EQ(app.adminsLogoutTimer, 10);
    EXPECT_EQ(app.disableXmlAuthentication, 1);
    EXPECT_EQ(app.disableHttpAuthentication, 0);
    EXPECT_FALSE(HVFparm::ByName("HVF.ServiceSecret")->IsDummy());
    EXPECT_TRUE(HVFparm::ByName("HVF.AdminsLogoutTimer")->SetText("50"));
    // 101 is refused and leaves the value at 50, as the next check confirms.
    EXPECT_FALSE(HVFparm::ByName("HVF.AdminsLogoutTimer")->SetText("101"));
    EXPECT_EQ(app.adminsLogoutTimer, 50);
    HVFparm::ByName("HVF.ServiceSecret")->SetText("s3cret");
    EXPECT_STREQ(app.serviceSecret, "s3cret");
    EXPECT_TRUE(HVFparm::SaveAll(true));
    std::string text;
    ASSERT_TRUE(platform::ReadFile(dir / "HVF.par", text));
    EXPECT_NE(text.find("HVF.AdminsLogoutTimer=50\n"), std::string::npos);
    EXPECT_NE(text.find("HVF.DisableXMLauthentication=1\n"), std::string::npos);
    app.StartFramework();  // once only
  }
  // Clears the static registry, so settings bound to members of the destroyed app do not carry
  // into later tests.
  HVFparm::Reset();
}

TEST(EndRequest, TheFirstRequestDecides) {
  HVFapp app;
  EXPECT_FALSE(app.EndRequested());
  std::thread t([&] { app.RequestEnd(5); });
  // WaitForEnd blocks until the request arrives from the other thread, then returns its code.
  EXPECT_EQ(app.WaitForEnd(), 5);
  t.join();
  // A later request keeps the first code, 5, and WaitForEnd now returns at once.
  app.RequestEnd(4);
  EXPECT_EQ(app.WaitForEnd(), 5);
  EXPECT_TRUE(app.EndRequested());
}

TEST(Versions, EntriesAreReplacedByName) {
  HVFapp app;
  app.SetVersion("DI Raridivar", "1.49-29");
  app.SetVersion("Brevant", "2.24");
  // Names match whole: "DI" gets its own entry rather than replacing "DI Raridivar".
  app.SetVersion("DI", "0.1");
  // Replaces the first entry in place, so the order stays as first registered.
  app.SetVersion("DI Raridivar", "1.50");
  EXPECT_STREQ(app.Version(0), "DI Raridivar: 1.50");
  EXPECT_STREQ(app.Version(1), "Brevant: 2.24");
  EXPECT_STREQ(app.Version(2), "DI: 0.1");
  EXPECT_STREQ(app.Version(3), "");
  // Both an unfilled index and kVersions itself give an empty string rather than failing.
  EXPECT_STREQ(app.Version(HVFapp::kVersions), "");
}

}  // namespace

namespace {

TEST(Fonts, FilesAreCopiedOnceSkippingHiddenNamesAndFolders) {
  TempDir dir;
  ASSERT_TRUE(platform::MakeDirs(dir / "Fonts/sub"));
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "Fonts/Face.ttf", "ttf", 3));
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "Fonts/.hidden", "x", 1));
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "Fonts/sub/Inner.ttf", "x", 1));
  ASSERT_TRUE(platform::MakeDirs(dir / "user"));
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "user/Kept.ttf", "old", 3));
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "Fonts/Kept.ttf", "new", 3));

  // Only plain visible files at the top level count: Face.ttf and Kept.ttf, not .hidden or
  // anything in sub, and the absent user/fonts folder gets created.
  EXPECT_EQ(HVFapp::InstallFonts(dir / "Fonts", dir / "user/fonts"), 2);
  EXPECT_EQ(platform::FileSize(dir / "user/fonts/Face.ttf"), 3);
  EXPECT_FALSE(platform::FileExists(dir / "user/fonts/.hidden"));
  EXPECT_FALSE(platform::FileExists(dir / "user/fonts/sub"));
  EXPECT_EQ(HVFapp::InstallFonts(dir / "Fonts", dir / "user/fonts"), 0);  // already there

  // Into user, only Face.ttf is new; Kept.ttf already exists there and keeps its old content.
  EXPECT_EQ(HVFapp::InstallFonts(dir / "Fonts", dir / "user"), 1);  // an existing font is kept
  std::string kept;
  ASSERT_TRUE(platform::ReadFile(dir / "user/Kept.ttf", kept));
  EXPECT_EQ(kept, "old");
}

}  // namespace
