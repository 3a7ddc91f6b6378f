/*
 * Serves the information page from a snapshot of figures (array state and counts, space, list
 * counts and sizes), either sending the kept bytes of the last page again or building a new one.
 * Read gathers the figures and caches the array's space between calls. Shows decides whether the
 * kept page still displays them. Build writes the HTML, and Generate stores each new page with its
 * figures and texts. The kept and cached members are shared across requests, so Generate relies on
 * handling one request at a time.
 */
#include "operator/HttpBrevantInfo.h"

#include <cstdio>

#include "operator/HttpPageSources.h"
#include "queues/QueueDb.h"
#include "storage/DiskArray.h"

namespace {

struct ArrayLook {
  const char* style;  // Bootstrap panel style
  const char* text;
};

// Panel style and status text by array state. A failed array is shown in Bootstrap's
// red "danger" panel.
ArrayLook LookOf(int state) {
  // Any state not listed here, including an unknown value, falls to the danger panel.
  switch (state) {
    case DiskArray::kReady: return {"default", "Ready"};
    case DiskArray::kDegradedData: return {"warning", "Degraded data"};
    case DiskArray::kDegradedParity: return {"warning", "Degraded parity"};
    case DiskArray::kMaintenance: return {"info", "Rebuilding ..."};
    default: return {"danger", "Failure"};
  }
}

// Count and size total (MiB) of a list, read under its lock (a list that is not set
// counts as empty).
int CountOf(QueueDb* list, float* mib = nullptr) {
  // The job lists pass no mib pointer, so only the source lists report a size.
  int count = 0;
  float size = 0;
  if (list) {
    list->Lock();
    count = list->Count();
    size = list->SizeTotal();
    list->Unlock();
  }
  if (mib) *mib = size;
  return count;
}

}  // namespace

HVF_HTTP_Brevant_Info::HVF_HTTP_Brevant_Info() { SetPath("/info*", 0, false); }

// Takes its own snapshot of the sources and dereferences its array, relying on Generate having
// found one set.
HVF_HTTP_Brevant_Info::Figures HVF_HTTP_Brevant_Info::Read() {
  HttpPageSources sources = HttpPageSources::Current();
  const DiskArray& array = *sources.array;
  Figures f;
  f.state = array.state();
  f.memberCount = array.memberCount();
  f.availableCount = array.availableCount();
  const auto now = std::chrono::steady_clock::now();
  // The space is read again when the cache belongs to another array, is at least kSpaceRefreshMs
  // old, or was read with a different state, member or available count. For example, two requests
  // 300 ms apart with no change share the first one's space.
  if (spaceArray_ != &array || now - spaceAt_ >= std::chrono::milliseconds(kSpaceRefreshMs) || f.state != spaceState_ ||
      f.memberCount != spaceMembers_ || f.availableCount != spaceAvailable_) {
    array.Capacity(totalMiB_, freeMiB_);
    spaceArray_ = &array;
    spaceAt_ = now;
    spaceState_ = f.state;
    spaceMembers_ = f.memberCount;
    spaceAvailable_ = f.availableCount;
  }
  f.totalMiB = totalMiB_;
  f.freeMiB = freeMiB_;
  // The order of this array decides which list index 0, 1 and 2 stand for on the page (recent,
  // archived, trash); the same holds for the four job lists below.
  QueueDb* const sourceLists[3] = {sources.sourceRecent, sources.sourceArchive, sources.sourceTrash};
  for (int i = 0; i < 3; ++i) f.sourceCounts[i] = CountOf(sourceLists[i], &f.sourceMiB[i]);
  QueueDb* const jobLists[4] = {sources.jobsQueued, sources.jobsPrinted, sources.jobsArchive, sources.jobsTrash};
  for (int i = 0; i < 4; ++i) f.jobCounts[i] = CountOf(jobLists[i]);
  return f;
}

HVF_HTTP_Brevant_Info::Texts HVF_HTTP_Brevant_Info::TextsOf(const Figures& f) {
  Texts t;
  // MiB become GB with one decimal. For example, 51150 MiB is 49.95 GB and 51250 MiB is 50.05 GB,
  // and both print as "50.0".
  std::snprintf(t.totalSpace, sizeof t.totalSpace, "%.1f", f.totalMiB / 1024.0);
  std::snprintf(t.freeSpace, sizeof t.freeSpace, "%.1f", f.freeMiB / 1024.0);
  for (int i = 0; i < 3; ++i) std::snprintf(t.sourceSizes[i], sizeof t.sourceSizes[i], "%.1f", f.sourceMiB[i] / 1024.0);
  return t;
}

