/*
 * Draws, with cairo, a contact sheet for a skin. It shows every catalog picture on a checkerboard,
 * mock-ups that use the pictures the way the toolkit draws them (nine-slice buttons, fields,
 * frames, tinted indicators, queue rows, dialogs) and 4x magnified pictures. It also draws a
 * full-size 1920x1080 main-page mock-up. ContactSheet::Write creates a Pictures cache and a Sheet.
 * Sheet::Build draws its sections top to bottom onto one tall painter, moving a y cursor down,
 * then crops it and writes the PNG, 900-row slices and the main page. Pictures that fail to load
 * are drawn as 1x1 placeholders and make Build return false.
 */
#include "tools/skingen/ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "tools/skingen/SkinPalette.h"

namespace {

// The sheet is drawn on a canvas this wide and kMaxHeight tall, then cropped to the height the
// sections used.
constexpr int kSheetWidth = 1800;
constexpr int kMaxHeight = 7000;
const char* kFont = "Carlito";

// Shorthand for an 0xAARRGGBB colour.
Rgba C(uint32_t argb) { return Rgba::Hex(argb); }

// Pictures read back from the skin folder, owned here.
class Pictures {
 public:
  // The folder is joined with each name and ".png" when a picture is first asked for.
  explicit Pictures(std::string folder) : folder_(std::move(folder)) {}
  ~Pictures() {
    for (auto& [name, s] : cache_) cairo_surface_destroy(s);
  }
  // Returns the cached surface for a name, loading it on first use. The cache owns every surface
  // it returns, so callers must not destroy them; the destructor frees them all.
  cairo_surface_t* Get(const std::string& name) {
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second;
    cairo_surface_t* s = cairo_image_surface_create_from_png((folder_ + "/" + name + ".png").c_str());
    // A picture that cannot be read is replaced by a 1x1 empty surface, so drawing goes on.
    // failed_ is set, and the message is printed once per name because the placeholder is cached
    // too.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "skingen: cannot read %s/%s.png\n", folder_.c_str(), name.c_str());
      cairo_surface_destroy(s);
      s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
      failed_ = true;
    }
    cache_[name] = s;
    return s;
  }
  bool failed() const { return failed_; }

 private:
  std::string folder_;
  std::map<std::string, cairo_surface_t*> cache_;
  bool failed_ = false;
};

// Pixel width and height of an image surface.
int W(cairo_surface_t* s) { return cairo_image_surface_get_width(s); }
int H(cairo_surface_t* s) { return cairo_image_surface_get_height(s); }

// Copy of a picture with the toolkit's "#AARRGGBB" tint applied (premultiplied data): a flat
// colour silhouette for AA = 0, otherwise the hue tint in the hexcone model.
cairo_surface_t* Tinted(cairo_surface_t* src, uint32_t argb) {
  // Returns a new surface that the caller owns and destroys, as every caller does after drawing.
  // Flushing src first makes its pixel data current before it is read directly.
  const int w = W(src), h = H(src);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(src);
  const uint8_t A = argb >> 24;
  const double R = ((argb >> 16) & 0xFF) / 255.0, G = ((argb >> 8) & 0xFF) / 255.0, B = (argb & 0xFF) / 255.0;
  const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
  // The tint in HSV: v is its largest channel, s its saturation, and hue a sector position in [0,
  // 6). A grey tint has s = 0 and hue 0.
  const double v = mx, s = mx > 0 ? (mx - mn) / mx : 0;
  double hue = 0;
  // For pure blue (R = G = 0, B = 1) mx equals B, so hue = (0 - 0) / 1 + 4 = 4. The fmod keeps a
  // red-dominant hue non-negative.
  if (mx > mn) {
    if (mx == R)
      hue = std::fmod((G - B) / (mx - mn) + 6, 6);
    else if (mx == G)
      hue = (B - R) / (mx - mn) + 2;
    else
      hue = (R - G) / (mx - mn) + 4;
  }
  // Turns a sector hue back into RGB: i picks the sector row and f is the fraction within it. Hue
  // 4 with s = v = 1 gives i = 4, f = 0, t = p = 0, hence (0, 0, 1).
  auto hsv = [](double h, double s, double v, double rgb[3]) {
    const int i = static_cast<int>(h) % 6;
    const double f = h - std::floor(h), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int k = 0; k < 3; ++k) rgb[k] = table[i][k];
  };
  // Rows are addressed through the stride, since a row may be longer than w * 4 bytes.
  for (int y = 0; y < h; ++y) {
    const uint32_t* in =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(src) + y * cairo_image_surface_get_stride(src));
    uint32_t* o =
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out) + y * cairo_image_surface_get_stride(out));
    for (int x = 0; x < w; ++x) {
      const uint32_t px = in[x];
      const double a = (px >> 24) / 255.0;
      const double c[3] = {((px >> 16) & 0xFF) / 255.0, ((px >> 8) & 0xFF) / 255.0, (px & 0xFF) / 255.0};
      double rgb[3];
      double alpha;
      // A tint with zero alpha paints a flat silhouette: each pixel takes the tint colour scaled
      // by its own alpha, so 0x000000FF on a pixel of alpha 0.5 becomes blue 0.5 at alpha 0.5.
      if (A == 0) {
        rgb[0] = R * a, rgb[1] = G * a, rgb[2] = B * a;
        alpha = a;
      } else {
        // The tint's saturation is scaled by the pixel's own saturation and its value by the
        // pixel's brightest channel, so the picture's shading survives under the new hue.
        const double xm = std::max({c[0], c[1], c[2]}), xn = std::min({c[0], c[1], c[2]});
        const double u = xm > 0 ? s * (xm - xn) / xm : 0;
        if (u != 0) {
          hsv(hue, u, v * xm, rgb);
        } else {
          // Grey pixels get a grey level of the channel mean × tint value × 2, capped at 0.9. Tint
          // 0xFF999999 (v = 0.6) on a white pixel gives 1 × 0.6 × 2 = 1.2, hence 0.9.
          const double g = std::min((c[0] + c[1] + c[2]) / 3 * v * 2, 0.9);
          rgb[0] = rgb[1] = rgb[2] = g;
        }
        // Tint alpha scales the pixel's alpha. Each channel is then held to at most that alpha,
        // which keeps the data premultiplied.
        alpha = A / 255.0 * a;
        for (double& k : rgb) k = std::min(k * A / 255.0, alpha);
      }
      // Clamps to 0..1 and rounds to the nearest of 0..255.
      auto byte = [](double d) { return static_cast<uint32_t>(std::clamp(d, 0.0, 1.0) * 255 + 0.5); };
      o[x] = byte(alpha) << 24 | byte(rgb[0]) << 16 | byte(rgb[1]) << 8 | byte(rgb[2]);
    }
  }
  // Required after writing the pixels directly so cairo uses the new contents.
  cairo_surface_mark_dirty(out);
  return out;
}

