// The toolkit's pictures ("HVF/..."): screens, button faces, value fields, frames, bevels,
// indicators, scroll bars, popups, message boxes and the keyboard.
//
// Nine-slice pictures (faces, fields, frames, bevels, popup frame, floating ground, scroll
// bar container) are stretched with fixed 10-pixel corners and 10-pixel edges: every round
// corner and every shadow fits inside those 10 pixels, and the centre is a plain fill or a
// vertical gradient, so any target size looks the same.
#include <cmath>

#include "tools/skingen/MaterialIcons.h"
#include "tools/skingen/SkinCatalog.h"
#include "tools/skingen/SkinPalette.h"

namespace {

using palette::kAccent;
using palette::kBorder;
using palette::kBorderSoft;
using palette::kInk;
using palette::kInkSoft;

Rgba C(uint32_t argb) { return Rgba::Hex(argb); }

// Page background: a quiet vertical gradient with a faint light from the top.
void DrawScreen(SkinPainter& p) {
  const double w = p.width(), h = p.height();
  cairo_rectangle(p.cr(), 0, 0, w, h);
  p.FillVertical(C(palette::kPageTop), C(palette::kPageBottom), 0, h);
  cairo_rectangle(p.cr(), 0, 0, w, h);
  p.FillRadial(C(0x59FFFFFF), C(0x00FFFFFF), w / 2, -h * 0.2, 0, h * 0.9);
}

// Start screen: deep blue with the product's mark and name.
void DrawBootScreen(SkinPainter& p) {
  const double w = p.width(), h = p.height();
  cairo_t* cr = p.cr();
  cairo_rectangle(cr, 0, 0, w, h);
  p.Fill(C(palette::kNight));
  cairo_rectangle(cr, 0, 0, w, h);
  p.FillRadial(C(palette::kNightGlow), C(palette::kNight).WithAlpha(0), w / 2, h * 0.42, 0, h * 0.85);
  // A fine dot grid for texture.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.035);
  for (int y = 18; y < h; y += 36)
    for (int x = 18; x < w; x += 36) {
      cairo_arc(cr, x, y, 1.3, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  // Mark: a rounded tile with three ink drops.
  const double cx = w / 2, cy = h * 0.40, s = 150;
  p.Shadow(
      [&](cairo_t* c) {
        cairo_new_sub_path(c);
        cairo_arc(c, cx, cy, s / 2, 0, 2 * M_PI);
      },
      18, 0, 10, 0.55);
  p.RoundedRect(cx - s / 2, cy - s / 2, s, s, 36);
  p.FillVertical(C(0xFF2A7FE6), C(0xFF1A5CB4), cy - s / 2, cy + s / 2);
  const uint32_t drops[3] = {0xFF35C8F0, 0xFFEF4FA6, 0xFFFFD23F};
  for (int i = 0; i < 3; ++i) {
    const double dx = cx + (i - 1) * 38, dy = cy + 14 + (i == 1 ? -16 : 0), r = 15;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, dx, dy - r * 2.1);
    cairo_curve_to(cr, dx + r * 0.4, dy - r * 1.3, dx + r, dy - r * 0.6, dx + r, dy);
    cairo_arc(cr, dx, dy, r, 0, M_PI);
    cairo_curve_to(cr, dx - r, dy - r * 0.6, dx - r * 0.4, dy - r * 1.3, dx, dy - r * 2.1);
    cairo_close_path(cr);
    p.Fill(C(drops[i]));
    cairo_new_sub_path(cr);
    cairo_arc(cr, dx - r * 0.35, dy - r * 0.15, r * 0.28, 0, 2 * M_PI);
    p.Fill(C(0x66FFFFFF));
  }
  p.Text("Brevant", "Carlito", 112, true, cx, cy + 170, C(0xFFFFFFFF));
  p.Text("PRINT DATA SERVER", "Carlito", 28, false, cx, cy + 250, C(0xFF9DB8DE));
  cairo_rectangle(cr, cx - 60, cy + 290, 120, 3);
  p.Fill(C(0xFF2A7FE6));
  p.Dither(1);
}

// A translucent veil laid over the frozen screen behind an overlay.
std::function<void(SkinPainter&)> Veil(uint32_t top, uint32_t bottom) {
  return [=](SkinPainter& p) {
    cairo_rectangle(p.cr(), 0, 0, p.width(), p.height());
    p.FillVertical(C(top), C(bottom), 0, p.height());
  };
}

struct FaceStyle {
  uint32_t top, bottom, border;
  double borderWidth;
  double shadow;  // drop shadow alpha (0 = none)
  bool inset;     // pressed: a soft inner shadow along the top
};

// Button face: a rounded body inset 1 pixel (2 at the bottom, for the drop shadow).
std::function<void(SkinPainter&)> Face(FaceStyle f) {
  return [=](SkinPainter& p) {
    const double w = p.width(), h = p.height(), r = 8;
    if (f.shadow > 0)
      p.Shadow([&](cairo_t* c) { SkinPainter::RoundedRectOn(c, 1, 1, w - 2, h - 3, r); }, 1.0, 0, 1, f.shadow);
    p.RoundedRect(1, 1, w - 2, h - 3, r);
    p.FillVertical(C(f.top), C(f.bottom), 1, h - 2);
    if (f.inset) {
      cairo_save(p.cr());
      p.RoundedRect(1, 1, w - 2, h - 3, r);
      cairo_clip(p.cr());
      cairo_rectangle(p.cr(), 0, 0, w, 7);
      p.FillVertical(C(0x2E0B2A55), C(0x000B2A55), 1, 7);
      cairo_restore(p.cr());
    } else {
      // A one-pixel highlight under the top edge.
      cairo_save(p.cr());
      p.RoundedRect(1, 1, w - 2, h - 3, r);
      cairo_clip(p.cr());
      p.RoundedRect(1.5, 2.0, w - 3, h - 4, r);
      p.Stroke(C(0x99FFFFFF), 1);
      cairo_restore(p.cr());
    }
    const double o = f.borderWidth / 2;
    p.RoundedRect(1 + o, 1 + o, w - 2 - 2 * o, h - 3 - 2 * o, r - o);
    p.Stroke(C(f.border), f.borderWidth);
  };
}

// Value box of a field in busy state 2: the toolkit draws that value white, so the box is the
// accent colour (style 1 outlined, style 2 with a darker underline).
std::function<void(SkinPainter&)> BusyField(int style) {
  return [=](SkinPainter& p) {
    const double w = p.width(), h = p.height();
    if (style == 1) {
      p.RoundedRect(0.5, 0.5, w - 1, h - 1, 5);
      p.Fill(C(kAccent));
      p.RoundedRect(0.5, 0.5, w - 1, h - 1, 5);
      p.Stroke(C(palette::kAccentDark), 1);
    } else {
      p.TopRoundedRect(0, 0, w, h, 5);
      p.Fill(C(kAccent));
      cairo_rectangle(p.cr(), 0, h - 2, w, 2);
      p.Fill(C(palette::kAccentDark));
    }
  };
}

// Value box: style 1 a white outlined box, style 2 a tonal box with an accent underline.
std::function<void(SkinPainter&)> Field(int style, bool enabled) {
  return [=](SkinPainter& p) {
    const double w = p.width(), h = p.height();
    if (style == 1) {
      p.RoundedRect(0.5, 0.5, w - 1, h - 1, 5);
      p.Fill(C(enabled ? 0xFFFFFFFF : 0xFFF0F2F5));
      if (enabled) {
        cairo_save(p.cr());
        p.RoundedRect(0.5, 0.5, w - 1, h - 1, 5);
        cairo_clip(p.cr());
        cairo_rectangle(p.cr(), 0, 0, w, 4);
        p.FillVertical(C(0x1A0B2A55), C(0x000B2A55), 0, 4);
        cairo_restore(p.cr());
      }
      p.RoundedRect(0.5, 0.5, w - 1, h - 1, 5);
      p.Stroke(C(enabled ? 0xFFA9B5C3 : 0xFFD5DBE2), 1);
    } else {
      p.TopRoundedRect(0, 0, w, h, 5);
      p.Fill(C(enabled ? 0xFFE8F0FB : 0xFFEEF0F3));
      cairo_rectangle(p.cr(), 0, h - 2, w, 2);
      p.Fill(C(enabled ? kAccent : 0xFFC9D0D8));
    }
  };
}

// Group frame: the line runs 3 pixels inside the picture so that the frame's caption,
// centred 10 pixels above the group, sits on it.
std::function<void(SkinPainter&)> GroupFrame(int style, bool filled) {
  return [=](SkinPainter& p) {
    const double w = p.width(), h = p.height(), r = 6;
    if (filled) {
      p.Shadow([&](cairo_t* c) { SkinPainter::RoundedRectOn(c, 3, 3, w - 6, h - 6, r); }, 1.2, 0, 1, 0.14);
      p.RoundedRect(3, 3, w - 6, h - 6, r);
      p.Fill(C(style == 1 ? 0xF2FFFFFF : 0xFFF1F6FD));
    }
    p.RoundedRect(3.5, 3.5, w - 7, h - 7, r);
    p.Stroke(C(style == 1 ? (filled ? kBorder : 0xFFB3BDC9) : 0xB31F6FD1), style == 1 ? 1 : 1.5);
  };
}

// Bevels: 1 sunken (entry lines), 2 raised, 3 accent outline.
std::function<void(SkinPainter&)> Bevel(int style, bool filled) {
  return [=](SkinPainter& p) {
    const double w = p.width(), h = p.height(), r = 7;
    cairo_t* cr = p.cr();
    if (style == 1) {
      if (filled) {
        p.RoundedRect(1, 1, w - 2, h - 2, r);
        p.Fill(C(0xFFFFFFFF));
      }
      cairo_save(cr);
      p.RoundedRect(1, 1, w - 2, h - 2, r);
      cairo_clip(cr);
      cairo_rectangle(cr, 0, 0, w, 8);
      p.FillVertical(C(0x330B2A55), C(0x000B2A55), 1, 8);
      cairo_restore(cr);
      p.RoundedRect(1.5, 1.5, w - 3, h - 3, r);
      p.Stroke(C(0xFF9FABBA), 1);
      p.RoundedRect(0.5, 0.5, w - 1, h - 1, r + 1);
      p.Stroke(C(0xB3FFFFFF), 1);
    } else if (style == 2) {
      if (filled) {
        p.Shadow([&](cairo_t* c) { SkinPainter::RoundedRectOn(c, 2, 2, w - 4, h - 5, r); }, 1.5, 0, 1.5, 0.22);
        p.RoundedRect(2, 2, w - 4, h - 5, r);
        p.FillVertical(C(0xFFFFFFFF), C(0xFFEEF1F5), 2, h - 3);
      }
      p.RoundedRect(2.5, 2.5, w - 5, h - 6, r);
      p.Stroke(C(kBorder), 1);
      p.RoundedRect(3.5, 3.5, w - 7, h - 8, r - 1);
      p.Stroke(C(0xCCFFFFFF), 1);
    } else {
      if (filled) {
        p.RoundedRect(1, 1, w - 2, h - 2, r);
        p.Fill(C(0xFFEAF2FD));
      }
      p.RoundedRect(1.5, 1.5, w - 3, h - 3, r);
      p.Stroke(C(kAccent), 1.5);
    }
  };
}

// A round indicator lamp in the tint base hue: a saturated sphere whose value falls off to the
// rim, with a soft highlight, so that a hue tint turns it into a lamp of any colour.
void DrawLed(SkinPainter& p) {
  const double s = p.width(), c = s / 2, r = s / 2 - 1;
  const Rgba base = C(palette::kTintBase);
  // A dark rim and a deep fall-off: the opaque light-grey tint then reads as a lit lamp
  // beside the translucent grey of an unlit one.
  const Rgba dark = {base.r * 0.30, base.g * 0.30, base.b * 0.30, 1};
  cairo_new_sub_path(p.cr());
  cairo_arc(p.cr(), c, c, r, 0, 2 * M_PI);
  p.Fill(dark);
  cairo_new_sub_path(p.cr());
  cairo_arc(p.cr(), c, c, r - s * 0.07, 0, 2 * M_PI);
  p.FillRadial(base, {base.r * 0.48, base.g * 0.48, base.b * 0.48, 1}, c - r * 0.2, c - r * 0.25, 0, r * 1.05);
  cairo_save(p.cr());
  cairo_translate(p.cr(), c, c - r * 0.45);
  cairo_scale(p.cr(), r * 0.55, r * 0.33);
  cairo_new_sub_path(p.cr());
  cairo_arc(p.cr(), 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(p.cr());
  p.FillVertical(C(0xB3FFFFFF), C(0x10FFFFFF), c - r * 0.78, c - r * 0.1);
}

// A bar indicator in the tint base hue (horizontal or vertical pill).
void DrawBar(SkinPainter& p) {
  const double w = p.width(), h = p.height(), r = std::min(w, h) / 2;
  const Rgba base = C(palette::kTintBase);
  p.RoundedRect(0, 0, w, h, r);
  p.Fill({base.r * 0.55, base.g * 0.55, base.b * 0.55, 1});
  p.RoundedRect(0.8, 0.8, w - 1.6, h - 1.6, r - 0.8);
  const Rgba shade = {base.r * 0.75, base.g * 0.75, base.b * 0.75, 1};
  if (w > h) {
    p.FillVertical(base, shade, 0, h);
  } else {
    // Lit from the left: the same fall-off across the bar.
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgba(pat, 0, base.r, base.g, base.b, 1);
    cairo_pattern_add_color_stop_rgba(pat, 1, shade.r, shade.g, shade.b, 1);
    cairo_set_source(p.cr(), pat);
    cairo_fill(p.cr());
    cairo_pattern_destroy(pat);
  }
}

std::function<void(SkinPainter&)> Glyph(uint32_t cp, double size, uint32_t colour) {
  return [=](SkinPainter& p) { p.Icon(cp, p.width() / 2.0, p.height() / 2.0, size, C(colour)); };
}

// A round badge with a white glyph (dialog button icons).
std::function<void(SkinPainter&)> Badge(uint32_t cp, uint32_t colour) {
  return [=](SkinPainter& p) {
    const double s = p.width(), c = s / 2;
    cairo_new_sub_path(p.cr());
    cairo_arc(p.cr(), c, c, c - 2, 0, 2 * M_PI);
    p.FillVertical(C(colour).Mix(C(0xFFFFFFFF), 0.12), C(colour), 2, s - 2);
    p.Icon(cp, c, c, s * 0.62, C(0xFFFFFFFF));
  };
}

// Message box card. The toolkit centres this picture above the button row and lays the text
// out at (300, 165) .. (730, 345) of it; the card itself starts lower (kCardTop), so that the
// text sits in its middle, and ends a little above the picture's bottom, leaving a gap before
// the buttons. A coloured panel on the left carries the kind's symbol.
std::function<void(SkinPainter&)> MessageFrame(uint32_t cp, uint32_t colour) {
  return [=](SkinPainter& p) {
    const double w = p.width(), top = 100, bottom = p.height() - 8, h = bottom - top, r = 14, side = 250;
    cairo_t* cr = p.cr();
    p.RoundedRect(0, top, w, h, r);
    p.Fill(C(0xFFFFFFFF));
    cairo_save(cr);
    p.RoundedRect(0, top, w, h, r);
    cairo_clip(cr);
    cairo_rectangle(cr, 0, top, side, h);
    p.FillVertical(C(colour).Mix(C(0xFFFFFFFF), 0.10), C(colour).Mix(C(0xFF000000), 0.12), top, bottom);
    const double cx = side / 2, cy = top + h / 2;
    for (int i = 3; i >= 1; --i) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, cx, cy, 36 + i * 18, 0, 2 * M_PI);
      p.Fill(C(0x14FFFFFF));
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, 46, 0, 2 * M_PI);
    p.Fill(C(0xFFFFFFFF));
    cairo_restore(cr);
    p.Icon(cp, cx, cy, 72, C(colour));
    p.RoundedRect(0.5, top + 0.5, w - 1, h - 1, r);
    p.Stroke(C(0x29000000), 1);
  };
}

// Floating panel and keyboard box: a white card with a thin accent strip along the top.
void DrawFloatingGround(SkinPainter& p) {
  const double w = p.width(), h = p.height(), r = 10;
  cairo_t* cr = p.cr();
  p.RoundedRect(0, 0, w, h, r);
  p.FillVertical(C(0xFFFFFFFF), C(0xFFF6F8FB), 0, h);
  cairo_save(cr);
  p.RoundedRect(0, 0, w, h, r);
  cairo_clip(cr);
  cairo_rectangle(cr, 0, 0, w, 4);
  p.Fill(C(kAccent));
  cairo_restore(cr);
  p.RoundedRect(0.5, 0.5, w - 1, h - 1, r);
  p.Stroke(C(kBorder), 1);
}

}  // namespace

