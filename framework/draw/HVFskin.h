#pragma once
// The skin: a folder of pictures ("Skins/<name>", falling back to "Skins/Default") and
// fonts. Holds the framework's image set (background, buttons, fields, frames, LEDs,
// scroll bars, message boxes, keyboard) loaded once per skin, and fills the font slots from
// the skin's Fonts.txt. Used from the interface thread only.
#include <string>

class HVFbitmap;

class HVFskin {
 public:
  static constexpr const char* kFallbackFolder = "Skins/Default";
  static constexpr int kLedColors = 6;   // LED colour index 0..5 (0 = off grey)
  static constexpr int kBarColors = 5;   // bar indicator colour index 0..4 (0 = unlit)

  // Selects the skin by name (null = "Default"); loads nothing.
  static void SetName(const char* name);
  static const std::string& Name();
  static const std::string& Folder();  // "Skins/<name>"
  // Embedded systems do not search the "DI-Raridivar/" prefix.
  static void SetEmbedded(bool embedded);
  static bool Embedded();

  // Loads the image set (not cached); false when the required background is missing from
  // both the skin and the fallback.
  static bool Load();
  // Deletes the image set.
  static void Unload();
  // Registers the skin's font files for this process and fills the font slots from
  // Fonts.txt; false when Fonts.txt is missing.
  static bool LoadFonts();
  // Counts the loads of pictures and fonts: a picture drawn and kept with an older count may
  // show the previous skin.
  static unsigned Generation();

  // --- the image set (never null after Load: missing files give blank bitmaps) ---
  static HVFbitmap* Background();
  static HVFbitmap* KeyboardGround();
  static HVFbitmap* PopupGround();
  static HVFbitmap* PopupFrame();
  static HVFbitmap* PopupSeparator();
  // 0 container, 1 up, 2 down, 3 left, 4 right, 5 horizontal thumb, 6 vertical thumb.
  static HVFbitmap* Scrollbar(int part);
  // kind 0 question ("Confirm"), 1 error, 2 information.
  static HVFbitmap* MessageGround(int kind);
  static HVFbitmap* MessageFrame(int kind);
  // style 1 or 2; state 0 disabled, 1 and 2 enabled, 3 pressed, 4 hilight.
  static HVFbitmap* Button(int style, int state);
  static HVFbitmap* BarLed(bool vertical, int color);
  // 0 lock, 1 menu, 2 clock.
  static HVFbitmap* ButtonMark(int mark);
  static HVFbitmap* InputField(int style, bool enabled);
  static HVFbitmap* Rect(int style, bool filled);
  static HVFbitmap* Bevel(int style, bool filled);  // style 1..3
  static HVFbitmap* Led(bool small, int color);
};
