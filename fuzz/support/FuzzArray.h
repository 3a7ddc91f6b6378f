#pragma once
// A disk array for the storage and reception fuzz targets: volumes E, F and G (three
// members with parity) below the scratch folder, the test print mode as the printer's only
// one, and a host that ignores the array's messages. Remake() starts from empty volumes.
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "fuzz/support/FuzzSupport.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"
#include "tests/support/QuietArrayHost.h"
#include "tests/support/TestPrintMode.h"

namespace fuzz {

class FuzzArray {
 public:
  FuzzArray() {
    root_ = ScratchFolder() + "/volumes";
    platform::SetVolumeRoot(root_);
    InstallTestPrintMode(modes_);
    Remake();
  }
  // Stops the array, empties the volumes and starts it again.
  void Remake() {
    array_.reset();
    platform::RemoveTree(root_);
    for (char c : {'e', 'f', 'g'}) platform::MakeDirs(Volume(c) + "/Brevant");
    array_ = std::make_unique<DiskArray>(host_);
    array_->Start();
    if (array_->state() != DiskArray::kReady) std::abort();
  }
  // Stores a job of `width` x `height` halftone-like lines (some planes absent, a small
  // preview) with the array's own writer, under `id` (ids the writer makes depend on the
  // time; seeds that name a job need one that does not).
  void StoreJob(int width, int height, const char* id) {
    const std::string made = StoreJob(width, height);
    for (int slot = 0; slot < array_->memberCount(); ++slot) {
      for (const char* folder : {"source", "data"}) {
        for (const char* ext : {".image", ".index", ".data"}) {
          const std::string from = array_->MemberFile(slot, folder, made.c_str(), ext);
          if (!platform::FileExists(from)) continue;
          const std::string to = array_->MemberFile(slot, folder, id, ext);
          if (std::strcmp(ext, ".image") == 0) {
            std::string info;
            platform::ReadFile(from, info);
            std::memset(&info[0], 0, kJobIdSize);
            std::memcpy(&info[0], id, std::strlen(id));
            WriteBytes(to, reinterpret_cast<const uint8_t*>(info.data()), info.size());
            platform::RemoveFile(from);
          } else if (!platform::MoveFile(from, to)) {
            std::abort();
          }
        }
      }
    }
  }
  // The same under the id the writer makes; that id.
  std::string StoreJob(int width, int height) {
    ReceivedJob job(*array_, &modes_);
    job.Init(nullptr, false);
    JobHeader& h = job.header;
    h.Clear();
    std::strcpy(h.name, "seed");
    h.width = width;
    h.height = height;
    SetTestPrintMode(h);
    h.previewWidth = 3;
    h.previewHeight = 2;
    job.previewPixels.assign(3 * 2 * 3, 0x7F);
    if (!job.CreateFiles()) std::abort();
    std::mt19937 rng(7);
    const int bytes = job.bytesPerPlaneLine;
    std::vector<std::vector<uint8_t>> planes(8, std::vector<uint8_t>(static_cast<size_t>(bytes) + 1));
    for (int line = 0; line < height; ++line) {
      const uint8_t* ptrs[8] = {};
      for (int p = 0; p < 8; ++p) {
        if ((line + p) % 3 == 0) continue;
        planes[p][0] = 1;
        for (int i = 1; i <= bytes; ++i) planes[p][i] = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : 0;
        ptrs[p] = planes[p].data();
      }
      if (!job.WriteLine(ptrs)) std::abort();
    }
    job.Finish();
    if (job.state != ReceivedJob::kComplete) std::abort();
    return job.id;
  }
  std::string Volume(char letter) const { return root_ + "/" + std::string(1, letter); }
  DiskArray& array() { return *array_; }
  PrintModeTable& modes() { return modes_; }

 private:
  std::string root_;
  QuietArrayHost host_;
  PrintModeTable modes_;
  std::unique_ptr<DiskArray> array_;
};

}  // namespace fuzz
