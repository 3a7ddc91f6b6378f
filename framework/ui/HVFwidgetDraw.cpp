// Drawing of widgets: every widget draws itself into its window's back buffer over a copy
// of the background and presents only its own rectangle.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/HVFparm.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFimage.h"
#include "framework/draw/HVFskin.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/HVFwidget.h"
#include "framework/ui/HVFwnd.h"

namespace {
// Text colour for state index 0, meaning a disabled widget or a non-label above the user's level.
constexpr uint32_t kGrey = 0x969696;

// Packs each channel into one byte of 0xRRGGBB; for example Rgb(10, 20, 30) gives 0x0A141E.
uint32_t Rgb(int r, int g, int b) { return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b; }
}  // namespace

// Returns 0 for a disabled widget, or for a non-label whose level is above the user's level, and 1
// otherwise; armed overrides both with 3. For example, an enabled button of level 2 shown to a
// level-1 user gets 0, or 3 while armed. Index 2 never comes from here.
int HVFwidget::StateIndex() const {
  int state = enabled ? 1 : 0;
  if (kind != UI_LABEL && HVFuiHost::Get()->UserLevel() < level) state = 0;
  if (armed) state = 3;
  return state;
}

// Number 0 (the default-built inert widget has it) and unlisted widgets never draw. After drawing,
// every drawing parent up the chain is presented too, because DrawLocked may have redrawn them
// over a larger rectangle.
void HVFwidget::Draw() {
  if (number == 0 || !listed || !owner || !owner->HasBuffers()) return;
  std::lock_guard<std::recursive_mutex> lk(owner->DrawLock());
  DrawLocked();
  owner->Present(x, y, width, height);
  if (HVFwidget* p = DrawingParent()) {
    for (int depth = 0; p && depth < kMaxChildDepth; ++depth, p = p->DrawingParent())
      owner->Present(p->x, p->y, p->width, p->height);
  }
}

// The first active widget naming this one as its child decides the result. If that widget is not a
// listed, shown, non-blinking label or button, the result is null, and later matches are not
// looked at. Only widgets flagged UI_ATTACH have a parent.
HVFwidget* HVFwidget::DrawingParent() const {
  if (!(flags & UI_ATTACH) || !owner) return nullptr;
  for (HVFwidget* w : owner->Active()) {
    if (w->child != this || w == this) continue;
    // Labels and buttons draw their child over their face; a hidden parent draws nothing.
    bool drawsChild = w->kind == UI_LABEL || w->kind == UI_BUTTON;
    return drawsChild && w->listed && w->shown && !w->blinkPhase ? w : nullptr;
  }
  return nullptr;
}

// With restore, the background goes back first. A widget with a drawing parent then hands the
// whole drawing to that parent, which draws its face and this child on top with restore false. The
// depth limit stops a cycle of attached widgets from recursing without end.
void HVFwidget::DrawLocked(bool restore, int depth) {
  if (restore) {
    owner->RestoreBackground(x, y, width, height);
    // A child sits on its parent's face: the parent is drawn again (it draws its child
    // last), so that the background restored here never shows through the face.
    if (depth < kMaxChildDepth) {
      if (HVFwidget* p = DrawingParent()) {
        p->DrawLocked(true, depth + 1);
        return;
      }
    }
  }
  // The dark half of a blink hides every kind except LEDs, which stay and show their unlit image.
  // A hidden widget leaves only the restored background.
  bool hidden = !shown || (blinkPhase && kind != UI_LED);
  if (hidden) return;
  HVFdc& dc = owner->BackDc();
  if (backOn) dc.FillAlpha(x, y, width, height, backRed, backGreen, backBlue, backAlpha);
  // A parameter without options drives the selection from its numeric value: value 2 lights both
  // bars of a three-state indicator. Value fields show the value as text instead.
  if (parm && !parm->options() && kind != UI_VALUE) selected = static_cast<int>(parm->Value());
  int state = StateIndex();
  switch (kind) {
    case UI_VALUE: DrawValueField(state); break;
    case UI_SCROLLBAR: DrawScrollBar(); break;
    case UI_LED: DrawLed(); break;
    default: DrawLabelOrButton(state, depth); break;
  }
}

