// The rulers of the layout area: white bands above and to the left of it with ticks and
// labels in the layout unit (major ticks every 10 cm or 10 inches, labelled "%d"), the
// corner box with the unit, the vertical ruler's scroll icons and total length, and the
// touched image's left and top edges.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/draw/HVFdc.h"
#include "framework/ui/HVFflags.h"
#include "layout/LayoutEditor.h"
#include "operator/LayoutArea.h"
#include "operator/QueueRowPainter.h"

namespace {

constexpr uint32_t kRulerBand = 0xFFFFFFFF;
constexpr uint32_t kRulerEdge = 0xFFB9C0CA;   // line between rulers and area
constexpr uint32_t kTick = 0xFF4A5260;
constexpr uint32_t kLabel = 0x3A4250;
constexpr uint32_t kUnitText = 0x1F6FD1;      // the corner is a button: the unit in blue
constexpr uint32_t kEditEnd = 0xFFEEF3FA;     // the top ruler's right end opens the width editor
constexpr int kMajorTick = 16, kMinorTick = 6, kMiddleTick = kMinorTick + 4;

}  // namespace

void LayoutArea::DrawRulers(HVFdc& dc) {
  const LayoutEditor::Rect& r = editor_.region();
  const int band = LayoutEditor::kRulerBand;
  const int x0 = editor_.x0(), y0 = editor_.y0(), W = editor_.W(), H = editor_.H();
  const int offset = editor_.verticalOffset();
  const bool metric = Metric();
  const double s = editor_.scale();
  const double major = MajorMm(metric);
  const int divisions = MinorDivisions(major, s);
  const double minor = major / divisions;
  const bool font = dc.SelectFont(UI_FONT_TINY);
  char text[32];

  // Top ruler: ticks grow up from the area's edge, labels right of the major ticks.
  dc.SetClip(x0, r.y, W, band);
  dc.FillRect(x0, r.y, W, band, kRulerBand);
  dc.FillRect(r.x + r.w - kRulerEndWidth, r.y, kRulerEndWidth, band, kEditEnd);
  for (int k = 0;; ++k) {
    const int x = x0 + static_cast<int>(std::lround(k * minor / s));
    if (x >= x0 + W) break;
    const bool isMajor = k % divisions == 0;
    const bool middle = divisions % 2 == 0 && k % divisions == divisions / 2;
    const int len = isMajor ? kMajorTick : middle ? kMiddleTick : kMinorTick;
    dc.FillRect(x, y0 - len, 1, len, kTick);
    if (isMajor && font) {
      // A label never runs into the end that opens the width editor.
      std::snprintf(text, sizeof text, "%d", k / divisions * 10);
      int tw = 0, th = 0;
      dc.MeasureText(text, tw, th);
      if (x + 3 + tw < r.x + r.w - kRulerEndWidth) dc.DrawText(text, x + 3, r.y + 2, 60, 18, UI_TOPLEFT, kLabel);
    }
  }
  {
    // A width mark |<->| on the end that opens the media-width editor.
    const uint32_t ink = 0xFF000000u | kUnitText;
    const int cx = r.x + r.w - kRulerEndWidth / 2, cy = r.y + 12, half = 11;
    dc.FillRect(cx - half, cy - 5, 2, 11, ink);
    dc.FillRect(cx + half - 1, cy - 5, 2, 11, ink);
    dc.FillRect(cx - half + 2, cy, 2 * half - 3, 1, ink);
    for (int k = 1; k <= 3; ++k) {
      dc.FillRect(cx - half + 2 + k, cy - k, 1, 2 * k + 1, ink);
      dc.FillRect(cx + half - 2 - k, cy - k, 1, 2 * k + 1, ink);
    }
  }
  dc.FillRect(x0, y0 - 1, W, 1, kRulerEdge);

  // Vertical ruler: follows the vertical offset; ticks grow left from the area's edge,
  // labels under the major ticks.
  dc.SetClip(r.x, y0, band, H);
  dc.FillRect(r.x, y0, band, H, kRulerBand);
  const int firstK = std::max(0, static_cast<int>(std::floor(-offset * s / minor)) - 1);
  for (int k = firstK;; ++k) {
    const int y = y0 + offset + static_cast<int>(std::lround(k * minor / s));
    if (y >= y0 + H) break;
    if (y < y0 - 20) continue;
    const bool isMajor = k % divisions == 0;
    const bool middle = divisions % 2 == 0 && k % divisions == divisions / 2;
    const int len = isMajor ? kMajorTick : middle ? kMiddleTick : kMinorTick;
    dc.FillRect(x0 - len, y, len, 1, kTick);
    if (isMajor && font) {
      std::snprintf(text, sizeof text, "%d", k / divisions * 10);
      dc.DrawText(text, r.x + 3, y + 1, band - 4, 18, UI_TOPLEFT, kLabel);
    }
  }
  dc.FillRect(x0 - 1, y0, 1, H, kRulerEdge);

  // The touched image's left and top edges.
  if (editor_.touched != LayoutEditor::kNoImage && editor_.touched < editor_.count()) {
    const EditorImage& e = editor_.image(editor_.touched);
    dc.SetClip(x0, r.y, W, band);
    dc.FillAlpha(x0 + e.x - 1, r.y, 3, band, 0x1F, 0x6F, 0xD1, 220);
    dc.SetClip(r.x, y0, band, H);
    dc.FillAlpha(r.x, y0 + e.y + offset - 1, band, 3, 0x1F, 0x6F, 0xD1, 220);
  }

  // Scroll icons: up while scrolled, down (with the total length) while the content
  // reaches below the area.
  dc.SetClip(r.x, y0, band, H);
  if (offset < -kScrolledSlack) dc.DrawImage(r.x, y0, QueueRowPainter::Image("Icon_RulerUp"), 128);
  const int bottom = editor_.ContentBottom();
  if (bottom + offset > H) {
    const int iconY = r.y + r.h - band;
    if (metric) std::snprintf(text, sizeof text, "%.1f m", std::round(bottom * s / 10.0) / 100.0);
    else std::snprintf(text, sizeof text, "%d in.", static_cast<int>(std::lround(bottom * s / 25.4)));
    dc.FillRect(r.x, iconY - 20, band, 20 + band, kRulerBand);
    if (font) dc.DrawText(text, r.x, iconY - 20, band, 20, UI_CENTER, kLabel);
    dc.DrawImage(r.x, iconY, QueueRowPainter::Image("Icon_RulerDown"), 255);
  }

  // The corner: the unit, a tap changes it.
  dc.SetClip(r.x, r.y, band, band);
  dc.FillRect(r.x, r.y, band, band, kRulerBand);
  if (font) dc.DrawText(metric ? "cm" : "inch", r.x, r.y, band, band, UI_CENTER, kUnitText);
  dc.SetClip(r.x, r.y, r.w, r.h);
  dc.FillRect(r.x + band - 1, r.y, 1, band, kRulerEdge);
  dc.FillRect(r.x, r.y + band - 1, band, 1, kRulerEdge);
  dc.SetClip(0, 0, 0, 0);
}
