/*
 * Keeps the selected skin and its picture set in file-scope globals that every HVFskin method
 * shares. Load empties the set with Unload, raises the generation count and loads each picture
 * uncached, so the set owns them. The keyboard picture may share the background's bitmap. The
 * accessors hand out the shared 1 x 1 blank whenever an entry is null or an index is out of range.
 * LoadFonts registers the font files in the skin's Fonts folder, then fills font slots from the
 * lines of Fonts.txt.
 */
#include "framework/draw/HVFskin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/HVFlog.h"
#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFimage.h"
#include "framework/platform/Files.h"

namespace {
// SetName keeps g_name and g_folder in step: g_folder is always "Skins/" followed by g_name.
std::string g_name = "Default";
std::string g_folder = "Skins/Default";
bool g_embedded = false;
// Raised by both Load and LoadFonts, so a font reload also marks pictures drawn before it as old.
unsigned g_generation = 0;

// Every non-null entry is owned by the set, except keyboard, which may point at the background
// bitmap. Each array index matches the numbering of the accessor that reads it.
struct ImageSet {
  HVFbitmap* background = nullptr;
  HVFbitmap* keyboard = nullptr;
  HVFbitmap* popup[3] = {};
  HVFbitmap* scrollbar[7] = {};
  HVFbitmap* messageGround[3] = {};
  HVFbitmap* messageFrame[3] = {};
  HVFbitmap* button[2][5] = {};
  HVFbitmap* barLed[2][HVFskin::kBarColors] = {};
  HVFbitmap* mark[3] = {};
  HVFbitmap* field[2][2] = {};
  HVFbitmap* rect[2][2] = {};
  HVFbitmap* bevel[3][2] = {};
  HVFbitmap* led[2][HVFskin::kLedColors] = {};
} g_set;

// A blank 1 x 1 bitmap stands in for everything before the skin is loaded.
HVFbitmap* Blank() {
  // Created once on first use and never deleted; every accessor returns this one object, so
  // callers must not delete what they get.
  static HVFbitmap* b = HVFbitmap::Create(1, 1);
  return b;
}

HVFbitmap* Or(HVFbitmap* b) { return b ? b : Blank(); }

// Uncached, so the set owns the result. With mustExist false, a missing file yields a transparent
// bitmap of the bracketed size or an empty one, not null.
HVFbitmap* LoadOne(const char* name) { return HVFimage::Load(name, false, false); }

// An entry equal to the background or keyboard pointer is left for Unload's own deletion at its
// end, so that bitmap is not deleted twice. Nulling the entry lets a later Unload skip it.
void Free(HVFbitmap*& b) {
  if (b != g_set.background && b != g_set.keyboard) delete b;
  b = nullptr;
}

// States 1 and 2 both load the "enabled" file, each as a bitmap of its own.
const char* const kStates[5] = {"disabled", "enabled", "enabled", "pressed", "hilight"};
// Tint suffixes appended after '#'. Their AA byte is FF, which is not 0, so each is a hue tint
// rather than a flat colour.
const char* const kBarColorNames[HVFskin::kBarColors] = {"FFD0D0D1", "FF00FF00", "FFFF0000", "FFFFFF00",
                                                         "FF0000FF"};
// Index 0 has AA 80, which is also non-zero, so it is a hue tint too.
const char* const kLedColorNames[HVFskin::kLedColors] = {"80808080", "FF00EE00", "FFFF0000",
                                                         "FFFFFF00", "FF0000FF", "FFB0B0B0"};
// The order is the slot order, which follows the UI_FONT_* values in bits 3..5: for example,
// UI_FONT_SMALL 0x10 >> 3 = 2 = "SMALL".
const char* const kFontNames[HVFfont::kSlots] = {"DEFAULT", "TINY", "SMALL", "MEDIUM",
                                                 "BIG",     "HUGE", "BOOT",  "NONE"};
}  // namespace

