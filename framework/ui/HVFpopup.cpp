/*
 * Lays out, draws and runs the choice popup. SetTexts translates the texts and sizes one column
 * from the widest text. Layout then fits rows and columns to the screen and switches to a single
 * paged column when they overflow. Run snapshots the screen, paints and runs the modal loop.
 * OnPress either pages, picks an item through Result or cancels. All geometry lives in members
 * that Layout sets and Paint and OnPress read, so Layout must run before either of them.
 */
#include "framework/ui/HVFpopup.h"

#include <algorithm>

#include "framework/core/HVFparm.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFskin.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/HVFwidget.h"

namespace {
constexpr uint32_t kInk = 0x1A1A1A;
}  // namespace

void HVFpopup::SetTexts(const char* title, const char* const* items) {
  HVFuiHost* host = HVFuiHost::Get();
  title_.clear();
  if (title && *title) host->Translate(title, title_);
  items_.clear();
  for (int i = 0; items && items[i]; ++i) {
    std::wstring t;
    host->Translate(items[i], t);
    items_.push_back(std::move(t));
  }
  int widest = 0, w = 0, h = 0;
  // The title is measured with the small font and the items with the medium font, matching what
  // Paint selects. Slot takes the same font index as a widget's font bits shifted right by 3. A
  // missing font leaves its texts unmeasured.
  if (HVFfont* small = HVFfont::Slot(UI_FONT_SMALL >> 3); small && !title_.empty()) {
    small->Measure(HVFutf8(title_), w, h);
    widest = w;
  }
  if (HVFfont* medium = HVFfont::Slot(UI_FONT_MEDIUM >> 3)) {
    for (const std::wstring& t : items_) {
      medium->Measure(HVFutf8(t), w, h);
      widest = std::max(widest, w);
    }
  }
  // The 20 extra pixels leave room for the 10-pixel text inset that Paint draws each item with.
  columnWidth_ = widest + 20;
}

void HVFpopup::Layout(int ax, int ay, int aw, int rowHeight) {
  // A zero screen size falls back to 1920 by 1080, so Layout also works before a window exists.
  const int sw = screenWidth() ? screenWidth() : 1920, sh = screenHeight() ? screenHeight() : 1080;
  const int n = static_cast<int>(items_.size());
  rowHeight_ = std::max(1, rowHeight);
  // Rows fill the screen height less 85 pixels, but never exceed the item count and are at least
  // 1. Example: height 1080 and row height 35 give 995 / 35 = 28 rows, so 40 items need (40 + 27)
  // / 28 = 2 columns.
  rows_ = std::max(1, std::min((sh - 85) / rowHeight_, n));
  columns_ = std::max(1, (n + rows_ - 1) / rows_);
  const int computed = columns_;
  // A single column is at least as wide as its anchor widget.
  if (columns_ == 1) columnWidth_ = std::max(columnWidth_, aw);
  while (ax + columns_ * columnWidth_ > sw - 30 && columns_ >= 2) --columns_;
  pages_ = 0;
  first_ = 0;
  // If the remaining columns cannot hold every item, the popup shows one column and pages through
  // it. The page count is the column count computed before the fitting loop, 2 in the example
  // above.
  if (rows_ * columns_ < n) {
    pages_ = computed;
    columns_ = 1;
  }
  int strip = pages_ ? kStripWidth : 0;
  int width = columns_ * columnWidth_ + strip;
  int height = kTitleHeight + rows_ * rowHeight_;
  boxX_ = ax, boxY_ = ay;
  // The box is pushed back to stay 10 pixels from the right and 30 from the bottom, then clamped
  // so it never starts off the top-left.
  if (boxX_ + width > sw - 10) boxX_ = sw - 10 - width;
  if (boxY_ + height > sh - 30) boxY_ = sh - 30 - height;
  boxX_ = std::max(0, boxX_), boxY_ = std::max(0, boxY_);
  boxW_ = width, boxH_ = height;
  listX_ = boxX_;
  listY_ = boxY_ + kTitleHeight;
}

int HVFpopup::Run(HVFwidget* anchor, const char* title, const char* const* items, HVFparm* parm, int rowHeight) {
  parm_ = parm;
  // If Open fails, or if there are no items, the popup returns 0 and opens nothing.
  if (!Open()) return 0;
  SetTexts(title, items);
  if (items_.empty()) {
    DestroyWindow();
    return 0;
  }
  if (anchor) {
    Layout(anchor->x, anchor->y, anchor->width, rowHeight);
  } else {
    Layout(caller_->PressX(), caller_->PressY(), 0, rowHeight);
  }
  SnapshotBackground(0, HVFskin::PopupGround(), 0, 0, 0, 0);
  // The shadow follows what is drawn: the title band is as wide as the list alone.
  HVFdc& dc = BackgroundDc();
  if (!title_.empty()) dc.DrawRectShadow(boxX_, boxY_, listWidth(), kTitleHeight, 4, 1, 192);
  dc.DrawRectShadow(boxX_, listY_, boxW_, listHeight(), 4, 1, 192);
  Paint();
  int code = RunLoop();
  // Negative loop codes are reported as 0, meaning nothing was chosen.
  return code < 0 ? 0 : code;
}

