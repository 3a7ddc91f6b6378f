#pragma once
// What the source and job columns draw alike: skin pictures by name, translated texts,
// a name with its middle cut out (" ... ") when it is too wide, the print-mode badge, a
// record's preview scaled into a box, the time and duration texts, the separator and the
// swipe buttons behind a slid row. Interface thread only (the image cache and the fonts
// are the interface's).
#include <cstdint>
#include <string>

class HVFbitmap;
class HVFdc;
struct QueueRecord;

class QueueRowPainter {
 public:
  // Text colours (0xRRGGBB).
  static constexpr uint32_t kInk = 0x1A1F26;
  static constexpr uint32_t kInkSoft = 0x5D6878;
  // Fonts of the rows (widget font flags of the skin's slots).
  static constexpr uint32_t kNameFont = 0x10;    // UI_FONT_SMALL
  static constexpr uint32_t kDetailFont = 0x08;  // UI_FONT_TINY
  static constexpr uint32_t kBadgeFont = 0x18;   // UI_FONT_MEDIUM
  static constexpr uint32_t kBigBadgeFont = 0x20;  // UI_FONT_BIG

  // A skin picture from the image cache (never null: a missing file gives a blank picture).
  static HVFbitmap* Image(const char* name);
  // "<keys>" translated, as UTF-8.
  static std::string Text(const char* keyed);
  // `text` as it fits `width` pixels in the selected font: whole, or with its middle
  // replaced by " ... ", one more character taken away on each side until it fits.
  static std::string MiddleEllipsis(HVFdc& dc, const std::string& text, int width);
  // One line at (x, y) in a w x h box, vertically centred, left-aligned.
  static void Line(HVFdc& dc, uint32_t font, const std::string& text, int x, int y, int w, int h, uint32_t rgb);
  // The same, cut at its end with an ellipsis when too long.
  static void LineCut(HVFdc& dc, uint32_t font, const std::string& text, int x, int y, int w, int h, uint32_t rgb);
  // The same with the middle cut out when too long.
  static void LineMiddle(HVFdc& dc, uint32_t font, const std::string& text, int x, int y, int w, int h,
                         uint32_t rgb);
  // The print-mode badge: `letter` centred in a w x h box.
  static void Badge(HVFdc& dc, char letter, int x, int y, int w, int h, uint32_t font);
  // The record's 100 x 100 preview into the box (x, y, w, h). `scratch` is a 100 x 100
  // bitmap reused between rows.
  static void Preview(HVFdc& dc, const QueueRecord& record, int x, int y, int w, int h, HVFbitmap* scratch);
  // "%d/%m/%y %H:%M" of a time in seconds since 1970.
  static std::string TimeText(int64_t seconds);
  // "%d:%02d:%02d", or "%d:%02d:%02d:%02d" from one day on.
  static std::string DurationText(int64_t seconds);
  // "Uni", "Bidi", "SmartBidi" by index (anything else: "Uni").
  static const char* DirectionName(int index);
  // The separator below a row (the "separatore" picture over the row's width).
  static void Separator(HVFdc& dc, int x, int y, int w);
  // A swipe button picture stretched into (x, y, w, h); the "[40,50]" variant when `small`.
  // The swipe button of a slid row under x: the code stored in the record's action bytes,
  // 0 for none. With x' = x less the row's offset: left of the list the index is -1
  // (nearer) or -2 (farther), right of it 1 or 2; logs "Left: %d" or "Right: %d".
  static int SwipeCode(const QueueRecord& record, int px, int listX, int listW, int buttonWidth);
  static void SwipeButton(HVFdc& dc, const char* image, bool small, int x, int y, int w, int h);
};