// The colour comes from the first that applies: the white shadow pass, the explicit text colour,
// blue for a selected enabled widget without an indicator, then black or grey by state.
void HVFwidget::DrawTexts(bool shadowPass, int shiftX, int state) {
  HVFdc& dc = owner->BackDc();
  if (font < 0 || !HVFfont::Slot(font)) return;
  dc.SelectFontSlot(font);
  uint32_t color;
  if (shadowPass) {
    color = 0xFFFFFF;
  } else if (textColorOn) {
    color = Rgb(textRed, textGreen, textBlue);
  } else if (selected && enabled && !hasIndicator) {
    color = 0x0000FF;
  } else {
    color = state > 0 ? 0x000000 : kGrey;
  }
  uint32_t align = flags & UI_ALIGN_MASK;
  int right = x + width;
  int bottom = y + height;
  if (title[0]) {
    if (align == UI_CENTER) {
      dc.DrawTextBlock(title, text, x + shiftX, y, width - shiftX, height, color);
    } else {
      dc.DrawText(std::wstring_view(title), x + 7 + shiftX, bottom - 36, right - 5 - (x + 7 + shiftX), 16,
                  UI_BOTTOMLEFT, color);
      dc.DrawText(std::wstring_view(text), x + 7 + shiftX, bottom - 22, right - 5 - (x + 7 + shiftX), 16,
                  UI_BOTTOMLEFT, color);
    }
    return;
  }
  // Without a title, the text fills the inset rectangle, moved right by the indicator's width.
  // Buttons under 28 px tall ignore the vertical inset: at height 24 the text starts 2 px down and
  // is 22 px high.
  int tx = x + insetX + shiftX, ty = y + insetY;
  int tw = width - 2 * insetX - shiftX, th = height - 2 * insetY;
  if (kind == UI_BUTTON && height < 28) ty = y + 2, th = height - 2;
  dc.DrawText(std::wstring_view(text), tx, ty, tw, th, align, color);
}

// The box is half a cell high, or 0.4 of one when small. With a cell height of 60 the box is 30
// and is drawn 29 px high, ending at the bottom. The caption sits in a 20 px band starting 50 px
// (42 when small) above the bottom. The value goes into the lowest 28 (22) px, 8 px in from each
// side.
void HVFwidget::DrawValueField(int state) {
  HVFdc& dc = owner->BackDc();
  bool small = (flags & UI_SMALL) != 0;
  uint32_t color = textColorOn ? Rgb(textRed, textGreen, textBlue) : state > 0 ? 0x000000 : kGrey;
  int box = static_cast<int>((small ? 0.4 : 0.5) * owner->CellHeight());
  int style = (flags & UI_ALTERNATE_SKIN) ? 2 : 1;
  int bottom = y + height;
  HVFbitmap* boxImage = HVFskin::InputField(style, state > 0);
  if (busy == 2) {
    // The value is drawn white in busy state 2: the skin's busy box carries it (the default
    // skin's is the fallback); without one the usual box stays.
    char busyName[40];
    std::snprintf(busyName, sizeof busyName, "HVF/InputField%d_busy", style);
    HVFbitmap* b = HVFimage::Load(busyName, true, false);
    if (b && b->width() > 0 && b->height() > 0) boxImage = b;
  }
  dc.DrawFrameImage(x, bottom - (box - 1), width, box - 1, boxImage, 255);
  if (font >= 0 && HVFfont::Slot(font) && text[0]) {
    dc.SelectFontSlot(font);
    int top = bottom - (small ? 42 : 50), band = 20;
    dc.DrawText(std::wstring_view(text), x + 2, top, width - 2, band, UI_BOTTOMLEFT, color);
  }
  int vfont = small ? 2 : 3;
  if (!HVFfont::Slot(vfont)) return;
  dc.SelectFontSlot(vfont);
  // This local string hides the member flag of the same name for the rest of the method.
  std::wstring shown;
  // A parameter with options shows its current option's text, translated; a missing option text
  // translates as an empty string.
  if (parm && parm->options()) {
    const char* opt = parm->OptionText(static_cast<int>(parm->Value()));
    HVFuiHost::Get()->Translate(opt ? opt : "", shown);
  } else {
    shown = HVFwide(value);
  }
  uint32_t align = flags & UI_ALIGN_MASK;
  // Any alignment other than centre or right places the value on the left.
  uint32_t placed = align == UI_CENTER ? UI_CENTER : align == UI_RIGHT ? UI_RIGHT : UI_LEFT;
  // Busy state 1 draws the value black and busy state 2 draws it white, whatever the text colour.
  uint32_t vcolor = busy == 1 ? 0x000000 : busy == 2 ? 0xFFFFFF : color;
  int top = bottom - (small ? 22 : 28);
  dc.DrawText(std::wstring_view(shown), x + 8, top, width - 16, bottom - top, placed, vcolor);
}

