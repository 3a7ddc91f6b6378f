#include "operator/HttpBrevantInfo.h"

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
  switch (state) {
    case DiskArray::kReady: return {"default", "Ready"};
    case DiskArray::kDegradedData: return {"warning", "Degraded data"};
    case DiskArray::kDegradedParity: return {"warning", "Degraded parity"};
    case DiskArray::kMaintenance: return {"info", "Rebuilding ..."};
    default: return {"danger", "Failure"};
  }
}

struct ListFigures {
  int count = 0;
  double gigabytes = 0;
};

// Count and size of a list, read under its lock (a list that is not set counts as empty).
ListFigures FiguresOf(QueueDb* list) {
  ListFigures f;
  if (!list) return f;
  list->Lock();
  f.count = list->Count();
  f.gigabytes = list->SizeTotal() / 1024.0;
  list->Unlock();
  return f;
}

}  // namespace

HVF_HTTP_Brevant_Info::HVF_HTTP_Brevant_Info() { SetPath("/info*", 0, false); }

int HVF_HTTP_Brevant_Info::Generate(HVFhttprequest&) {
  HttpPageSources sources = HttpPageSources::Current();
  if (!sources.array) return 0;  // nothing handed over yet: the request goes on to the next page
  const DiskArray& array = *sources.array;

  OpenBody("root", "fluid");
  NavBar("Brevant info");
  Append("<div class=\"form-group\">\r\n");
  Append("</div>\r\n");
  NavBar(nullptr);

  Append("<div class=\"row\">\r\n");

  // Disk array.
  Append("<div class=\"col-xs-4\">\r\n");
  ArrayLook look = LookOf(array.state());
  double totalMiB = 0, freeMiB = 0;
  array.Capacity(totalMiB, freeMiB);
  Append("<div class=\"panel panel-%s\">", look.style);
  Append("<div class=\"panel-heading\"><span class=\"glyphicon glyphicon-hdd\"></span>&nbsp;Disk array (RAID%d)</div>",
         array.memberCount() > 2 ? 4 : 0);
  Append("<table class=\"table\">");
  TableRow("Status:", "%s", look.text);
  TableRow("Number of disks:", "%d", array.availableCount());
  TableRow("Total space:", "%.1f GB", totalMiB / 1024.0);
  TableRow("Free space:", "%.1f GB", freeMiB / 1024.0);
  OpenPanelTable(nullptr);
  Append("</div>\r\n");

  // Source images.
  Append("<div class=\"col-xs-4\">\r\n");
  OpenPanelTable("Source database", "picture");
  ListFigures f = FiguresOf(sources.sourceRecent);
  TableRow("<a href=\"/brevant/dbase-src-recent\" style=\"text-decoration:none\">Recent items:</a>", "%d (%.1f GB)",
           f.count, f.gigabytes);
  f = FiguresOf(sources.sourceArchive);
  TableRow("<a href=\"/brevant/dbase-src-archive\" style=\"text-decoration:none\">Archived items:</a>",
           "%d (%.1f GB)", f.count, f.gigabytes);
  f = FiguresOf(sources.sourceTrash);
  TableRow("<a href=\"/brevant/dbase-src-trash\" style=\"text-decoration:none\">Trash items:</a>", "%d (%.1f GB)",
           f.count, f.gigabytes);
  OpenPanelTable(nullptr);
  Append("</div>\r\n");

  // Print jobs.
  Append("<div class=\"col-xs-4\">\r\n");
  OpenPanelTable("Print jobs", "print");
  TableRow("<a href=\"/brevant/dbase-out-queued\" style=\"text-decoration:none\">Queued items:</a>", "%d",
           FiguresOf(sources.jobsQueued).count);
  TableRow("<a href=\"/brevant/dbase-out-printed\" style=\"text-decoration:none\">Printed items:</a>", "%d",
           FiguresOf(sources.jobsPrinted).count);
  TableRow("<a href=\"/brevant/dbase-out-archive\" style=\"text-decoration:none\">Archived items:</a>", "%d",
           FiguresOf(sources.jobsArchive).count);
  TableRow("<a href=\"/brevant/dbase-out-trash\" style=\"text-decoration:none\">Trash items:</a>", "%d",
           FiguresOf(sources.jobsTrash).count);
  OpenPanelTable(nullptr);
  Append("</div>\r\n");

  Append("</div>\r\n");
  OpenBody(nullptr, nullptr);
  Finish();
  return 1;
}
