/*
 * Static helpers shared by the queue columns: skin pictures from the image cache, keyed texts
 * translated, texts fitted by cutting their middle, one-line text boxes, the badge, the record's
 * preview, the separator and the swipe buttons, plus mapping a touch on a slid row to an action
 * code stored in the record. They keep no state of their own and draw into the caller's HVFdc. The
 * Line helpers select the font themselves and draw nothing when the width is not positive or the
 * font cannot be selected. Preview fills the caller's scratch bitmap, so one bitmap serves every
 * row.
 */
#include "operator/QueueRowPainter.h"

#include <cstdio>
#include <cstring>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFlog.h"
#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFimage.h"
#include "framework/draw/HVFtextFlags.h"
#include "framework/ui/HVFuiHost.h"
#include "queues/QueueRecord.h"

HVFbitmap* QueueRowPainter::Image(const char* name) { return HVFimage::Load(name, true, false); }

std::string QueueRowPainter::Text(const char* keyed) {
  // Text without '<' is returned as it is, untranslated.
  if (!std::strchr(keyed, '<')) return keyed;
  std::wstring wide;
  HVFuiHost::Get()->Translate(keyed, wide);
  return HVFutf8(wide);
}

std::string QueueRowPainter::MiddleEllipsis(HVFdc& dc, const std::string& text, int width) {
  int w = 0, h = 0;
  // Text is returned whole when it fits or when it cannot be measured.
  if (!dc.MeasureText(text, w, h) || w <= width) return text;
  // Cut on whole characters: work on the wide text.
  std::wstring wide = HVFwide(text.c_str());
  // Cutting wide characters keeps UTF-8 sequences whole. Seven characters start at 3 and 4, so the
  // first try keeps 2 and 3.
  size_t left = wide.size() / 2, right = wide.size() - left;  // characters kept on each side
  while (left > 0 || right > 0) {
    if (left > 0) --left;
    if (right > 0) --right;
    std::string cut = HVFutf8(wide.substr(0, left)) + " ... " + HVFutf8(wide.substr(wide.size() - right));
    if (dc.MeasureText(cut, w, h) && w <= width) return cut;
  }
  // Reached when not even " ... " alone fits.
  return " ... ";
}

void QueueRowPainter::Line(HVFdc& dc, uint32_t font, const std::string& text, int x, int y, int w, int h,
                           uint32_t rgb) {
  if (w <= 0 || !dc.SelectFont(font)) return;
  dc.DrawText(text, x, y, w, h, UI_LEFT, rgb);
}

void QueueRowPainter::LineCut(HVFdc& dc, uint32_t font, const std::string& text, int x, int y, int w, int h,
                              uint32_t rgb) {
  if (w <= 0 || !dc.SelectFont(font)) return;
  dc.DrawText(text, x, y, w, h, UI_LEFT_ELLIPSIS, rgb);
}

void QueueRowPainter::LineMiddle(HVFdc& dc, uint32_t font, const std::string& text, int x, int y, int w, int h,
                                 uint32_t rgb) {
  if (w <= 0 || !dc.SelectFont(font)) return;
  dc.DrawText(MiddleEllipsis(dc, text, w), x, y, w, h, UI_LEFT, rgb);
}

void QueueRowPainter::Badge(HVFdc& dc, char letter, int x, int y, int w, int h, uint32_t font) {
  dc.FillAlpha(x, y, w, h, 0xE3, 0xE8, 0xEE, 255);
  dc.FillAlpha(x, y + h - 2, w, 2, 0xC2, 0xCB, 0xD6, 255);
  // The box and its bottom line are drawn even without a letter.
  if (!letter || !dc.SelectFont(font)) return;
  char text[2] = {letter, 0};
  dc.DrawText(text, x, y, w, h, UI_CENTER, 0x26303C);
}

void QueueRowPainter::Preview(HVFdc& dc, const QueueRecord& r, int x, int y, int w, int h, HVFbitmap* scratch) {
  if (!scratch || w <= 0 || h <= 0) return;
  // Stored rows are blue, green, red, unused: every pixel is opaque.
  const uint8_t* src = r.preview;
  // Converts each stored pixel to opaque 0xAARRGGBB, row stride kQueuePreviewSide * 4 bytes;
  // scratch must be at least that square.
  for (int row = 0; row < kQueuePreviewSide; ++row) {
    uint32_t* dst = scratch->Row(row);
    const uint8_t* s = src + static_cast<size_t>(row) * kQueuePreviewSide * 4;
    for (int col = 0; col < kQueuePreviewSide; ++col, s += 4)
      dst[col] = 0xFF000000u | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
  }
  scratch->Changed();
  // The exact preview size is copied unscaled; any other box is stretched.
  if (w == kQueuePreviewSide && h == kQueuePreviewSide) dc.DrawImage(x, y, scratch, -1);
  else dc.DrawImageStretched(x, y, w, h, scratch, 255);
}

std::string QueueRowPainter::TimeText(int64_t seconds) { return HVFapp::FormatTime(0x01 | 0x40, seconds); }

std::string QueueRowPainter::DurationText(int64_t seconds) { return HVFapp::FormatTime(0x08, seconds); }

const char* QueueRowPainter::DirectionName(int index) {
  static const char* const kNames[] = {"Uni", "Bidi", "SmartBidi"};
  return index >= 0 && index < 3 ? kNames[index] : kNames[0];
}

void QueueRowPainter::Separator(HVFdc& dc, int x, int y, int w) {
  HVFbitmap* b = Image("separatore");
  // A picture with no height is drawn 2 pixels high.
  dc.DrawImageStretched(x, y, w, b->height() > 0 ? b->height() : 2, b, 255);
}

void QueueRowPainter::SwipeButton(HVFdc& dc, const char* image, bool small, int x, int y, int w, int h) {
  if (!image || w <= 0 || h <= 0) return;
  char name[64];
  // snprintf cuts names that would pass 63 characters.
  std::snprintf(name, sizeof name, small ? "%s[40,50]" : "%s", image);
  dc.DrawImageStretched(x, y, w, h, Image(name), 255);
}

int QueueRowPainter::SwipeCode(const QueueRecord& r, int px, int listX, int listW, int b) {
  static const int channel = theLog().AddChannel("Brevant");
  // No width means no buttons, and it also keeps the divisions below from dividing by zero.
  if (b <= 0) return 0;
  const int xp = px - r.swipeOffset;
  if (xp < listX) {
    // With b 80, the 80 pixels just left of listX give -1 and the next 80 give -2, which select
    // actions[1] and actions[0].
    const int index = (xp - listX - b + 1) / b;
    theLog().Write(channel, "Left: %d", index);
    return index >= -2 && index <= -1 ? r.actions[index + 2] : 0;
  }
  if (xp > listX + listW) {
    // Right of the list, the first b pixels give 1 and the next b give 2, selecting actions[2] and
    // actions[3].
    const int index = (xp - listX - listW + b - 1) / b;
    theLog().Write(channel, "Right: %d", index);
    return index >= 1 && index <= 2 ? r.actions[index + 1] : 0;
  }
  return 0;
}
