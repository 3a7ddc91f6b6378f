#pragma once
// DefaultSkinTest: a fixture for tests that draw headless panels with the default skin that
// tools/skingen builds into the program folder. Runs from that folder with logging off and
// the skin embedded; skips the test when the skin has not been built; afterwards drops the
// cached images, the skin, the font slots and the settings and returns to the old folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/core/HVFparm.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFimage.h"
#include "framework/draw/HVFskin.h"
#include "framework/platform/Process.h"

class DefaultSkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bin = BREVANT_BIN_DIR;
    if (!std::filesystem::exists(bin + "/Skins/Default/Fonts.txt")) GTEST_SKIP() << "default skin not built";
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(bin);
    const char* argv[] = {"test", "-no_logs"};
    platform::SetCommandLine(2, const_cast<char**>(argv));
    HVFparm::Reset();
    HVFskin::SetEmbedded(true);
    ran_ = true;
  }
  void TearDown() override {
    if (!ran_) return;
    HVFimage::ClearCache();
    HVFskin::Unload();
    HVFfont::ClearSlots();
    HVFparm::Reset();
    std::filesystem::current_path(old_);
  }

  std::filesystem::path old_;
  bool ran_ = false;  // SetUp ran to the end (the skin is there)
};
