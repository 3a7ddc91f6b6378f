#pragma once
// Shared set-up of the layout tests: a three-member array (parity) on a temporary volume
// root, a print-mode table, the layout parameters the editor reads, and small stored
// images made through ReceivedJob.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/HVFparm.h"
#include "layout/LayoutEditor.h"
#include "layout/UndoManager.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "tests/support/QuietArrayHost.h"
#include "tests/support/TempDir.h"

// The working values bound to the editor's parameters.
struct LayoutParms {
  char name[HVFparm::kTextSize] = {};
  uint8_t printMode = 0, direction = 0;
  int copies = 1, mediaWidth = 0, nestX = 10, nestY = 10;
};

class LayoutTest : public ::testing::Test {
 protected:
  static constexpr int kDpi = 360;

  void SetUp() override;
  void TearDown() override;

  // Stores a complete image of `width` x `height` pixels at 360 dpi in mode "Bquality"
  // with a one-colour preview (red, green, blue = its number, 40, 200); returns its id.
  // `placeX` -1 = no placement from the RIP.
  std::string StoreImage(const char* name, int width, int height, int placeX = -1, int placeY = -1,
                         int copies = 0);
  // Pixels of an image whose tile is `mm` millimetres at 360 dpi (rounded up).
  static int Px(double mm);
  // Sets the media width (parameter 63) and re-measures.
  void SetMediaWidth(int mm);
  // An editor on the test array with the main page's geometry and an undo manager.
  std::unique_ptr<LayoutEditor> NewEditor();

  std::unique_ptr<TempDir> tmp_;
  QuietArrayHost host_;
  std::unique_ptr<DiskArray> array_;
  PrintModeTable modes_;
  LayoutParms vars_;
  std::vector<std::unique_ptr<HVFparm>> parms_;
  UndoManager undo_;
  int stored_ = 0;  // images stored so far
};
