/*
 * Edits one parameter through an on-screen keyboard. Prepare captures the old value for the log,
 * begins the parameter's edit and builds the box, the title, the keys of one layout and the value
 * line. Key commands reach Execute and typed characters reach OnOtherEvent; both funnel into Type,
 * Backspace or Clear, and each of these ends in Changed, which lets the parameter's SetText judge
 * the entry, enables Enter to match and redraws the value line. Run returns true only when the
 * loop ends with 1, which only Enter sends; any other ending cancels the edit.
 */
#include "framework/ui/HVFkeyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFimage.h"
#include "framework/draw/HVFskin.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/HVFwidget.h"

namespace {
constexpr uint32_t kInk = 0x101010;
constexpr uint32_t kLimitInk = 0x505050;
constexpr uint32_t kKeyFlags = UI_BUTTON | UI_FONT_BIG | UI_CENTER;
constexpr uint32_t kBarGreen = 1;  // indicator colour of "Caps lock"
constexpr wchar_t kBullet = 0x2022;  // the bullet of hidden entries (149 in the old code page)
}  // namespace

bool HVFkeyboard::Run() {
  if (!Prepare()) return false;
  int code = RunLoop();
  // Esc ends with 0 and the program's end gives kEnded, so every code but 1 restores the old
  // value.
  if (code != 1) parm_->CancelEdit();
  return code == 1;
}

bool HVFkeyboard::Prepare() {
  if (!parm_ || !Open()) return false;
  // 1. the log text, before the edit holds the parameter
  if (parm_->HasName()) {
    // Formatted before BeginEdit so that the text still holds the value in force; Enter appends
    // the new one.
    std::snprintf(logText_, sizeof logText_, "%s changed from %s to", parm_->name(), parm_->GetText(true));
  }
  numeric_ = parm_->NumericEntry();
  // 7. the entry starts with what the edit protocol gives
  entry_ = parm_->BeginEdit();
  // Whatever the edit starts with is cut to the longest entry the parameter allows, and the cursor
  // goes to its end.
  if (entry_.size() > static_cast<size_t>(parm_->MaxEntryLength())) entry_.resize(parm_->MaxEntryLength());
  cursor_ = entry_.size();
  Build();
  return true;
}

void HVFkeyboard::Build() {
  HVFpanel* panel = HVFpanel::Get();
  const int sw = screenWidth(), sh = screenHeight();
  const int topMargin = panel ? panel->marginY : 0;
  // 2. the box; 3. its background
  HVFdc& dc = BackgroundDc();
  // Screens up to 1024 wide get the whole screen in the window's own cells; wider ones get a fixed
  // box of 100x60 cells, for example 550x550 for numbers on a 1280x800 screen, placed at (365,
  // 125).
  if (sw <= 1024) {
    boxX_ = boxY_ = 0, boxW_ = sw, boxH_ = sh;
    cellW_ = CellWidth(), cellH_ = CellHeight();
    SnapshotBackground(0, nullptr, 0, 0, 0, 0);
    dc.DrawImageStretched(0, 0, sw, sh, HVFskin::KeyboardGround(), 255);
  } else {
    cellW_ = 100, cellH_ = 60;
    boxW_ = numeric_ ? 550 : 1024, boxH_ = 550;
    boxX_ = (sw - boxW_) / 2, boxY_ = (sh - boxH_) / 2;
    SnapshotBackground(10, nullptr, boxX_, boxY_, boxW_, boxH_);
    dc.DrawRectShadow(boxX_, boxY_, boxW_, boxH_, 5, 1, 128);
    dc.DrawFrameImage(boxX_, boxY_, boxW_, boxH_, HVFimage::Load("HVF/Floating_ground", true, false), 255);
  }
  // In that 550 box this gives 5 columns and 9 rows; a text box of 1024 gives 10 columns.
  columns_ = boxW_ / cellW_, rows_ = boxH_ / cellH_;
  // 4. the title line
  texts_.push_back(title_);
  HVFdecl title{kTitle, 1, 0, UI_LABEL | UI_FONT_HUGE | UI_CENTER | UI_SHADOW, 0, 0, 4096.0 + boxX_,
                4096.0 + boxY_, 4096.0 + boxW_, 4096.0 + cellH_, nullptr, "ID_TITLE", texts_.back().c_str(),
                nullptr};
  CreateWidget(title);
  // 5. the keys
  if (numeric_) {
    BuildNumeric(topMargin);
  } else {
    BuildFull(topMargin);
  }
  // 6. refused characters disable their keys
  for (const char* c = kRefusable; *c; ++c) {
    if (parm_->IsRefusedChar(*c)) {
      HVFwidget* w = FindWidget(KeyFor(*c));
      if (w->number) w->enabled = false;
    }
  }
  // the value line
  lineW_ = (numeric_ ? 4 : columns_ - 2) * cellW_;
  lineX_ = boxX_ + (boxW_ - lineW_) / 2;
  lineY_ = boxY_ + cellH_ + topMargin;
  RestoreBackground(0, 0, 0, 0);
  DrawActive();
  DrawValueLine();
}