// Scaled to fit inside (w, h) keeping the aspect ratio, centred, like a "[w,h]" image name.
void DrawFit(cairo_t* cr, cairo_surface_t* s, double x, double y, double w, double h, double alpha = 1) {
  // The smaller scale wins: a 100x50 picture in a 40x50 box gets k = 0.4, is drawn 40x20, and is
  // moved down (50 - 20) / 2 = 15 to centre it.
  const double k = std::min(w / W(s), h / H(s));
  cairo_save(cr);
  cairo_translate(cr, x + (w - W(s) * k) / 2, y + (h - H(s) * k) / 2);
  cairo_scale(cr, k, k);
  cairo_set_source_surface(cr, s, 0, 0);
  // A smooth filter, unlike Magnified's nearest-pixel one.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// Native size, top-left corner at (x, y), no scaling.
void DrawAt(cairo_t* cr, cairo_surface_t* s, double x, double y, double alpha = 1) {
  cairo_set_source_surface(cr, s, x, y);
  cairo_paint_with_alpha(cr, alpha);
}

// The toolkit's nine-slice: 10-pixel corners unscaled, edges stretched along their length,
// the centre stretched both ways.
void NineSlice(cairo_t* cr, cairo_surface_t* s, double x, double y, double w, double h, double alpha = 1) {
  // A picture already at the target size is drawn as it is, skipping the nine cell paints.
  const double sw = W(s), sh = H(s), c = 10;
  if (sw == w && sh == h) {
    DrawAt(cr, s, x, y, alpha);
    return;
  }
  // Cell edges in source and destination: 0, 10, size - 10, size. A 40x40 source drawn 100x60 maps
  // its middle 20 columns onto 80, a scale of 4.
  const double sx[4] = {0, c, sw - c, sw}, sy[4] = {0, c, sh - c, sh};
  const double dx[4] = {x, x + c, x + w - c, x + w}, dy[4] = {y, y + c, y + h - c, y + h};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const double ddw = dx[i + 1] - dx[i], ddh = dy[j + 1] - dy[j];
      const double ssw = sx[i + 1] - sx[i], ssh = sy[j + 1] - sy[j];
      // Skips cells with no room: with a target narrower than 20 the middle column's width is
      // negative.
      if (ddw <= 0 || ddh <= 0) continue;
      cairo_save(cr);
      cairo_rectangle(cr, dx[i], dy[j], ddw, ddh);
      // The clip keeps each scaled cell from painting over its neighbours.
      cairo_clip(cr);
      cairo_translate(cr, dx[i], dy[j]);
      cairo_scale(cr, ddw / ssw, ddh / ssh);
      cairo_set_source_surface(cr, s, -sx[i], -sy[j]);
      // Padding repeats the picture's edge pixels when sampling at a cell border, instead of
      // blending with transparency outside it.
      cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
      cairo_paint_with_alpha(cr, alpha);
      cairo_restore(cr);
    }
}

class Sheet {
 public:
  // The sheet painter is created at the full allocated height; Build later copies only the used
  // part out of it.
  Sheet(const SkinCatalog& catalog, Pictures& pics) : catalog_(catalog), pics_(pics), sheet_(kSheetWidth, kMaxHeight) {}

  bool Build(const std::string& path) {
    // Background over the whole canvas, before any section is drawn.
    cairo_rectangle(p_->cr(), 0, 0, kSheetWidth, kMaxHeight);
    p_->Fill(C(0xFFF7F8FA));
    Title("Default skin: every picture (native size, on a checkerboard; screens scaled to 1/5)");
    Catalogue();
    Title("Mock-ups: pictures used the way the toolkit draws them");
    MockButtons();
    MockFieldsAndFrames();
    MockIndicators();
    MockQueue();
    MockDialogs();
    Title("Magnified 4x (nearest pixel)");
    Magnified();
    // Crop to the height used.
    const int used = static_cast<int>(y_) + 20;
    // The used height is the final y_ plus a 20-pixel margin; the sheet is copied into a painter
    // of exactly that height.
    SkinPainter out(kSheetWidth, used);
    cairo_set_source_surface(out.cr(), p_->surface(), 0, 0);
    cairo_paint(out.cr());
    // With any picture missing, no file is written and Build returns false; the short-circuit
    // skips WritePng.
    bool ok = !pics_.failed() && out.WritePng(path);
    // Slices of at most 900 rows beside it, small enough to be looked at without scaling.
    const std::string stem = path.size() > 4 ? path.substr(0, path.size() - 4) : path;
    // The stem drops the last four characters, so "sheet.png" gives "sheet-1.png", "sheet-2.png"
    // and so on. A used height of 2000 yields slices of 900, 900 and 200 rows.
    for (int i = 0; ok && i * 900 < used; ++i) {
      SkinPainter slice(kSheetWidth, std::min(900, used - i * 900));
      cairo_set_source_surface(slice.cr(), p_->surface(), 0, -i * 900.0);
      cairo_paint(slice.cr());
      ok = slice.WritePng(stem + "-" + std::to_string(i + 1) + ".png");
    }
    // The main page is written last and only if every earlier file was written.
    return ok && MainPage(stem + "-page.png");
  }

