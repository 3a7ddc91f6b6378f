// The operator pages' pictures: toolbar and bottom-bar icons, swipe tiles of the queue rows,
// list tabs, state icons, ruler and list decorations.
//
// Glyphs on button faces are graphite on transparent: the toolkit draws them at reduced alpha
// when disabled and replaces them by a blue silhouette when selected, so they carry no colour
// of their own beyond small status badges.
#include <cmath>

#include "tools/skingen/MaterialIcons.h"
#include "tools/skingen/SkinCatalog.h"
#include "tools/skingen/SkinPalette.h"

namespace {

using palette::kAccent;
using palette::kInk;
using palette::kInkSoft;

// The top byte is alpha, as the translucent values below show: 0x33000000 is black at about 20 %
// and 0x80FFFFFF is white at about 50 %.
Rgba C(uint32_t argb) { return Rgba::Hex(argb); }

std::function<void(SkinPainter&)> Glyph(uint32_t cp, double size, uint32_t colour) {
  // The lambda captures by value, so the glyph, size and colour outlive the table entries of the
  // loops that build it. The size is in pixels and does not depend on the picture, so the queue
  // state icons place a 24 px glyph in a 20 px picture.
  return [=](SkinPainter& p) { p.Icon(cp, p.width() / 2.0, p.height() / 2.0, size, C(colour)); };
}

// A glyph with a small round status badge at its bottom right.
std::function<void(SkinPainter&)> GlyphWithBadge(uint32_t cp, uint32_t badge, uint32_t badgeColour) {
  return [=](SkinPainter& p) {
    // All positions are derived from the width alone, so the picture is taken as square. For 48 px
    // the glyph is centred at 21.1 with size 38.4, and the badge is centred at 35.5 with radius
    // 10.6.
    const double s = p.width();
    p.Icon(cp, s * 0.44, s * 0.44, s * 0.80, C(kInk));
    const double bx = s * 0.74, by = s * 0.74, br = s * 0.22;
    // Starting a new sub-path keeps cairo_arc from joining the circle with a line to any current
    // point.
    cairo_new_sub_path(p.cr());
    cairo_arc(p.cr(), bx, by, br + 2, 0, 2 * M_PI);
    // The white disc is 2 px wider than the badge, so it leaves a white ring that separates the
    // badge from the printer glyph behind it.
    p.Fill(C(0xFFFFFFFF));
    cairo_new_sub_path(p.cr());
    cairo_arc(p.cr(), bx, by, br, 0, 2 * M_PI);
    p.Fill(C(badgeColour));
    p.Icon(badge, bx, by, br * 1.7, C(0xFFFFFFFF));
  };
}

// Swipe action tile behind a queue row: a flat colour field with a white glyph; a darker
// hairline on the left keeps two neighbouring tiles apart.
std::function<void(SkinPainter&)> Tile(uint32_t cp, uint32_t colour) {
  return [=](SkinPainter& p) {
    const double w = p.width(), h = p.height();
    cairo_rectangle(p.cr(), 0, 0, w, h);
    // The gradient runs from the colour mixed 8 % towards white at the top to 8 % towards black at
    // the bottom, across the full height.
    p.FillVertical(C(colour).Mix(C(0xFFFFFFFF), 0.08), C(colour).Mix(C(0xFF000000), 0.08), 0, h);
    // This is the 1 px hairline column at the left edge, in black at about 20 % alpha.
    cairo_rectangle(p.cr(), 0, 0, 1, h);
    p.Fill(C(0x33000000));
    // The glyph is 45 % of the width, which is 36 px on the 80-wide tile.
    p.Icon(cp, w / 2, h / 2, w * 0.45, C(0xFFFFFFFF));
  };
}

// List tab: a rounded chip in the accent colour with a white glyph. The grey variants of the
// inactive tabs come from the toolkit's hue tint ("#FF999999").
std::function<void(SkinPainter&)> TabChip(uint32_t cp) {
  return [=](SkinPainter& p) {
    // Fixed coordinates fit the 52x52 tab pictures only: a 46 px chip with a 3 px margin all
    // round, centred at 26. The gradient from 3 to 49 spans exactly the chip's height.
    p.RoundedRect(3, 3, 46, 46, 10);
    p.FillVertical(C(0xFF2C7DE0), C(palette::kAccentDark), 3, 49);
    p.Icon(cp, 26, 26, 30, C(0xFFFFFFFF));
  };
}

// Round marker with a white glyph (ruler jump buttons).
std::function<void(SkinPainter&)> Disc(uint32_t cp, uint32_t colour, double diameter, double glyph) {
  return [=](SkinPainter& p) {
    const double cx = p.width() / 2.0, cy = p.height() / 2.0;
    cairo_new_sub_path(p.cr());
    // Diameter and glyph size are in pixels, not fractions, so a 32 px disc in a 40 px ruler
    // picture leaves a 4 px margin.
    cairo_arc(p.cr(), cx, cy, diameter / 2, 0, 2 * M_PI);
    p.Fill(C(colour));
    p.Icon(cp, cx, cy, glyph, C(0xFFFFFFFF));
  };
}

// Hover marks over a layout image.
std::function<void(SkinPainter&)> Overlay(double fill, double line, double width) {
  return [=](SkinPainter& p) {
    const double w = p.width(), h = p.height();
    p.RoundedRect(0, 0, w, h, 4);
    p.Fill(C(kAccent).WithAlpha(fill));
    // A stroke is centred on its path, so the rectangle is inset by half the line width to keep
    // the whole line inside the picture. With width 3 the path runs from 1.5 to 98.5, and the
    // stroke covers 0 to 100.
    p.RoundedRect(width / 2, width / 2, w - width, h - width, 4);
    p.Stroke(C(kAccent).WithAlpha(line), width);
  };
}

}  // namespace

