// skingen: draws the default skin of the touch UI.
//
//   skingen --out DIR [--font FILE]... [--sheet FILE.png] write DIR/*.png, DIR/HVF/*.png,
//                                                        DIR/Fonts.txt and DIR/Fonts/ (the
//                                                        given font files, else kSkinFonts)
//   skingen --list                                       print the picture list (Markdown)
//
// Every picture is written to a temporary name and renamed, and Fonts.txt is written last, so
// an interrupted run never leaves a half-written picture behind a fresh Fonts.txt (the build
// uses Fonts.txt as the mark of a complete skin).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/skingen/ContactSheet.h"
#include "tools/skingen/SkinCatalog.h"

namespace fs = std::filesystem;

namespace {

// Font slots of Fonts.txt: "slot name,face,height". The height is the font's whole line
// (ascent plus descent) in pixels, so the em is about 0.82 of it for Carlito, which is
// metric-compatible with Calibri. The sizes follow the bands the toolkit draws texts into:
// 20-pixel caption bands (DEFAULT), 22- and 28-pixel value bands (SMALL, MEDIUM), 60-pixel keys
// and value lines (BIG, HUGE). Slot NONE is left out on purpose: widgets and frames declared
// with it must draw no text.
const char* const kFontsTxt =
    "DEFAULT,Carlito,20\n"
    "TINY,Carlito,14\n"
    "SMALL,Carlito,17\n"
    "MEDIUM,Carlito,22\n"
    "BIG,Carlito,30\n"
    "HUGE,Carlito,40\n"
    "BOOT,Carlito,56\n";

// Font files the skin carries in its Fonts folder: the face of Fonts.txt and the faces the
// program asks for by name, which fontconfig's metric aliases resolve to these: "Calibri"
// (regular) to Carlito, "Arial" (bold) to Liberation Sans, "Arial Narrow" (bold) to
// Liberation Sans Narrow.
const char* const kSkinFonts[] = {
    "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf",
};

// Names the program loads with a target size or a tint, and the file they come from.
struct Variant {
  const char* loaded;
  const char* use;
};
const Variant kVariants[] = {
    {"Led_Round[17,17]#FFA0A0A0", "LED of an LED-indicator widget (grey until its colour is set)"},
    {"HVF/Led_Round[17,17]#%s, HVF/Led_Round[13,13]#%s",
     "LEDs, colours 80808080 (off), FF00EE00, FFFF0000, FFFFFF00, FF0000FF, FFB0B0B0"},
    {"HVF/Button_led#%s, HVF/Button_vled#%s",
     "bar indicators, colours FFD0D0D1 (unlit), FF00FF00, FFFF0000, "
     "FFFFFF00, FF0000FF"},
    {"HVF/Icon_OK[40,40], HVF/Icon_Cancel[40,40], HVF/Icon_CloseWnd[40,40]", "dialog and keyboard icons"},
    {"Menu_delete[40,50], Menu_trashcan[40,50], Menu_archive[40,50], Menu_archive_out[40,50], Menu_abort[40,50], "
     "Menu_stop[40,50], Menu_play[40,50], Menu_pause[40,50], Menu_skip[40,50]",
     "swipe tiles of small-icon rows"},
    {"OutQ_Q#FF999999, OutQ_P#FF999999, OutQ_A#FF999999, OutQ_T#FF999999", "tabs of the job lists not shown"},
    {"any widget image + \"#000000FF\"", "blue silhouette of the image of a selected widget"},
};

bool WriteText(const fs::path& path, const std::string& text) {
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f.flush()) {
      std::fprintf(stderr, "skingen: cannot write %s\n", tmp.c_str());
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) std::fprintf(stderr, "skingen: cannot rename %s: %s\n", tmp.c_str(), ec.message().c_str());
  return !ec;
}