 private:
  // The main page as the operator sees it, at full size: backgrounds, column frames, value
  // fields, toolbars, tabs, rows, rulers and the layout bar.
  bool MainPage(const std::string& path) {
    // The helpers draw through p_, so it points at this local page while drawing. It is set back
    // to the sheet before the page goes out of scope.
    SkinPainter page(1920, 1080);
    p_ = &page;
    cairo_t* cr = page.cr();
    DrawAt(cr, pics_.Get("BackGround"), 0, 0);
    // Layout grid of 79x59 cells from (12, 9): X(6) = 486 and Y(1) = 68.
    auto X = [](double c) { return 12 + 79 * c; };
    auto Y = [](double c) { return 9 + 59 * c; };
    // Column frames drawn into the background.
    const double frames[4][4] = {{0, 1, 5.9, 15.9}, {6, 1, 12, 15.9}, {18.1, 1, 5.9, 15.9}, {18.1, 17, 5.9, 1}};
    // Each frame is {column, row, width, height} in cells. The picture is drawn 13 pixels further
    // up and left and 26 wider, 24 taller, the same margins Frame uses.
    for (const auto& f : frames)
      NineSlice(cr, pics_.Get("HVF/Rect1_filled"), X(f[0]) - 13, Y(f[1]) - 13, 79 * f[2] + 26, 59 * f[3] + 24);
    // Top row: choice and text fields.
    Field(1, true, X(0), Y(0), 79 * 3 - 8, "Job queue", "Queued");
    Field(1, true, X(3), Y(0), 79 * 2.9, "View as", "Large icons");
    Field(1, true, X(6), Y(0), 79 * 5.5 - 8, "Layout", "Banner set 12");
    Field(1, true, X(11.5), Y(0), 79 * 4 - 8, "Selected print mode", "Q - Quality 8 pass");
    Field(1, true, X(15.5), Y(0), 79 * 1.5 - 8, "Direction", "Bidi");
    Field(1, true, X(17), Y(0), 79 - 8, "Copies", "1");
    const char* tb[] = {"Toolbar_select_all", "Toolbar_unselect_all", "Toolbar_trashcan", "Toolbar_archive"};
    // Buttons sit 0.843 cell apart, about 66.6 pixels, each 66x59.
    for (int i = 0; i < 4; ++i) Button(1, 1, X(18.1 + 0.843 * i), Y(0), 66, 59, "", tb[i]);
    Field(1, true, X(21.1), Y(0), 79 * 2.9, "View as", "Large icons");
    // Active job strip and job column.
    const double jx = X(0) + 3, jw = 79 * 5.9 - 6;
    p_->TextAt("  Active job: Printing 2/5", kFont, 16, false, jx, Y(1) + 3, C(0xFF0D8A0A));
    cairo_rectangle(cr, jx, Y(1) + 25, jw, 100);
    p_->Fill(C(0xFFFFFFFF));
    Row(jx, Y(1) + 25, jw, "Banner set 11", 0);
    const double ty = Y(1) + 131;
    cairo_rectangle(cr, jx, ty, jw, 52);
    p_->Fill(C(0xFF4D4D4D));
    const char* tabs[4] = {"OutQ_Q", "OutQ_P", "OutQ_A", "OutQ_T"};
    for (int i = 0; i < 4; ++i) {
      // Only the first tab is drawn untinted; the grey copies are new surfaces and are destroyed,
      // while the cached first one is not.
      cairo_surface_t* t = i == 0 ? pics_.Get(tabs[i]) : Tinted(pics_.Get(tabs[i]), 0xFF999999);
      DrawAt(cr, t, jx + 3 + i * 114, ty);
      if (i != 0) cairo_surface_destroy(t);
      // The tab counts shown are 4, 11, 18 and 25.
      p_->TextAt(std::to_string(4 + i * 7), kFont, 20, true, jx + 3 + i * 114 + 52, ty + 14,
                 i == 0 ? C(0xFFFFFFFF) : C(0xFFBBBBBB));
    }
    for (int r = 0; r < 5; ++r) {
      const double ry = ty + 58 + r * 106;
      // The first row shows the play mark, the others pause.
      Row(jx, ry, jw, "Banner set " + std::to_string(12 + r), r == 0 ? 1 : 2);
      if (r < 4) DrawAt(cr, pics_.Get("separatore"), jx, ry + 102);
    }
    // Layout area with rulers.
    const double lx = X(6) + 3, ly = Y(1) + 3, lw = 79 * 12 - 6, lh = 59 * 15.9 - 6;
    // The layout area fills the 12 x 15.9-cell frame, 3 pixels inside it. The top and left
    // 40-pixel strips become rulers.
    cairo_rectangle(cr, lx, ly, lw, lh);
    p_->Fill(C(0xFFFFFFFF));
    cairo_rectangle(cr, lx, ly, lw, 40);
    cairo_rectangle(cr, lx, ly, 40, lh);
    p_->Fill(C(0xFFF4F6F8));
    cairo_set_source_rgba(cr, 0.15, 0.19, 0.24, 1);
    cairo_set_line_width(cr, 1);
    // A tick every 9 pixels: every 10th is 16 long, every 5th 10, the rest 6. The +0.5 puts each
    // 1-pixel line on pixel centres so it stays sharp.
    for (int i = 0; i * 9 < lw - 40; ++i) {
      const double tx = lx + 40 + i * 9 + 0.5, len = i % 10 == 0 ? 16 : (i % 5 == 0 ? 10 : 6);
      cairo_move_to(cr, tx, ly + 40);
      cairo_line_to(cr, tx, ly + 40 - len);
    }
    cairo_stroke(cr);
    // One label per 10 ticks (90 pixels): 0, 10, 20, ...
    for (int i = 0; i * 90 < lw - 40; ++i)
      p_->TextAt(std::to_string(i * 10), kFont, 12, false, lx + 43 + i * 90, ly + 4, C(0xFF26303C));
    cairo_set_source_rgba(cr, 222 / 255.0, 222 / 255.0, 222 / 255.0, 1);
    // Grid lines every 90 pixels, starting one step in so none overlays the ruler edge.
    for (int i = 1; i * 90 < lw - 40; ++i) {
      cairo_move_to(cr, lx + 40 + i * 90 + 0.5, ly + 40);
      cairo_line_to(cr, lx + 40 + i * 90 + 0.5, ly + lh);
    }
    for (int j = 1; j * 90 < lh - 40; ++j) {
      cairo_move_to(cr, lx + 40, ly + 40 + j * 90 + 0.5);
      cairo_line_to(cr, lx + lw, ly + 40 + j * 90 + 0.5);
    }
    cairo_stroke(cr);
    const uint32_t tiles[3][2] = {{0xFF9FC3EA, 0xFF3C6EA8}, {0xFFF2C14E, 0xFFD9822B}, {0xFF7FD1AE, 0xFF2E9D7B}};
    for (int i = 0; i < 3; ++i) {
      const double ix = lx + 40 + 10 + i * 250, iy = ly + 50, iw = 230, ih = 300 + i * 40;
      cairo_rectangle(cr, ix, iy, iw, ih);
      p_->FillVertical(C(tiles[i][0]), C(tiles[i][1]), iy, iy + ih);
    }
    // lx + 300 is the second tile's left edge (lx + 40 + 10 + 250), so the current-object overlay
    // covers that tile, 40 pixels taller than the 300 drawn.
    NineSliceStretch("OverObjectCurrent", lx + 300, ly + 50, 230, 340);
    DrawAt(cr, pics_.Get("Icon_RulerDown"), lx, ly + lh - 40);
    // Source column.
    const double sx = X(18.1) + 3, sy = Y(1) + 3, sw = 79 * 5.9 - 6;
    for (int r = 0; r < 8; ++r) {
      const double ry = sy + r * 106;
      Row(sx, ry, sw, "Source image " + std::to_string(40 - r) + ".tif", -1);
      if (r < 7) DrawAt(cr, pics_.Get("separatore"), sx, ry + 102);
    }
    // A translucent green strip 20 pixels tall just above the last 106-pixel row slot at the
    // bottom of the column.
    cairo_rectangle(cr, sx, Y(1) + 59 * 15.9 - 3 - 20 - 106, sw, 20);
    p_->Fill(C(0x4000FF00));
    p_->TextAt("  Receiving queue", kFont, 15, false, sx, Y(1) + 59 * 15.9 - 3 - 20 - 106 + 1, C(0xFF000000));
    // Layout bar and disk status.
    const char* bar[] = {"Icon_Print_play", "Icon_Print_pause", "Icon_Archive"};
    for (int i = 0; i < 3; ++i) Button(1, 1, X(6 + i), Y(17), 79, 59, "", bar[i]);
    const char* bar2[] = {"Icon_Settings2", "Icon_Grid", "Icon_Puzzle", "Icon_Wipe", "Icon_Undo", "Icon_Redo"};
    // Grid (i = 1) is drawn selected and redo (i = 5) disabled.
    for (int i = 0; i < 6; ++i) Button(1, i == 5 ? 0 : 1, X(12 + i), Y(17), 79, 59, "", bar2[i], i == 1);
    DrawAt(cr, pics_.Get("Icon_Hdd"), X(18.1) + 5, Y(17) + 5);
    cairo_rectangle(cr, X(18.1) + 55, Y(17) + 30, 400, 20);
    p_->Fill(C(0xFFC8C8C8));
    // A 400-pixel usage bar with its first 120 pixels filled.
    cairo_rectangle(cr, X(18.1) + 55, Y(17) + 30, 120, 20);
    p_->Fill(C(0xFFA983FC));
    p_->TextAt("Recent (31)    Archive (4)    Trashcan (2)    812 GB free of 1863", kFont, 13, false, X(18.1) + 55,
               Y(17) + 8, C(0xFF26303C));
    // Back to the sheet before the page is written and destroyed.
    p_ = &sheet_;
    return page.WritePng(path);
  }

