#include "framework/ui/HVFwnd.h"

#include <algorithm>
#include <string>

#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFskin.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFuiHost.h"

namespace {
// Rows from a frame's top edge (y - 10) downward that its line may take (up to 2 pixels,
// antialiased); a caption cuts the line away no lower than this.
constexpr int kFrameLineBand = 2;
}  // namespace

void HVFwnd::DrawFrame(const HVFdecl& d) {
  int x, y, w, h;
  LayoutPosition(d.x, d.y, x, y);
  LayoutSize(d.w, d.h, w, h);
  // The next "continue" position is the frame's own top-left corner.
  lastRight_ = x;
  lastBottom_ = y;
  HVFdc& dc = BackgroundDc();
  bool led = (d.flags & UI_LED_ROUND) != 0;
  std::string caption;
  int tw = 0, th = 0;
  bool hasFont = false;
  if (d.text && *d.text) {
    std::wstring wide;
    HVFuiHost::Get()->Translate(d.text, wide);
    caption = HVFutf8(wide);
    hasFont = dc.SelectFont(d.flags) && dc.MeasureText(std::string_view(caption), tw, th);
  }
  int bandX = x + 10, bandW = tw + 10, bandY = y - 10 - th / 2;
  if (hasFont && tw > 0) {
    // Only the frame line is cut away under the caption: the line runs along y - 10, and
    // below it a filled frame's face starts, which must stay whole under a tall caption.
    int ex = led ? bandX - 12 : bandX;
    int cutBottom = std::min(bandY + th, y - 10 + kFrameLineBand);
    if (cutBottom > bandY) dc.ExcludeClip(ex, bandY, bandW + (bandX - ex), cutBottom - bandY);
  }
  int style = (d.flags & UI_ALTERNATE_SKIN) ? 2 : 1;
  dc.DrawFrameImage(x - 13, y - 13, w + 26, h + 24, HVFskin::Rect(style, (d.flags & UI_FILLED) != 0), 255);
  dc.SetClip(0, 0, 0, 0);
  // The LED reaches below the frame line into a filled face: it goes on top of the frame.
  if (led) dc.DrawImage(x, y - 16, HVFskin::Led(true, static_cast<int>(d.flags & UI_COLOR_MASK) % HVFskin::kLedColors), 255);
  if (hasFont && tw > 0) dc.DrawText(std::string_view(caption), bandX, bandY, bandW, th, UI_CENTER, 0x000000);
}
