/*
 * Builds and runs the modal message card. Run calls Prepare, which opens the overlay and then has
 * Build draw the blurred snapshot, the frame image, the wrapped text and the detail line into the
 * background, and create one button widget per entry. RunLoop then waits until Execute ends the
 * loop with the pressed button's index. Wrap splits the translated text into at most kMaxLines
 * lines, measured with the font selected in the dc. RunError turns a message's flag mask into
 * button texts through kMaskButtons, and maps the returned index back to that button's bit.
 */
#include "framework/ui/HVFmsgbox.h"

#include <algorithm>

#include "framework/core/HVFapp.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFskin.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/HVFwidget.h"

namespace {
constexpr uint32_t kInk = 0x1A1A1A;
constexpr uint32_t kDetailInk = 0x505050;

// The error box's buttons by mask bit, in placing order (bit 64 has none).
struct MaskButton {
  int bit;
  const char* text;
};
// Table order, not bit value, decides placing: the first matching entry becomes button 0, which is
// placed rightmost.
constexpr MaskButton kMaskButtons[] = {{1, "<Retry>"},       {2, "<Restart>"},  {4, "<Power off>"},
                                       {8, "<Ignore>"},      {16, "<Maintenance>"}, {32, "<Continue>"},
                                       {128, "<Restart>"},   {256, "<Reset>"},  {512, "<Reinit>"}};

// Only the width is returned and the height is thrown away. The width depends on whatever font is
// currently selected in dc.
int Width(const HVFdc& dc, const std::wstring& s) {
  int w = 0, h = 0;
  dc.MeasureText(std::wstring_view(s), w, h);
  return w;
}
}  // namespace