  // A queue row in the large-icon style; state 0 active, 1 play, 2 pause, -1 a source image.
  void Row(double x, double y, double w, const std::string& name, int state) {
    // Draws a 100x100 gradient thumbnail with text to its right. Only states 1 and 2 add the play
    // or pause mark and the handle; 0 and -1 draw the same row without them.
    cairo_t* cr = p_->cr();
    cairo_rectangle(cr, x, y, 100, 100);
    p_->FillVertical(C(0xFF9FC3EA), C(0xFF3C6EA8), y, y + 100);
    p_->TextAt(name, kFont, 18, true, x + 110, y, C(0xFF000000));
    p_->TextAt("Vinyl matt 720 dpi", kFont, 15, false, x + 110, y + 20, C(0xFF555555));
    cairo_rectangle(cr, x + 110, y + 42, 26, 26);
    p_->Fill(C(0xFFE3E8EE));
    p_->Text("Q", kFont, 20, true, x + 123, y + 55, C(0xFF26303C));
    p_->TextAt("Quality 8 pass - Bidi", kFont, 15, false, x + 142, y + 44, C(0xFF000000));
    p_->TextAt("12/12/26 14:05 - Size: 1200 x 800 mm", kFont, 15, false, x + 142, y + 62, C(0xFF000000));
    if (state >= 1) {
      DrawAt(cr, pics_.Get(state == 1 ? "Icon_play" : "Icon_pause"), x + w - 50, y + 74);
      DrawAt(cr, pics_.Get("Scrollbar_handle2"), x + w - 30, y + 26);
    }
  }
  void Title(const std::string& t) {
    // 16 pixels above the title and 40 for the title line move the cursor down 56 in all.
    y_ += 16;
    p_->TextAt(t, kFont, 22, true, 20, y_, C(palette::kInk));
    y_ += 40;
  }
  void Label(const std::string& t, double x, double y, double px = 12) {
    p_->TextAt(t, kFont, px, false, x, y, C(palette::kInkSoft));
  }
  // Alternating 8-pixel squares. The clip cuts the last row and column at the rectangle's edge
  // when w or h is not a multiple of 8.
  void Checker(double x, double y, double w, double h) {
    cairo_t* cr = p_->cr();
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    for (int j = 0; j * 8 < h; ++j)
      for (int i = 0; i * 8 < w; ++i) {
        cairo_rectangle(cr, x + i * 8, y + j * 8, 8, 8);
        p_->Fill(C((i + j) % 2 ? 0xFFE4E6EA : 0xFFFFFFFF));
      }
    cairo_restore(cr);
  }

  // Lays pictures out left to right in rows, wrapping at the right margin. Each row advances y_ by
  // its tallest cell.
  void Catalogue() {
    double x = 20, rowH = 0;
    for (const SkinImage& img : catalog_.images()) {
      cairo_surface_t* s = pics_.Get(img.name);
      // Pictures 1000 pixels wide or more are shown at one fifth: a 1920x1080 picture is drawn
      // 384x216 in a cell 400 wide and 256 tall.
      const double k = W(s) >= 1000 ? 0.2 : 1.0;
      const double w = W(s) * k, h = H(s) * k;
      // A cell is at least 150 pixels plus a 16-pixel gap wide so labels fit; its 40 extra rows
      // hold the two label lines.
      const double cellW = std::max(w, 150.0) + 16, cellH = h + 40;
      // When the next cell would pass the right margin, the row is closed and a new one starts at
      // x = 20.
      if (x + cellW > kSheetWidth - 20) {
        x = 20;
        y_ += rowH;
        rowH = 0;
      }
      Checker(x, y_, w, h);
      if (k == 1.0)
        DrawAt(p_->cr(), s, x, y_);
      else
        DrawFit(p_->cr(), s, x, y_, w, h);
      Label(img.name, x, y_ + h + 3);
      Label(std::to_string(W(s)) + " x " + std::to_string(H(s)), x, y_ + h + 18);
      x += cellW;
      rowH = std::max(rowH, cellH);
    }
    // Closes the last row, plus a 10-pixel gap.
    y_ += rowH + 10;
  }

  // Page background band for a group of mock-ups.
  void Band(double h) {
    // Fills a full-width gradient band from the current y_ without moving y_; the mock-up section
    // advances it after drawing.
    cairo_rectangle(p_->cr(), 0, y_, kSheetWidth, h);
    p_->FillVertical(C(palette::kPageTop), C(palette::kPageBottom), y_, y_ + h);
  }

  void Button(int style, int state, double x, double y, double w, double h, const std::string& text,
              const std::string& image = "", bool selected = false) {
    // Picture suffix by state 0..4; states 1 and 2 use the same enabled picture.
    const char* names[5] = {"disabled", "enabled", "enabled", "pressed", "hilight"};
    NineSlice(p_->cr(), pics_.Get("HVF/Button" + std::to_string(style) + "_" + names[state]), x, y, w, h);
    if (!image.empty()) {
      cairo_surface_t* s = pics_.Get(image);
      // A selected, enabled image is replaced by a blue silhouette (zero-alpha tint), centred
      // without rounding.
      if (selected && state > 0) {
        cairo_surface_t* t = Tinted(s, 0x000000FF);
        DrawAt(p_->cr(), t, x + (w - W(t)) / 2, y + (h - H(t)) / 2);
        cairo_surface_destroy(t);
      } else {
        // Other images are placed on whole pixels. Disabled ones are drawn at 100/255 opacity.
        DrawAt(p_->cr(), s, x + std::floor((w - W(s)) / 2), y + std::floor((h - H(s)) / 2),
               state == 0 ? 100 / 255.0 : 1);
      }
    }
    // Text is grey when disabled, blue when selected, black otherwise.
    if (!text.empty())
      p_->Text(text, kFont, 20, false, x + w / 2, y + h / 2,
               state == 0 ? C(0xFF969696) : (selected ? C(0xFF0000FF) : C(0xFF000000)));
  }