void SkinCatalog::AddApplication() {
  // Swipe tiles of the queue rows (80 x 100; loaded as [40,50] for the small-icon rows).
  struct TileDef {
    const char* name;
    uint32_t glyph;
    uint32_t colour;
    const char* use;
  };
  const TileDef tiles[] = {
      {"Menu_delete", mdi::kDeleteForever, palette::kDeepRed, "swipe tile: delete for good"},
      {"Menu_trashcan", mdi::kDelete, palette::kOrange, "swipe tile: move to the trashcan"},
      {"Menu_archive", mdi::kArchive, kAccent, "swipe tile: archive"},
      {"Menu_archive_out", mdi::kUnarchive, palette::kTeal, "swipe tile: restore from archive or trash"},
      {"Menu_abort", mdi::kClose, palette::kRed,
       "swipe tile of the active job: abort; also the dismiss button of a failed reception"},
      {"Menu_stop", mdi::kStop, palette::kDeepRed, "swipe tile of the active job: stop after this copy"},
      {"Menu_play", mdi::kPlayArrow, palette::kGreen, "swipe tile: start or resume a job"},
      {"Menu_pause", mdi::kPause, palette::kAmber, "swipe tile: pause a job"},
      {"Menu_skip", mdi::kSkipNext, palette::kSlate, "swipe tile: skip a job"},
  };
  for (const TileDef& t : tiles)
    Add(t.name, 80, 100, std::string(t.use) + " (80x100 rows; [40,50] in small-icon rows)", Tile(t.glyph, t.colour));

  // Column toolbars (buttons 0.843 cell wide, one cell high).
  struct GlyphDef {
    const char* name;
    uint32_t glyph;
    const char* use;
  };
  const GlyphDef toolbar[] = {
      {"Toolbar_select_all", mdi::kSelectAll, "toolbar button of both columns: select all rows"},
      {"Toolbar_unselect_all", mdi::kDeselect, "toolbar button of both columns: unselect all rows"},
      {"Toolbar_trashcan", mdi::kDelete, "toolbar button of both columns: move selection to the trashcan"},
      {"Toolbar_delete", mdi::kDeleteForever, "toolbar button of both columns: delete selection for good"},
      {"Toolbar_archive", mdi::kArchive, "toolbar button of both columns: archive selection"},
      {"Toolbar_archive_out", mdi::kUnarchive, "toolbar button of both columns: restore selection"},
      {"Toolbar_play", mdi::kPlayArrow, "job toolbar button: play selected jobs"},
      {"Toolbar_pause", mdi::kPause, "job toolbar button: pause selected jobs"},
      {"Toolbar_skip", mdi::kSkipNext, "job toolbar button: skip selected jobs"},
  };
  // Toolbar glyphs are 34 px in a 40 px picture, and bottom-bar glyphs below are 40 px in 48 px.
  for (const GlyphDef& g : toolbar) Add(g.name, 40, 40, g.use, Glyph(g.glyph, 34, kInk));

  // Bottom bar of the layout (one-cell buttons).
  Add("Icon_Print_play", 48, 48, "layout bar button: queue the layout and print it",
      GlyphWithBadge(mdi::kPrint, mdi::kPlayArrow, palette::kGreen));
  Add("Icon_Print_pause", 48, 48, "layout bar button: queue the layout paused",
      GlyphWithBadge(mdi::kPrint, mdi::kPause, palette::kAmber));
  const GlyphDef bottom[] = {
      {"Icon_Archive", mdi::kArchive, "layout bar button: save the layout into the archived jobs"},
      {"Icon_Settings2", mdi::kSettings, "layout bar button: open the settings page"},
      {"Icon_Grid", mdi::kGridOn, "layout bar button: grid on or off"},
      {"Icon_Puzzle", mdi::kExtension, "layout bar button: automatic nesting"},
      {"Icon_Wipe", mdi::kCleaningServices, "layout bar button: clear the layout"},
      {"Icon_Undo", mdi::kUndo, "layout bar button: undo"},
      {"Icon_Redo", mdi::kRedo, "layout bar button: redo"},
  };
  for (const GlyphDef& g : bottom) Add(g.name, 48, 48, g.use, Glyph(g.glyph, 40, kInk));

  Add("Icon_Hdd", 44, 44, "disk status icon beside the disk status area: array healthy",
      Glyph(mdi::kStorage, 38, kInkSoft));
  // Same pattern as GlyphWithBadge, hard-coded for 44 px: a red drive glyph, a 1.5 px white ring
  // (radius 10 against 8.5) and a red badge carrying a white exclamation glyph.
  Add("Icon_HddFailure", 44, 44, "disk status icon, alternating with Icon_Hdd: array degraded", [](SkinPainter& p) {
    p.Icon(mdi::kStorage, 22, 22, 38, C(palette::kRed));
    cairo_new_sub_path(p.cr());
    cairo_arc(p.cr(), 33, 33, 10, 0, 2 * M_PI);
    p.Fill(C(0xFFFFFFFF));
    cairo_new_sub_path(p.cr());
    cairo_arc(p.cr(), 33, 33, 8.5, 0, 2 * M_PI);
    p.Fill(C(palette::kRed));
    p.Icon(mdi::kPriorityHigh, 33, 33, 15, C(0xFFFFFFFF));
  });

  // Queue rows.
  Add("Icon_play", 20, 20, "state icon of a queued job: play", Glyph(mdi::kPlayArrow, 24, palette::kGreen));
  Add("Icon_pause", 20, 20, "state icon of a queued job: pause", Glyph(mdi::kPause, 24, palette::kAmber));
  Add("Icon_skip", 20, 20, "state icon of a queued job: skip", Glyph(mdi::kSkipNext, 24, palette::kSlate));
  Add("Scrollbar_handle2", 30, 48, "drag handle at the right end of a queued job row",
      Glyph(mdi::kDragIndicator, 30, 0xFF9AA4B2));
  Add("separatore", 460, 2, "separator line below each row of the queue lists", [](SkinPainter& p) {
    // The pattern is horizontal and spans the width, so the top line fades in over the first 8 %
    // (about 37 px of 460) and fades out over the last 8 %.
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, 0, p.width(), 0);
    const Rgba c = C(0xFFC8D0DA);
    cairo_pattern_add_color_stop_rgba(pat, 0, c.r, c.g, c.b, 0.0);
    cairo_pattern_add_color_stop_rgba(pat, 0.08, c.r, c.g, c.b, 1);
    cairo_pattern_add_color_stop_rgba(pat, 0.92, c.r, c.g, c.b, 1);
    cairo_pattern_add_color_stop_rgba(pat, 1, c.r, c.g, c.b, 0.0);
    cairo_rectangle(p.cr(), 0, 0, p.width(), 1);
    cairo_set_source(p.cr(), pat);
    cairo_fill(p.cr());
    // cairo_set_source keeps its own reference to the pattern, so it can be destroyed right after
    // the fill.
    cairo_pattern_destroy(pat);
    // The second row is a half-white highlight under the grey line, which fills the 2 px height.
    cairo_rectangle(p.cr(), 0, 1, p.width(), 1);
    p.Fill(C(0x80FFFFFF));
  });
  Add("ScrollBar_Background", 16, 32, "track of the queue lists' scroll bar, stretched over the list height",
      [](SkinPainter& p) {
        // The track is 6 px wide, centred in 16 (5 to 11). It uses the height of the painter, so
        // it runs the whole picture and survives vertical stretching.
        cairo_rectangle(p.cr(), 5, 0, 6, p.height());
        p.Fill(C(0x1A26303C));
      });
  Add("ScrollBar_Color", 16, 32, "thumb of the queue lists' scroll bar, stretched to its length", [](SkinPainter& p) {
    // The thumb is 8 px wide (4 to 12), so it overhangs the track by 1 px on each side.
    cairo_rectangle(p.cr(), 4, 0, 8, p.height());
    p.Fill(C(0x995D6878));
  });

  Add("OutQ_Q", 52, 52, "job list tab: queued (grey variant #FF999999 when not current)", TabChip(mdi::kPlaylistPlay));
  Add("OutQ_P", 52, 52, "job list tab: printed (grey variant #FF999999 when not current)", TabChip(mdi::kPrint));
  Add("OutQ_A", 52, 52, "job list tab: archived (grey variant #FF999999 when not current)", TabChip(mdi::kArchive));
  Add("OutQ_T", 52, 52, "job list tab: trashcan (grey variant #FF999999 when not current)", TabChip(mdi::kDelete));

  // Layout editor.
  Add("Icon_RulerUp", 40, 40, "top of the vertical ruler when scrolled: back to the top (drawn at alpha 128)",
      Disc(mdi::kVerticalAlignTop, kAccent, 32, 24));
  Add("Icon_RulerDown", 40, 40, "bottom of the vertical ruler when the layout continues below: jump to the end",
      Disc(mdi::kVerticalAlignBottom, kAccent, 32, 24));
  Add("Ruler_Background", 40, 40, "ruler band (loaded at start; the rulers are drawn as white bands without it)",
      [](SkinPainter& p) {
        cairo_rectangle(p.cr(), 0, 0, 40, 40);
        p.Fill(C(0xFFFFFFFF));
        // This is the 1 px grey line on the bottom row of the white band.
        cairo_rectangle(p.cr(), 0, 39, 40, 1);
        p.Fill(C(0xFFC2CBD6));
      });
  Add("Icon_RemoveImage", 128, 128, "remove mark on an image dragged out of the layout, and under the finger",
      [](SkinPainter& p) {
        p.Shadow(
            [](cairo_t* c) {
              cairo_new_sub_path(c);
              cairo_arc(c, 64, 64, 50, 0, 2 * M_PI);
            },
            5, 0, 4, 0.35);
        cairo_new_sub_path(p.cr());
        cairo_arc(p.cr(), 64, 64, 50, 0, 2 * M_PI);
        // The gradient runs from 14 to 114, which is exactly the top and bottom of the circle (64
        // ± 50). The F2 alpha leaves both colours slightly translucent.
        p.FillVertical(C(0xF2E05560), C(0xF2C23440), 14, 114);
        cairo_new_sub_path(p.cr());
        cairo_arc(p.cr(), 64, 64, 48.5, 0, 2 * M_PI);
        // A 2 px stroke at radius 48.5 covers 47.5 to 49.5, so the light rim sits just inside the
        // disc's edge at 50.
        p.Stroke(C(0x66FFFFFF), 2);
        p.Icon(mdi::kDelete, 64, 64, 60, C(0xFFFFFFFF));
      });
  Add("IconLayoutShading2", 100, 20, "bottom band of a layout preview whose layout is longer than 10 m",
      [](SkinPainter& p) {
        cairo_rectangle(p.cr(), 0, 0, 100, 20);
        // The band fades from fully transparent at the top to nearly opaque white at y = 14, with
        // the ellipsis glyph centred at y = 13.
        p.FillVertical(C(0x00FFFFFF), C(0xF2FFFFFF), 0, 14);
        p.Icon(mdi::kMoreHoriz, 50, 13, 22, C(kInkSoft));
      });
  Add("OverObject", 100, 100, "hover mark over a layout image (loaded at start, not drawn by the pages)",
      Overlay(0.10, 0.55, 2));
  Add("OverObjectCurrent", 100, 100,
      "hover mark over the touched layout image (loaded at start, not drawn by the pages)", Overlay(0.20, 0.9, 3));
  Add("ObjMemoryLeak", 24, 24, "small warning mark (loaded at start, not drawn by the pages)",
      Glyph(mdi::kMemory, 24, palette::kAmber));
}
