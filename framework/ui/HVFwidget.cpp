/*
 * Implements one record of the widget table. Init fills it from a declaration and binds the
 * parameter with the same number. The setters change a field and redraw only when something
 * changed. The input methods Press, Action, Release, LongPress, Drag and RepeatStep turn touches
 * into parameter changes and Dispatch calls on the owner window. Locked widgets ask the host for a
 * login instead of acting.
 */
#include "framework/ui/HVFwidget.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "framework/core/HVFparm.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFimage.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/HVFwnd.h"

namespace {
HVFparm* BoundParameter(int number) {
  // Numbers of 0 or below have no parameter, and a dummy parameter also counts as unbound.
  if (number <= 0) return nullptr;
  HVFparm* p = HVFparm::ById(number);
  return p->IsDummy() ? nullptr : p;
}

void CopyWide(wchar_t* dst, size_t size, const std::wstring& src) {
  // Copies at most size - 1 characters and always terminates the destination.
  size_t n = std::min(src.size(), size - 1);
  std::wmemcpy(dst, src.data(), n);
  dst[n] = 0;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Building

void HVFwidget::SetCaption(const char* t) {
  std::snprintf(caption, sizeof caption, "%s", t ? t : "");
  std::wstring wide;
  HVFuiHost::Get()->Translate(caption, wide);
  // A newline splits the translated caption into a title line and a text line, each cut to 79 wide
  // characters. Without a newline the title is empty.
  size_t br = wide.find(L'\n');
  if (br == std::wstring::npos) {
    title[0] = 0;
    CopyWide(text, 80, wide);
  } else {
    CopyWide(title, 80, wide.substr(0, br));
    CopyWide(text, 80, wide.substr(br + 1));
  }
}

void HVFwidget::Init(HVFwnd* w, const HVFdecl& d) {
  owner = w;
  flags = d.flags;
  kind = flags & UI_KIND_MASK;
  number = d.number;
  std::snprintf(name, sizeof name, "%s", d.name ? d.name : "");
  decl = &d;
  // Every field is reset because records of the table are reused from page to page.
  selected = 0, armed = false, enabled = true, busy = 0, blinkPhase = false;
  level = static_cast<int>((flags & UI_LEVEL_MASK) >> UI_LEVEL_SHIFT);
  backOn = textColorOn = false;
  backAlpha = 255;
  image = nullptr;
  imageName[0] = 0;
  value[0] = 0;
  insetX = insetY = 0;
  position = page = pageStep = total = thumbOffset = thumbLength = pressedPart = dragStart = 0;
  child = nullptr;
  parm = BoundParameter(number);

  owner->LayoutPosition(d.x, d.y, x, y);
  SetCaption(d.text);
  if (kind == UI_VALUE && parm) std::snprintf(value, sizeof value, "%s", parm->GetText(true));
  // Font bits of UI_FONT_NONE give -1. Any other value gives the slot index, which is the font
  // bits shifted right by 3.
  font = (flags & UI_FONT_MASK) == UI_FONT_NONE ? -1 : static_cast<int>((flags & UI_FONT_MASK) >> 3);

  owner->LayoutSize(d.w, d.h, width, height);
  int tw = 0, th = 0;
  HVFfont* f = HVFfont::Slot(font);
  // The text is measured only for a size left to it (shaping the text costs).
  if (f && text[0] && (d.w == 0 || d.h == 0)) f->Measure(HVFutf8(text), tw, th);
  // An open width becomes the text width plus 10, plus 4 more for buttons. An open height becomes
  // the text height.
  if (d.w == 0 && text[0] && f) width = tw + 10 + ((kind & UI_BUTTON) ? 4 : 0);
  if (d.h == 0 && f && text[0]) height = th;
  owner->SetLastEdges(x + width, y + height);

  if (kind == UI_LED) {
    image = HVFimage::Load("Led_Round[17,17]#FFA0A0A0", true, false);
    selected = 1;
    int led = (flags & UI_SMALL) ? 13 : 17;
    // An LED with text is 27 pixels wider than the text; without text it is the 17-pixel image.
    // The height is at least the LED size, 13 when small and 17 otherwise.
    if (d.w == 0) width = text[0] ? tw + 27 : 17;
    if (d.h == 0) height = std::max(th, led);
    uint32_t align = flags & UI_ALIGN_MASK;
    // For these alignment bits, x moves left by the width beyond 17 pixels.
    if (align & (0x040 | 0x100)) x -= width - 17;
    return;
  }
  hasIndicator = (flags & UI_COLOR_MASK) != 0;
  if (kind == UI_BUTTON) insetX = 7, insetY = 5;
  if (d.image && *d.image) {
    std::snprintf(imageName, sizeof imageName, "%s", d.image);
    image = HVFimage::Load(imageName, true, false);
    // An image supplies both sides whenever either one was left open.
    if (image && (d.w == 0 || d.h == 0)) {
      width = image->width();
      height = image->height();
    }
  }
}

// ---------------------------------------------------------------------------------------
// Setters

void HVFwidget::SetText(const char* format, ...) {
  char buf[160];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  bool changed;
  if (kind == UI_VALUE) {
    // Value texts are cut to 79 characters. The redraw is skipped while the blink phase is set.
    buf[79] = 0;
    changed = std::strcmp(value, buf) != 0;
    std::memcpy(value, buf, std::strlen(buf) + 1);
  } else {
    changed = std::strcmp(caption, buf) != 0;
    if (changed) SetCaption(buf);
  }
  if (changed && !blinkPhase) Draw();
}

void HVFwidget::SetColor(int red, int green, int blue, int alpha) {
  // A negative red turns the background colour off but keeps the old components.
  backOn = red >= 0;
  if (backOn) {
    backRed = static_cast<uint8_t>(red), backGreen = static_cast<uint8_t>(green);
    backBlue = static_cast<uint8_t>(blue), backAlpha = static_cast<uint8_t>(alpha);
  }
  Draw();
}

void HVFwidget::SetTextColor(int red, int green, int blue) {
  bool on = red >= 0;
  bool changed = on != textColorOn || (on && (textRed != red || textGreen != green || textBlue != blue));
  textColorOn = on;
  if (on) textRed = static_cast<uint8_t>(red), textGreen = static_cast<uint8_t>(green), textBlue = static_cast<uint8_t>(blue);
  if (changed) Draw();
}

void HVFwidget::SetImage(const char* n, bool blink) {
  // The blink state is registered before the early returns, so it also changes when the image
  // stays the same.
  if (owner && number) owner->SetBlinkOne(blink, number);
  const char* cur = imageName;
  if ((n ? n : "")[0] == 0 && cur[0] == 0) return;
  if (n && std::strcmp(n, cur) == 0) return;
  if (n && *n) {
    std::snprintf(imageName, sizeof imageName, "%s", n);
    image = HVFimage::Load(imageName, true, false);
  } else {
    imageName[0] = 0;
    image = nullptr;
  }
  Draw();
}

void HVFwidget::Enable(bool on) {
  if (enabled == on) return;
  enabled = on;
  Draw();
}

void HVFwidget::Show(bool on) {
  if (shown == on) return;
  shown = on;
  Draw();
}

void HVFwidget::Select(int state) {
  if (selected == state) return;
  selected = state;
  Draw();
}

void HVFwidget::SetBusy(int state) {
  if (busy == state) return;
  busy = state;
  Draw();
}

void HVFwidget::SetScroll(int pos, int pg, int tot, int step) {
  if (pos == position && pg == page && tot == total && step == pageStep) return;
  position = pos, page = pg, total = tot, pageStep = step;
  Draw();
}

void HVFwidget::Refresh() {
  if (parm) std::snprintf(value, sizeof value, "%s", parm->GetText(true));
  Draw();
}

// ---------------------------------------------------------------------------------------
// Input

bool HVFwidget::HitTest(int px, int py) const {
  // The comparisons are strict, so a press exactly on an edge misses.
  return x < px && px < x + width && y < py && py < y + height;
}

void HVFwidget::ScrollGeometry(int& length, int& thickness) const {
  // A square bar counts as vertical.
  bool vertical = height >= width;
  length = vertical ? height : width;
  thickness = vertical ? width : height;
}

int HVFwidget::ScrollPart(int px, int py) const {
  int length, t;
  ScrollGeometry(length, t);
  int along = height >= width ? py - y : px - x;
  // Parts: 1 is the start arrow, 2 the track before the thumb, 3 the thumb, 4 the track after it,
  // 5 the end arrow. In a 20-by-200 bar, along below 20 gives 1 and along 180 or more gives 5.
  if (along < t) return 1;
  if (along >= length - t) return 5;
  if (along < thumbOffset) return 2;
  if (along < thumbOffset + thumbLength) return 3;
  return 4;
}

void HVFwidget::ScrollBy(int part) {
  int step = pageStep ? pageStep : page;
  int pos = position;
  switch (part) {
    case 1: pos -= 1; break;
    case 2: pos -= step; break;
    case 4: pos += step; break;
    case 5: pos += 1; break;
    default: return;
  }
  // The position stays within 0 to total - page. Example: total 100 and page 10 give 0 to 90. An
  // unchanged position neither redraws nor dispatches.
  pos = std::clamp(pos, 0, std::max(0, total - page));
  if (pos == position) return;
  position = pos;
  Draw();
  owner->Dispatch(number);
}

void HVFwidget::Arm(bool on) {
  if (armed == on) return;
  armed = on;
  Draw();
}

void HVFwidget::Press(int px, int py) {
  if (!shown) return;
  if (kind == UI_SCROLLBAR) {
    // A disabled bar is ignored, and so is one whose page shows everything.
    if (!enabled || page >= total) return;
    // A locked scroll bar neither scrolls nor follows the finger: the press asks for a login.
    if (HVFuiHost::Get()->UserLevel() < level) {
      HVFuiHost::Get()->Login(owner);
      return;
    }
    pressedPart = ScrollPart(px, py);
    if (pressedPart == 3) {
      // The finger's offset into the thumb is kept so that Drag moves the thumb without a jump.
      dragStart = (height >= width ? py - y : px - x) - thumbOffset;
      return;
    }
    owner->StartAutoRepeat();
    ScrollBy(pressedPart);
    return;
  }
  uint32_t hold = flags & (UI_HOLD_ON | UI_HOLD_OFF);
  // A hold widget that the user may use is armed and waits for the hold instead of acting at once.
  // A bound parameter arms only when its value matches the hold direction. Users without the level
  // fall through to Action, which asks for a login.
  if (hold && HVFuiHost::Get()->UserLevel() >= level) {
    double v = parm ? parm->Value() : 0;
    if (!parm || kind == UI_VALUE || (v == 0 && (flags & UI_HOLD_ON)) || (v != 0 && (flags & UI_HOLD_OFF))) {
      Arm(true);
      owner->StartHold();
      return;
    }
  }
  Action();
}

void HVFwidget::DoubleClick(int px, int py) { Press(px, py); }

void HVFwidget::Action() {
  if (!enabled) return;
  if (HVFuiHost::Get()->UserLevel() < level) {
    HVFuiHost::Get()->Login(owner);
    return;
  }
  if (kind == UI_SCROLLBAR) {
    ScrollBy(pressedPart);
    return;
  }
  if (kind == UI_VALUE) {
    if (parm) {
      bool changed;
      std::string titleText = caption;
      if (parm->options()) {
        int n = HVFuiHost::Get()->Choose(owner, titleText.c_str(), parm);
        changed = n > 0;
        // Choose returns a 1-based item, so the parameter gets n - 1.
        if (changed) parm->Set(n - 1);
      } else {
        changed = HVFuiHost::Get()->Edit(owner, titleText.c_str(), parm);
      }
      std::snprintf(value, sizeof value, "%s", parm->GetText(true));
      if (changed) {
        owner->OnValueChanged();
        owner->Dispatch(number);
      }
      Draw();
    } else {
      owner->Dispatch(number);
    }
    return;
  }
  if (parm) {
    if (parm->options()) {
      int n = HVFuiHost::Get()->Choose(owner, caption, parm);
      if (n > 0) {
        parm->Set(n - 1);
        owner->OnValueChanged();
        owner->Dispatch(number);
      }
      return;
    }
    int v = static_cast<int>(parm->Value());
    if (flags & UI_THREE_STATE) {
      // A three-state parameter cycles 0, 1, 2 and back to 0. Others toggle between 0 and 1.
      parm->Set((v + 1) % 3);
    } else {
      parm->Set(v ? 0 : 1);
    }
    owner->OnValueChanged();
  }
  Arm(true);
  owner->Dispatch(number);
}

void HVFwidget::Release() {
  if (kind == UI_SCROLLBAR) {
    pressedPart = 0;
    return;
  }
  armed = false;
  // A momentary widget resets its parameter to 0 on release and dispatches again.
  if ((flags & UI_MOMENTARY) && parm) parm->Set(0);
  if (shown) Draw();
  if (flags & UI_MOMENTARY) owner->Dispatch(number);
}

void HVFwidget::LongPress() {
  Action();
  Release();
  // The finger is still down; its release must not act a second time.
  if (owner->pressed_ == this) owner->pressed_ = nullptr;
}

void HVFwidget::RepeatStep() {
  if (kind == UI_SCROLLBAR && pressedPart != 3 && HVFuiHost::Get()->UserLevel() >= level) ScrollBy(pressedPart);
}

void HVFwidget::Drag(int px, int py) {
  if (kind != UI_SCROLLBAR || pressedPart != 3 || total <= page) return;
  if (HVFuiHost::Get()->UserLevel() < level) return;
  int length, t;
  ScrollGeometry(length, t);
  // The track length adds 6 pixels to the space between the arrows, and along is measured from 3
  // pixels inside the start arrow. Example: length 200, thickness 20 and thumb 40 leave 126
  // pixels, so with total 100 and page 10 the position is 90 * along / 126.
  int track = length - 2 * t + 6;
  if (track <= thumbLength) return;
  int along = (height >= width ? py - y : px - x) - dragStart - (t - 3);
  int pos = (total - page) * along / (track - thumbLength);
  pos = std::clamp(pos, 0, total - page);
  if (pos == position) return;
  position = pos;
  Draw();
  owner->Dispatch(number);
}
