#include "operator/UI_PAGE_MainPage.h"

#include <cstdio>

#include "framework/draw/HVFfont.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/HVFwidget.h"
#include "framework/ui/HVFwnd.h"
#include "queues/OutQ.h"
#include "queues/QueueDb.h"
#include "queues/QueueListLock.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"

void UI_PAGE_MainPage::Declare() {
  Clear();
  const uint32_t label = UI_LABEL | UI_FONT_SMALL | UI_LEFT;
  const uint32_t choice = UI_VALUE | UI_FONT_SMALL;
  const uint32_t tool = UI_BUTTON | UI_FONT_SMALL | UI_CENTER;
  // The columns and the areas, framed.
  DeclareWidgets(1, 0, 0, 0, 1, 5.9, 15.9, nullptr, UI_FRAME | UI_FONT_MEDIUM, 0, "ID_JOB_COLUMN", "");
  DeclareWidgets(1, 0, 0, 6, 1, 12, 15.9, nullptr, UI_FRAME | UI_FONT_MEDIUM, 0, "ID_LAYOUT_AREA", "");
  DeclareWidgets(1, 0, 0, 18.1, 1, 5.9, 15.9, nullptr, UI_FRAME | UI_FONT_MEDIUM, 0, "ID_SOURCE_COLUMN", "");
  DeclareWidgets(1, 0, 0, 18.1, 17, 5.9, 1, nullptr, UI_FRAME | UI_FONT_SMALL, 0, "ID_DISK_AREA", "");
  // The job column's selectors and, in multi-select mode, its toolbar in the same row.
  DeclareWidgets(1, 0, 0, 0, 0, 3, 1, nullptr, choice, OutQ::ID_JOBS_FILTER, "ID_JOBS_FILTER", "<Job queue>");
  DeclareWidgets(1, 0, 0, 3, 0, 2.9, 1, nullptr, choice, OutQ::ID_JOBS_VIEW, "ID_JOBS_VIEW", "<View as>");
  DeclareWidgets(1, 0, 0, 0, 0, 0.843, 1, "Toolbar_select_all", tool, OutQ::ID_OUTQ_SELECT_ALL,
                 "ID_OUTQ_SELECT_ALL", "");
  DeclareWidgets(1, 0, 0, 0.843, 0, 0.843, 1, "Toolbar_unselect_all", tool, OutQ::ID_OUTQ_UNSELECT_ALL,
                 "ID_OUTQ_UNSELECT_ALL", "");
  DeclareWidgets(1, 0, 0, 1.686, 0, 0.843, 1, "Toolbar_trashcan", tool, OutQ::ID_OUTQ_TRASH_JOB, "ID_OUTQ_TRASH_JOB",
                 "");
  DeclareWidgets(1, 0, 0, 1.686, 0, 0.843, 1, "Toolbar_delete", tool, OutQ::ID_OUTQ_DELETE_JOB, "ID_OUTQ_DELETE_JOB",
                 "");
  DeclareWidgets(1, 0, 0, 2.529, 0, 0.843, 1, "Toolbar_archive", tool, OutQ::ID_OUTQ_ARCHIVE_JOB,
                 "ID_OUTQ_ARCHIVE_JOB", "");
  DeclareWidgets(1, 0, 0, 2.529, 0, 0.843, 1, "Toolbar_archive_out", tool, OutQ::ID_OUTQ_ARCHIVE_OUT_JOB,
                 "ID_OUTQ_ARCHIVE_OUT_JOB", "");
  DeclareWidgets(1, 0, 0, 3.371, 0, 0.843, 1, "Toolbar_play", tool, OutQ::ID_OUTQ_PLAY_JOB, "ID_OUTQ_PLAY_JOB", "");
  DeclareWidgets(1, 0, 0, 4.214, 0, 0.843, 1, "Toolbar_pause", tool, OutQ::ID_OUTQ_PAUSE_JOB, "ID_OUTQ_PAUSE_JOB",
                 "");
  DeclareWidgets(1, 0, 0, 5.057, 0, 0.843, 1, "Toolbar_skip", tool, OutQ::ID_OUTQ_SKIP_JOB, "ID_OUTQ_SKIP_JOB", "");
  // The source column's selectors and toolbar.
  DeclareWidgets(1, 0, 0, 18.1, 0, 3, 1, nullptr, choice, SourceQ::ID_SOURCE_FILTER, "ID_SOURCE_FILTER",
                 "<Source images>");
  DeclareWidgets(1, 0, 0, 21.1, 0, 2.9, 1, nullptr, choice, SourceQ::ID_SOURCE_VIEW, "ID_SOURCE_VIEW", "<View as>");
  DeclareWidgets(1, 0, 0, 18.1, 0, 0.843, 1, "Toolbar_select_all", tool, SourceQ::ID_SOURCEQ_SELECT_ALL,
                 "ID_SOURCEQ_SELECT_ALL", "");
  DeclareWidgets(1, 0, 0, 18.943, 0, 0.843, 1, "Toolbar_unselect_all", tool, SourceQ::ID_SOURCEQ_UNSELECT_ALL,
                 "ID_SOURCEQ_UNSELECT_ALL", "");
  DeclareWidgets(1, 0, 0, 19.786, 0, 0.843, 1, "Toolbar_trashcan", tool, SourceQ::ID_SOURCEQ_TRASH_JOB,
                 "ID_SOURCEQ_TRASH_JOB", "");
  DeclareWidgets(1, 0, 0, 19.786, 0, 0.843, 1, "Toolbar_delete", tool, SourceQ::ID_SOURCEQ_DELETE_JOB,
                 "ID_SOURCEQ_DELETE_JOB", "");
  DeclareWidgets(1, 0, 0, 20.629, 0, 0.843, 1, "Toolbar_archive", tool, SourceQ::ID_SOURCEQ_ARCHIVE_JOB,
                 "ID_SOURCEQ_ARCHIVE_JOB", "");
  DeclareWidgets(1, 0, 0, 20.629, 0, 0.843, 1, "Toolbar_archive_out", tool, SourceQ::ID_SOURCEQ_ARCHIVE_OUT_JOB,
                 "ID_SOURCEQ_ARCHIVE_OUT_JOB", "");
  // The active-job caption above the strip: pixels (3, 1 cell + 3), 5.9 cells less 6 wide,
  // 20 high.
  int x = 0, y = 0, w = 0, h = 0;
  if (HVFwnd* wnd = owner()) {
    wnd->LayoutPosition(0, 1, x, y);
    wnd->LayoutSize(5.9, 1, w, h);
  }
  DeclareWidgets(1, 0, 0, 4096 + x + 3, 4096 + y + 3, 4096 + w - 6, 4096 + 20, nullptr,
                 UI_LABEL | UI_FONT_SMALL | UI_LEFT_ELLIPSIS, ID_ACTIVE_JOB, "ID_ACTIVE_JOB", "  <Active job>");
  // The layout area's top row and middle (the layout editor draws there once it is shown).
  DeclareWidgets(1, 0, 0, 6.2, 0, 6.6, 0.9, nullptr, label, ID_PRINTER, "ID_PRINTER", " ");
  DeclareWidgets(1, 0, 0, 12.9, 0, 5, 0.9, nullptr, label, ID_LINK, "ID_LINK", " ");
  DeclareWidgets(1, 0, 0, 6.5, 7.3, 11, 1.4, nullptr, UI_LABEL | UI_FONT_HUGE | UI_CENTER, ID_TITLE, "ID_TITLE",
                 " ");
  DeclareWidgets(1, 0, 0, 6.5, 8.7, 11, 0.8, nullptr, UI_LABEL | UI_FONT_MEDIUM | UI_CENTER, ID_NOTE, "ID_NOTE",
                 "Drag source images here to compose a layout");
  // The disk status area.
  DeclareWidgets(1, 0, 0, 18.3, 17, 5.5, 0.5, nullptr, UI_LABEL | UI_FONT_TINY | UI_LEFT, ID_ARRAY, "ID_ARRAY", " ");
  DeclareWidgets(1, 0, 0, 18.3, 17.5, 5.5, 0.5, nullptr, UI_LABEL | UI_FONT_TINY | UI_LEFT, ID_DISK_SPACE,
                 "ID_DISK_SPACE", " ");
  EndDeclarations();
}