void HVFwidget::DrawScrollBar() {
  HVFdc& dc = owner->BackDc();
  dc.DrawFrameImage(x, y, width, height, HVFskin::Scrollbar(0), 255);
  // A square bar counts as vertical.
  bool vertical = height >= width;
  int length, t;
  ScrollGeometry(length, t);
  bool scrollable = page < total;
  if (scrollable) {
    // The thumb loses 5 px for each step that can be scrolled, down to 1.5 times the thickness.
    // With length 300, thickness 30, total 20 and page 10: the track is 246, the thumb 196 px
    // long, and its offset runs from 27 at position 0 to 77 at position 10. The division is only
    // reached while page is less than total.
    int track = length - 2 * t + 6;
    thumbLength = std::max(track - 5 * (total - page), static_cast<int>(1.5 * t));
    thumbOffset = t - 3 + (track - thumbLength) * position / (total - page);
    int tx = vertical ? x + 3 : x + thumbOffset, ty = vertical ? y + thumbOffset : y + 3;
    int tw = vertical ? t - 6 : thumbLength, th = vertical ? thumbLength : t - 6;
    dc.DrawButtonFace(tx, ty, tw, th, 1, enabled ? 1 : 0);
    HVFbitmap* handle = HVFskin::Scrollbar(vertical ? 6 : 5);
    dc.DrawImage(tx + (tw - handle->width()) / 2, ty + (th - handle->height()) / 2, handle, 255);
  } else {
    // With nothing to scroll, both thumb values are reset to 0.
    thumbLength = thumbOffset = 0;
  }
  int side = t - 6;
  // A disabled bar cannot scroll either: its arrows are as faint as those of a bar with
  // nothing to scroll.
  bool usable = scrollable && enabled;
  int alpha = usable ? 192 : 128;
  // End 0 is the top or left arrow. Each arrow is a square of side thickness minus 6, inset 3 px
  // from the bar's edges.
  for (int end = 0; end < 2; ++end) {
    int ax, ay;
    if (vertical) {
      ax = x + 3, ay = end == 0 ? y + 3 : y + height - 3 - side;
    } else {
      ay = y + 3, ax = end == 0 ? x + 3 : x + width - 3 - side;
    }
    dc.DrawButtonFace(ax, ay, side, side, 1, usable ? 1 : 0);
    HVFbitmap* arrow = HVFskin::Scrollbar(vertical ? (end == 0 ? 1 : 2) : (end == 0 ? 3 : 4));
    dc.DrawImage(ax + (side - arrow->width()) / 2, ay + (side - arrow->height()) / 2, arrow, alpha);
  }
}

void HVFwidget::DrawLed() {
  HVFdc& dc = owner->BackDc();
  bool small = (flags & UI_SMALL) != 0;
  int size = small ? 13 : 17;
  // The LED is lit in the colour taken from the flags only while selected and not in the dark
  // blink half. The colour index wraps at the skin's LED colour count.
  int color = selected >= 1 && !blinkPhase ? static_cast<int>(flags & UI_COLOR_MASK) : 0;
  HVFbitmap* led = HVFskin::Led(small, color % HVFskin::kLedColors);
  uint32_t align = flags & UI_ALIGN_MASK;
  // Either of the two alignment bits tested here puts the LED at the right edge, 3 px in, with the
  // text right-aligned to its left.
  bool right = (align & (0x040 | 0x100)) != 0;
  int lx = right ? x + width - 3 - size : x;
  dc.DrawImage(lx, y + (height - size) / 2, led, 255);
  if (font < 0 || !HVFfont::Slot(font) || !text[0]) return;
  dc.SelectFontSlot(font);
  uint32_t c = textColorOn ? Rgb(textRed, textGreen, textBlue) : enabled ? 0x000000 : kGrey;
  if (right) {
    dc.DrawText(std::wstring_view(text), x, y, lx - 3 - x, height, UI_RIGHT, c);
  } else {
    dc.DrawText(std::wstring_view(text), x + size + 3, y, width - size - 3, height, UI_LEFT, c);
  }
}

