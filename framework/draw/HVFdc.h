#pragma once
// The drawing surface: draws into one 32-bit premultiplied bitmap. Images are blended with
// their own per-pixel alpha and a constant alpha; frames are nine-sliced with 10-pixel
// corners; texts are single lines placed by the widget alignments; shadows are blurred
// alpha masks. All coordinates are pixels of the target bitmap.
//
// Threads: one drawing surface is used by one thread at a time (the window's drawing lock
// guards its buffers); the blur may spread the colour channels over threads.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/draw/HVFbitmap.h"

typedef struct _cairo cairo_t;
class HVFfont;

class HVFdc {
 public:
  HVFdc() = default;
  explicit HVFdc(HVFbitmap* target) { Attach(target); }
  ~HVFdc();
  HVFdc(const HVFdc&) = delete;
  HVFdc& operator=(const HVFdc&) = delete;

  // Draws into `target` from now on (not owned); null detaches.
  void Attach(HVFbitmap* target);
  HVFbitmap* bitmap() const { return target_; }

  // --- copies and fills (no blending) ---
  // Copies a rectangle of `src` (top-left sx, sy) to (x, y), pixels as they are.
  void Copy(int x, int y, int w, int h, const HVFbitmap* src, int sx, int sy);
  void FillRect(int x, int y, int w, int h, uint32_t argb);

  // --- images ---
  // alpha < 0: opaque copy of the bitmap; else blended with constant alpha (0..255) and the
  // bitmap's own alpha.
  void DrawImage(int x, int y, const HVFbitmap* bmp, int alpha);
  void DrawImageStretched(int x, int y, int w, int h, const HVFbitmap* bmp, int alpha);
  // The part (sx, sy, sw, sh) of the bitmap into the rectangle (x, y, w, h).
  void DrawImagePart(int x, int y, int w, int h, const HVFbitmap* bmp, int sx, int sy, int sw, int sh, int alpha);
  // Nine-slice: 10 x 10 corners unscaled, edges stretched along their length, centre
  // stretched; the bitmap whole when the sizes are equal.
  void DrawFrameImage(int x, int y, int w, int h, const HVFbitmap* bmp, int alpha);
  // Skin images through DrawFrameImage with alpha 255. style 1 or 2 (bevels 1..3); state
  // 0 disabled, 1 and 2 enabled, 3 pressed, 4 hilight.
  void DrawButtonFace(int x, int y, int w, int h, int style, int state);
  void DrawFieldFrame(int x, int y, int w, int h, int style, bool filled);  // frame grown by 3 pixels
  void DrawBevel(int x, int y, int w, int h, int style, bool filled);
  // Colour (0..255 each) blended over the rectangle with constant alpha.
  void FillAlpha(int x, int y, int w, int h, int red, int green, int blue, int alpha);

  // --- clip ---
  // mode 0 replaces the clip, mode 1 intersects it; w or h 0 removes the clip.
  void SetClip(int x, int y, int w, int h, int mode = 0);
  // Takes the rectangle out of the current drawing area (until the clip is removed).
  void ExcludeClip(int x, int y, int w, int h);

  // --- text (UTF-8 or wide) ---
  // Selects the font slot of the flags' font bits; false (nothing selected) when the slot
  // has no font or is UI_FONT_NONE.
  bool SelectFont(uint32_t flags);
  void SelectFontSlot(int slot) { font_ = slot; }
  int fontSlot() const { return font_; }
  // Size of one line with the selected font; false (0 x 0) without a font.
  bool MeasureText(std::string_view utf8, int& w, int& h) const;
  bool MeasureText(std::wstring_view text, int& w, int& h) const;
  // One line in the rectangle placed by an alignment code (UI_BOTTOMLEFT .. UI_LEFT_FIT),
  // colour 0xRRGGBB. Nothing without a font. Returns the font slot used.
  int DrawText(std::string_view utf8, int x, int y, int w, int h, uint32_t align, uint32_t rgb);
  int DrawText(std::wstring_view text, int x, int y, int w, int h, uint32_t align, uint32_t rgb);
  // The same with a font outside the slots (UI_LEFT_FIT is taken as UI_LEFT).
  void DrawText(const HVFfont& font, std::string_view utf8, int x, int y, int w, int h, uint32_t align,
                uint32_t rgb);
  // Two lines (title, then main text) centred as one block in the rectangle.
  void DrawTextBlock(std::wstring_view title, std::wstring_view text, int x, int y, int w, int h, uint32_t rgb);
  // The slot UI_LEFT_FIT uses for `text` in a box `w` wide: the start slot, or while the
  // text is wider than w - 10 the next smaller slot with a font, down to slot 1.
  static int FitFont(std::string_view utf8, int w, int startSlot);

  // --- shadows and blur ---
  // Soft shadow of a bitmap: mode 0 from its alpha, mode 1 from its luminance; 192/255 at
  // most, blurred with sigma `radius`, drawn at (x - 3r, y - 3r), moved by (r, r) when
  // direction >= 0.
  void DrawShadow(int x, int y, const HVFbitmap* bmp, int radius, int direction, int mode);
  // The same for a solid rectangle of the given alpha.
  void DrawRectShadow(int x, int y, int w, int h, int radius, int direction, int alpha);
  // Blurs one 8-bit channel of 32-bit pixels inside (x, y, w, h) with three box blurs
  // approximating a Gaussian of standard deviation `sigma`. `channel` points at the
  // channel's byte of pixel (0, 0); pixels are 4 bytes apart, rows `stride` bytes.
  // `scratch` holds at least 2 x w x h bytes (null: allocated here).
  static void GaussianBlur(uint8_t* channel, uint8_t* scratch, int x, int y, int w, int h, int sigma, int stride);
  // Blurs the three colour channels of the rectangle (w or h 0 = the whole bitmap); with
  // `parallel`, on two threads (bands of rows); with `opaque`, every alpha byte of the
  // rectangle becomes 255.
  static void BlurColors(HVFbitmap* bmp, int x, int y, int w, int h, int sigma, bool parallel, bool opaque = false);

 private:
  void PlaceText(const HVFfont& f, std::string_view utf8, int x, int y, int w, int h, uint32_t align, uint32_t rgb);
  void Blend(const HVFbitmap* bmp, double sx, double sy, double sw, double sh, double dx, double dy, double dw,
             double dh, int alpha);

  HVFbitmap* target_ = nullptr;
  cairo_t* cr_ = nullptr;
  int font_ = -1;
};