std::vector<std::wstring> HVFmsgbox::Wrap(const std::wstring& text, int width, const HVFdc& dc) {
  std::vector<std::wstring> out;
  size_t start = 0;
  // Using <= lets an empty segment after a final break still become a line. For example, "a\n"
  // gives {"a", ""}, and an empty text gives one empty line.
  while (start <= text.size() && static_cast<int>(out.size()) < kMaxLines) {
    size_t end = text.find_first_of(L"\n|", start);
    std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // Dropping a trailing carriage return makes CRLF breaks behave like plain LF ones.
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    // Break at the last blank that still fits, as often as needed; a word wider than the
    // area stays whole (the drawing clips it).
    while (Width(dc, line) > width && static_cast<int>(out.size()) < kMaxLines) {
      size_t cut = std::wstring::npos;
      // Prefixes grow with each blank, so the scan stops at the first blank whose prefix is too
      // wide. cut is left at the last blank that fit.
      for (size_t pos = line.find(L' '); pos != std::wstring::npos; pos = line.find(L' ', pos + 1)) {
        if (Width(dc, line.substr(0, pos)) > width) break;
        cut = pos;
      }
      // When no blank fits, or only a leading one does, the rest of the line is pushed whole, even
      // though it is wider than width.
      if (cut == std::wstring::npos || cut == 0) break;
      out.push_back(line.substr(0, cut));
      // The blank at cut is dropped; any other blanks stay in the remainder.
      line = line.substr(cut + 1);
    }
    // Once kMaxLines lines exist, the remainder and every later segment are dropped.
    if (static_cast<int>(out.size()) < kMaxLines) out.push_back(line);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return out;
}

bool HVFmsgbox::Prepare(const char* text, const char* detail, const char* const* buttons,
                        const char* const* icons) {
  // Open must succeed before Build, because Build draws into this window's background dc.
  if (!Open()) return false;
  Build(text, detail, buttons, icons);
  return true;
}

int HVFmsgbox::Run(const char* text, const char* detail, const char* const* buttons, const char* const* icons) {
  if (!Prepare(text, detail, buttons, icons)) return kEnded;
  return RunLoop();
}

void HVFmsgbox::Build(const char* text, const char* detail, const char* const* buttons, const char* const* icons) {
  HVFpanel* panel = HVFpanel::Get();
  const int sw = screenWidth(), sh = screenHeight();
  // Kinds outside 0..2 pass 0 and no ground to the snapshot, and they fall back to the error
  // frame.
  bool known = kind_ >= kQuestion && kind_ <= kInformation;
  // 1. the frozen screen, blurred, with the kind's veil
  SnapshotBackground(known ? 5 : 0, known ? HVFskin::MessageGround(kind_) : nullptr, 0, 0, 0, 0);

  // 2. the box
  int row = 60, unit = 80;
  // On screens up to 800 wide, the box fills the screen and the button geometry uses the panel's
  // cells, or 60 and 80 when there is no panel. Wider screens get an 800 by min(sh, 480) box.
  if (sw <= 800) {
    boxX_ = boxY_ = 0, boxW_ = sw, boxH_ = sh;
    if (panel) row = panel->cellHeight, unit = panel->cellWidth;
  } else {
    boxW_ = 800, boxH_ = std::min(sh, 480);
    int cx = sw / 2, cy = sh / 2;
    // Question and information boxes on screens wider than 1024 centre on the caller's press
    // point. The clamp keeps them on screen: a press at x 100 gives 100 - 400 = -300, which is
    // clamped to 0.
    if (kind_ != kError && sw > 1024 && caller_) cx = caller_->PressX(), cy = caller_->PressY();
    boxX_ = std::clamp(cx - boxW_ / 2, 0, sw - boxW_);
    boxY_ = std::clamp(cy - boxH_ / 2, 0, std::max(0, sh - boxH_));
  }

  // 4. the card with its soft shadow
  HVFdc& dc = BackgroundDc();
  HVFbitmap* frame = HVFskin::MessageFrame(known ? kind_ : kError);
  frameX_ = boxX_ + (boxW_ - frame->width()) / 2;
  // The frame is centred horizontally in the box, and vertically in the part above the two-row
  // button band.
  frameY_ = boxY_ + (boxH_ - 2 * row - frame->height()) / 2;
  dc.DrawShadow(frameX_, frameY_, frame, 10, 1, 0);
  dc.DrawImage(frameX_, frameY_, frame, 255);

  // 5. the text and the detail line
  std::wstring wide, detailWide;
  // A null text is translated as an empty string, so Wrap yields one empty line.
  HVFuiHost::Get()->Translate(text ? text : "", wide);
  if (detail && *detail) HVFuiHost::Get()->Translate(detail, detailWide);
  // The medium font must be selected before Wrap, because Wrap measures with the dc's current
  // font.
  dc.SelectFont(UI_FONT_MEDIUM);
  lines_ = Wrap(wide, kTextWidth, dc);
  DrawTextArea(dc, detailWide);

  // 3. the buttons, right to left
  buttons_ = 0;
  for (int i = 0; buttons && buttons[i]; ++i) {
    ++buttons_;
    // Entries past kMaxButtons still count in buttons_ but get no widget. Execute bounds its check
    // by min(buttons_, kMaxButtons) for this reason.
    if (i >= kMaxButtons) continue;  // cannot end the box: not shown
    // Button 0's left edge is 9/4 units in from the box's right edge, and each next button sits
    // 7/4 units further left. With unit 80 and a width of 120, that leaves 60 pixels on the right
    // and 20 between buttons.
    int x = boxX_ + boxW_ - (9 * unit) / 4 - i * (7 * unit) / 4;
    int y = boxY_ + boxH_ - 2 * row;
    const char* icon = icons && icons[i] ? icons[i] : nullptr;
    // With an icon, the icon is placed left and the text right; without one, the text is centred.
    uint32_t flags = UI_BUTTON | UI_FONT_MEDIUM | UI_SHADOW | (icon ? UI_ICON_LEFT | UI_RIGHT : UI_CENTER);
    HVFdecl d{static_cast<int16_t>(kFirstButton + i), 1, 0, flags, 0, 0,
              4096.0 + std::max(0, x), 4096.0 + std::max(0, y), 4096.0 + (3 * unit) / 2, 4096.0 + row,
              icon, "ID_BUTTON", buttons[i], nullptr};
    CreateWidget(d);
  }
  RestoreBackground(0, 0, 0, 0);
  DrawActive();
}

void HVFmsgbox::DrawTextArea(HVFdc& dc, const std::wstring& detail) {
  const int ax = frameX_ + kTextX, ay = frameY_ + kTextY;
  if (lines_.size() == 1) {
    // One line: centred both ways, raised by 10 pixels; the big font when it fits.
    dc.SelectFont(UI_FONT_BIG);
    int w = 0, h = 0;
    // A failed measurement, or a big-font width over kTextWidth, falls back to the medium font
    // Wrap measured with.
    if (!dc.MeasureText(std::wstring_view(lines_[0]), w, h) || w > kTextWidth) dc.SelectFont(UI_FONT_MEDIUM);
    dc.DrawText(std::wstring_view(lines_[0]), ax, ay - 10, kTextWidth, kTextHeight, UI_CENTER, kInk);
  } else {
    // Each line gets a fixed band of 180 / 5 = 36 pixels, so line i starts 36 * i pixels below ay.
    const int band = kTextHeight / 5;
    for (size_t i = 0; i < lines_.size(); ++i) {
      dc.DrawText(std::wstring_view(lines_[i]), ax, ay + static_cast<int>(i) * band, kTextWidth, band, UI_LEFT,
                  kInk);
    }
  }
  if (!detail.empty()) {
    dc.SelectFont(UI_FONT_MEDIUM);
    // The detail sits at a fixed 305 pixels below the frame's top, right-aligned in a 425 by 25
    // area.
    dc.DrawText(std::wstring_view(detail), ax, frameY_ + 305, 425, 25, UI_RIGHT, kDetailInk);
  }
}

void HVFmsgbox::Execute(int commandId, intptr_t, int) {
  int i = commandId - kFirstButton;
  // Commands outside the shown button range are ignored, so the loop keeps running.
  if (i >= 0 && i < std::min(buttons_, kMaxButtons)) EndModal(i);
}

// For example, mask 1 | 32 gives texts {"<Retry>", "<Continue>"} with bits {1, 32}. A mask of only
// 64 gives no button.
void HVFmsgbox::MaskButtons(int mask, std::vector<const char*>& texts, std::vector<int>& bits) {
  texts.clear();
  bits.clear();
  for (const MaskButton& b : kMaskButtons) {
    if (mask & b.bit) {
      texts.push_back(b.text);
      bits.push_back(b.bit);
    }
  }
}

int HVFmsgbox::RunError(HVFwnd* caller, const HVFmessage& message) {
  std::vector<const char*> texts;
  std::vector<int> bits;
  MaskButtons(message.flags, texts, bits);
  // A box without a button could never be closed: such a message is acknowledged with
  // "<Continue>".
  if (texts.empty()) {
    texts.push_back("<Continue>");
    bits.push_back(HVF_MSG_CONTINUE);
  }
  // The null terminator ends Build's loop over buttons.
  texts.push_back(nullptr);
  HVFmsgbox box(caller, kError);
  int i = box.Run(message.text.c_str(), message.identifier.c_str(), texts.data(), nullptr);
  // kEnded, or any index outside bits, yields 0.
  return i >= 0 && i < static_cast<int>(bits.size()) ? bits[i] : 0;
}
