/*
 * The operator's main screen. Declare lays out the frames, selectors and toolbars of the columns
 * and the layout area. The page itself draws only the disk status area and the active-job caption.
 * Tick and OnShow drive Refresh, which picks one of five forms from the disk array's state and
 * draws it into the window's back buffer under the draw mutex. Cached strings (the last texts,
 * icon name and colour) let repeated calls skip redundant redraws. diskText_ keeps what was drawn
 * so later calls can tell whether the healthy form is already showing.
 */
#include "operator/UI_PAGE_MainPage.h"

#include <algorithm>
#include <cstdio>

#include "framework/draw/HVFdc.h"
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

namespace {

// Without a UI host the text comes back untranslated. Otherwise the wide translation is converted
// back to UTF-8.
std::string Translated(const char* text) {
  HVFuiHost* ui = HVFuiHost::Get();
  if (!ui) return text;
  std::wstring wide;
  ui->Translate(text, wide);
  return HVFutf8(wide);
}

constexpr uint32_t kText = 0x202020;
// Rebuild phases 1..3: the bar's colour, then the colour of the part done.
constexpr uint32_t kPhaseColours[4] = {0xFF808080, 0xFFC8C8C8, 0xFFFFD42A, 0xFF64C864};

}  // namespace

void UI_PAGE_MainPage::Declare() {
  Clear();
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
  // Trash and delete share one slot, as archive and archive-out share the next.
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
  // The layout's name, print mode, direction and copies above the layout area.
  DeclareWidgets(1, 0, 0, 6, 0, 5.5, 1, nullptr, choice, ID_LAYOUT_NAME, "ID_LAYOUT_NAME", "<Layout>");
  DeclareWidgets(1, 0, 0, 11.5, 0, 4, 1, nullptr, choice, ID_PRINT_MODE, "ID_PRINT_MODE", "<Selected print mode>");
  DeclareWidgets(1, 0, 0, 15.5, 0, 1.5, 1, nullptr, choice, ID_PRINT_DIR, "ID_PRINT_DIR", "<Direction>");
  DeclareWidgets(1, 0, 0, 17, 0, 1, 1, nullptr, choice, ID_COPIES, "ID_COPIES", "<Copies>");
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
  // The layout's buttons below the layout area.
  DeclareWidgets(1, 0, 0, 6, 17, 1, 1, "Icon_Print_play", tool, ID_PRINT, "ID_PRINT", "");
  DeclareWidgets(1, 0, 0, 7, 17, 1, 1, "Icon_Print_pause", tool, ID_PRINT_SUSPENDED, "ID_PRINT_SUSPENDED", "");
  DeclareWidgets(1, 0, 0, 8, 17, 1, 1, "Icon_Archive", tool, ID_SAVE, "ID_SAVE", "");
  DeclareWidgets(1, 0, 0, 12, 17, 1, 1, "Icon_Settings2", tool, ID_SETTINGS, "ID_SETTINGS", "");
  DeclareWidgets(1, 0, 0, 13, 17, 1, 1, "Icon_Grid", tool, ID_GRID, "ID_GRID", "");
  DeclareWidgets(1, 0, 0, 14, 17, 1, 1, "Icon_Puzzle", tool, ID_PUZZLE, "ID_PUZZLE", "");
  DeclareWidgets(1, 0, 0, 15, 17, 1, 1, "Icon_Wipe", tool, ID_CLEAR, "ID_CLEAR", "");
  DeclareWidgets(1, 0, 0, 16, 17, 1, 1, "Icon_Undo", tool, ID_UNDO, "ID_UNDO", "");
  DeclareWidgets(1, 0, 0, 17, 17, 1, 1, "Icon_Redo", tool, ID_REDO, "ID_REDO", "");
  // The disk status area: the maintenance menu's anchor (hidden) and the status icon.
  DeclareWidgets(1, 0, 0, 18.1, 17, 5.9, 1, nullptr, UI_LABEL | UI_FONT_SMALL | UI_LEFT, ID_DISKINFO, "ID_DISKINFO",
                 "");
  int x = 0, y = 0, w = 0, h = 0;
  if (HVFwnd* wnd = owner()) wnd->LayoutPosition(18.1, 17, x, y);
  // The status icon is placed in pixels, each coordinate and size added to 4096: 5 pixels inside
  // the disk area, 44 pixels square. DiskAreaOrigin's 55-pixel offset keeps the drawn texts to the
  // right of it.
  DeclareWidgets(1, 0, 0, 4096 + x + 5, 4096 + y + 5, 4096 + 44, 4096 + 44, "Icon_Hdd", UI_LABEL | UI_CENTER,
                 ID_RAID_STATUS_ICON, "ID_RAID_STATUS_ICON", "");
  // The active-job caption above the strip: pixels (3, 1 cell + 3), 5.9 cells less 6 wide,
  // 20 high.
  if (HVFwnd* wnd = owner()) {
    wnd->LayoutPosition(0, 1, x, y);
    wnd->LayoutSize(5.9, 1, w, h);
  }
  DeclareWidgets(1, 0, 0, 4096 + x + 3, 4096 + y + 3, 4096 + w - 6, 4096 + 20, nullptr,
                 UI_LABEL | UI_FONT_SMALL | UI_LEFT_ELLIPSIS, ID_ACTIVE_JOB, "ID_ACTIVE_JOB", "  <Active job>");
  EndDeclarations();
}