// Only selects a skin. Nothing loaded is replaced until Load and LoadFonts run again.
void HVFskin::SetName(const char* name) {
  g_name = name && *name ? name : "Default";
  g_folder = "Skins/" + g_name;
}
const std::string& HVFskin::Name() { return g_name; }
const std::string& HVFskin::Folder() { return g_folder; }
void HVFskin::SetEmbedded(bool embedded) { g_embedded = embedded; }
bool HVFskin::Embedded() { return g_embedded; }

unsigned HVFskin::Generation() { return g_generation; }

// Unload first, so a repeated Load does not leak the previous set. Each HVFimage search already
// covers the skin folder and then Skins/Default. A missing background therefore means neither name
// exists in either folder. It is then replaced by a 0 x 0 bitmap, and loading continues.
bool HVFskin::Load() {
  Unload();
  ++g_generation;
  bool ok = true;
  g_set.background = HVFimage::Load("BackGround", false, true);
  if (!g_set.background) g_set.background = HVFimage::Load("HVF/BackGround", false, true);
  if (!g_set.background) {
    theLog().Write(0, "Skin %s: no background image", g_name.c_str());
    g_set.background = HVFbitmap::Create(0, 0);
    ok = false;
  }
  // Index 0 ground, 1 frame, 2 separator, as PopupGround, PopupFrame and PopupSeparator read them.
  g_set.popup[0] = LoadOne("HVF/Popup_ground");
  g_set.popup[1] = LoadOne("HVF/Popup_frame");
  g_set.popup[2] = LoadOne("HVF/Popup_separator");
  // The order is the Scrollbar part numbering: index 5 is the horizontal handle and 6 the vertical
  // one.
  const char* const bars[7] = {"HVF/Scrollbar_container", "HVF/Scrollbar_up",       "HVF/Scrollbar_down",
                               "HVF/Scrollbar_left",      "HVF/Scrollbar_right",    "HVF/Scrollbar_handle_h",
                               "HVF/Scrollbar_handle"};
  for (int i = 0; i < 7; ++i) g_set.scrollbar[i] = LoadOne(bars[i]);
  const char* const kinds[3] = {"Confirm", "Error", "Info"};
  char name[128];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(name, sizeof name, "HVF/%s_ground", kinds[i]);
    g_set.messageGround[i] = LoadOne(name);
    std::snprintf(name, sizeof name, "HVF/%s_frame", kinds[i]);
    g_set.messageFrame[i] = LoadOne(name);
  }
  // Style 1..2 goes to index style - 1. For example, style 2 with state 3 loads
  // "HVF/Button2_pressed" into button[1][3].
  for (int style = 1; style <= 2; ++style) {
    for (int s = 0; s < 5; ++s) {
      std::snprintf(name, sizeof name, "HVF/Button%d_%s", style, kStates[s]);
      g_set.button[style - 1][s] = LoadOne(name);
    }
  }
  // Row 0 holds the horizontal "Button_led" pictures and row 1 the vertical "Button_vled"
  // pictures; BarLed(vertical) picks the row.
  for (int c = 0; c < kBarColors; ++c) {
    std::snprintf(name, sizeof name, "HVF/Button_led#%s", kBarColorNames[c]);
    g_set.barLed[0][c] = LoadOne(name);
    std::snprintf(name, sizeof name, "HVF/Button_vled#%s", kBarColorNames[c]);
    g_set.barLed[1][c] = LoadOne(name);
  }
  g_set.mark[0] = LoadOne("HVF/Button_lock");
  g_set.mark[1] = LoadOne("HVF/Button_menu");
  g_set.mark[2] = LoadOne("HVF/Button_clock");
  // Index 0 is disabled or empty, and index 1 is enabled or filled, matching the bool arguments of
  // InputField and Rect.
  for (int style = 1; style <= 2; ++style) {
    std::snprintf(name, sizeof name, "HVF/InputField%d_disabled", style);
    g_set.field[style - 1][0] = LoadOne(name);
    std::snprintf(name, sizeof name, "HVF/InputField%d_enabled", style);
    g_set.field[style - 1][1] = LoadOne(name);
    std::snprintf(name, sizeof name, "HVF/Rect%d_empty", style);
    g_set.rect[style - 1][0] = LoadOne(name);
    std::snprintf(name, sizeof name, "HVF/Rect%d_filled", style);
    g_set.rect[style - 1][1] = LoadOne(name);
  }
  for (int style = 1; style <= 3; ++style) {
    std::snprintf(name, sizeof name, "HVF/Bevel%d_empty", style);
    g_set.bevel[style - 1][0] = LoadOne(name);
    std::snprintf(name, sizeof name, "HVF/Bevel%d_filled", style);
    g_set.bevel[style - 1][1] = LoadOne(name);
  }
  // Both rows come from one base picture, fitted inside a square. For example,
  // "HVF/Led_Round[13,13]#FF00EE00" fits the picture into 13 x 13, centred, then tints it; this
  // row 1 is what Led(small = true) returns.
  for (int c = 0; c < kLedColors; ++c) {
    std::snprintf(name, sizeof name, "HVF/Led_Round[17,17]#%s", kLedColorNames[c]);
    g_set.led[0][c] = LoadOne(name);
    std::snprintf(name, sizeof name, "HVF/Led_Round[13,13]#%s", kLedColorNames[c]);
    g_set.led[1][c] = LoadOne(name);
  }
  g_set.keyboard = HVFimage::Load("HVF/Keyboard_ground", false, true);
  // A missing keyboard picture shares the background's bitmap, which is why Free and Unload
  // compare pointers against the background.
  if (!g_set.keyboard) g_set.keyboard = g_set.background;
  return ok;
}

