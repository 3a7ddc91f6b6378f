#include "operator/UI_PAGE_MainPage.h"

#include <cstdio>

#include "framework/draw/HVFfont.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/HVFwidget.h"
#include "framework/ui/HVFwnd.h"
#include "queues/OutQ.h"
#include "queues/QueueDb.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"

namespace {

const char* const kJobLists[] = {"Active", "Queued", "Printed", "Archived", "Trashcan"};
const char* const kSourceLists[] = {"Receiving", "Recent", "Archived", "Trashcan"};

int CountOf(QueueDb& list) {
  list.Lock();
  int n = list.Count();
  list.Unlock();
  return n;
}

std::string Counted(const char* name, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%s: %d", name, n);
  return text;
}

}  // namespace

void UI_PAGE_MainPage::Declare() {
  Clear();
  const uint32_t label = UI_LABEL | UI_FONT_MEDIUM | UI_LEFT;
  // The columns, framed as the finished page frames them.
  DeclareWidgets(1, 0, 0, 0, 1, 5.9, 15.9, nullptr, UI_FRAME | UI_FONT_MEDIUM, 0, "ID_JOB_COLUMN", "Job queue");
  DeclareWidgets(1, 0, 0, 6, 1, 12, 15.9, nullptr, UI_FRAME | UI_FONT_MEDIUM, 0, "ID_LAYOUT_AREA", "Layout");
  DeclareWidgets(1, 0, 0, 18.1, 1, 5.9, 15.9, nullptr, UI_FRAME | UI_FONT_MEDIUM, 0, "ID_SOURCE_COLUMN",
                 "Source images");
  DeclareWidgets(1, 0, 0, 18.1, 17, 5.9, 1, nullptr, UI_FRAME | UI_FONT_SMALL, 0, "ID_DISK_AREA", "");
  // The top row.
  DeclareWidgets(1, 0, 0, 0.2, 0, 11.8, 0.8, nullptr, label, ID_PRINTER, "ID_PRINTER", " ");
  DeclareWidgets(1, 0, 0, 12, 0, 6, 0.8, nullptr, label, ID_LINK, "ID_LINK", " ");
  DeclareWidgets(1, 0, 0, 18.3, 0, 5.7, 0.8, nullptr, label, ID_ARRAY, "ID_ARRAY", " ");
  // The lists of each column with their record counts.
  DeclareWidgets(1, 0, 0, 0.3, 1.6, 5.3, 0.7, nullptr, UI_LABEL | UI_FONT_SMALL | UI_LEFT_ELLIPSIS, ID_ACTIVE_JOB,
                 "ID_ACTIVE_JOB", " ");
  DeclareWidgets(5, 0, 0.8, 0.5, 2.6, 5, 0.8, nullptr, label, ID_JOBS_FIRST, "ID_JOBS", " ", nullptr);
  DeclareWidgets(4, 0, 0.8, 18.6, 1.8, 5, 0.8, nullptr, label, ID_SOURCES_FIRST, "ID_SOURCES", " ", nullptr);
  // The layout area's middle.
  DeclareWidgets(1, 0, 0, 6.5, 7.3, 11, 1.4, nullptr, UI_LABEL | UI_FONT_HUGE | UI_CENTER, ID_TITLE, "ID_TITLE",
                 " ");
  DeclareWidgets(1, 0, 0, 6.5, 8.7, 11, 0.8, nullptr, UI_LABEL | UI_FONT_MEDIUM | UI_CENTER, ID_NOTE, "ID_NOTE",
                 "Layouts are composed here once the layout editor is installed");
  DeclareWidgets(1, 0, 0, 18.3, 17, 5.5, 1, nullptr, UI_LABEL | UI_FONT_SMALL | UI_LEFT, ID_DISK_SPACE,
                 "ID_DISK_SPACE", " ");
  EndDeclarations();
}

void UI_PAGE_MainPage::OnShow() {
  for (std::string& s : shown_) s.clear();
  owner()->FindWidget(ID_NOTE)->SetTextColor(110, 110, 110);
  owner()->FindWidget(ID_ACTIVE_JOB)->SetTextColor(90, 90, 90);
  Refresh(true);
}

void UI_PAGE_MainPage::OnTick(int halfSecond) { Refresh(halfSecond == 0); }

void UI_PAGE_MainPage::SetText(int id, const std::string& text) {
  std::string& shown = shown_[id - ID_PRINTER];
  if (text == shown || !owner()) return;  // a label redraws on every SetText
  shown = text;
  owner()->FindWidget(id)->SetText("%s", text.c_str());
}

std::string UI_PAGE_MainPage::PrinterText(OperatorHost& host) {
  std::string name = host.PrinterName();
  if (host.Offline()) return "Printer: none (working without a printer)";
  return "Printer: " + (name.empty() ? std::string("(no name)") : name) + " at " + host.PrinterAddress();
}

std::string UI_PAGE_MainPage::LinkText(OperatorHost& host) {
  if (host.Offline()) return "Link: offline";
  int state = host.LinkState();
  return "Link state: " + std::to_string(state) + (state >= 2 ? " (ready)" : state ? " (connected)" : " (down)");
}

std::string UI_PAGE_MainPage::MaintenanceText(const DiskArray& array) {
  std::wstring wide;
  HVFuiHost::Get()->Translate(array.rebuildText(), wide);
  char progress[48];
  std::snprintf(progress, sizeof progress, " %d / %d", array.rebuildDone(), array.rebuildTotal());
  return HVFutf8(wide) + progress;
}

std::string UI_PAGE_MainPage::ArrayText(const DiskArray& array) {
  char text[96];
  int members = array.memberCount();
  std::snprintf(text, sizeof text, "RAID%d: %s, %d of %d disks", members > 2 ? 4 : 0, array.StateName(),
                array.availableCount(), members);
  return text;
}

void UI_PAGE_MainPage::Refresh(bool space) {
  if (!owner()) return;
  OperatorHost& host = context_.host;
  const DiskArray& array = context_.array;
  if (array.state() == DiskArray::kMaintenance) {
    // A maintenance run: its phase text and how far it got, at every tick. The lists are
    // not counted meanwhile: a purge holds their locks for its whole run.
    SetText(ID_DISK_SPACE, MaintenanceText(array));
    maintenanceShown_ = true;
    return;
  }
  SetText(ID_PRINTER, PrinterText(host));
  SetText(ID_LINK, LinkText(host));
  SetText(ID_ARRAY, ArrayText(context_.array));
  OutQ& jobs = context_.jobs;
  QueueDb* jobLists[] = {&jobs.Active(), &jobs.Queued(), &jobs.Printed(), &jobs.Archived(), &jobs.Trash()};
  for (int i = 0; i < 5; ++i) SetText(ID_JOBS_FIRST + i, Counted(kJobLists[i], CountOf(*jobLists[i])));
  SourceQ& sources = context_.sources;
  QueueDb* sourceLists[] = {&sources.Receiving(), &sources.Recent(), &sources.Archived(), &sources.Trash()};
  for (int i = 0; i < 4; ++i) SetText(ID_SOURCES_FIRST + i, Counted(kSourceLists[i], CountOf(*sourceLists[i])));
  SetText(ID_TITLE, "Brevant " + host.Version());
  SetText(ID_ACTIVE_JOB, CountOf(jobs.Active()) ? "Active job: printing" : "Active job: none");
  if (space || maintenanceShown_) {
    maintenanceShown_ = false;
    double total = 0, free = 0;
    context_.array.Capacity(total, free);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f GB free of %.0f", free / 1024, total / 1024);
    SetText(ID_DISK_SPACE, text);
  }
}