void HVFkeyboard::AddKey(int number, int x, int y, int w, int h, const std::string& text, const char* image,
                         uint32_t flags) {
  texts_.push_back(text);
  HVFdecl d{static_cast<int16_t>(number), 1, 0, flags, 0, 0, 4096.0 + x, 4096.0 + y, 4096.0 + w, 4096.0 + h,
            image, "ID_KEY", texts_.back().c_str(), nullptr};
  CreateWidget(d);
}

void HVFkeyboard::AddCharKey(char c, int x, int y, int w, int h) {
  AddKey(KeyFor(c), x, y, w, h, std::string(1, c), nullptr, kKeyFlags);
}

void HVFkeyboard::BuildFull(int) {
  // In a 1024 box, a = (1024 - 60) / 14 = 68 and start sits 36 px in; on a 1024 screen without a
  // box, a = 73 and start is 1.
  const bool boxed = boxW_ < screenWidth() || screenWidth() > 1024;
  const int a = boxed ? (boxW_ - 60) / 14 : boxW_ / 14;
  const int start = boxX_ + (boxW_ - 14 * a) / 2;
  const int h = cellH_;
  auto top = [&](int row) { return boxY_ + row * cellH_; };
  // row 3: Esc, digits and the slash, backspace
  int x = start;
  AddKey(kEsc, x, top(3), 3 * a / 2, h, "Esc", nullptr, kKeyFlags);
  x += 3 * a / 2;
  for (const char* c = "1234567890/"; *c; ++c, x += a) AddCharKey(*c, x, top(3), a, h);
  // The last key of a row takes whatever is left up to 14a, here 952 - 850 = 102, so every row
  // ends at the same edge despite rounding.
  AddKey(kBackspace, x, top(3), start + 14 * a - x, h, "", "HVF/Keyboard_bks", kKeyFlags);
  // row 4: both layers at the same places
  x = start;
  // Both characters of a position get a key at the same place; the upper ones are hidden below and
  // ShowLayers switches which is visible.
  for (int i = 0; i < 14; ++i, x += a) {
    AddCharKey("()qwertyuiop+*"[i], x, top(4), a, h);
    AddCharKey("[]QWERTYUIOP=%"[i], x, top(4), a, h);
  }
  // row 5: Caps lock (green bar), 11 keys, Enter
  x = start;
  AddKey(kCaps, x, top(5), 3 * a / 2, h, "Caps lock", nullptr, UI_BUTTON | UI_FONT_SMALL | UI_CENTER | kBarGreen);
  x += 3 * a / 2;
  for (int i = 0; i < 11; ++i, x += a) {
    AddCharKey("!asdfghjkl#"[i], x, top(5), a, h);
    AddCharKey("?ASDFGHJKL@"[i], x, top(5), a, h);
  }
  AddKey(kEnter, x, top(5), start + 14 * a - x, h, "", "HVF/Keyboard_enter", kKeyFlags);
  // row 6: Shift, the apostrophe (both layers) and 9 keys, Shift
  x = start;
  AddKey(kShiftLeft, x, top(6), 2 * a, h, "Shift", nullptr, UI_BUTTON | UI_FONT_SMALL | UI_CENTER);
  x += 2 * a;
  AddCharKey('\'', x, top(6), a, h);
  x += a;
  for (int i = 0; i < 9; ++i, x += a) {
    AddCharKey("zxcvbnm.-"[i], x, top(6), a, h);
    AddCharKey("ZXCVBNM:_"[i], x, top(6), a, h);
  }
  AddKey(kShiftRight, x, top(6), start + 14 * a - x, h, "Shift", nullptr, UI_BUTTON | UI_FONT_SMALL | UI_CENTER);
  // row 7: space, 7a wide from 3.5a
  AddCharKey(' ', start + 7 * a / 2, top(7), 7 * a, h);
  // the upper layer starts hidden
  for (const char* c = kUpperLayer; *c; ++c) {
    HVFwidget* w = FindWidget(KeyFor(*c));
    if (w->number) w->shown = false;
  }
}