void UI_PAGE_MainPage::OnShow() {
  activeText_.clear();
  // 1 is never a status colour, so the first ShowActiveJob after a show always redraws. iconShown_
  // matches the icon Declare set, so no redundant SetImage follows.
  activeColour_ = 1;
  iconShown_ = "Icon_Hdd";
  ticks_ = 0;
  if (HVFwnd* wnd = owner()) wnd->ShowWidgets(0, ID_DISKINFO, 0);
  Refresh(true);
}

void UI_PAGE_MainPage::Tick(int halfSecond) {
  ++ticks_;
  // Only the tick with halfSecond 0 rereads the space and list figures.
  Refresh(halfSecond == 0);
}

void UI_PAGE_MainPage::DiskAreaOrigin(int& x, int& y) const {
  x = y = 0;
  if (!owner()) return;
  owner()->LayoutPosition(18.1, 17, x, y);
  x += 55, y += 5;
}

UI_PAGE_MainPage::DiskForm UI_PAGE_MainPage::diskForm() const {
  const DiskArray& array = context_.array;
  switch (array.state()) {
    case DiskArray::kReady: return kDiskSpace;
    case DiskArray::kDegradedData:
    // A degraded array is shown as rebuilding while a rebuild runs, and as a failed member
    // otherwise.
    case DiskArray::kDegradedParity: return array.rebuilding() ? kDiskRebuilding : kDiskFailedMember;
    case DiskArray::kMaintenance: return kDiskMaintenance;
    default: return kDiskFailure;
  }
}

std::string UI_PAGE_MainPage::MaintenanceText(const DiskArray& array) {
  const char* text = array.rebuildText();
  return Translated(text ? text : "");
}