void SkinCatalog::AddToolkit() {
  Add("BackGround", 1920, 1080, "screen background of every page (required)", DrawScreen);
  Add("HVF/BackGround", 1920, 1080, "screen background when the skin has no BackGround", DrawScreen);
  Add("BootGround", 1920, 1080, "start page background while the printer link comes up", DrawBootScreen);

  Add("HVF/Popup_ground", 1920, 1080, "veil blended over the frozen screen behind a choice popup",
      Veil(0x1F0B1930, 0x2E0B1930));
  Add("HVF/Popup_frame", 40, 40,
      "nine-slice frame of the popup title band, list, paging buttons and (at alpha 64) each item cell",
      [](SkinPainter& p) {
        p.RoundedRect(0.5, 0.5, 39, 39, 7);
        p.Fill(C(0xFFFFFFFF));
        p.RoundedRect(0.5, 0.5, 39, 39, 7);
        p.Stroke(C(kBorder), 1);
      });
  Add("HVF/Popup_separator", 300, 9, "separator line between groups of popup items", [](SkinPainter& p) {
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, 0, p.width(), 0);
    const Rgba c = C(0xFFC2CBD6);
    cairo_pattern_add_color_stop_rgba(pat, 0, c.r, c.g, c.b, 0);
    cairo_pattern_add_color_stop_rgba(pat, 0.15, c.r, c.g, c.b, 1);
    cairo_pattern_add_color_stop_rgba(pat, 0.85, c.r, c.g, c.b, 1);
    cairo_pattern_add_color_stop_rgba(pat, 1, c.r, c.g, c.b, 0);
    cairo_rectangle(p.cr(), 0, 4, p.width(), 1);
    cairo_set_source(p.cr(), pat);
    cairo_fill(p.cr());
    cairo_pattern_destroy(pat);
  });

  Add("HVF/Scrollbar_container", 40, 40, "nine-slice track of a scroll bar widget", [](SkinPainter& p) {
    p.RoundedRect(0.5, 0.5, 39, 39, 8);
    p.Fill(C(0xFFE3E8EE));
    p.RoundedRect(0.5, 0.5, 39, 39, 8);
    p.Stroke(C(kBorderSoft), 1);
  });
  Add("HVF/Scrollbar_up", 20, 20, "arrow on the scroll bar's up button", Glyph(mdi::kKeyboardArrowUp, 26, kInk));
  Add("HVF/Scrollbar_down", 20, 20, "arrow on the scroll bar's down button", Glyph(mdi::kKeyboardArrowDown, 26, kInk));
  Add("HVF/Scrollbar_left", 20, 20, "arrow on the scroll bar's left button", Glyph(mdi::kKeyboardArrowLeft, 26, kInk));
  Add("HVF/Scrollbar_right", 20, 20, "arrow on the scroll bar's right button",
      Glyph(mdi::kKeyboardArrowRight, 26, kInk));
  Add("HVF/Scrollbar_handle", 16, 12, "grip mark centred on a vertical scroll bar's thumb", [](SkinPainter& p) {
    for (int i = 0; i < 3; ++i) {
      p.RoundedRect(1, 1 + i * 4, 14, 2, 1);
      p.Fill(C(kInkSoft));
    }
  });
  Add("HVF/Scrollbar_handle_h", 12, 16, "grip mark centred on a horizontal scroll bar's thumb", [](SkinPainter& p) {
    for (int i = 0; i < 3; ++i) {
      p.RoundedRect(1 + i * 4, 1, 2, 14, 1);
      p.Fill(C(kInkSoft));
    }
  });

  Add("HVF/Confirm_ground", 1920, 1080, "veil over the blurred screen behind a question box",
      Veil(0x400B1930, 0x590B1930));
  Add("HVF/Confirm_frame", 760, 350, "question box card (symbol panel left, text area right)",
      MessageFrame(mdi::kHelpOutline, kAccent));
  Add("HVF/Error_ground", 1920, 1080, "veil over the blurred screen behind an error box", Veil(0x4D3A0A12, 0x663A0A12));
  Add("HVF/Error_frame", 760, 350, "error box card (symbol panel left, text area right)",
      MessageFrame(mdi::kErrorOutline, palette::kRed));
  Add("HVF/Info_ground", 1920, 1080, "veil over the blurred screen behind an information box",
      Veil(0x330B1930, 0x4D0B1930));
  Add("HVF/Info_frame", 760, 350, "information box card (symbol panel left, text area right)",
      MessageFrame(mdi::kInfoOutline, palette::kTeal));

  // Button faces. Style 1: white; style 2 (alternate): tonal accent. Texts stay black on both.
  const FaceStyle faces[2][4] = {{{0xFFEEF1F4, 0xFFEEF1F4, 0xFFDCE1E7, 1, 0, false},
                                  {0xFFFFFFFF, 0xFFF1F4F7, 0xFFC2CBD6, 1, 0.20, false},
                                  {0xFFCFE0F6, 0xFFC3D8F3, 0xCC1F6FD1, 1, 0, true},
                                  {0xFFFFFFFF, 0xFFEAF2FD, kAccent, 2, 0.20, false}},
                                 {{0xFFECEFF3, 0xFFECEFF3, 0xFFD8DEE6, 1, 0, false},
                                  {0xFFE4EEFB, 0xFFD3E3F8, 0xFF9DBDE6, 1, 0.20, false},
                                  {0xFFB9D2F2, 0xFFAACAF0, 0xE61F6FD1, 1, 0, true},
                                  {0xFFEAF3FF, 0xFFD9E8FB, kAccent, 2, 0.20, false}}};
  const char* states[4] = {"disabled", "enabled", "pressed", "hilight"};
  const char* stateUse[4] = {"disabled (state 0)", "enabled (states 1 and 2)", "pressed (state 3, armed or busy)",
                             "highlighted (state 4, busy)"};
  for (int style = 1; style <= 2; ++style)
    for (int s = 0; s < 4; ++s)
      Add("HVF/Button" + std::to_string(style) + "_" + states[s], 48, 48,
          std::string("nine-slice button face, ") + (style == 1 ? "first style, " : "alternate style, ") + stateUse[s],
          Face(faces[style - 1][s]));

  Add("HVF/Button_led", 28, 6,
      "horizontal bar indicator of a button; hue-tinted to grey (unlit), green, red, yellow, blue", DrawBar);
  Add("HVF/Button_vled", 6, 20,
      "vertical bar indicator of a low button; hue-tinted to grey (unlit), green, red, yellow, blue", DrawBar);
  Add("HVF/Button_lock", 16, 16, "mark in a button's top-right corner: access level too low",
      Glyph(mdi::kLock, 16, kInkSoft));
  Add("HVF/Button_menu", 14, 14, "mark in a button's top-right corner: opens a choice",
      Glyph(mdi::kArrowDropDown, 26, kInkSoft));
  Add("HVF/Button_clock", 16, 16, "mark in a button's top-right corner: hold 3 s to act",
      Glyph(mdi::kSchedule, 16, kInkSoft));

  for (int style = 1; style <= 2; ++style) {
    const std::string st = std::to_string(style);
    const std::string which = style == 1 ? "first style" : "alternate style";
    Add("HVF/InputField" + st + "_disabled", 60, 28, "nine-slice value box of a disabled value field, " + which,
        Field(style, false));
    Add("HVF/InputField" + st + "_enabled", 60, 28, "nine-slice value box of a value field, " + which,
        Field(style, true));
    Add("HVF/InputField" + st + "_busy", 60, 28,
        "nine-slice value box of a value field in busy state 2 (white value), " + which, BusyField(style));
    Add("HVF/Rect" + st + "_empty", 48, 48, "nine-slice group frame (outline), " + which, GroupFrame(style, false));
    Add("HVF/Rect" + st + "_filled", 48, 48, "nine-slice group frame (filled panel), " + which,
        GroupFrame(style, true));
  }
  const char* bevelUse[3] = {"sunken entry (keyboard value line)", "raised panel", "accent outline"};
  for (int style = 1; style <= 3; ++style) {
    const std::string st = std::to_string(style);
    Add("HVF/Bevel" + st + "_empty", 48, 48, std::string("nine-slice bevel, ") + bevelUse[style - 1] + ", outline",
        Bevel(style, false));
    Add("HVF/Bevel" + st + "_filled", 48, 48, std::string("nine-slice bevel, ") + bevelUse[style - 1] + ", filled",
        Bevel(style, true));
  }

  Add("HVF/Led_Round", 34, 34,
      "round LED, loaded scaled to 17x17 and 13x13 and hue-tinted (off grey, green, red, yellow, blue, light grey)",
      DrawLed);
  Add("Led_Round", 34, 34, "round LED of LED-indicator widgets, loaded as Led_Round[17,17] with a grey tint", DrawLed);

  Add("HVF/Keyboard_ground", 1024, 600, "full-screen keyboard background, stretched over the screen",
      [](SkinPainter& p) {
        cairo_rectangle(p.cr(), 0, 0, p.width(), p.height());
        p.FillVertical(C(0xF5EEF1F5), C(0xF5DDE2E9), 0, p.height());
      });
  Add("HVF/Keyboard_enter", 40, 40, "glyph of the keyboard's Enter key", Glyph(mdi::kKeyboardReturn, 34, kInk));
  Add("HVF/Keyboard_bks", 40, 40, "glyph of the keyboard's backspace key", Glyph(mdi::kBackspace, 30, kInk));
  Add("HVF/Floating_ground", 60, 60, "nine-slice card of floating pages and of the boxed keyboard", DrawFloatingGround);

  Add("HVF/Icon_OK", 40, 40, "\"Yes\" / OK button icon, loaded as HVF/Icon_OK[40,40]",
      Badge(mdi::kCheck, palette::kGreen));
  Add("HVF/Icon_Cancel", 40, 40, "\"No\" / cancel button icon, loaded as HVF/Icon_Cancel[40,40]",
      Badge(mdi::kClose, palette::kRed));
  Add("HVF/Icon_CloseWnd", 40, 40, "clear-entry icon of the keyboard's value line, loaded as [40,40]",
      Badge(mdi::kClose, palette::kGrey));
}
