#pragma once
// Shared set-up of the print tests: a three-volume array with parity in a temporary
// folder, print modes of 2 and 4 bits per pixel, images stored from lines written as
// digit strings (one hexadecimal digit per pixel), and layouts made of them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "layout/Layout.h"
#include "queues/OutQ.h"
#include "queues/QueueDb.h"
#include "queues/QueueListLock.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"
#include "tests/support/QuietArrayHost.h"
#include "tests/support/TempDir.h"

namespace printtest {

// Packs one digit per pixel ("12a3"), most significant bits first, `bpp` bits each.
inline std::vector<uint8_t> Pack(const std::string& digits, int bpp) {
  const int ppb = 8 / bpp;
  std::vector<uint8_t> out((digits.size() + ppb - 1) / ppb, 0);
  for (size_t i = 0; i < digits.size(); ++i) {
    const int v = std::stoi(std::string(1, digits[i]), nullptr, 16);
    out[i / ppb] |= static_cast<uint8_t>(v << (8 - bpp * (static_cast<int>(i % ppb) + 1)));
  }
  return out;
}

// The inverse: `pixels` digits of a packed line.
inline std::string Unpack(const uint8_t* bytes, int pixels, int bpp) {
  const int ppb = 8 / bpp;
  std::string s;
  for (int i = 0; i < pixels; ++i) {
    const int v = (bytes[i / ppb] >> (8 - bpp * (i % ppb + 1))) & ((1 << bpp) - 1);
    s += "0123456789abcdef"[v];
  }
  return s;
}

// One image: per plane, per line, a digit string or "" for an absent plane line.
struct ImageSpec {
  int width = 0, height = 0, bpp = 2;
  std::vector<std::vector<std::string>> planes;  // [plane][line]
  std::string userText;
};

inline PrintModeEntry Mode(int bpp) {
  PrintModeEntry e{};
  e.letter = bpp == 4 ? 'Q' : 'B';
  std::strcpy(e.name, bpp == 4 ? "Qfour" : "Bquality");
  e.resolutionX = 360;
  e.resolutionY = 254;  // ten lines a millimetre: printed lengths turn back into whole lines
  e.dropLevelCount = bpp == 4 ? 4 : 3;
  e.modeA = 2;
  e.modeB = 5;
  e.direction = 1;
  e.dropLevelMask = 15;
  return e;
}

class PrintFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = std::make_unique<TempDir>();
    const std::string root = *tmp_ / "volumes";
    platform::SetVolumeRoot(root);
    for (char c : {'e', 'f', 'g'}) platform::MakeDirs(root + "/" + c + "/Brevant");
    auto table = std::make_shared<PrintModeTable::Entries>();
    table->push_back(Mode(2));
    table->push_back(Mode(4));
    modes_.Replace(table);
    array_->Start();
  }
  void TearDown() override { tmp_.reset(); }

  // Stores an image; returns its id ("" on failure). With `into` its record is appended
  // there (saved) as a finished reception's.
  std::string Store(const ImageSpec& spec, const char* name = "test image", QueueDb* into = nullptr) {
    ReceivedJob job(*array_, &modes_);
    job.Init(nullptr, false);
    JobHeader& h = job.header;
    h.Clear();
    std::strncpy(h.name, name, sizeof h.name - 1);
    std::strncpy(h.userText, spec.userText.c_str(), sizeof h.userText - 1);
    h.width = spec.width;
    h.height = spec.height;
    const PrintModeEntry m = Mode(spec.bpp);
    h.resolutionX = m.resolutionX;
    h.resolutionY = m.resolutionY;
    h.dropLevelCount = m.dropLevelCount;
    for (int i = 0; i < 3; ++i) h.dropLevels[i] = static_cast<uint8_t>(i + 1);
    h.modeA = m.modeA;
    h.modeB = m.modeB;
    h.direction = 1;
    if (!job.CreateFiles()) return "";
    for (int y = 0; y < spec.height; ++y) {
      std::vector<std::vector<uint8_t>> buffers(8);
      const uint8_t* ptrs[8] = {};
      for (int p = 0; p < 8; ++p) {
        if (p >= static_cast<int>(spec.planes.size()) || spec.planes[p].empty() || spec.planes[p][y].empty()) continue;
        buffers[p] = Pack(spec.planes[p][y], spec.bpp);
        buffers[p].resize(static_cast<size_t>(job.bytesPerPlaneLine), 0);
        buffers[p].insert(buffers[p].begin(), 1);
        ptrs[p] = buffers[p].data();
      }
      job.WriteLine(ptrs);
    }
    job.Finish();
    if (job.state != ReceivedJob::kComplete) return std::string();
    if (into) {
      QueueListLock lock(*into);
      const int index = into->AddReceived(&job, false);
      into->Stored(index)->ClearEntryState();
      into->Stored(index)->size = job.totalSizeMiB;
      into->Save();
    }
    return std::string(job.id);
  }

  // A placement of a stored image.
  struct Placement {
    std::string id;
    int width = 0, height = 0;
    int x = 0, y = 0, repeatWidth = 0, repeatHeight = 0, stepX = 0, stepY = 0;
  };

  // A layout of the placements in print mode `bpp` (not written).
  std::unique_ptr<Layout> MakeLayout(const std::vector<Placement>& placements, int bpp, const char* name = "layout") {
    auto layout = Layout::Create(nullptr, *array_);
    std::strncpy(layout->name, name, sizeof layout->name - 1);
    layout->printMode = Mode(bpp);
    for (const Placement& p : placements) {
      LayoutImage im{};
      std::strncpy(im.imageId, p.id.c_str(), sizeof im.imageId - 1);
      im.width = p.width;
      im.height = p.height;
      im.x = p.x;
      im.y = p.y;
      im.repeatWidth = p.repeatWidth;
      im.repeatHeight = p.repeatHeight;
      im.stepX = p.stepX;
      im.stepY = p.stepY;
      layout->images.push_back(im);
      layout->jobs.push_back(nullptr);
    }
    layout->Bounds();
    return layout;
  }

  // Writes the layout and queues it in `queue`'s queued list with `state`.
  void Queue(Layout& layout, OutQ& queue, uint8_t state, int16_t copies) {
    ASSERT_TRUE(layout.Write());
    QueueLayoutInfo info = layout.QueueInfo();
    info.copies = copies;
    queue.Queued().AddLayout(info, state, true);
  }

  QuietArrayHost host_;
  std::unique_ptr<TempDir> tmp_;
  // Made with the fixture (so that what a test makes may refer to it) and started by SetUp.
  std::unique_ptr<DiskArray> array_ = std::make_unique<DiskArray>(host_);
  PrintModeTable modes_;                 // the printer's modes: 2 and 4 bits per pixel
  std::unique_ptr<QueueDb> receiving_ = std::make_unique<QueueDb>(*array_);  // images still arriving
  OutQControl control_;                  // the job control the pipeline polls
};

}  // namespace printtest