void UI_PAGE_MainPage::ShowActiveJob() {
  if (!owner()) return;
  OutQ& jobs = context_.jobs;
  int active;
  {
    // The lock is held only while the active list is counted.
    QueueListLock lock(jobs.Active());
    active = jobs.Active().Count();
  }
  const std::string status = jobs.Control().StatusText();
  const uint32_t colour = active || !status.empty() ? jobs.Control().StatusColour() : 0;
  const std::string text = active || !status.empty() ? "  <Active job>: " + status : "  <Active job>";
  // Nothing is redrawn while the text and colour match those last shown.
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

void UI_PAGE_MainPage::ShowStatusIcon(const char* name) {
  if (iconShown_ == name || !owner()) return;
  iconShown_ = name;
  owner()->FindWidget(ID_RAID_STATUS_ICON)->SetImage(name, false);
}

void UI_PAGE_MainPage::Refresh(bool full) {
  if (!owner() || !owner()->HasBuffers()) return;
  DrawDisk(full);
}

void UI_PAGE_MainPage::DrawDisk(bool full) {
  HVFwnd& wnd = *owner();
  const DiskForm form = diskForm();
  // The healthy form changes only with a full refresh; the others move every half second.
  if (form == kDiskSpace && !full && spaceRead_ && diskText_.rfind("space", 0) == 0) return;
  int x, y;
  DiskAreaOrigin(x, y);
  std::lock_guard<std::recursive_mutex> lk(wnd.DrawMutex());
  // The area's background is restored before drawing, so texts of a previous form do not show
  // through.
  wnd.RestoreBackground(x, y, kDiskWidth, kDiskHeight);
  HVFdc& dc = wnd.BackDc();
  dc.SetClip(x, y, kDiskWidth, kDiskHeight);
  dc.SelectFont(UI_FONT_TINY);
  switch (form) {
    case kDiskSpace: DrawSpace(dc, x, y, full || !spaceRead_); break;
    case kDiskFailedMember:
    case kDiskRebuilding: DrawDegraded(dc, x, y); break;
    case kDiskMaintenance: DrawMaintenance(dc, x, y); break;
    case kDiskFailure: {
      const std::string text = Translated("<RAID> ") + context_.array.StateName();
      dc.DrawText(text, x, y, kDiskWidth, 25, UI_LEFT, kText);
      diskText_ = "failure|" + text;
      ShowStatusIcon("Icon_HddFailure");
      break;
    }
  }
  dc.SetClip(0, 0, 0, 0);
  wnd.Present(x, y, kDiskWidth, kDiskHeight);
}

void UI_PAGE_MainPage::DrawSpace(HVFdc& dc, int x, int y, bool full) {
  if (full) {
    // On full refreshes the array's capacity and the three source lists' counts and sizes are
    // read. Each list is read under its own lock.
    context_.array.Capacity(totalMiB_, freeMiB_);
    QueueDb* lists[3] = {&context_.sources.Recent(), &context_.sources.Archived(), &context_.sources.Trash()};
    for (int i = 0; i < 3; ++i) {
      QueueListLock lock(*lists[i]);
      counts_[i] = lists[i]->Count();
      sizes_[i] = lists[i]->SizeTotal();
    }
    spaceRead_ = true;
  }
  ShowStatusIcon("Icon_Hdd");
  static const char* const kLegend[3] = {"<Recent>", "<Archive>", "<Trashcan>"};
  static const uint32_t kColours[4] = {kRecentColour, kArchiveColour, kTrashColour, kFreeColour};
  diskText_ = "space";
  for (int i = 0; i < 4; ++i) {
    char text[96];
    if (i < 3) std::snprintf(text, sizeof text, "%s (%d)", Translated(kLegend[i]).c_str(), counts_[i]);
    else std::snprintf(text, sizeof text, "%.0f GB free of %.0f", freeMiB_ / 1024, totalMiB_ / 1024);
    // Legend entries sit 87 pixels apart, each a 12-pixel swatch followed by its text.
    const int sx = x + 87 * i;
    dc.FillRect(sx, y + 6, 12, 12, kColours[i]);
    dc.DrawText(text, sx + 15, y, i < 3 ? 100 : 120, 24, UI_LEFT, kText);
    diskText_ += '|';
    diskText_ += text;
  }
  // The bar: one segment per source list, in proportion to the array's capacity.
  dc.FillRect(x, y + 25, kDiskWidth, 25, kFreeColour);
  int left = x;
  for (int i = 0; i < 3 && totalMiB_ > 0; ++i) {
    // Each segment's width is its list's share of the capacity; a list holding a quarter of it
    // gets 100 of the 400 pixels. Segments are clipped so they never run past the bar's right end.
    const int w = static_cast<int>(kDiskWidth * static_cast<double>(sizes_[i]) / totalMiB_);
    const int clipped = std::min(w, x + kDiskWidth - left);
    if (clipped > 0) dc.FillRect(left, y + 25, clipped, 25, kColours[i]);
    left += std::max(0, clipped);
  }
}

void UI_PAGE_MainPage::DrawDegraded(HVFdc& dc, int x, int y) {
  const DiskArray& array = context_.array;
  if (array.rebuilding()) {
    ShowStatusIcon("Icon_Hdd");
    const std::string text = Translated("<Rebuilding RAID>: ") + MaintenanceText(array);
    dc.DrawText(text, x, y, kDiskWidth, 24, UI_LEFT, kText);
    // Phases outside 1..3 are clamped, which keeps the colour indices valid.
    const int phase = std::clamp<int>(array.rebuildPhase(), 1, 3);
    dc.FillRect(x, y + 25, kDiskWidth, 25, kPhaseColours[phase - 1]);
    const int total = array.rebuildTotal(), done = std::clamp(array.rebuildDone(), 0, std::max(0, total));
    // The product is taken in 64 bits, so large counts do not overflow. For example, 500 of 2000
    // fills 100 pixels. Without a total, only the bar is drawn.
    if (total > 0) dc.FillRect(x, y + 25, static_cast<int>(int64_t(done) * kDiskWidth / total), 25, kPhaseColours[phase]);
    diskText_ = "rebuilding|" + text;
    return;
  }
  // The icon alternates every two half seconds.
  ShowStatusIcon((ticks_ / 2) % 2 ? "Icon_HddFailure" : "Icon_Hdd");
  char line[96];
  // The missing slot is shown counted from 1.
  std::snprintf(line, sizeof line, "%s %d %s", Translated("<RAID Disk>").c_str(), array.missingSlot() + 1,
                Translated("<failure>").c_str());
  const std::string replace = Translated("<Replace disk as soon as possible!>");
  dc.DrawText(line, x, y, kDiskWidth, 24, UI_LEFT, 0xC00000);
  dc.DrawText(replace, x, y + 25, kDiskWidth, 24, UI_LEFT, kText);
  diskText_ = std::string("failed|") + line + "|" + replace;
}

void UI_PAGE_MainPage::DrawMaintenance(HVFdc& dc, int x, int y) {
  const DiskArray& array = context_.array;
  const std::string text = MaintenanceText(array);
  dc.DrawText(text, x, y, kDiskWidth, 24, UI_LEFT, kText);
  dc.FillRect(x, y + 25, kDiskWidth, 25, kFreeColour);
  // done is kept within 0..total, so the filled part never exceeds the bar.
  const int total = array.rebuildTotal(), done = std::clamp(array.rebuildDone(), 0, std::max(0, total));
  if (total > 0) dc.FillRect(x, y + 25, static_cast<int>(int64_t(done) * kDiskWidth / total), 25, kMaintenanceDone);
  diskText_ = "maintenance|" + text;
  ShowStatusIcon("Icon_Hdd");
}
