/*
 * Draws and drives the job column of an operator window. It shows a tab row with the count of each
 * of the four job lists, a scrolled list of the current list's records in one of three view modes,
 * and a strip for the first record of the active list. Each list is read under its QueueListLock.
 * Each paint takes the window's recursive draw lock, renders into the back buffer and presents
 * only the rectangles it covers. Commands go to the OutQ first; then the column resizes its
 * scroller and redraws.
 */
#include "operator/JobColumn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "framework/core/HVFparm.h"
#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFtextFlags.h"
#include "framework/ui/HVFwidget.h"
#include "framework/ui/HVFwnd.h"
#include "operator/QueueRowPainter.h"
#include "queues/OutQ.h"
#include "queues/QueueListLock.h"

namespace {

using P = QueueRowPainter;

// Maps a swipe action code to its menu image. Several play, pause and skip variants share one
// image, and an unlisted code gives null.
const char* ImageOfCode(uint8_t code) {
  switch (code) {
    case OutQ::kDelete: return "Menu_delete";
    case OutQ::kTrashIt: return "Menu_trashcan";
    case OutQ::kArchiveIt: return "Menu_archive";
    case OutQ::kRestore: return "Menu_archive_out";
    case OutQ::kPlay: case OutQ::kCopyPlay: case OutQ::kTrashPlay: case OutQ::kActiveStart: return "Menu_play";
    case OutQ::kPause: case OutQ::kCopyPause: case OutQ::kTrashPause: return "Menu_pause";
    case OutQ::kSkip: case OutQ::kCopySkip: case OutQ::kTrashSkip: return "Menu_skip";
    case OutQ::kActiveAbort: return "Menu_abort";
    case OutQ::kActiveStop: return "Menu_stop";
    default: return nullptr;
  }
}

// Only the play, pause and skip job states have an icon; any other state gives null, and DrawRow
// then draws none.
const char* StateIcon(uint8_t state) {
  switch (state) {
    case JOB_PLAY: return "Icon_play";
    case JOB_PAUSE: return "Icon_pause";
    case JOB_SKIP: return "Icon_skip";
    default: return nullptr;
  }
}

// Stops at the first NUL or after size bytes, so a field filled to its end without a terminator is
// still read within bounds.
std::string Cut(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// An empty profile field is shown as the placeholder text, passed through P::Text like a real
// profile.
std::string ProfileOf(const QueueRecord& r) {
  std::string profile = Cut(r.job.profile, sizeof r.job.profile);
  return P::Text(profile.empty() ? "<Undefined profile>" : profile.c_str());
}

std::string ModeName(const QueueRecord& r) { return Cut(r.printMode.name, sizeof r.printMode.name); }

std::string ModeLine(const QueueRecord& r) {
  return ModeName(r) + " - " + P::DirectionName(r.printMode.direction);
}

// "time - <Size>: w x h mm", or in the printed list with an end time "start (duration) - ...".
std::string SizeLine(const QueueRecord& r, bool printed) {
  char text[160];
  // The duration is end minus start, taken in 64 bits and clamped at 0. For example, time 1000 and
  // endTime 940 give 0 rather than -60. An endTime of 0 selects the plain form.
  if (printed && r.endTime != 0) {
    std::snprintf(text, sizeof text, "%s (%s) - <Size>: %.0f x %.0f mm", P::TimeText(r.time).c_str(),
                  P::DurationText(std::max<int64_t>(0, int64_t{r.endTime} - r.time)).c_str(), r.job.width,
                  r.job.height);
  } else {
    std::snprintf(text, sizeof text, "%s - <Size>: %.0f x %.0f mm", P::TimeText(r.time).c_str(), r.job.width,
                  r.job.height);
  }
  return text;
}

std::string CopiesText(const QueueRecord& r, bool printed) {
  char text[64];
  if (printed) std::snprintf(text, sizeof text, "<Copies>: %d/%d", r.job.copiesPrinted, r.job.copies);
  else std::snprintf(text, sizeof text, "<Copies>: %d", r.job.copies);
  return P::Text(text);
}

uint32_t CopiesColour(const QueueRecord& r, bool printed) {
  // Outside the printed list the plain ink is used. In the printed list the count gets one colour
  // when all copies are printed (3/3) and another otherwise (2/3).
  if (!printed) return P::kInk;
  return r.job.copiesPrinted == r.job.copies ? 0x0DB10A : 0xC67B00;
}

}  // namespace

// The 100 by 100 preview bitmap is created here and deleted in the destructor.
JobColumn::JobColumn(OutQ& queue, HVFwnd& window, Links links)
    : q_(queue), wnd_(window), links_(std::move(links)), preview_(HVFbitmap::Create(100, 100)) {}

JobColumn::~JobColumn() {
  // Releases the active list's lock if the column still holds it (stripLocked_).
  if (stripLocked_) q_.Active().Unlock();
  delete preview_;
}

void JobColumn::SetRects(int x, int y, int w, int h, int stripX, int stripY, int stripW, int stripH) {
  x_ = x, y_ = y, w_ = w, h_ = h;
  sx_ = stripX, sy_ = stripY, sw_ = stripW, sh_ = stripH;
  Resize();
}

void JobColumn::SetViewMode(int mode) {
  // A mode outside kLargeIcons..kList falls back to kLargeIcons, and the selection is dropped
  // before the scroller is resized.
  mode_ = mode >= kLargeIcons && mode <= kList ? mode : kLargeIcons;
  q_.UnselectAll();
  Resize();
}

void JobColumn::Resize() {
  // The scroller's geometry and count are set while the current list is locked, so the count
  // matches the list at that moment.
  QueueDb& list = q_.Current();
  QueueListLock lock(list);
  scroller_.SetGeometry(listTop(), listHeight(), pitch());
  scroller_.SetCount(list.Count());
}

bool JobColumn::SwipeOpen() const { return q_.SwipedRow() != 0 || stripOffset_ != 0; }

bool JobColumn::Command(int id, int value) {
  switch (id) {
    case OutQ::ID_JOBS_FILTER:
      q_.SetFilter(value);
      break;
    case OutQ::ID_JOBS_VIEW:
      SetViewMode(value);
      break;
    case OutQ::ID_OUTQ_SELECT_ALL:
      q_.Command(id, value);
      touched_ = 1;
      break;
    default:
      // Only ids from UNSELECT_ALL to SKIP_JOB are forwarded; any other id returns false with no
      // resize or redraw.
      if (id < OutQ::ID_OUTQ_UNSELECT_ALL || id > OutQ::ID_OUTQ_SKIP_JOB) return false;
      q_.Command(id, value);
      break;
  }
  Resize();
  DrawList();
  return true;
}

bool JobColumn::ClearSelection() {
  // Returns false, drawing nothing, when there is neither a multiple selection nor a swiped row.
  if (!q_.MultiSelect() && q_.SwipedRow() == 0) return false;
  q_.UnselectAll();
  DrawList();
  return true;
}

void JobColumn::ChooseTab(int list) {
  // The filter parameter, its widget and the queue all move to the chosen tab, so the control and
  // the list shown agree.
  if (HVFparm* p = HVFparm::ById(OutQ::ID_JOBS_FILTER)) p->Set(list);
  wnd_.FindWidget(OutQ::ID_JOBS_FILTER)->Refresh();
  q_.SetFilter(list);
  Resize();
  DrawList();
}

// ---------------------------------------------------------------------------------------
// Drawing

void JobColumn::Draw() {
  // Draw repaints all three areas, while DrawList and DrawStrip each repaint one and present only
  // that rectangle. Each does nothing until the window has its buffers.
  if (!wnd_.HasBuffers()) return;
  std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
  Render();
  wnd_.Present(x_, y_, w_, h_);
  wnd_.Present(sx_, sy_, sw_, sh_);
}

void JobColumn::DrawList() {
  if (!wnd_.HasBuffers()) return;
  std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
  HVFdc& dc = wnd_.BackDc();
  RenderTabs(dc);
  RenderList(dc);
  wnd_.Present(x_, y_, w_, h_);
}

void JobColumn::DrawStrip() {
  if (!wnd_.HasBuffers()) return;
  std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
  RenderStrip(wnd_.BackDc());
  wnd_.Present(sx_, sy_, sw_, sh_);
}

void JobColumn::Render() {
  if (!wnd_.HasBuffers()) return;
  // The draw lock is recursive, so Render can lock it again when called from Draw, which already
  // holds it.
  std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
  HVFdc& dc = wnd_.BackDc();
  RenderTabs(dc);
  RenderList(dc);
  RenderStrip(dc);
}

void JobColumn::RenderTabs(HVFdc& dc) {
  dc.FillRect(x_, y_, w_, kTabSpace, 0xFFFFFFFF);
  dc.FillAlpha(x_, y_, w_, kTabRow, 77, 77, 77, 255);
  static const char* const kTabs[] = {"OutQ_Q", "OutQ_P", "OutQ_A", "OutQ_T"};
  const int current = q_.CurrentList();
  dc.SetClip(x_, y_, w_, kTabRow);
  for (int i = 0; i < 4; ++i) {
    // Each tab's count is read under its own list's lock, which is released before any drawing.
    QueueDb& list = q_.ListOf(i);
    int count;
    {
      QueueListLock lock(list);
      count = list.Count();
    }
    const int tx = x_ + 3 + i * kTabPitch;
    char name[32];
    // The current tab uses the plain image name; the others use the name with "#FF999999"
    // appended, and their counts use a different text colour.
    std::snprintf(name, sizeof name, i == current ? "%s" : "%s#FF999999", kTabs[i]);
    dc.DrawImage(tx, y_, P::Image(name), 255);
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    if (dc.SelectFont(UI_FONT_MEDIUM))
      dc.DrawText(text, tx + 50, y_, kTabPitch - 60, kTabRow, UI_LEFT, i == current ? 0xFFFFFF : 0xB0B0B0);
  }
  dc.SetClip(0, 0, 0, 0);
}

void JobColumn::RenderList(HVFdc& dc) {
  const int top = listTop(), height = listHeight();
  dc.FillRect(x_, top, w_, height, 0xFFFFFFFF);
  dc.SetClip(x_, top, w_, height);
  QueueDb& list = q_.Current();
  const int current = q_.CurrentList();
  {
    QueueListLock lock(list);
    // The count is synced again here because the list may have changed since the last Resize.
    if (scroller_.count() != list.Count()) scroller_.SetCount(list.Count());
    const bool multi = q_.MultiSelect();
    const int shown = scroller_.Shown(), p = pitch();
    for (int row = scroller_.FirstRow(); row < scroller_.EndRow(); ++row) {
      QueueRecord* r = list.Item(row);
      if (!r) break;
      // Rows sit at a fixed pitch from the scrolled offset. For example, pitch 106, shown -30 and
      // row 2 place the row at top + 182.
      const int ry = top + shown + row * p;
      // touched_ and target_ are row numbers counted from 1. The dragged row is skipped here and
      // drawn last, over the others, at dragY_.
      if (touch_ == kTouchReorder && row == touched_ - 1) continue;  // drawn at the finger below
      DrawRow(dc, *r, x_, ry, w_, multi);
      if (row + 1 < list.Count()) P::Separator(dc, x_, ry + p - 4, w_);
    }
    if (touch_ == kTouchReorder) {
      if (target_ > 0) {
        const int ty = top + shown + (target_ - 1) * p;
        dc.DrawImageStretched(x_, ty, w_, p - 6, P::Image("OverObject"), 128);
      }
      if (QueueRecord* r = list.Item(touched_ - 1)) {
        dc.FillRect(x_, dragY_, w_, p - 6, 0xFFFFFFFF);
        DrawRow(dc, *r, x_, dragY_, w_, multi);
        dc.DrawImageStretched(x_, dragY_, w_, p - 6, P::Image("OverObjectCurrent"), 92);
      }
    }
  }
  // The queued list's right edge holds the drag handles: no scroll bar there.
  if (current != OutQ::kQueued && scroller_.HasBar()) {
    const int bx = x_ + w_ - QueueScroller::kBarWidth;
    dc.DrawImageStretched(bx, top, QueueScroller::kBarWidth, height, P::Image("ScrollBar_Background"), 255);
    int from = 0, length = 0;
    scroller_.Thumb(from, length);
    // The thumb is drawn at least 8 pixels long, however short Thumb reports it.
    dc.DrawImageStretched(bx, top + from, QueueScroller::kBarWidth, std::max(length, 8), P::Image("ScrollBar_Color"),
                          255);
  }
  dc.SetClip(0, 0, 0, 0);
}

void JobColumn::DrawRow(HVFdc& dc, QueueRecord& r, int x, int y, int w, bool multi) {
  const int p = pitch(), b = buttonWidth(), h = p - 6;
  const int list = q_.CurrentList();
  const bool printed = list == OutQ::kPrinted, queued = list == OutQ::kQueued, small = mode_ == kSmallIcons;
  // List mode ignores the swipe offset. A positive offset shows actions 0 and 1 to the left of the
  // shifted row, and a negative one shows actions 2 and 3 to its right. For example, button width
  // 80 and offset 160 put the buttons at x and x + 80 and the row at x + 160.
  const int s = mode_ == kList ? 0 : r.swipeOffset;
  if (s > 0) {
    P::SwipeButton(dc, ImageOfCode(r.actions[1]), small, x + s - b, y, b, h);
    P::SwipeButton(dc, ImageOfCode(r.actions[0]), small, x + s - 2 * b, y, b, h);
  } else if (s < 0) {
    P::SwipeButton(dc, ImageOfCode(r.actions[2]), small, x + s + w, y, b, h);
    P::SwipeButton(dc, ImageOfCode(r.actions[3]), small, x + s + w + b, y, b, h);
  }
  x += s;
  if (s != 0) dc.FillRect(x, y, w, h, 0xFFFFFFFF);
  // Selection shading applies only in multi-select; otherwise a failed record is shaded instead.
  if (multi && r.selected) dc.FillAlpha(x, y, w, h, 180, 210, 185, 192);
  else if (r.failed) dc.FillAlpha(x, y, w, h, 255, 100, 100, 192);
  const std::string name = Cut(r.job.name, sizeof r.job.name);
  if (queued) {
    if (const char* icon = StateIcon(r.job.state)) {
      const int iy = mode_ == kLargeIcons ? y + p - 26 : y + (h - 20) / 2;
      const int ix = mode_ == kLargeIcons ? x + w - 20 : x + w - 50;
      dc.DrawImageStretched(ix, iy, 20, 20, P::Image(icon), 255);
    }
    if (!multi) {
      // The drag handle keeps a 30:48 shape and is at most 48 pixels high; for example, h = 40
      // gives a 25 by 40 handle. It is left out in multi-select.
      const int hh = std::min(48, h), hw = 30 * hh / 48;
      dc.DrawImageStretched(x + w - hw, y + (h - hh) / 2, hw, hh, P::Image("Scrollbar_handle2"), 255);
    }
  }
  switch (mode_) {
    case kLargeIcons: {
      P::Preview(dc, r, x, y, 100, 100, preview_);
      P::LineMiddle(dc, P::kNameFont, name, x + 110, y, w - 135, 20, P::kInk);
      P::LineCut(dc, P::kDetailFont, ProfileOf(r), x + 110, y + 20, w - 135, 20, P::kInkSoft);
      // ModeName(r)[0] is the mode's first letter; an empty name yields the string's terminating
      // NUL.
      P::Badge(dc, ModeName(r)[0], x + 110, y + 44, 28, 28, P::kBadgeFont);
      P::LineCut(dc, P::kDetailFont, ModeLine(r), x + 142, y + 40, w - 172, 20, P::kInk);
      P::LineCut(dc, P::kDetailFont, P::Text(SizeLine(r, printed).c_str()), x + 142, y + 60, w - 172, 20, P::kInk);
      // Copies are shown only for a non-zero copy count. In the queued list the text ends 10
      // pixels further left.
      if (r.job.copies != 0 && dc.SelectFont(P::kDetailFont))
        dc.DrawText(CopiesText(r, printed), x + 142, y + 80, w - 162 - (queued ? 10 : 0), 20, UI_RIGHT,
                    CopiesColour(r, printed));
      break;
    }
    case kSmallIcons: {
      P::Preview(dc, r, x, y, 50, h, preview_);
      P::LineMiddle(dc, P::kNameFont, name, x + 60, y, w - 110, 18, P::kInk);
      P::Badge(dc, ModeName(r)[0], x + 60, y + 20, 26, 26, P::kBadgeFont);
      P::LineCut(dc, P::kDetailFont, ModeLine(r) + " - " + ProfileOf(r), x + 92, y + 16, w - 155, 16, P::kInkSoft);
      std::string size = P::Text(SizeLine(r, printed).c_str());
      if (r.job.copies != 0) size += " - " + CopiesText(r, printed);
      P::LineCut(dc, P::kDetailFont, size, x + 92, y + 32, w - 155, 16, P::kInk);
      break;
    }
    default:
      P::Preview(dc, r, x, y, 20, h, preview_);
      P::Badge(dc, ModeName(r)[0], x + 26, y + 1, 26, h - 2, P::kDetailFont);
      P::LineMiddle(dc, P::kNameFont, name, x + 60, y, w - 120, h, P::kInk);
      break;
  }
}

void JobColumn::RenderStrip(HVFdc& dc) {
  dc.FillRect(sx_, sy_, sw_, sh_, 0xFFFFFFFF);
  dc.SetClip(sx_, sy_, sw_, sh_);
  QueueDb& active = q_.Active();
  QueueListLock lock(active);
  // Only the first stored record of the active list is drawn; an empty list leaves the strip
  // blank.
  if (QueueRecord* r = active.Stored(0)) {
    // The strip's swipe buttons depend on whether the control reports working: abort or delete on
    // the left for a positive offset, stop or play on the right for a negative one.
    const bool printing = q_.Control().StatusCode() == OutQControl::kStatusWorking;
    const int o = stripOffset_, x = sx_ + o, y = sy_, w = sw_;
    if (o > 0) P::SwipeButton(dc, printing ? "Menu_abort" : "Menu_delete", false, x - kStripButton, y, kStripButton, sh_);
    if (o < 0) P::SwipeButton(dc, printing ? "Menu_stop" : "Menu_play", false, x + w, y, kStripButton, sh_);
    if (o != 0) dc.FillRect(x, y, w, sh_, 0xFFFFFFFF);
    P::Preview(dc, *r, x, y, 100, 100, preview_);
    P::LineMiddle(dc, P::kNameFont, Cut(r->job.name, sizeof r->job.name), x + 110, y, w - 110, 20, P::kInk);
    P::LineCut(dc, P::kDetailFont, ProfileOf(*r), x + 110, y + 20, w - 110, 20, P::kInkSoft);
    P::LineCut(dc, P::kDetailFont, ModeLine(*r), x + 110, y + 40, w - 110, 20, P::kInk);
    char text[200];
    std::snprintf(text, sizeof text, "%s - <Size>: %.0f x %.0f mm - <Copies>: %d", P::TimeText(r->time).c_str(),
                  r->job.width, r->job.height, r->job.copies);
    P::LineCut(dc, P::kDetailFont, P::Text(text), x + 110, y + 80, w - 110, 20, P::kInk);
  }
  dc.SetClip(0, 0, 0, 0);
}
