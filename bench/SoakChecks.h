#pragma once
// The soak run's checks against the array once brevant has stopped (bench_soak): a stored
// image against the planes it was sent with, and a print of the substitute against its
// job's lines as the print engine composes them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "layout/Layout.h"
#include "print/LayoutCompose.h"
#include "print/Proof.h"
#include "queues/QueueDb.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"
#include "tests/support/QuietArrayHost.h"

namespace soak {

// An image the RIPs send: its brevant-rip options and the planes it arrives with.
struct Variant {
  std::vector<std::string> args;  // brevant-rip send options (without connection and name)
  std::string planes;             // as the substitute decodes them: per line 8 planes
  int width = 0, height = 0, lineBytes = 0;
};

// Compares stored image `id` with the planes of `v`; "" when equal, else what differs.
inline std::string CompareImage(DiskArray& array, const PrintModeTable& modes, const char* id, const Variant& v) {
  ReceivedJob job(array, &modes);
  job.Init(id, false);
  if (job.state == ReceivedJob::kFailed) return std::string("cannot be read: ") + job.message;
  if (job.header.width != v.width || job.header.height != v.height)
    return "stored as " + std::to_string(job.header.width) + " x " + std::to_string(job.header.height) + " px";
  if (job.bytesPerPlaneLine != v.lineBytes) return "line bytes " + std::to_string(job.bytesPerPlaneLine);
  if (!job.OpenForReading()) return "its files cannot be opened";
  std::string error;
  const size_t lb = static_cast<size_t>(v.lineBytes);
  for (int y = 0; y < v.height && error.empty(); ++y) {
    const uint8_t* const* planes = job.ReadLine(y, 0, 0);
    if (!planes) {
      error = "line " + std::to_string(y) + " cannot be read";
      break;
    }
    for (int p = 0; p < 8; ++p) {
      const char* want = v.planes.data() + (static_cast<size_t>(y) * 8 + static_cast<size_t>(p)) * lb;
      const uint8_t* got = planes[p];
      const bool present = got && got[0];
      const bool same = present ? std::memcmp(got + 1, want, lb) == 0
                                : std::all_of(want, want + lb, [](char c) { return c == 0; });
      if (!same) {
        error = "line " + std::to_string(y) + " plane " + std::to_string(p) + " differs";
        break;
      }
    }
  }
  job.Finish();
  return error;
}

// The summary fields of a print of the substitute.
inline std::map<std::string, std::string> SummaryFields(const std::string& text) {
  std::map<std::string, std::string> f;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) f[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return f;
}

struct PrintCheck {
  long lines = 0;
  bool complete = false;
  std::string error;  // "" when every line printed matches
};

// Compares the substitute's planes file of a print of job `id` with the job's composed
// lines, copy after copy.
inline PrintCheck ComparePrint(DiskArray& array, const PrintModeTable& modes, const std::string& id,
                        const std::string& planesFile, const std::map<std::string, std::string>& summary) {
  PrintCheck r;
  auto field = [&](const char* name) {
    auto it = summary.find(name);
    return it == summary.end() ? std::string() : it->second;
  };
  r.lines = std::atol(field("lines").c_str());
  r.complete = field("end") == "XE (all lines sent)";
  std::unique_ptr<Layout> layout = Proof::LayoutOf(id.c_str(), array, modes);
  if (!layout) {
    r.error = "job " + id + " not found";
    return r;
  }
  QueueDb receiving(array);
  if (layout->LoadImages(modes, receiving) != 3) {
    r.error = "the images of job " + id + " cannot be loaded";
    return r;
  }
  SetupCompositions(*layout, false);
  LayoutComposition* c = CompositionOf(*layout);
  const size_t lb = static_cast<size_t>(layout->bytesPerLine);
  const int64_t height = layout->heightPx;
  const long copies = std::atol(field("copies").c_str());
  if (r.complete && r.lines != copies * height)
    r.error = std::to_string(r.lines) + " lines for " + std::to_string(copies) + " copies of " +
              std::to_string(height);
  // One copy composed once.
  std::string copy(static_cast<size_t>(height) * 8 * lb, '\0');
  for (int64_t l = 0; l < height; ++l) {
    layout->ComposeLine(0, l);
    for (int p = 0; p < 8; ++p) {
      const uint8_t* plane = c->slotPlanes[0][p];
      if (plane && plane[0]) std::memcpy(&copy[(static_cast<size_t>(l) * 8 + static_cast<size_t>(p)) * lb], plane + 1, lb);
    }
  }
  ReleaseComposition(*layout);
  layout->FreeImages();
  const int64_t size = platform::FileSize(planesFile);
  if (r.error.empty() && size != static_cast<int64_t>(r.lines) * 8 * static_cast<int64_t>(lb))
    r.error = "planes file of " + std::to_string(size) + " bytes for " + std::to_string(r.lines) + " lines of " +
              std::to_string(lb) + " bytes";
  std::ifstream in(planesFile, std::ios::binary);
  std::string chunk(copy.size(), '\0');
  for (long done = 0; r.error.empty() && done < r.lines; done += height) {
    const long n = std::min<long>(height, r.lines - done);
    const size_t bytes = static_cast<size_t>(n) * 8 * lb;
    if (!in.read(chunk.data(), static_cast<std::streamsize>(bytes))) {
      r.error = "planes file ends early";
      break;
    }
    if (std::memcmp(chunk.data(), copy.data(), bytes) != 0) {
      size_t at = 0;
      while (chunk[at] == copy[at]) ++at;
      r.error = "copy " + std::to_string(done / height + 1) + " line " + std::to_string(at / (8 * lb)) + " plane " +
                std::to_string(at / lb % 8) + " differs";
    }
  }
  return r;
}

}  // namespace soak