// The arrays are freed first, while the background and keyboard pointers they are compared against
// are still set. The keyboard bitmap is deleted only when it is distinct from the background.
// Every pointer ends null.
void HVFskin::Unload() {
  for (auto& b : g_set.popup) Free(b);
  for (auto& b : g_set.scrollbar) Free(b);
  for (auto& b : g_set.messageGround) Free(b);
  for (auto& b : g_set.messageFrame) Free(b);
  for (auto& r : g_set.button) for (auto& b : r) Free(b);
  for (auto& r : g_set.barLed) for (auto& b : r) Free(b);
  for (auto& b : g_set.mark) Free(b);
  for (auto& r : g_set.field) for (auto& b : r) Free(b);
  for (auto& r : g_set.rect) for (auto& b : r) Free(b);
  for (auto& r : g_set.bevel) for (auto& b : r) Free(b);
  for (auto& r : g_set.led) for (auto& b : r) Free(b);
  if (g_set.keyboard != g_set.background) delete g_set.keyboard;
  delete g_set.background;
  g_set.keyboard = g_set.background = nullptr;
}

// Looks only in the selected skin's folder, with no fallback to Skins/Default. The "DI-Raridivar/"
// prefix is tried only off embedded systems, and only when the plain folder is absent. A font file
// that fails to register is logged and skipped.
bool HVFskin::LoadFonts() {
  ++g_generation;
  std::string folder = g_folder + "/Fonts";
  if (!platform::IsDirectory(folder) && !g_embedded) folder = "DI-Raridivar/" + g_folder + "/Fonts";
  int registered = 0;
  if (platform::IsDirectory(folder)) {
    for (const auto& e : platform::ListDir(folder)) {
      if (e.is_dir || e.name.empty() || e.name[0] == '.') continue;
      if (HVFfont::RegisterFile(folder + "/" + e.name)) {
        ++registered;
      } else {
        theLog().Write(0, "Font %s not registered", e.name.c_str());
      }
    }
  }
  std::string list = g_folder + "/Fonts.txt";
  // Font files are already registered even when this list is missing and false is returned.
  if (!platform::FileExists(list) && !g_embedded) list = "DI-Raridivar/" + g_folder + "/Fonts.txt";
  std::FILE* f = std::fopen(list.c_str(), "rt");
  if (!f) {
    theLog().Write(0, "Skin %s: no Fonts.txt", g_name.c_str());
    return false;
  }
  char line[64];
  while (std::fgets(line, sizeof line, f)) {
    // Lines are at most 63 characters; a longer one is read on as further lines.
    line[std::strcspn(line, "\r\n")] = 0;
    // strtok_r treats runs of commas as one separator. Only the first three fields are kept, and a
    // line with fewer is skipped. For example, "SMALL, Sans, 14" gives slot 2, face "Sans" and
    // height 14 after trimming.
    char* fields[3] = {};
    int n = 0;
    char* save = nullptr;
    for (char* p = strtok_r(line, ",", &save); p && n < 3; p = strtok_r(nullptr, ",", &save)) fields[n++] = p;
    if (n < 3) continue;
    // Spaces and tabs are trimmed in place at both ends of each field.
    for (int i = 0; i < 3; ++i) {
      while (*fields[i] == ' ' || *fields[i] == '\t') ++fields[i];
      char* end = fields[i] + std::strlen(fields[i]);
      while (end > fields[i] && (end[-1] == ' ' || end[-1] == '\t')) *--end = 0;
    }
    // The match is exact and case-sensitive; a name not in kFontNames skips the line.
    int slot = -1;
    for (int i = 0; i < HVFfont::kSlots; ++i) {
      if (std::strcmp(fields[0], kFontNames[i]) == 0) slot = i;
    }
    if (slot < 0) continue;
    // A non-numeric height reaches SetSlot as 0.
    int height = std::atoi(fields[2]);
    if (!HVFfont::SetSlot(slot, fields[1], height)) {
      theLog().Write(0, "Font %s: %s %d not created", fields[0], fields[1], height);
    }
  }
  std::fclose(f);
  HVFfont::WarmUp();
  return true;
}