  void MockButtons() {
    // Two styles × five states in a grid 175 wide and 90 high. To the right are the toolbar rows,
    // and below them a boxed keyboard.
    Band(330);
    const double top = y_ + 20;
    const char* stateNames[5] = {"0 disabled", "1 enabled", "2 enabled", "3 pressed", "4 hilight"};
    for (int style = 1; style <= 2; ++style)
      for (int s = 0; s < 5; ++s) {
        const double x = 20 + s * 175, y = top + (style - 1) * 90;
        Button(style, s, x, y, 158, 59, "Button");
        Label("style " + std::to_string(style) + ", state " + stateNames[s], x, y + 62);
      }
    // Toolbars: 0.843-cell buttons, one selected (blue silhouette) and one disabled.
    const char* tb[] = {"Toolbar_select_all", "Toolbar_unselect_all", "Toolbar_trashcan",
                        "Toolbar_delete",     "Toolbar_archive",      "Toolbar_archive_out",
                        "Toolbar_play",       "Toolbar_pause",        "Toolbar_skip"};
    for (int i = 0; i < 9; ++i) Button(1, i == 5 ? 0 : 1, 920 + i * 66.6, top, 66, 59, "", tb[i], i == 2);
    Label("toolbar: trashcan selected (blue silhouette), archive_out disabled", 920, top + 62);
    const char* bottom[] = {"Icon_Print_play", "Icon_Print_pause", "Icon_Archive", "Icon_Settings2", "Icon_Grid",
                            "Icon_Puzzle",     "Icon_Wipe",        "Icon_Undo",    "Icon_Redo"};
    for (int i = 0; i < 9; ++i) Button(1, i == 8 ? 0 : 1, 920 + i * 79, top + 90, 79, 59, "", bottom[i], i == 4);
    Label("layout bar: grid selected, redo disabled", 920, top + 152);
    // Keyboard keys in a boxed keyboard.
    const double ky = top + 185;
    NineSlice(p_->cr(), pics_.Get("HVF/Floating_ground"), 20, ky, 1010, 110);
    NineSlice(p_->cr(), pics_.Get("HVF/Bevel1_filled"), 30, ky + 12, 400, 40);
    p_->TextAt("Layout 12", kFont, 26, false, 42, ky + 16, C(0xFF000000));
    const char* keys[] = {"q", "w", "e", "r", "t", "y"};
    // The third key ("e") uses state 3, the pressed picture.
    for (int i = 0; i < 6; ++i) Button(1, i == 2 ? 3 : 1, 30 + i * 68, ky + 55, 66, 50, keys[i]);
    Button(1, 1, 30 + 6 * 68, ky + 55, 102, 50, "", "HVF/Keyboard_bks");
    Button(1, 1, 30 + 6 * 68 + 104, ky + 55, 102, 50, "", "HVF/Keyboard_enter");
    Button(1, 1, 30 + 6 * 68 + 208, ky + 55, 102, 50, "Shift", "", true);
    Label("boxed keyboard: Floating_ground, Bevel1_filled value line, keys (e pressed, Shift selected)", 1050, ky + 40);
    // Advances past the 330-pixel band plus a 10-pixel gap.
    y_ += 340;
  }

  void Field(int style, bool enabled, double x, double y, double w, const std::string& caption,
             const std::string& value) {
    // A caption on top, then a 28-pixel input field whose bottom meets the bottom of the 59-pixel
    // cell (y + 30).
    p_->TextAt(caption, kFont, 16.5, false, x + 2, y + 10, C(0xFF000000));
    NineSlice(p_->cr(), pics_.Get("HVF/InputField" + std::to_string(style) + (enabled ? "_enabled" : "_disabled")), x,
              y + 59 - 29, w, 28);
    p_->TextAt(value, kFont, 18, false, x + 8, y + 34, enabled ? C(0xFF000000) : C(0xFF969696));
  }

  void Frame(const std::string& pic, double x, double y, double w, double h, const std::string& caption) {
    // The caption band on the top edge is left out of the frame, as the toolkit does.
    PangoLayoutWidth(caption);
    // The measured caption width sizes the gap cut out of the frame's top edge.
    const double cw = captionWidth_;
    cairo_t* cr = p_->cr();
    cairo_save(cr);
    // With the even-odd rule, the canvas rectangle minus the caption rectangle becomes the clip.
    // The frame is drawn everywhere except behind the caption, leaving a break in its top line.
    cairo_rectangle(cr, 0, 0, kSheetWidth, kMaxHeight);
    cairo_rectangle(cr, x + 10, y - 20, cw + 10, 20);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    // The same margins as the main page's column frames: 13 up and left, 26 wider and 24 taller.
    NineSlice(cr, pics_.Get(pic), x - 13, y - 13, w + 26, h + 24);
    cairo_restore(cr);
    p_->TextAt(caption, kFont, 18, false, x + 15, y - 20, C(0xFF000000));
  }
  // Measures by drawing on a throwaway 4x4 painter. TextAt's return value, taken as the width, is
  // stored because Frame needs it before drawing the caption.
  void PangoLayoutWidth(const std::string& t) {
    SkinPainter scratch(4, 4);
    captionWidth_ = scratch.TextAt(t, kFont, 18, false, 0, 0, C(0));
  }

  void MockFieldsAndFrames() {
    // Four frames with fields inside, then three bevel sizes in filled and empty pairs stacked 48
    // apart.
    Band(200);
    const double top = y_ + 40;
    Frame("HVF/Rect1_empty", 30, top, 360, 118, "Repeat");
    Field(1, true, 40, top, 160, "X repeat", "1250.0");
    Field(1, false, 215, top, 160, "Y repeat", "0.0");
    Frame("HVF/Rect1_filled", 440, top, 360, 118, "Layout");
    Field(2, true, 450, top, 160, "Media width", "1600");
    Field(2, false, 625, top, 160, "Unit", "mm");
    Frame("HVF/Rect2_empty", 850, top, 220, 118, "Alternate");
    Frame("HVF/Rect2_filled", 1110, top, 220, 118, "Alternate filled");
    for (int i = 1; i <= 3; ++i) {
      NineSlice(p_->cr(), pics_.Get("HVF/Bevel" + std::to_string(i) + "_filled"), 1370, top - 20 + (i - 1) * 48, 190,
                40);
      NineSlice(p_->cr(), pics_.Get("HVF/Bevel" + std::to_string(i) + "_empty"), 1580, top - 20 + (i - 1) * 48, 190,
                40);
    }
    Label("Bevel1..3 filled / empty", 1370, top + 126);
    y_ += 210;
  }

