// Drawing of the source column: rows in the three view modes, the receiving band and rows,
// the scroll bar and the drag image.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "framework/ui/HVFwnd.h"
#include "layout/LayoutEditor.h"
#include "operator/QueueRowPainter.h"
#include "operator/SourceColumn.h"
#include "queues/QueueListLock.h"
#include "queues/SourceQ.h"
#include "storage/ReceivedJob.h"

namespace {

using P = QueueRowPainter;

// Maps a swipe action code to its button image; any other code gives null.
const char* ImageOfCode(uint8_t code) {
  switch (code) {
    case SourceQ::kActionDelete: return "Menu_delete";
    case SourceQ::kActionTrash: return "Menu_trashcan";
    case SourceQ::kActionArchive: return "Menu_archive";
    case SourceQ::kActionRestore: return "Menu_archive_out";
    default: return nullptr;
  }
}

// Fixed-size header fields need not end in a NUL; strnlen stops at the field's size either way.
std::string Cut(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

std::string NameOf(const QueueRecord& r) {
  std::string name = Cut(r.header.name, sizeof r.header.name);
  // An empty name is replaced by the placeholder before it goes through P::Text, like the real
  // name.
  return P::Text(name.empty() ? "<Unknown job name>" : name.c_str());
}

std::string ProfileOf(const QueueRecord& r) {
  std::string profile = Cut(r.header.profile, sizeof r.header.profile);
  return P::Text(profile.empty() ? "<Undefined profile>" : profile.c_str());
}

std::string ModeName(const QueueRecord& r) { return Cut(r.printMode.name, sizeof r.printMode.name); }

}  // namespace

std::string SourceColumn::SizeLine(const QueueRecord& r) const {
  const JobHeader& h = r.header;
  // Pixels are turned into millimetres through dots per inch: 2400 px at 300 dpi gives 2400 * 25.4
  // / 300 = 203.2, printed as 203. A resolution of zero or less gives 0 instead of a division.
  const double wmm = h.resolutionX > 0 ? h.width * 25.4 / h.resolutionX : 0;
  const double hmm = h.resolutionY > 0 ? h.height * 25.4 / h.resolutionY : 0;
  char text[160];
  int n = std::snprintf(text, sizeof text, "%s - <Size>: %.0f x %.0f mm", P::TimeText(r.time).c_str(), wmm, hmm);
  // The copies part is appended only when the first snprintf neither failed nor was truncated, so
  // text + n stays inside the buffer.
  if (h.copies != 0 && n > 0 && n < static_cast<int>(sizeof text))
    std::snprintf(text + n, sizeof text - n, " - <Copies>: %d", h.copies);
  return P::Text(text);
}

void SourceColumn::Render() {
  if (!wnd_.HasBuffers()) return;
  std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
  HVFdc& dc = wnd_.BackDc();
  dc.FillRect(x_, y_, w_, h_, 0xFFFFFFFF);
  const int listHeight = ListHeight();
  // Receiving rows can come or go between Resize calls, so the list height is checked again here
  // before any row is placed.
  if (listHeight != scroller_.height()) scroller_.SetGeometry(y_, listHeight, pitch());
  // Rows and the scroll bar are clipped to the list area, so rows scrolled under the receiving
  // band are cut off. The clip then widens to the whole column for the receiving part and is
  // cleared at the end.
  dc.SetClip(x_, y_, w_, listHeight);
  DrawRows(dc);
  DrawScrollBar(dc);
  dc.SetClip(x_, y_, w_, h_);
  DrawReceiving(dc);
  dc.SetClip(0, 0, 0, 0);
}

void SourceColumn::DrawRows(HVFdc& dc) {
  QueueDb& list = q_.Current();
  QueueListLock lock(list);
  // The count is read again under the lock because the list may have grown since the last Resize;
  // SetCount also settles the offset.
  if (scroller_.count() != list.Count()) scroller_.SetCount(list.Count());
  const bool multi = q_.MultiSelect();
  const char letter = links_.editor ? links_.editor->modeLetter() : 0;
  const uint8_t mask = links_.editor ? links_.editor->dropMask() : 0;
  // The shown offset is read once, so every row of this pass is placed with the same drag delta.
  const int shown = scroller_.Shown(), p = pitch();
  for (int row = scroller_.FirstRow(); row < scroller_.EndRow(); ++row) {
    QueueRecord* r = list.Item(row);
    if (!r) break;
    // The compatibility check runs on each visible row before it is drawn, with the layout's mode
    // letter and mask, or 0 and 0 without an editor.
    SourceQ::CheckCompatible(*r, letter, mask);
    const int ry = y_ + shown + row * p;
    DrawRow(dc, *r, x_, ry, w_, multi, mode_);
    // No separator follows the last row. Each separator sits 4 px above the next row, inside the 6
    // px left below a row of height p - 6.
    if (row + 1 < list.Count()) P::Separator(dc, x_, ry + p - 4, w_);
  }
}

void SourceColumn::DrawRow(HVFdc& dc, QueueRecord& r, int x, int y, int w, bool multi, int mode) {
  const int p = kPitch[mode], b = kButtonWidth[mode];
  // Rows in list mode are never drawn shifted, whatever swipe offset they hold.
  const int s = mode == kList ? 0 : r.swipeOffset;
  if (s > 0) {
    // The buttons lie behind the row and show as it slides right.
    P::SwipeButton(dc, ImageOfCode(r.actions[1]), mode == kSmallIcons, x + s - b, y, b, p - 6);
    // Byte 0 sits one button further left. Fully open (s = 2b, 160 in large icons), it starts at
    // x, and the nearer button starts at x + 80.
    P::SwipeButton(dc, ImageOfCode(r.actions[0]), mode == kSmallIcons, x + s - 2 * b, y, b, p - 6);
  }
  x += s;
  // The selection tint takes precedence over the failed tint; both are drawn before the content,
  // over the shifted row.
  if (multi && r.selected) dc.FillAlpha(x, y, w, p - 6, 180, 210, 185, 192);
  else if (r.failed) dc.FillAlpha(x, y, w, p - 6, 255, 100, 100, 192);
  switch (mode) {
    case kLargeIcons:
      DrawLargeRow(dc, r, x, y, w, false);
      break;
    case kSmallIcons: {
      P::Preview(dc, r, x, y, 50, p - 6, preview_);
      P::LineMiddle(dc, P::kNameFont, NameOf(r), x + 60, y, w - 70, 18, P::kInk);
      P::Badge(dc, ModeName(r)[0], x + 60, y + 20, 26, 26, P::kBadgeFont);
      char line[200];
      std::snprintf(line, sizeof line, "%s - %s - %s", ProfileOf(r).c_str(), ModeName(r).c_str(),
                    P::DirectionName(r.header.direction));
      P::LineCut(dc, P::kDetailFont, line, x + 92, y + 16, w - 102, 16, P::kInkSoft);
      P::LineCut(dc, P::kDetailFont, SizeLine(r), x + 92, y + 32, w - 102, 16, P::kInk);
      break;
    }
    default:
      P::Preview(dc, r, x, y, 20, 20, preview_);
      P::LineMiddle(dc, P::kNameFont, NameOf(r), x + 30, y, w - 40, 20, P::kInk);
      break;
  }
  // The incompatible veil is drawn last, over the text and preview, and is lighter in list mode.
  if (r.incompatible) dc.FillAlpha(x, y, w, p - 6, 255, 255, 255, mode == kList ? 128 : 192);
}

void SourceColumn::DrawLargeRow(HVFdc& dc, QueueRecord& r, int x, int y, int w, bool receiving) {
  P::Preview(dc, r, x, y, 100, 100, preview_);
  P::LineMiddle(dc, P::kNameFont, NameOf(r), x + 110, y, w - 120, 20, P::kInk);
  P::LineCut(dc, P::kDetailFont, ProfileOf(r), x + 110, y + 20, w - 120, 20, P::kInkSoft);
  // The badge holds the print mode's first letter in the 38 x 38 box at (110, 40), kept
  // clear of the text that starts at 142.
  P::Badge(dc, ModeName(r)[0], x + 110, y + 44, 28, 28, P::kBadgeFont);
  char line[200];
  std::snprintf(line, sizeof line, "%s - %s", ModeName(r).c_str(), P::DirectionName(r.header.direction));
  P::LineCut(dc, P::kDetailFont, line, x + 142, y + 40, w - 152, 20, P::kInk);
  P::LineCut(dc, P::kDetailFont, SizeLine(r), x + 142, y + 60, w - 152, 20, P::kInk);
  if (!receiving) return;
  // Only receiving rows get the fourth line with the live job's state; list rows stop above.
  const ReceivedJob* job = r.LiveJob();
  if (!job) return;
  switch (job->state) {
    case ReceivedJob::kComplete:
      P::Line(dc, P::kDetailFont, P::Text("<Ready>"), x + 142, y + 80, w - 152, 20, 0x0D8A0A);
      break;
    case ReceivedJob::kFailed:
      // The failed message is narrowed by kDismissWidth, so it stops before the abort image in the
      // row's right end, the area Press treats as the dismiss button.
      P::LineCut(dc, P::kDetailFont, P::Text(job->message), x + 142, y + 80, w - 152 - kDismissWidth, 20, 0xC0182A);
      dc.DrawImage(x + w - kDismissWidth, y, P::Image("Menu_abort"), 255);
      break;
    default: {
      const int total = job->header.height;
      // Progress is received lines over the image height in lines. For example, 1500 of 6000 gives
      // 25 %. The 64-bit product keeps lineCount * 100 from overflowing, and a zero height shows
      // 0.
      const int percent = total > 0 ? static_cast<int>(static_cast<int64_t>(job->lineCount) * 100 / total) : 0;
      char text[80];
      std::snprintf(text, sizeof text, "<Receiving job>: %d %%", percent);
      P::Line(dc, P::kDetailFont, P::Text(text), x + 142, y + 80, w - 152, 20, 0x15529C);
      // A thin bar under the text shows the same progress.
      const int bar = w - 152 - 10;
      dc.FillAlpha(x + 142, y + 98, bar, 2, 200, 208, 218, 255);
      // The clamp keeps the filled part within the track even if more lines than the height were
      // counted.
      dc.FillAlpha(x + 142, y + 98, bar * std::clamp(percent, 0, 100) / 100, 2, 31, 111, 209, 255);
      break;
    }
  }
}

void SourceColumn::DrawReceiving(HVFdc& dc) {
  QueueDb& receiving = q_.Receiving();
  QueueListLock lock(receiving);
  const int n = receiving.Count();
  if (n == 0) return;
  const int bottom = y_ + h_;
  // The rows are stacked against the column's bottom, with the band right above them. For example,
  // y_ = 0, h_ = 600 and n = 2 put the band at 368 and the rows at 388 and 494; ListHeight ends
  // the list 6 px above the band.
  const int band = bottom - kBandHeight - kReceivingPitch * n;
  dc.FillAlpha(x_, band, w_, kBandHeight, 0, 255, 0, 64);
  P::Line(dc, P::kDetailFont, P::Text("  <Receiving queue>"), x_, band, w_, kBandHeight, P::kInk);
  for (int k = 0; k < n; ++k) {
    QueueRecord* r = receiving.Item(k);
    // Row k counted from the top: the last row (k = n - 1) starts one pitch above the bottom.
    const int ry = bottom - kReceivingPitch * (n - k);
    DrawLargeRow(dc, *r, x_, ry, w_, true);
    if (k + 1 < n) P::Separator(dc, x_, ry + kReceivingPitch - 4, w_);
  }
}

void SourceColumn::DrawScrollBar(HVFdc& dc) {
  // No bar unless the content is at least kBarMargin taller than the list, so a barely overflowing
  // list shows none.
  if (!scroller_.HasBar()) return;
  const int bx = x_ + w_ - QueueScroller::kBarWidth;
  dc.DrawImageStretched(bx, scroller_.top(), QueueScroller::kBarWidth, scroller_.height(),
                        P::Image("ScrollBar_Background"), 255);
  int from = 0, length = 0;
  scroller_.Thumb(from, length);
  // The thumb is drawn at least 8 px long, even when the content is so tall that Thumb's length
  // rounds toward zero.
  dc.DrawImageStretched(bx, scroller_.top() + from, QueueScroller::kBarWidth, std::max(length, 8),
                        P::Image("ScrollBar_Color"), 255);
}

// ---------------------------------------------------------------------------------------
// Drag image

void SourceColumn::BuildDragImage() {
  // The old image is dropped first, so an early return below leaves no image rather than a stale
  // one.
  delete dragImage_;
  dragImage_ = nullptr;
  QueueDb& list = q_.Current();
  QueueListLock lock(list);
  std::vector<QueueRecord*> rows;
  if (q_.MultiSelect()) {
    for (int i = 0; i < list.Count(); ++i)
      if (list.Item(i)->selected) rows.push_back(list.Item(i));
  } else if (QueueRecord* r = list.Item(touched_ - 1)) {
    rows.push_back(r);
  }
  if (rows.empty()) return;
  // The cascade stops once a row would start kMaxCascade pixels down.
  const int k = std::min<int>(static_cast<int>(rows.size()), kMaxCascade / kCascadeStep) - 1;
  const int rowH = pitch() - 6, step = kCascadeStep;
  // Each further row is shifted one step right and down. For example, w_ = 400, pitch 106 and k =
  // 2 give a 420 x 120 card.
  const int bw = w_ + step * k, bh = rowH + step * k;
  HVFbitmap* card = HVFbitmap::Create(bw, bh);
  if (!card) return;
  card->Fill(0xFFFFFFFF);
  {
    HVFdc dc(card);
    for (int i = 0; i <= k; ++i) {
      QueueRecord& r = *rows[i];
      const int16_t swipe = r.swipeOffset;
      // The swipe offset is cleared only while the row is drawn, so the card shows it unshifted
      // and without buttons; the record gets its offset back right after.
      r.swipeOffset = 0;
      dc.FillRect(step * i, step * i, w_, rowH, 0xFFFFFFFF);
      DrawRow(dc, r, step * i, step * i, w_, false, mode_);
      r.swipeOffset = swipe;
      // The grey outline is only drawn when rows overlap, to tell one card from the next.
      if (k > 0) {
        const uint32_t grey = 0xFF7A7A7A;
        dc.FillRect(step * i, step * i, w_, 1, grey);
        dc.FillRect(step * i, step * i + rowH - 1, w_, 1, grey);
        dc.FillRect(step * i, step * i, 1, rowH, grey);
        dc.FillRect(step * i + w_ - 1, step * i, 1, rowH, grey);
      }
    }
  }
  // Every pixel a row covers is opaque; the two staircase corners the cascade leaves
  // (top right and bottom left) are fully transparent. Row y of the card is covered from
  // the first row that reaches down to it to the last that has started.
  for (int py = 0; py < bh; ++py) {
    // For example, with step 10, rowH 100 and k = 2, row py = 105 gives first = 15/10 = 1 and last
    // = 2. Row 0 ends at 99, and rows 1 and 2 cover it, so x runs from 10 to 20 + w_.
    const int first = std::max(0, (py - rowH + step) / step), last = std::min(k, py / step);
    const int left = step * first, right = step * last + w_;
    uint32_t* line = card->Row(py);
    // Covered pixels get full alpha whatever DrawRow left there; every other pixel becomes fully
    // transparent.
    for (int px = 0; px < bw; ++px) line[px] = px >= left && px < right ? (line[px] | 0xFF000000u) : 0;
  }
  // Called after the pixels were written directly through Row.
  card->Changed();
  // The final picture: the toolkit's soft shadow (spread 4) at half strength, the card over
  // it at (8, 8).
  dragImage_ = HVFbitmap::Create(bw + 2 * kDragFingerOffset + 4, bh + 2 * kDragFingerOffset + 4);
  HVFbitmap* shadow = HVFbitmap::Create(dragImage_->width(), dragImage_->height());
  if (dragImage_ && shadow) {
    HVFdc sdc(shadow);
    sdc.DrawShadow(kDragFingerOffset, kDragFingerOffset, card, 4, 1, 0);
    HVFdc dc(dragImage_);
    dc.DrawImage(0, 0, shadow, 170);  // 192 at most from the shadow, 128 after this
    dc.DrawImage(kDragFingerOffset, kDragFingerOffset, card, 255);
  }
  // Both scratch bitmaps are freed on every path, including when a Create failed.
  delete shadow;
  delete card;
}

void SourceColumn::MoveDragImage(int px, int py) {
  if (!dragImage_ || !wnd_.HasBuffers()) return;
  std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
  const int w = dragImage_->width(), h = dragImage_->height(), m = kDragRestoreMargin;
  // The card lies at (8, 8) inside the image, so placing the image 8 px up and left of the finger
  // puts the card's corner under the finger.
  const int nx = px - kDragFingerOffset, ny = py - kDragFingerOffset;
  int x0 = nx, y0 = ny, x1 = nx + w, y1 = ny + h;
  // The first move of a drag saves the screen, and later moves restore the previous spot from it
  // before drawing anew.
  if (!dragShown_) {
    // The screen as it is becomes the background the image moves over.
    wnd_.PushBackground();
  } else {
    wnd_.RestoreBackground(dragX_ - m, dragY_ - m, w + 2 * m, h + 2 * m);
    x0 = std::min(x0, dragX_ - m), y0 = std::min(y0, dragY_ - m);
    // The presented rectangle is the union of the old spot with its margin and the new spot, so
    // one Present both erases and draws.
    x1 = std::max(x1, dragX_ + w + m), y1 = std::max(y1, dragY_ + h + m);
  }
  wnd_.BackDc().DrawImage(nx, ny, dragImage_, 255);
  dragX_ = nx, dragY_ = ny;
  dragShown_ = true;
  const HVFbitmap* back = wnd_.BackBitmap();
  // Clamped to the back buffer; a drag image wholly off the screen presents nothing.
  x0 = std::max(0, x0), y0 = std::max(0, y0);
  x1 = std::min(back->width(), x1), y1 = std::min(back->height(), y1);
  if (x1 > x0 && y1 > y0) wnd_.Present(x0, y0, x1 - x0, y1 - y0);
}

void SourceColumn::EndDragImage() {
  if (!dragShown_) return;
  std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
  const int m = kDragRestoreMargin;
  if (dragImage_) {
    const int w = dragImage_->width(), h = dragImage_->height();
    wnd_.RestoreBackground(dragX_ - m, dragY_ - m, w + 2 * m, h + 2 * m);
    const HVFbitmap* back = wnd_.BackBitmap();
    const int x0 = std::max(0, dragX_ - m), y0 = std::max(0, dragY_ - m);
    const int x1 = std::min(back->width(), dragX_ + w + m), y1 = std::min(back->height(), dragY_ + h + m);
    if (x1 > x0 && y1 > y0) wnd_.Present(x0, y0, x1 - x0, y1 - y0);
  }
  // Pairs with the PushBackground of the first MoveDragImage; dragShown_ going false lets a second
  // call return at once.
  wnd_.PopBackground();
  dragShown_ = false;
}