// Four columns: Esc, Def, AC and backspace on top, three digit rows, Enter two rows tall on the
// right, then the wide 0 and the point.
void HVFkeyboard::BuildNumeric(int topMargin) {
  const int w = cellW_, h = cellH_;
  const int left = boxX_ + (boxW_ - 4 * w) / 2;
  auto top = [&](int row) { return boxY_ + topMargin + row * h; };
  AddKey(kEsc, left, top(3), w, h, "Esc", nullptr, kKeyFlags);
  AddKey(kDef, left + w, top(3), w, h, "Def", nullptr, kKeyFlags);
  AddKey(kClear, left + 2 * w, top(3), w, h, "AC", nullptr, kKeyFlags);
  AddKey(kBackspace, left + 3 * w, top(3), w, h, "", "HVF/Keyboard_bks", kKeyFlags);
  const char* rows[] = {"123-", "456+", "789"};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i]; ++i) AddCharKey(rows[r][i], left + i * w, top(4 + r), w, h);
  }
  AddKey(kEnter, left + 3 * w, top(6), w, 2 * h, "", "HVF/Keyboard_enter", kKeyFlags);
  AddCharKey('0', left, top(7), 2 * w, h);
  AddCharKey('.', left + 2 * w, top(7), w, h);
}

void HVFkeyboard::ShowLayers() {
  // The lower layer shows when Shift and Caps lock agree, so either one alone brings up capitals
  // and both together cancel out.
  bool lower = shift_ == caps_;
  for (const char* c = kLowerLayer; *c; ++c) {
    HVFwidget* w = FindWidget(KeyFor(*c));
    if (w->number) w->Show(lower);
  }
  for (const char* c = kUpperLayer; *c; ++c) {
    HVFwidget* w = FindWidget(KeyFor(*c));
    if (w->number) w->Show(!lower);
  }
  FindWidget(kCaps)->Select(caps_ ? 1 : 0);
  FindWidget(kShiftLeft)->Select(shift_ ? 1 : 0);
  FindWidget(kShiftRight)->Select(shift_ ? 1 : 0);
}

void HVFkeyboard::Type(char c) {
  if (parm_->IsRefusedChar(c)) return;
  if (cursor_ >= static_cast<size_t>(parm_->MaxEntryLength())) return;
  // A sign is accepted only as the first character of a numeric entry.
  if (numeric_ && (c == '+' || c == '-') && cursor_ != 0) return;
  // The cursor always ends at the entry's end, so this truncation keeps the whole entry before the
  // append.
  entry_.resize(cursor_);
  entry_ += c;
  cursor_ = entry_.size();
  showParameter_ = false;
  Changed();
}

void HVFkeyboard::Backspace() {
  // At an empty entry nothing is removed but Changed still runs, revalidating the empty text.
  if (cursor_ > 0) --cursor_;
  entry_.resize(cursor_);
  showParameter_ = false;
  Changed();
}

void HVFkeyboard::Clear() {
  entry_.clear();
  cursor_ = 0;
  showParameter_ = false;
  Changed();
}

void HVFkeyboard::Changed() {
  // The parameter itself decides validity: an entry SetText refuses leaves Enter disabled, and
  // Enter() also ignores it.
  valid_ = parm_->SetText(entry_.c_str());
  FindWidget(kEnter)->Enable(valid_);
  DrawValueLine();
}

void HVFkeyboard::Enter() {
  if (!valid_) return;
  parm_->EndEdit();
  // The old value's text from Prepare is followed by the value after EndEdit.
  if (parm_->HasName()) theLog().Write(theLog().AddChannel("Parms"), "%s %s", logText_, parm_->GetText(true));
  EndModal(1);
}

void HVFkeyboard::Escape() { EndModal(0); }

