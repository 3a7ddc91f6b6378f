// Proofs: the picture of one copy of a job as the print engine would send it, from the
// array's files, without the program. Reads only: the array is attached from its markers,
// never started.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Process.h"
#include "framework/platform/Volumes.h"
#include "layout/Layout.h"
#include "print/Proof.h"
#include "queues/ParameterIds.h"
#include "queues/QueueDb.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "tools/common/RecordedModes.h"
#include "tools/inspect/Inspect.h"

namespace {

// Attach raises no message and posts nothing; only the edition is asked.
class InspectArrayHost : public ArrayHost {
 public:
  void RaiseMessage(int, int) override {}
  void PostCommand(uint32_t) override {}
  bool IsEmbedded() override { return platform::DetectEmbeddedEdition(); }
  std::vector<std::string> PhysicalDiskIds() override { return {}; }
  bool SaveQueueLists() override { return true; }
};

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t = tail;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The saved media width of the program folder `folder` (its "Settings.par"), 0 when unset.
double SavedMediaWidth(const std::string& folder) {
  HVFparm::Reset();
  int mediaWidth = 0;
  {
    HVFparm width("Settings.Layout.MediaWidth", 10, 0, 1800, &mediaWidth, kParmMediaWidth);
    HVFparm::SetFolder(folder);
    HVFparm::EnableSaveThread(false);
    HVFparm::Load();
  }
  HVFparm::Reset();
  return mediaWidth >= 10 ? mediaWidth : 0;
}

}  // namespace

int InspectProof(const std::string& idOrPath, const InspectOptions& o) {
  const uint32_t firstLine = HVFlog::Instance().WriteCount();
  InspectArrayHost host;
  DiskArray array(host);
  if (!array.Attach()) {
    std::fprintf(stderr, "proof: no usable disk array under \"%s\" (%s)\n", platform::VolumeRoot().c_str(),
                 array.StateName());
    return 1;
  }
  PrintModeTable modes;
  tooltext::UseRecordedPrintModes(array, modes);

  const bool file = idOrPath.find('/') != std::string::npos || EndsWith(idOrPath, ".layout");
  std::unique_ptr<Layout> layout;
  std::string name = idOrPath;
  if (file) {
    layout = Proof::LayoutFromFile(idOrPath, array);
    name = idOrPath.substr(idOrPath.find_last_of('/') + 1);
    if (EndsWith(name, ".layout")) name.resize(name.size() - 7);
  } else if (!Proof::ValidId(idOrPath.c_str())) {
    std::fprintf(stderr, "proof: \"%s\" is not a job id (digits, a dash, digits)\n", idOrPath.c_str());
    return 2;
  } else {
    layout = Proof::LayoutOf(idOrPath.c_str(), array, modes);
  }
  if (!layout) {
    std::printf("%s: %s\n", idOrPath.c_str(), file ? "cannot be read as a layout file" : "no such job or stored image");
    return 1;
  }

  // The layout's own print mode is the printer's entry it was made with: its images are
  // read against it too (an image of a trashed or forgotten record has no other).
  if (layout->printMode.letter) {
    auto table = std::make_shared<PrintModeTable::Entries>();
    if (const PrintModeTable::Snapshot recorded = modes.Get())
      for (const PrintModeEntry& e : *recorded)
        if (e.letter) table->push_back(e);  // the table ends at its all-zero entry
    table->push_back(layout->printMode);
    modes.Replace(table);
  }

  ProofOptions po;
  po.width = o.width;
  po.marks = !o.plain;
  po.mediaWidthMm = o.mediaWidthMm > 0 ? o.mediaWidthMm : o.settings.empty() ? 0 : SavedMediaWidth(o.settings);
  const std::string out = o.out.empty() ? "proof-" + name + ".png" : o.out;
  QueueDb receiving(array);  // a service tool sees no reception: an image still arriving has state 1 on disk
  const Proof::Result r = Proof::WriteFile(*layout, modes, receiving, po, out);
  if (r != Proof::kDone) {
    std::printf("%s: no proof: %s\n", idOrPath.c_str(), Proof::ResultText(r));
    // Why, as the program would have logged it.
    HVFlog& log = HVFlog::Instance();
    const uint32_t end = log.WriteCount();
    for (uint32_t i = end - std::min<uint32_t>(end - firstLine, 12); i != end; ++i)
      std::fprintf(stderr, "log: %s\n", log.EntryAt(i).text);
    return 1;
  }
  int width = 0;
  int64_t height = 0;
  Proof::PictureSize(layout->widthPx, layout->heightPx, layout->printMode.resolutionX, layout->printMode.resolutionY,
                     po, width, height);
  std::printf("%s: proof of %s, one copy of %d x %d px at %d x %d dpi, %zu images%s: %d x %lld pixels -> %s\n",
              idOrPath.c_str(), InspectText(layout->name, sizeof layout->name).c_str(), layout->widthPx,
              layout->heightPx, layout->printMode.resolutionX, layout->printMode.resolutionY, layout->images.size(),
              po.mediaWidthMm > 0 ? (", media " + std::to_string(static_cast<int>(po.mediaWidthMm)) + " mm").c_str()
                                  : "",
              width, static_cast<long long>(height), out.c_str());
  return 0;
}
