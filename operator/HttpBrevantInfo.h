#pragma once
// The information page ("/brevant/info*"): the state and space of the disk array and the
// sizes of the source-image and job lists, with links to their listings.
//
// The page is a function of a few figures (array state, member counts, space, the lists'
// counts and size totals). Every request reads them afresh, except the space: asking the
// file systems for it costs more than the rest of the request, so it is read again once
// it is kSpaceRefreshMs old, or at once when the array's state or member counts change.
// The bytes of the last page built are kept with the figures they show and sent again
// while the figures, as shown, are the same, so a list or array change shows at the next
// request.
#include <chrono>
#include <string>

#include "framework/web/HVFhttpresource.h"

class DiskArray;

class HVF_HTTP_Brevant_Info : public HVFhttpresource {
 public:
  static constexpr int kSpaceRefreshMs = 1000;

  // Registers "/info*" with level 0, first pass.
  HVF_HTTP_Brevant_Info();
  int Generate(HVFhttprequest& request) override;

  // What the page shows, read at the moment of a request.
  struct Figures {
    int state = 0;
    int memberCount = 0;
    int availableCount = 0;
    double totalMiB = 0, freeMiB = 0;
    int sourceCounts[3] = {};
    float sourceMiB[3] = {};
    int jobCounts[4] = {};
    bool operator==(const Figures& other) const = default;
  };
  // The space and list sizes as shown ("%.1f" GB): a change too small to show builds no
  // new page.
  struct Texts {
    char totalSpace[24] = {};
    char freeSpace[24] = {};
    char sourceSizes[3][24] = {};
    bool operator==(const Texts& other) const = default;
  };

 private:
  Figures Read();
  static Texts TextsOf(const Figures& f);
  // True when a page of `f` would be the kept one (same figures, or the same as shown).
  bool Shows(const Figures& f, Texts& texts, bool& textsMade);
  void Build(const Figures& f, const Texts& texts);

  // The last page built, the figures last read for it and its texts; guarded by the
  // resource's lock (Generate runs under it).
  bool kept_ = false;
  // The space last read, when, of which array, and its state and member counts then.
  const DiskArray* spaceArray_ = nullptr;
  std::chrono::steady_clock::time_point spaceAt_;
  double totalMiB_ = 0, freeMiB_ = 0;
  int spaceState_ = 0, spaceMembers_ = 0, spaceAvailable_ = 0;
  Figures figures_;
  Texts texts_;
  std::string page_;
};