  void MockIndicators() {
    Band(170);
    const double top = y_ + 20;
    // Only the first tint has a nonzero alpha below full (0x80), so it dims through the hue path.
    // The rest are opaque colours.
    const uint32_t ledTints[6] = {0x80808080, 0xFF00EE00, 0xFFFF0000, 0xFFFFFF00, 0xFF0000FF, 0xFFB0B0B0};
    cairo_surface_t* led = pics_.Get("HVF/Led_Round");
    for (int i = 0; i < 6; ++i) {
      cairo_surface_t* t = Tinted(led, ledTints[i]);
      // Each tint is shown at 17 and 13 pixels, and at 34 below them.
      DrawFit(p_->cr(), t, 20 + i * 60, top, 17, 17);
      DrawFit(p_->cr(), t, 20 + i * 60 + 24, top + 2, 13, 13);
      DrawFit(p_->cr(), t, 20 + i * 60, top + 26, 34, 34);
      cairo_surface_destroy(t);
    }
    Label("Led_Round tinted: off, green, red, yellow, blue, light grey (17, 13, native)", 20, top + 66);
    // The tinted copy is destroyed after use; the picture in the cache stays.
    cairo_surface_t* led0 = Tinted(pics_.Get("Led_Round"), 0xFFA0A0A0);
    Button(1, 1, 420, top, 180, 40, "");
    DrawFit(p_->cr(), led0, 428, top + 11, 17, 17);
    p_->TextAt("LED indicator", kFont, 18, false, 452, top + 10, C(0xFF000000));
    cairo_surface_destroy(led0);
    const uint32_t barTints[5] = {0xFFD0D0D1, 0xFF00FF00, 0xFFFF0000, 0xFFFFFF00, 0xFF0000FF};
    for (int i = 0; i < 5; ++i) {
      const double x = 640 + i * 170;
      Button(1, 1, x, top, 158, 59, "Heater");
      // Each heater button gets a tinted horizontal bar, and a low button below it a tinted
      // vertical one.
      cairo_surface_t* h = Tinted(pics_.Get("HVF/Button_led"), barTints[i]);
      DrawAt(p_->cr(), h, x + 4, top + 4);
      cairo_surface_destroy(h);
      Button(1, 1, x, top + 70, 158, 26, "");
      cairo_surface_t* v = Tinted(pics_.Get("HVF/Button_vled"), barTints[i]);
      DrawAt(p_->cr(), v, x + 4, top + 73);
      cairo_surface_destroy(v);
      p_->TextAt("Low button", kFont, 16, false, x + 16, top + 75, C(0xFF000000));
    }
    Label("bar indicators: unlit, green, red, yellow, blue", 640, top + 100);
    // Button marks.
    Button(1, 0, 20, top + 90, 120, 59, "Locked");
    // Each mark sits near the button's right edge: 120 minus a margin minus the mark's offset.
    DrawAt(p_->cr(), pics_.Get("HVF/Button_lock"), 20 + 120 - 7 - 16, top + 97);
    Button(1, 1, 150, top + 90, 120, 59, "Choice");
    DrawAt(p_->cr(), pics_.Get("HVF/Button_menu"), 150 + 120 - 5 - 14, top + 95);
    Button(1, 1, 280, top + 90, 120, 59, "Hold");
    DrawAt(p_->cr(), pics_.Get("HVF/Button_clock"), 280 + 120 - 5 - 16, top + 95, 0.5);
    // Scroll bar widget.
    const double sx = 1520, sy = top, sl = 140, st = 34;
    // sl is the bar's length and st its thickness. The two arrow buttons are inset 3 pixels at
    // each end, and the handle button lies between them.
    NineSlice(p_->cr(), pics_.Get("HVF/Scrollbar_container"), sx, sy, st, sl);
    NineSlice(p_->cr(), pics_.Get("HVF/Button1_enabled"), sx + 3, sy + 3, st - 6, st - 6);
    // Arrows are drawn at 192/255 opacity.
    DrawAt(p_->cr(), pics_.Get("HVF/Scrollbar_up"), sx + 7, sy + 7, 192 / 255.0);
    NineSlice(p_->cr(), pics_.Get("HVF/Button1_enabled"), sx + 3, sy + sl - st + 3, st - 6, st - 6);
    DrawAt(p_->cr(), pics_.Get("HVF/Scrollbar_down"), sx + 7, sy + sl - st + 7, 192 / 255.0);
    NineSlice(p_->cr(), pics_.Get("HVF/Button1_enabled"), sx, sy + st, st, 50);
    DrawAt(p_->cr(), pics_.Get("HVF/Scrollbar_handle"), sx + 9, sy + st + 19);
    const double hx = 1580, hy = top + 20;
    // The same parts laid out horizontally, 180 long.
    NineSlice(p_->cr(), pics_.Get("HVF/Scrollbar_container"), hx, hy, 180, st);
    NineSlice(p_->cr(), pics_.Get("HVF/Button1_enabled"), hx + 3, hy + 3, st - 6, st - 6);
    DrawAt(p_->cr(), pics_.Get("HVF/Scrollbar_left"), hx + 7, hy + 7, 192 / 255.0);
    NineSlice(p_->cr(), pics_.Get("HVF/Button1_enabled"), hx + 180 - st + 3, hy + 3, st - 6, st - 6);
    DrawAt(p_->cr(), pics_.Get("HVF/Scrollbar_right"), hx + 180 - st + 7, hy + 7, 192 / 255.0);
    NineSlice(p_->cr(), pics_.Get("HVF/Button1_enabled"), hx + 60, hy, 55, st);
    DrawAt(p_->cr(), pics_.Get("HVF/Scrollbar_handle_h"), hx + 81, hy + 9);
    y_ += 180;
  }

