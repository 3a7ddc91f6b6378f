#pragma once
// Widget flags: one 32-bit word per declared widget (font slot, text alignment, kind,
// style and behaviour bits), and the table of flag names used by layout override files
// and the UI editor.
#include <cstdint>

#include "framework/draw/HVFtextFlags.h"

// Indicator colour index (0 = no indicator).
constexpr uint32_t UI_COLOR_MASK = 0x00000007;

// Font slot (bits 3..5) and text alignment (bits 6..9): framework/draw/HVFtextFlags.h.

// Kind (bits 10..12).
constexpr uint32_t UI_KIND_MASK = 0x00001C00;
constexpr uint32_t UI_LABEL = 0x0000, UI_BUTTON = 0x0400, UI_VALUE = 0x0800, UI_SCROLLBAR = 0x0C00,
                   UI_LED = 0x1000, UI_FRAME = 0x1400;

constexpr uint32_t UI_SMALL = 0x00002000;           // small variant
constexpr uint32_t UI_THREE_STATE = 0x00004000;     // bound parameter cycles 0, 1, 2
constexpr uint32_t UI_ALTERNATE_SKIN = 0x00008000;  // second image set (style 2)
constexpr uint32_t UI_FILLED = 0x00010000;          // frames use the "filled" image
constexpr uint32_t UI_SHADOW = 0x00020000;          // soft shadow under a button or a text
constexpr uint32_t UI_ATTACH = 0x00040000;          // child of the widget declared before
constexpr uint32_t UI_KEEP_COLORS = 0x00080000;     // image keeps its colours when selected
constexpr uint32_t UI_MOMENTARY = 0x00100000;       // fires on press and release
constexpr uint32_t UI_LEVEL_MASK = 0x00E00000;      // required access level (bits 21..23)
constexpr int UI_LEVEL_SHIFT = 21;
constexpr uint32_t UI_ICON_LEFT = 0x01000000;
constexpr uint32_t UI_ICON_RIGHT = 0x02000000;
constexpr uint32_t UI_HOLD_ON = 0x04000000;         // hold 3 s to switch on
constexpr uint32_t UI_HOLD_OFF = 0x08000000;        // hold 3 s to switch off
constexpr uint32_t UI_LED_ROUND = 0x10000000;
constexpr uint32_t UI_BLINK = 0x20000000;
constexpr uint32_t UI_VERTICAL_BARS = 0x40000000;

// Bits a layout override may replace (font, alignment and style bits; never the kind,
// access level or behaviour bits).
constexpr uint32_t UI_OVERRIDE_MASK = 0x3303A3F8;

struct HVFflagName {
  uint32_t value;
  uint32_t mask;
  const char* name;
};

// In table order: the eight fonts, the eleven alignments, then the style bits. An entry is
// contained in a flags word when (flags & mask) == value.
inline constexpr HVFflagName kFlagNames[] = {
    {UI_FONT_DEFAULT, UI_FONT_MASK, "UI_FONT_DEFAULT"},
    {UI_FONT_TINY, UI_FONT_MASK, "UI_FONT_TINY"},
    {UI_FONT_SMALL, UI_FONT_MASK, "UI_FONT_SMALL"},
    {UI_FONT_MEDIUM, UI_FONT_MASK, "UI_FONT_MEDIUM"},
    {UI_FONT_BIG, UI_FONT_MASK, "UI_FONT_BIG"},
    {UI_FONT_HUGE, UI_FONT_MASK, "UI_FONT_HUGE"},
    {UI_FONT_BOOT, UI_FONT_MASK, "UI_FONT_BOOT"},
    {UI_FONT_NONE, UI_FONT_MASK, "UI_FONT_NONE"},
    {UI_BOTTOMLEFT, UI_ALIGN_MASK, "UI_BOTTOMLEFT"},
    {UI_BOTTOMCENTER, UI_ALIGN_MASK, "UI_BOTTOMCENTER"},
    {UI_BOTTOMRIGHT, UI_ALIGN_MASK, "UI_BOTTOMRIGHT"},
    {UI_LEFT, UI_ALIGN_MASK, "UI_LEFT"},
    {UI_CENTER, UI_ALIGN_MASK, "UI_CENTER"},
    {UI_RIGHT, UI_ALIGN_MASK, "UI_RIGHT"},
    {UI_TOPLEFT, UI_ALIGN_MASK, "UI_TOPLEFT"},
    {UI_TOPCENTER, UI_ALIGN_MASK, "UI_TOPCENTER"},
    {UI_TOPRIGHT, UI_ALIGN_MASK, "UI_TOPRIGHT"},
    {UI_LEFT_ELLIPSIS, UI_ALIGN_MASK, "UI_LEFT_ELLIPSIS"},
    {UI_LEFT_FIT, UI_ALIGN_MASK, "UI_LEFT_FIT"},
    {UI_ALTERNATE_SKIN, UI_ALTERNATE_SKIN, "UI_ALTERNATE_SKIN"},
    {UI_SMALL, UI_SMALL, "UI_SMALL"},
    {UI_SHADOW, UI_SHADOW, "UI_SHADOW"},
    {UI_FILLED, UI_FILLED, "UI_FILLED"},
    {UI_BLINK, UI_BLINK, "UI_BLINK"},
    {UI_ICON_LEFT, UI_ICON_LEFT, "UI_ICON_LEFT"},
    {UI_ICON_RIGHT, UI_ICON_RIGHT, "UI_ICON_RIGHT"},
    {UI_LED_ROUND, UI_LED_ROUND, "UI_LED_ROUND"},
};