void HVFpopup::Paint() {
  std::lock_guard<std::recursive_mutex> lk(DrawLock());
  RestoreBackground(boxX_, boxY_, boxW_, boxH_);
  HVFdc& dc = BackDc();
  HVFbitmap* frame = HVFskin::PopupFrame();
  // The list width excludes the paging strip, so the title band ends where the list ends.
  const int lw = listWidth(), lh = listHeight();
  if (!title_.empty()) {
    dc.DrawFrameImage(boxX_, boxY_, lw, kTitleHeight, frame, 255);
    dc.SelectFont(UI_FONT_SMALL);
    dc.DrawText(std::wstring_view(title_), boxX_, boxY_, lw, kTitleHeight, UI_CENTER, kInk);
  }
  dc.DrawFrameImage(listX_, listY_, lw, lh, frame, 255);
  dc.SelectFont(UI_FONT_MEDIUM);
  const int n = static_cast<int>(items_.size());
  for (int j = 0; j < columns_; ++j) {
    for (int k = 0; k < rows_; ++k) {
      // Items run column by column from first_. With 28 rows and first_ 28, the single paged
      // column starts at item 28.
      int index = j * rows_ + k + first_;
      if (index >= n) break;
      int cx = listX_ + j * columnWidth_, cy = listY_ + k * rowHeight_;
      dc.DrawFrameImage(cx, cy, columnWidth_, rowHeight_, frame, 64);
      dc.DrawText(std::wstring_view(items_[index]), cx + 10, cy, columnWidth_ - 10, rowHeight_, UI_LEFT, kInk);
    }
  }
  if (pages_) {
    const int sx = listX_ + lw, sy = listY_;
    const int track = lh;
    dc.DrawFrameImage(sx, sy, kStripWidth, track, HVFskin::Scrollbar(0), 255);
    for (int end = 0; end < 2; ++end) {
      int by = end == 0 ? sy : sy + track - kStripWidth;
      dc.DrawFrameImage(sx, by, kStripWidth, kStripWidth, frame, 255);
      HVFbitmap* arrow = HVFskin::Scrollbar(end == 0 ? 1 : 2);
      dc.DrawImage(sx + (kStripWidth - arrow->width()) / 2, by + (kStripWidth - arrow->height()) / 2, arrow, 255);
    }
    int markH = std::max(1, (track - 100) / pages_);
    // The page mark moves down in steps of its own height, one per page, between 50-pixel margins
    // at the ends of the track.
    int markY = sy + 50 + markH * (first_ / rows_);
    dc.FillAlpha(sx + (kStripWidth - 20) / 2, markY, 20, markH, 124, 164, 210, 255);
  }
  Present(boxX_, boxY_, boxW_, boxH_);
}

int HVFpopup::Result(int index) const {
  // Without a parameter, the result is the item's 1-based index. With one, the parameter is set,
  // by option text when it has one, and the result is 1 only if the index differs from the old
  // value.
  if (!parm_) return index + 1;
  int old = static_cast<int>(parm_->Value());
  if (parm_->options() && parm_->OptionText(index)) {
    parm_->SetText(parm_->OptionText(index));
  } else {
    parm_->Set(index);
  }
  return index != old ? 1 : 0;
}

void HVFpopup::OnPress(int, int x, int y) {
  const int lw = listWidth(), lh = listHeight();
  if (pages_ && x >= listX_ + lw && x < listX_ + lw + kStripWidth && y >= listY_ && y < listY_ + lh) {
    if (y >= listY_ + lh - kStripWidth) {
      // The lower arrow pages forward only if another page exists. The upper arrow pages back only
      // if the first item is not already shown.
      if (first_ + rows_ < static_cast<int>(items_.size())) first_ += rows_, Paint();
    } else if (y < listY_ + kStripWidth) {
      if (first_ - rows_ >= 0) first_ -= rows_, Paint();
    }
    return;  // the track between the arrows does nothing
  }
  if (x >= listX_ && x < listX_ + lw && y >= listY_ && y < listY_ + lh) {
    // The column is taken from x and the row from y. A press on an empty cell in the last column
    // falls through and cancels.
    int index = ((x - listX_) / columnWidth_) * rows_ + (y - listY_) / rowHeight_ + first_;
    if (index < static_cast<int>(items_.size())) {
      EndModal(Result(index));
      return;
    }
  }
  EndModal(0);
}