  void MockQueue() {
    Band(420);
    const double top = y_ + 20;
    cairo_t* cr = p_->cr();
    // Job column: tabs on their dark row, two rows, the second swiped open.
    const double x0 = 20, w = 460;
    // A dark strip holding the four tabs; tab counts are 12, 9, 6, 3.
    cairo_rectangle(cr, x0, top, w, 52);
    p_->Fill(C(0xFF4D4D4D));
    const char* tabs[4] = {"OutQ_Q", "OutQ_P", "OutQ_A", "OutQ_T"};
    for (int i = 0; i < 4; ++i) {
      cairo_surface_t* s = pics_.Get(tabs[i]);
      // The first tab uses the cached picture, so only the tinted copies are destroyed.
      cairo_surface_t* t = i == 0 ? nullptr : Tinted(s, 0xFF999999);
      DrawAt(cr, t ? t : s, x0 + 3 + i * 114, top);
      if (t) cairo_surface_destroy(t);
      p_->TextAt(std::to_string(12 - i * 3), kFont, 20, true, x0 + 3 + i * 114 + 52, top + 14,
                 i == 0 ? C(0xFFFFFFFF) : C(0xFFBBBBBB));
    }
    double ry = top + 60;
    cairo_rectangle(cr, x0, ry, w, 330);
    p_->Fill(C(0xFFFFFFFF));
    // Three rows 106 apart. The second is shifted 160 right, showing the trashcan and archive
    // tiles it uncovers as if swiped open.
    for (int r = 0; r < 3; ++r, ry += 106) {
      const double shift = r == 1 ? 160 : 0;
      if (shift > 0) {
        DrawAt(cr, pics_.Get("Menu_trashcan"), x0, ry);
        DrawAt(cr, pics_.Get("Menu_archive"), x0 + 80, ry);
      }
      cairo_rectangle(cr, x0 + shift, ry, w - shift, 100);
      p_->Fill(C(0xFFFFFFFF));
      cairo_rectangle(cr, x0 + shift, ry, 100, 100);
      p_->FillVertical(C(0xFF9FC3EA), C(0xFF3C6EA8), ry, ry + 100);
      p_->TextAt("Banner_" + std::to_string(r + 1) + ".tif", kFont, 18, true, x0 + shift + 110, ry, C(0xFF000000));
      p_->TextAt("Vinyl matt 720 dpi", kFont, 15, false, x0 + shift + 110, ry + 20, C(0xFF555555));
      p_->TextAt("12/12/26 14:05 - Size: 1200 x 800 mm", kFont, 15, false, x0 + shift + 142, ry + 60, C(0xFF000000));
      // Only unshifted rows get the play or pause mark and the handle.
      if (shift == 0) {
        DrawAt(cr, pics_.Get(r == 0 ? "Icon_play" : "Icon_pause"), x0 + w - 20 - 30, ry + 100 - 26);
        DrawAt(cr, pics_.Get("Scrollbar_handle2"), x0 + w - 30, ry + 26);
      }
      if (r < 2) DrawAt(cr, pics_.Get("separatore"), x0, ry + 102);
    }
    // The lists' scroll bar.
    DrawFit(cr, pics_.Get("ScrollBar_Background"), x0 + w - 16, top + 60, 16, 330);
    cairo_save(cr);
    cairo_translate(cr, x0 + w - 16, top + 120);
    // Scales vertically by 120 / 32 = 3.75, so 32 source rows cover 120 pixels.
    cairo_scale(cr, 1, 120.0 / 32);
    cairo_set_source_surface(cr, pics_.Get("ScrollBar_Color"), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    // Small-icon rows with [40,50] tiles, active job strip tiles.
    const char* menus[] = {"Menu_delete", "Menu_trashcan", "Menu_archive", "Menu_archive_out", "Menu_abort",
                           "Menu_stop",   "Menu_play",     "Menu_pause",   "Menu_skip"};
    // Each tile at native size, then again fitted into a 40x50 box below.
    for (int i = 0; i < 9; ++i) {
      DrawAt(cr, pics_.Get(menus[i]), 520 + i * 82, top);
      DrawFit(cr, pics_.Get(menus[i]), 520 + i * 82 + 20, top + 110, 40, 50);
    }
    Label("swipe tiles 80 x 100 and their [40,50] variants", 520, top + 165);
    // Layout area corner with rulers, remove mark and hover marks.
    const double lx = 520, ly = top + 190;
    // A ruler strip on the left. Two gradient tiles carry the hover and current-object overlays,
    // with the remove mark beside them.
    cairo_rectangle(cr, lx, ly, 600, 200);
    p_->Fill(C(0xFFFFFFFF));
    cairo_rectangle(cr, lx, ly, 40, 200);
    p_->Fill(C(0xFFF4F6F8));
    DrawAt(cr, pics_.Get("Icon_RulerUp"), lx, ly, 0.5);
    DrawAt(cr, pics_.Get("Icon_RulerDown"), lx, ly + 160);
    cairo_rectangle(cr, lx + 80, ly + 30, 140, 140);
    p_->FillVertical(C(0xFFF2C14E), C(0xFFD9822B), ly + 30, ly + 170);
    NineSliceStretch("OverObject", lx + 80, ly + 30, 140, 140);
    cairo_rectangle(cr, lx + 260, ly + 30, 140, 140);
    p_->FillVertical(C(0xFF7FD1AE), C(0xFF2E9D7B), ly + 30, ly + 170);
    NineSliceStretch("OverObjectCurrent", lx + 260, ly + 30, 140, 140);
    DrawAt(cr, pics_.Get("Icon_RemoveImage"), lx + 440, ly + 36);
    // Preview with the long-layout band, disk status icons.
    cairo_rectangle(cr, 1300, top, 100, 100);
    p_->FillVertical(C(0xFF9FC3EA), C(0xFF3C6EA8), top, top + 100);
    DrawAt(cr, pics_.Get("IconLayoutShading2"), 1300, top + 80);
    DrawAt(cr, pics_.Get("Icon_Hdd"), 1430, top);
    DrawAt(cr, pics_.Get("Icon_HddFailure"), 1485, top);
    DrawAt(cr, pics_.Get("ObjMemoryLeak"), 1540, top + 10);
    y_ += 430;
  }

  void Magnified() {
    // Each picture is drawn at 4x with nearest-pixel sampling on a checkerboard, so single pixels
    // stay visible.
    const char* names[] = {"HVF/Button1_enabled",
                           "HVF/Button1_pressed",
                           "HVF/Button1_hilight",
                           "HVF/Button2_enabled",
                           "HVF/InputField1_enabled",
                           "HVF/InputField2_enabled",
                           "HVF/Rect1_filled",
                           "HVF/Bevel1_filled",
                           "HVF/Button_led",
                           "HVF/Button_vled",
                           "HVF/Button_lock",
                           "HVF/Button_menu",
                           "HVF/Button_clock",
                           "HVF/Scrollbar_up",
                           "HVF/Scrollbar_handle",
                           "Icon_play",
                           "Icon_pause",
                           "Icon_skip",
                           "HVF/Icon_OK",
                           "Toolbar_select_all",
                           "OutQ_Q"};
    double x = 20, rowH = 0;
    for (const char* n : names) {
      cairo_surface_t* s = pics_.Get(n);
      const double w = W(s) * 4, h = H(s) * 4;
      // Wraps like Catalogue, with 24 rows left for the label under each row.
      if (x + w > kSheetWidth - 20) {
        x = 20;
        y_ += rowH + 24;
        rowH = 0;
      }
      Checker(x, y_, w, h);
      cairo_t* cr = p_->cr();
      cairo_save(cr);
      cairo_translate(cr, x, y_);
      cairo_scale(cr, 4, 4);
      cairo_set_source_surface(cr, s, 0, 0);
      // Nearest sampling keeps magnified pixels square instead of blurred.
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      cairo_paint(cr);
      cairo_restore(cr);
      Label(n, x, y_ + h + 3);
      // Columns are at least 120 pixels plus a 16-pixel gap, for the label.
      x += std::max(w, 120.0) + 16;
      rowH = std::max(rowH, h);
    }
    y_ += rowH + 30;
  }

  // Scales the whole picture to w x h, corners included, unlike NineSlice.
  void NineSliceStretch(const std::string& name, double x, double y, double w, double h) {
    cairo_surface_t* s = pics_.Get(name);
    cairo_t* cr = p_->cr();
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / W(s), h / H(s));
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  // A fake page area standing in for the frozen screen under an overlay.
  void FakePage(double x, double y, double w, double h) {
    cairo_t* cr = p_->cr();
    cairo_rectangle(cr, x, y, w, h);
    p_->FillVertical(C(palette::kPageTop), C(palette::kPageBottom), y, y + h);
    // Six white cards 150 apart, each with a blue block near its top.
    for (int i = 0; i < 6; ++i) {
      cairo_rectangle(cr, x + 30 + i * 150, y + 40, 120, 300);
      p_->Fill(C(0xFFFFFFFF));
      cairo_rectangle(cr, x + 40 + i * 150, y + 60, 100, 70);
      p_->Fill(C(0xFF9FC3EA));
    }
  }

  // Draws a fake page, the kind's veil picture and its frame centred, then one "Ok" button or a
  // "No"/"Yes" pair. The clip keeps the veil and shadows inside the 880x520 area.
  void MessageBox(const std::string& kind, double x, double y, const std::string& text, bool icons) {
    cairo_t* cr = p_->cr();
    cairo_save(cr);
    cairo_rectangle(cr, x - 40, y - 20, 880, 520);
    cairo_clip(cr);
    FakePage(x - 40, y - 20, 880, 520);
    cairo_surface_t* veil = pics_.Get("HVF/" + kind + "_ground");
    DrawAt(cr, veil, x - 40, y - 20);
    cairo_surface_t* frame = pics_.Get("HVF/" + kind + "_frame");
    // The frame is centred in an 800-wide, 360-tall area above the button row.
    const double fx = x + (800 - W(frame)) / 2, fy = y + (480 - 120 - H(frame)) / 2;
    p_->Shadow([&](cairo_t* c) { cairo_rectangle(c, fx + 10, fy + 110, W(frame) - 20, H(frame) - 128); }, 10, 6, 8,
               0.5);
    DrawAt(cr, frame, fx, fy);
    p_->Text(text, kFont, 20, false, fx + 300 + 215, fy + 165 + 90 - 10, C(0xFF000000));
    // Buttons are placed from the right: i = 0 at x + 620, i = 1 140 pixels to its left. With
    // icons, "No" is therefore the right-hand button.
    for (int i = 0; i < (icons ? 2 : 1); ++i) {
      const double bx = x + 620 - 140 * i, by = y + 480 - 120;
      p_->Shadow([&](cairo_t* c) { SkinPainter::RoundedRectOn(c, bx, by, 120, 60, 8); }, 5, 3, 4, 0.35);
      NineSlice(cr, pics_.Get("HVF/Button1_enabled"), bx, by, 120, 60);
      if (icons) {
        DrawAt(cr, pics_.Get(i == 0 ? "HVF/Icon_Cancel" : "HVF/Icon_OK"), bx + 8, by + 10);
        p_->Text(i == 0 ? "No" : "Yes", kFont, 20, false, bx + 85, by + 30, C(0xFF000000));
      } else {
        p_->Text("Ok", kFont, 20, false, bx + 60, by + 30, C(0xFF000000));
      }
    }
    cairo_restore(cr);
  }

  void MockDialogs() {
    // Two message boxes side by side, then an info box and a popup with a floating page on the
    // next 540-pixel row.
    const double top = y_ + 20;
    MessageBox("Confirm", 40, top, "Delete job?", true);
    MessageBox("Error", 920, top, "RAID disk 2 failure", false);
    y_ += 540;
    MessageBox("Info", 40, y_ + 20, "Layout saved", false);
    // Popup over a page.
    const double px = 920, py = y_ + 20;
    cairo_t* cr = p_->cr();
    cairo_save(cr);
    cairo_rectangle(cr, px - 40, py - 20, 880, 520);
    cairo_clip(cr);
    FakePage(px - 40, py - 20, 880, 520);
    DrawAt(cr, pics_.Get("HVF/Popup_ground"), px - 40, py - 20);
    // A 25-pixel header over 6 rows of 35 pixels.
    const double bw = 360, rows = 6, rh = 35;
    p_->Shadow([&](cairo_t* c) { cairo_rectangle(c, px, py, bw, 25 + rows * rh); }, 4, 4, 4, 0.75);
    NineSlice(cr, pics_.Get("HVF/Popup_frame"), px, py, bw, 25);
    p_->Text("Maintenance", kFont, 16, false, px + bw / 2, py + 12, C(0xFF000000));
    NineSlice(cr, pics_.Get("HVF/Popup_frame"), px, py + 25, bw, rows * rh);
    const char* items[] = {"Empty 'Source images' trashcan",   "Empty 'Job queue' trashcan",   "",
                           "Rebuild 'Source images' database", "Rebuild 'Job queue' database", "Exit to shell"};
    for (int i = 0; i < rows; ++i) {
      const double iy = py + 25 + i * rh;
      // An empty item is drawn as a separator line instead of a row.
      if (items[i][0] == 0) {
        DrawFit(cr, pics_.Get("HVF/Popup_separator"), px + 10, iy, bw - 20, rh);
        continue;
      }
      // Each row frame is drawn at 64/255 opacity.
      NineSlice(cr, pics_.Get("HVF/Popup_frame"), px, iy, bw, rh, 64 / 255.0);
      p_->TextAt(items[i], kFont, 20, false, px + 10, iy + 6, C(0xFF000000));
    }
    // Floating page.
    const double fx = px + 400, fy = py + 20, fw = 340, fh = 300;
    p_->Shadow([&](cairo_t* c) { cairo_rectangle(c, fx, fy, fw, fh); }, 5, 5, 5, 0.5);
    NineSlice(cr, pics_.Get("HVF/Floating_ground"), fx, fy, fw, fh);
    p_->Text("Settings", kFont, 26, false, fx + fw / 2, fy + 30, C(0xFF000000));
    Frame("HVF/Rect1_empty", fx + 30, fy + 90, 280, 59, "Layout");
    Field(1, true, fx + 40, fy + 90, 120, "Media width", "1600");
    Field(1, false, fx + 180, fy + 90, 120, "Unit", "mm");
    Button(1, 1, fx + 180, fy + 220, 120, 44, "Close");
    // Ends the clip opened for the popup, so the floating page drawn inside it also stays within
    // the 880x520 area.
    cairo_restore(cr);
    y_ += 540;
  }

  const SkinCatalog& catalog_;
  Pictures& pics_;
  SkinPainter sheet_;
  SkinPainter* p_ = &sheet_;  // where the helpers draw: the sheet, or the main page mock-up
  // The running cursor: each section draws from here and moves it down.
  double y_ = 0;
  // Set by PangoLayoutWidth and read by Frame right after.
  double captionWidth_ = 0;
};

}  // namespace

// The catalog is held by reference and must outlive every Write.
ContactSheet::ContactSheet(const SkinCatalog& catalog, std::string skinFolder)
    : catalog_(catalog), folder_(std::move(skinFolder)) {}

// Each call loads the pictures afresh and frees them on return.
bool ContactSheet::Write(const std::string& path) {
  Pictures pics(folder_);
  Sheet sheet(catalog_, pics);
  return sheet.Build(path);
}