// Figures equal to the kept ones match at once. Otherwise every field other than space must match
// exactly, and only then are texts made for f and compared with the kept texts. textsMade tells
// Generate they exist, so they are not formatted twice.
bool HVF_HTTP_Brevant_Info::Shows(const Figures& f, Texts& texts, bool& textsMade) {
  if (!kept_) return false;
  if (f == figures_) return true;
  // Counts and states are shown as they are; space and sizes only to 0.1 GB.
  Figures exact = f;
  exact.totalMiB = figures_.totalMiB;
  exact.freeMiB = figures_.freeMiB;
  for (int i = 0; i < 3; ++i) exact.sourceMiB[i] = figures_.sourceMiB[i];
  if (!(exact == figures_)) return false;
  texts = TextsOf(f);
  textsMade = true;
  return texts == texts_;
}

int HVF_HTTP_Brevant_Info::Generate(HVFhttprequest&) {
  if (!HttpPageSources::Current().array) return 0;  // nothing handed over yet: the request goes on to the next page
  const Figures f = Read();
  Texts texts;
  bool textsMade = false;
  // On a match only figures_ moves on to f, while texts_ and page_ stay as they are, which holds
  // because the texts compared equal.
  if (Shows(f, texts, textsMade)) {
    figures_ = f;
    SetContent(page_.data(), page_.size());
    return 1;
  }
  if (!textsMade) texts = TextsOf(f);
  Build(f, texts);
  // The built content is copied so that a later matching request can send the same bytes with
  // SetContent.
  page_.assign(Content(), ContentLength());
  figures_ = f;
  texts_ = texts;
  kept_ = true;
  return 1;
}

void HVF_HTTP_Brevant_Info::Build(const Figures& f, const Texts& t) {
  OpenBody("root", "fluid");
  NavBar("Brevant info");
  Append("<div class=\"form-group\">\r\n");
  Append("</div>\r\n");
  NavBar(nullptr);

  Append("<div class=\"row\">\r\n");

  // Disk array.
  Append("<div class=\"col-xs-4\">\r\n");
  ArrayLook look = LookOf(f.state);
  // This panel is opened by hand so that its style comes from LookOf; the other two panels use
  // OpenPanelTable with a title and an icon.
  Append("<div class=\"panel panel-%s\">", look.style);
  // More than two members are labelled RAID4, otherwise RAID0; for example, three members give
  // "RAID4".
  Append("<div class=\"panel-heading\"><span class=\"glyphicon glyphicon-hdd\"></span>&nbsp;Disk array (RAID%d)</div>",
         f.memberCount > 2 ? 4 : 0);
  Append("<table class=\"table\">");
  TableRow("Status:", "%s", look.text);
  TableRow("Number of disks:", "%d", f.availableCount);
  TableRow("Total space:", "%s GB", t.totalSpace);
  TableRow("Free space:", "%s GB", t.freeSpace);
  OpenPanelTable(nullptr);
  Append("</div>\r\n");

  // Source images.
  Append("<div class=\"col-xs-4\">\r\n");
  OpenPanelTable("Source database", "picture");
  TableRow("<a href=\"/brevant/dbase-src-recent\" style=\"text-decoration:none\">Recent items:</a>", "%d (%s GB)",
           f.sourceCounts[0], t.sourceSizes[0]);
  TableRow("<a href=\"/brevant/dbase-src-archive\" style=\"text-decoration:none\">Archived items:</a>", "%d (%s GB)",
           f.sourceCounts[1], t.sourceSizes[1]);
  TableRow("<a href=\"/brevant/dbase-src-trash\" style=\"text-decoration:none\">Trash items:</a>", "%d (%s GB)",
           f.sourceCounts[2], t.sourceSizes[2]);
  OpenPanelTable(nullptr);
  Append("</div>\r\n");

  // Print jobs.
  Append("<div class=\"col-xs-4\">\r\n");
  OpenPanelTable("Print jobs", "print");
  TableRow("<a href=\"/brevant/dbase-out-queued\" style=\"text-decoration:none\">Queued items:</a>", "%d",
           f.jobCounts[0]);
  TableRow("<a href=\"/brevant/dbase-out-printed\" style=\"text-decoration:none\">Printed items:</a>", "%d",
           f.jobCounts[1]);
  TableRow("<a href=\"/brevant/dbase-out-archive\" style=\"text-decoration:none\">Archived items:</a>", "%d",
           f.jobCounts[2]);
  TableRow("<a href=\"/brevant/dbase-out-trash\" style=\"text-decoration:none\">Trash items:</a>", "%d",
           f.jobCounts[3]);
  OpenPanelTable(nullptr);
  Append("</div>\r\n");

  Append("</div>\r\n");
  OpenBody(nullptr, nullptr);
  Finish();
}