void HVFkeyboard::Execute(int commandId, intptr_t, int) {
  switch (commandId) {
    case kEnter: Enter(); return;
    case kEsc: Escape(); return;
    case kDef:
      // The default is taken from the parameter directly, not through SetText, so it counts as
      // valid and the line shows the parameter's text until the next key.
      parm_->ResetToDefault();
      valid_ = true;
      entry_.clear();
      cursor_ = 0;
      showParameter_ = true;
      FindWidget(kEnter)->Enable(true);
      DrawValueLine();
      return;
    case kBackspace: Backspace(); return;
    case kClear: Clear(); return;
    case kCaps:
      caps_ = !caps_;
      ShowLayers();
      return;
    case kShiftLeft:
    case kShiftRight:
      shift_ = !shift_;
      ShowLayers();
      return;
    default:
      // Character keys are numbered kFirstChar plus the character's unsigned value, so this range
      // reverses KeyFor.
      if (commandId >= kFirstChar && commandId < kFirstChar + 256) {
        Type(static_cast<char>(commandId - kFirstChar));
        // Shift is one-shot: the release that follows a typed character turns it off again, so
        // Shift then Q types one capital and returns to the lower layer.
        if (shift_) shiftOffOnRelease_ = true;
      }
      return;
  }
}

void HVFkeyboard::OnRelease(int, int, int) {
  if (!shiftOffOnRelease_) return;
  shiftOffOnRelease_ = false;
  shift_ = false;
  ShowLayers();
}

void HVFkeyboard::OnPress(int background, int x, int y) {
  // The clear icon of a text entry (drawn only while the entry is not empty).
  if (!background || numeric_ || entry_.empty()) return;
  // The icon is drawn 50 px from the line's right end and 40 px wide, so its centre is 30 px in; a
  // press within 40 px of it either way clears.
  if (std::abs(x - clearX()) <= 40 && std::abs(y - clearY()) <= 40) Clear();
}

void HVFkeyboard::OnOtherEvent(const platform::WindowEvent& e) {
  if (e.type != platform::EventType::Char) return;
  switch (e.code) {
    // Carriage return, escape and backspace act like their keys; printable ASCII goes through Type
    // with the same refusals as the keys.
    case 13: Enter(); return;
    case 27: Escape(); return;
    case 8: Backspace(); return;
    default:
      if (e.code >= 32 && e.code < 127) Type(static_cast<char>(e.code));
      return;
  }
}

void HVFkeyboard::DrawValueLine() {
  std::lock_guard<std::recursive_mutex> lk(DrawLock());
  const int x = lineX_, y = lineY_, w = lineW_, h = cellH_;
  // Only the line and a 4 px margin are restored and presented, so the keys stay untouched.
  RestoreBackground(x - 4, y - 4, w + 8, h + 8);
  HVFdc& dc = BackDc();
  dc.DrawBevel(x, y, w, h, 1, true);
  std::wstring shown = HVFwide(showParameter_ ? parm_->GetText(true) : entry_.c_str());
  // Hidden entries keep their length but show one bullet per character.
  if (hidden_) shown.assign(shown.size(), kBullet);
  int left = x + 10, right = numeric_ ? x + w - 20 : x + w - 60;
  int slot = HVFdc::FitFont(HVFutf8(shown), right - left + 10, UI_FONT_HUGE >> 3);
  dc.SelectFontSlot(slot);
  dc.DrawText(std::wstring_view(shown), left, y, right - left, h, numeric_ ? UI_RIGHT : UI_LEFT, kInk);
  if (numeric_ && parm_->HasLimits()) {
    char limit[HVFparm::kTextSize + 8], number[HVFparm::kTextSize];
    dc.SelectFont(UI_FONT_SMALL);
    std::snprintf(number, sizeof number, parm_->format(), parm_->max());
    std::snprintf(limit, sizeof limit, "Max: %s", number);
    dc.DrawText(std::string_view(limit), x + 10, y + 2, w / 2, h / 2 - 2, UI_TOPLEFT, kLimitInk);
    std::snprintf(number, sizeof number, parm_->format(), parm_->min());
    std::snprintf(limit, sizeof limit, "Min: %s", number);
    dc.DrawText(std::string_view(limit), x + 10, y + h / 2, w / 2, h / 2 - 2, UI_BOTTOMLEFT, kLimitInk);
  }
  if (!numeric_ && !entry_.empty()) {
    HVFbitmap* icon = HVFimage::Load("HVF/Icon_CloseWnd[40,40]", true, false);
    // Drawn only while there is text to clear, matching the test in OnPress.
    if (icon) dc.DrawImage(x + w - 50, y + (h - icon->height()) / 2, icon, 255);
  }
  Present(x - 4, y - 4, w + 8, h + 8);
}