// Never null: Or swaps a null entry for the blank. After a failed Load, Background returns the 0 x
// 0 bitmap rather than the blank.
HVFbitmap* HVFskin::Background() { return Or(g_set.background); }
HVFbitmap* HVFskin::KeyboardGround() { return Or(g_set.keyboard); }
HVFbitmap* HVFskin::PopupGround() { return Or(g_set.popup[0]); }
HVFbitmap* HVFskin::PopupFrame() { return Or(g_set.popup[1]); }
HVFbitmap* HVFskin::PopupSeparator() { return Or(g_set.popup[2]); }
// An index outside the table returns the blank instead of reading past the array. For example,
// Scrollbar(7) and Button(3, 0) both give the blank.
HVFbitmap* HVFskin::Scrollbar(int part) { return part >= 0 && part < 7 ? Or(g_set.scrollbar[part]) : Blank(); }
HVFbitmap* HVFskin::MessageGround(int kind) { return kind >= 0 && kind < 3 ? Or(g_set.messageGround[kind]) : Blank(); }
HVFbitmap* HVFskin::MessageFrame(int kind) { return kind >= 0 && kind < 3 ? Or(g_set.messageFrame[kind]) : Blank(); }
HVFbitmap* HVFskin::Button(int style, int state) {
  if (style < 1 || style > 2 || state < 0 || state > 4) return Blank();
  return Or(g_set.button[style - 1][state]);
}
HVFbitmap* HVFskin::BarLed(bool vertical, int color) {
  return color >= 0 && color < kBarColors ? Or(g_set.barLed[vertical ? 1 : 0][color]) : Blank();
}
HVFbitmap* HVFskin::ButtonMark(int mark) { return mark >= 0 && mark < 3 ? Or(g_set.mark[mark]) : Blank(); }
HVFbitmap* HVFskin::InputField(int style, bool enabled) {
  return style >= 1 && style <= 2 ? Or(g_set.field[style - 1][enabled ? 1 : 0]) : Blank();
}
HVFbitmap* HVFskin::Rect(int style, bool filled) {
  return style >= 1 && style <= 2 ? Or(g_set.rect[style - 1][filled ? 1 : 0]) : Blank();
}
HVFbitmap* HVFskin::Bevel(int style, bool filled) {
  return style >= 1 && style <= 3 ? Or(g_set.bevel[style - 1][filled ? 1 : 0]) : Blank();
}
HVFbitmap* HVFskin::Led(bool small, int color) {
  return color >= 0 && color < kLedColors ? Or(g_set.led[small ? 1 : 0][color]) : Blank();
}
