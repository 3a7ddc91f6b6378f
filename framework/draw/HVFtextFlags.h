#pragma once
// The text bits of a widget's flags word that the drawing surface reads: the font slot and
// the alignment of a text in its rectangle. The other bits (kind, style, behaviour) and the
// table of flag names are the widgets' own (framework/ui/HVFflags.h).
#include <cstdint>

// Font slot 0..7 (bits 3..5).
constexpr uint32_t UI_FONT_MASK = 0x00000038;
constexpr uint32_t UI_FONT_DEFAULT = 0x00, UI_FONT_TINY = 0x08, UI_FONT_SMALL = 0x10, UI_FONT_MEDIUM = 0x18,
                   UI_FONT_BIG = 0x20, UI_FONT_HUGE = 0x28, UI_FONT_BOOT = 0x30, UI_FONT_NONE = 0x38;

// Text alignment (bits 6..9).
constexpr uint32_t UI_ALIGN_MASK = 0x000003C0;
constexpr uint32_t UI_BOTTOMLEFT = 0x000, UI_BOTTOMCENTER = 0x040, UI_BOTTOMRIGHT = 0x080, UI_LEFT = 0x0C0,
                   UI_CENTER = 0x100, UI_RIGHT = 0x140, UI_TOPLEFT = 0x180, UI_TOPCENTER = 0x1C0,
                   UI_TOPRIGHT = 0x200, UI_LEFT_ELLIPSIS = 0x240, UI_LEFT_FIT = 0x280;