void HVFwidget::DrawLabelOrButton(int state, int depth) {
  HVFdc& dc = owner->BackDc();
  // Images of state-0 widgets draw at alpha 100 instead of 255.
  int imageAlpha = state == 0 ? 100 : 255;
  int style = (flags & UI_ALTERNATE_SKIN) ? 2 : 1;
  if (kind == UI_BUTTON) {
    // The busy states choose their own faces, 3 and 4; otherwise the face follows the state index
    // (0, 1 or 3).
    int face = busy == 1 ? 3 : busy == 2 ? 4 : state;
    if (flags & UI_SHADOW) {
      // The shadow is cast from the face drawn into a scratch picture of the widget's size, which
      // is freed at once. If that picture cannot be created, no shadow is drawn.
      HVFbitmap* scratch = HVFbitmap::Create(width, height);
      if (scratch) {
        HVFdc sdc(scratch);
        sdc.DrawFrameImage(0, 0, width, height, HVFskin::Button(style, face), 255);
        dc.DrawShadow(x, y, scratch, 10, 1, 0);
        delete scratch;
      }
    }
    dc.DrawButtonFace(x, y, width, height, style, face);
    // Marks in the top-right corner.
    int cellH = owner->CellHeight();
    HVFbitmap* mark = nullptr;
    int in = 5, alpha = imageAlpha;
    // Only one mark is drawn, in this order of precedence. The lock mark needs a level above the
    // user's and a button taller than 0.7 cells (over 42 px with a cell height of 60), and sits 7
    // px in. The options mark needs a parameter with options and no image. The hold mark draws at
    // half alpha.
    if (HVFuiHost::Get()->UserLevel() < level && height > 0.7 * cellH) {
      mark = HVFskin::ButtonMark(0), in = 7;
    } else if (parm && parm->options() && !image) {
      mark = HVFskin::ButtonMark(1);
    } else if (flags & (UI_HOLD_ON | UI_HOLD_OFF)) {
      mark = HVFskin::ButtonMark(2), alpha = imageAlpha / 2;
    }
    if (mark) dc.DrawImage(x + width - in - mark->width(), y + in, mark, alpha);
  }
  int shift = 0;
  if (hasIndicator) {
    int color = static_cast<int>(flags & UI_COLOR_MASK);
    if (flags & UI_LED_ROUND) {
      bool small = (flags & UI_SMALL) != 0;
      int size = small ? 13 : 17;
      // A round LED sits 8 px from the right or left edge, or centred, like the image.
      HVFbitmap* led = HVFskin::Led(small, selected >= 1 ? color % HVFskin::kLedColors : 0);
      int lx = (flags & UI_ICON_RIGHT) ? x + width - 8 - size : (flags & UI_ICON_LEFT) ? x + 8 : x + (width - size) / 2;
      dc.DrawImage(lx, y + (height - size) / 2, led, 255);
    } else {
      // Bars turn vertical under 28 px of height. The bar colour is clamped to the last bar colour
      // rather than wrapped, so a colour index past the end shows the last colour. Vertical bars
      // move the text 10 px right, or 18 px with the second bar of a three-state indicator.
      // Horizontal bars stack at 4 and 12 px down and do not move the text.
      bool vertical = (flags & UI_VERTICAL_BARS) || height < 28;
      int barColor = std::min(color, HVFskin::kBarColors - 1);
      HVFbitmap* lit = HVFskin::BarLed(vertical, selected >= 1 ? barColor : 0);
      if (vertical) {
        dc.DrawImage(x + 4, y + 3, lit, 255);
        shift = 10;
        if (flags & UI_THREE_STATE) {
          dc.DrawImage(x + 13, y + 3, HVFskin::BarLed(true, selected == 2 ? barColor : 0), 255);
          shift += 8;
        }
      } else {
        dc.DrawImage(x + 4, y + 4, lit, 255);
        if (flags & UI_THREE_STATE) dc.DrawImage(x + 4, y + 12, HVFskin::BarLed(false, selected == 2 ? barColor : 0), 255);
      }
    }
  }
  // The image and texts are clipped to the widget's rectangle.
  dc.SetClip(x, y, width, height);
  if (image) {
    HVFbitmap* pic = image;
    // A selected, enabled widget without an indicator tries a variant named by appending a suffix
    // to imageName. If that load fails, the plain image stays.
    if (selected && enabled && !hasIndicator && !(flags & UI_KEEP_COLORS) && imageName[0]) {
      char blue[140];
      std::snprintf(blue, sizeof blue, "%s#000000FF", imageName);
      if (HVFbitmap* b = HVFimage::Load(blue, true, false)) pic = b;
    }
    // Icons sit 8 px from the right or left edge, or centred.
    int ix = (flags & UI_ICON_RIGHT) ? x + width - 8 - pic->width()
             : (flags & UI_ICON_LEFT) ? x + 8
                                       : x + (width - pic->width()) / 2;
    dc.DrawImage(ix, y + (height - pic->height()) / 2, pic, imageAlpha);
  }
  if (kind == UI_LABEL && (flags & UI_SHADOW) && font >= 0 && HVFfont::Slot(font)) {
    // The text drawn white into a scratch picture gives the shape of its shadow.
    HVFbitmap* scratch = HVFbitmap::Create(width, height);
    if (scratch) {
      HVFdc& back = owner->BackDc();
      HVFdc sdc(scratch);
      sdc.SelectFontSlot(font);
      std::wstring_view main(text);
      sdc.DrawText(main, insetX + shift, insetY, width - 2 * insetX - shift, height - 2 * insetY,
                   flags & UI_ALIGN_MASK, 0xFFFFFF);
      back.DrawShadow(x, y, scratch, 2, 1, 1);
      delete scratch;
    }
  }
  DrawTexts(false, shift, state);
  dc.SetClip(0, 0, 0, 0);
  // The child is drawn last with restore false, so it lies on this face. A self-reference and
  // chains deeper than the limit are not followed.
  if (child && child != this && child->listed && depth < kMaxChildDepth) child->DrawLocked(false, depth + 1);
}