void UI_PAGE_MainPage::OnShow() {
  for (std::string& s : shown_) s.clear();
  activeText_.clear();
  activeColour_ = 1;
  owner()->FindWidget(ID_NOTE)->SetTextColor(110, 110, 110);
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

void UI_PAGE_MainPage::ShowActiveJob() {
  if (!owner()) return;
  OutQ& jobs = context_.jobs;
  int active;
  {
    QueueListLock lock(jobs.Active());
    active = jobs.Active().Count();
  }
  const std::string status = jobs.Control().StatusText();
  const uint32_t colour = active || !status.empty() ? jobs.Control().StatusColour() : 0;
  const std::string text = active || !status.empty() ? "  <Active job>: " + status : "  <Active job>";
  if (text == activeText_ && colour == activeColour_) return;
  activeText_ = text;
  activeColour_ = colour;
  HVFwidget* w = owner()->FindWidget(ID_ACTIVE_JOB);
  // The status colour is 0xAABBGGRR: the caption's band; without a job the text is greyed.
  if (colour) w->SetColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24);
  else w->SetColor(-1, 0, 0);
  if (active || !status.empty()) w->SetTextColor(0, 0, 0);
  else w->SetTextColor(178, 180, 184);
  w->SetText("%s", text.c_str());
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
  SetText(ID_TITLE, "Brevant " + host.Version());
  if (space || maintenanceShown_) {
    maintenanceShown_ = false;
    double total = 0, free = 0;
    context_.array.Capacity(total, free);
    int counts[3] = {};
    QueueDb* lists[3] = {&context_.sources.Recent(), &context_.sources.Archived(), &context_.sources.Trash()};
    for (int i = 0; i < 3; ++i) {
      QueueListLock lock(*lists[i]);
      counts[i] = lists[i]->Count();
    }
    char text[160];
    std::snprintf(text, sizeof text, "Recent (%d)   Archive (%d)   Trashcan (%d)   %.0f GB free of %.0f", counts[0],
                  counts[1], counts[2], free / 1024, total / 1024);
    SetText(ID_DISK_SPACE, text);
  }
}