bool Generate(const SkinCatalog& catalog, const fs::path& out, const std::vector<std::string>& fonts) {
  std::error_code ec;
  fs::create_directories(out / "HVF", ec);
  fs::create_directories(out / "Fonts", ec);
  if (ec) {
    std::fprintf(stderr, "skingen: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return false;
  }
  bool ok = true;
  for (const SkinImage& img : catalog.images()) {
    SkinPainter p(img.width, img.height);
    img.draw(p);
    if (p.missingGlyph()) {
      std::fprintf(stderr, "skingen: %s lacks a glyph (is fonts-material-design-icons-iconfont installed?)\n",
                   img.name.c_str());
      ok = false;
    }
    const fs::path target = out / (img.name + ".png");
    const fs::path tmp = target.string() + ".tmp";
    if (!p.WritePng(tmp.string())) {
      ok = false;
      continue;
    }
    fs::rename(tmp, target, ec);
    if (ec) {
      std::fprintf(stderr, "skingen: cannot rename %s: %s\n", tmp.c_str(), ec.message().c_str());
      ok = false;
    }
  }
  for (const fs::path font : fonts) {
    fs::copy_file(font, out / "Fonts" / font.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "skingen: cannot copy %s: %s\n", font.c_str(), ec.message().c_str());
      ok = false;
    }
  }
  return ok && WriteText(out / "Fonts.txt", kFontsTxt);
}

void PrintList(const SkinCatalog& catalog) {
  std::printf("# Pictures of the default skin\n\n");
  std::printf(
      "Generated by `skingen` into `Skins/Default` beside the program. Names are image names\n"
      "relative to the skin folder (files are `<name>.png`); `HVF/` pictures belong to the toolkit.\n"
      "Nine-slice pictures keep 10-pixel corners and edges and stretch the rest. Pictures that are\n"
      "hue-tinted are drawn in one fully saturated bright hue so that any tint colour carries through.\n"
      "This file is the output of `skingen --list`.\n\n");
  std::printf("| Name | Size | Use |\n|---|---|---|\n");
  for (const SkinImage& i : catalog.images())
    std::printf("| %s | %dx%d | %s |\n", i.name.c_str(), i.width, i.height, i.use.c_str());
  std::printf("\n## Names loaded with a target size or a tint\n\n| Loaded as | Use |\n|---|---|\n");
  for (const Variant& v : kVariants) std::printf("| %s | %s |\n", v.loaded, v.use);
  std::printf("\n## Fonts.txt\n\n```\n%s```\n\nThe `Fonts` folder carries", kFontsTxt);
  for (const char* f : kSkinFonts) std::printf(" `%s`", fs::path(f).filename().c_str());
  std::printf(
      " (Debian fonts-crosextra-carlito, fonts-liberation2, fonts-liberation): the face of the slots and the\n"
      "faces the program names itself (\"Calibri\", \"Arial\" bold, \"Arial Narrow\" bold), which fontconfig's\n"
      "metric aliases resolve to Carlito, Liberation Sans and Liberation Sans Narrow.\n");
}

int Usage() {
  std::fprintf(stderr, "usage: skingen --out DIR [--font FILE]... [--sheet FILE.png] | skingen --list\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, sheet;
  std::vector<std::string> fonts;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--out") && hasValue) {
      out = argv[++i];
    } else if (!std::strcmp(argv[i], "--sheet") && hasValue) {
      sheet = argv[++i];
    } else if (!std::strcmp(argv[i], "--font") && hasValue) {
      fonts.push_back(argv[++i]);
    } else if (!std::strcmp(argv[i], "--list")) {
      list = true;
    } else {
      return Usage();
    }
  }
  const SkinCatalog catalog;
  if (list) {
    PrintList(catalog);
    return 0;
  }
  if (out.empty()) return Usage();
  if (fonts.empty()) fonts.assign(std::begin(kSkinFonts), std::end(kSkinFonts));
  if (!Generate(catalog, out, fonts)) return 1;
  if (!sheet.empty() && !ContactSheet(catalog, out).Write(sheet)) return 1;
  return 0;
}
