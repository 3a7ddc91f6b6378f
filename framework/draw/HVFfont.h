#pragma once
// Fonts of the UI: eight numbered slots (index = the widget flags' font bits >> 3) filled
// from the skin's Fonts.txt, and the registration of the skin's font files for this
// process only. Text is laid out single-line with pango; sizes are pixel heights of the
// whole line (ascent plus descent), as the skin's Fonts.txt gives them.
//
// Threads: slots are filled on the interface thread; drawing and measuring may happen on
// a window's async thread too, so every use of the text engine holds one process lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

typedef struct _cairo cairo_t;

class HVFfont {
 public:
  static constexpr int kSlots = 8;

  // The font of a slot, or null when the slot has none.
  static HVFfont* Slot(int slot);
  // Replaces the slot's font with `face` at `height` pixels (normal weight, upright).
  static bool SetSlot(int slot, const char* face, int height);
  // A font outside the slots (the caller deletes it): `face` at `height` pixels, upright,
  // bold or normal. Null for an empty face or a height beyond any screen.
  static HVFfont* Create(const char* face, int height, bool bold);
  static void ClearSlots();
  // Makes a font file usable by face name in this process (not system-wide).
  static bool RegisterFile(const std::string& path);
  // Lays out "x" once with every slot so that the first real text does not load glyphs.
  static void WarmUp();
  // Held around every use of the text engine.
  static std::mutex& Lock();

  const std::string& face() const { return face_; }
  int height() const { return height_; }

  // Size of a single line of UTF-8 text in pixels (width, line height).
  void Measure(std::string_view utf8, int& w, int& h) const;
  // Draws UTF-8 text with its top-left corner at (x, y) in colour 0xRRGGBB. maxWidth > 0
  // ends a longer line with an ellipsis. centred: lines are centred on each other (for
  // two-line blocks).
  void Draw(cairo_t* cr, std::string_view utf8, double x, double y, uint32_t rgb, int maxWidth,
            bool centred) const;

  ~HVFfont();

 private:
  HVFfont() = default;
  void* desc_ = nullptr;  // PangoFontDescription
  std::string face_;
  int height_ = 0;
};

// UTF-8 of a wide text (texts are wide after translation).
std::string HVFutf8(std::wstring_view text);
