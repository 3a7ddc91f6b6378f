#pragma once
// Shared pieces of the UI tests: a fixture that works in a fresh temporary program folder
// (the working directory, with Skins/Default in it) and helpers that write small pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFimage.h"
#include "framework/draw/HVFskin.h"
#include "tests/support/TempDir.h"

// Premultiplied ARGB of a straight colour.
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | ((r * a + 127) / 255 << 16) | ((g * a + 127) / 255 << 8) | ((b * a + 127) / 255);
}
inline uint32_t A(uint32_t p) { return p >> 24; }
inline uint32_t R(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t G(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t B(uint32_t p) { return p & 0xFF; }

// Where tests leave pictures for people to look at: build/tests/screenshots.
inline std::string ScreenshotPath(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(BREVANT_BIN_DIR).parent_path() / "tests" / "screenshots";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

class UiFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    std::filesystem::create_directories("Skins/Default");
    HVFskin::SetName(nullptr);
    HVFskin::SetEmbedded(true);  // keep the search inside the temporary folder
    HVFimage::ClearCache();
  }
  void TearDown() override {
    HVFimage::ClearCache();
    HVFskin::Unload();
    std::filesystem::current_path(old_);
  }
  // Writes a w x h picture filled with one premultiplied colour as a PNG file at `path`
  // (relative to the program folder); the file name's extension does not matter to the
  // decoder, which goes by content.
  static void WritePicture(const std::string& path, int w, int h, uint32_t argb) {
    HVFbitmap* b = HVFbitmap::Create(w, h);
    b->Fill(argb);
    WriteBitmap(path, b);
    delete b;
  }
  static void WriteBitmap(const std::string& path, HVFbitmap* b) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(b->SavePng(path)) << path;
  }

  TempDir dir_;
  std::filesystem::path old_;
};
