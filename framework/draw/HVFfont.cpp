/*
 * Wraps pango and cairo text for the UI. Create builds a font description whose em size is scaled
 * so that the face's ascent plus descent comes out at the requested pixel height, and SetSlot
 * keeps such fonts in a fixed process-wide table of slots. All fonts share one lazily built font
 * map and measuring context. Measure and Draw make a fresh layout from that context on each call
 * and release it afterwards. RegisterFile adds a font file to fontconfig's current configuration
 * and makes the cached pango state reload it. HVFutf8 is a standalone wide-to-UTF-8 encoder.
 */
#include "framework/draw/HVFfont.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>

namespace {
// Owned fonts indexed by slot; SetSlot deletes the font it replaces and ClearSlots deletes them
// all.
HVFfont* g_slots[HVFfont::kSlots] = {};
PangoFontMap* g_fontMap = nullptr;   // guarded by Lock()
PangoContext* g_context = nullptr;   // measuring context, guarded by Lock()

// Built on first use and kept for the process; callers must already hold Lock().
PangoContext* Context() {
  if (!g_fontMap) g_fontMap = pango_cairo_font_map_new();
  if (!g_context) {
    g_context = pango_font_map_create_context(g_fontMap);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    // Hinted metrics round glyph metrics to whole pixels, so measured and drawn widths agree.
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(g_context, o);
    cairo_font_options_destroy(o);
  }
  return g_context;
}

PangoLayout* NewLayout(PangoContext* ctx, PangoFontDescription* desc, std::string_view text) {
  PangoLayout* l = pango_layout_new(ctx);
  pango_layout_set_font_description(l, desc);
  pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
  return l;
}
}  // namespace

std::mutex& HVFfont::Lock() {
  static std::mutex m;
  return m;
}

// Out-of-range slots give null instead of indexing past the table.
HVFfont* HVFfont::Slot(int slot) { return slot >= 0 && slot < kSlots ? g_slots[slot] : nullptr; }

HVFfont::~HVFfont() {
  if (desc_) pango_font_description_free(static_cast<PangoFontDescription*>(desc_));
}

HVFfont* HVFfont::Create(const char* face, int height, bool bold) {
  // Heights beyond any screen are refused rather than laid out.
  if (!face || !*face || height <= 0 || height > 2000) return nullptr;
  std::lock_guard<std::mutex> lk(Lock());
  PangoContext* ctx = Context();
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, face);
  pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, PANGO_STYLE_NORMAL);
  // This first size is only used to measure the face's line height just below.
  pango_font_description_set_absolute_size(desc, height * PANGO_SCALE);
  // The height is the whole line (ascent + descent), not the em size: scale the em size
  // so that this face's line comes out at the requested height.
  PangoFontMetrics* m = pango_context_get_metrics(ctx, desc, nullptr);
  int line = pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m);
  pango_font_metrics_unref(m);
  // If the face reports no line height, the em size stays equal to the requested height.
  if (line > 0) {
    // Assumes line height scales linearly with em size; for example, height 20 and a measured line
    // of 24 px give 20*20*1024/24 = 17066.67, floored to 17066 units (about 16.7 px), which yields
    // a line of about 20 px.
    double em = static_cast<double>(height) * height * PANGO_SCALE / (static_cast<double>(line) / PANGO_SCALE);
    pango_font_description_set_absolute_size(desc, std::floor(em));
  }
  HVFfont* f = new HVFfont();
  f->desc_ = desc;
  f->face_ = face;
  f->height_ = height;
  return f;
}

bool HVFfont::SetSlot(int slot, const char* face, int height) {
  if (slot < 0 || slot >= kSlots) return false;
  // Create takes the same non-recursive mutex itself, so it must run before the lock below is
  // taken.
  HVFfont* f = Create(face, height, false);
  if (!f) return false;
  std::lock_guard<std::mutex> lk(Lock());
  // Deleting a null pointer does nothing, so an empty slot needs no check.
  delete g_slots[slot];
  g_slots[slot] = f;
  return true;
}

void HVFfont::ClearSlots() {
  std::lock_guard<std::mutex> lk(Lock());
  for (auto& s : g_slots) {
    delete s;
    s = nullptr;
  }
}

bool HVFfont::RegisterFile(const std::string& path) {
  std::lock_guard<std::mutex> lk(Lock());
  // Fontconfig's application fonts belong only to this process's current configuration.
  if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()))) {
    return false;
  }
  // The font map caches the font set: let it see the new file.
  if (g_fontMap) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(g_fontMap));
  // Marks the measuring context as changed so that later layouts pick up the new font set.
  if (g_context) pango_context_changed(g_context);
  return true;
}

// The 64x64 surface is a throwaway target; each Draw takes the lock itself.
void HVFfont::WarmUp() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(s);
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i]) g_slots[i]->Draw(cr, "x", 0, 0, 0, 0, false);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

void HVFfont::Measure(std::string_view utf8, int& w, int& h) const {
  std::lock_guard<std::mutex> lk(Lock());
  PangoLayout* l = NewLayout(Context(), static_cast<PangoFontDescription*>(desc_), utf8);
  // Logical extents in whole pixels, so h is the full line height even for text without
  // descenders.
  pango_layout_get_pixel_size(l, &w, &h);
  g_object_unref(l);
}

void HVFfont::Draw(cairo_t* cr, std::string_view utf8, double x, double y, uint32_t rgb, int maxWidth,
                   bool centred) const {
  std::lock_guard<std::mutex> lk(Lock());
  PangoContext* ctx = Context();
  PangoLayout* l = NewLayout(ctx, static_cast<PangoFontDescription*>(desc_), utf8);
  // Without a width, pango never wraps or ellipsizes, so the line keeps its natural length.
  if (maxWidth > 0) {
    pango_layout_set_width(l, maxWidth * PANGO_SCALE);
    pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
  }
  // Alignment only has an effect when the text holds several lines.
  if (centred) pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
  cairo_save(cr);
  // For example, 0xFF8000 gives red 1.0, green 128/255 (about 0.502) and blue 0.0.
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, l);
  cairo_restore(cr);
  g_object_unref(l);
}

// Each wchar_t is encoded as one code point, so 16-bit surrogate halves become separate three-byte
// sequences. Values at or above 0x110000 are dropped. For example, U+00E9 gives the bytes C3 A9.
std::string HVFutf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
