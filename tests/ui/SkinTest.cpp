// The default skin that the build draws into Skins/Default beside the program: every picture
// the toolkit and the pages load must be there, as a PNG of a size that works for the way it
// is drawn, and Fonts.txt must fill the font slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSkin = std::string(BREVANT_BIN_DIR) + "/Skins/Default/";

struct PngSize {
  bool ok = false;
  int width = 0;
  int height = 0;
};

// Reads the size from the PNG signature and IHDR chunk.
PngSize ReadPngSize(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  unsigned char h[24] = {};
  if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return {};
  const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!std::equal(sig, sig + 8, h) || std::string(reinterpret_cast<char*>(h + 12), 4) != "IHDR") return {};
  auto be = [&](int o) { return int(h[o]) << 24 | int(h[o + 1]) << 16 | int(h[o + 2]) << 8 | int(h[o + 3]); };
  return {true, be(16), be(20)};
}

struct Required {
  const char* name;
  int minW, minH, maxW, maxH;
};

// Nine-slice pictures keep 10-pixel corners and edges and need a centre to stretch.
constexpr int kNine = 21;

const Required kRequired[] = {
    // Screens and veils laid over the whole screen.
    {"BackGround", 1920, 1080, 1920, 1080},
    {"HVF/BackGround", 1920, 1080, 1920, 1080},
    {"BootGround", 1920, 1080, 1920, 1080},
    {"HVF/Popup_ground", 1920, 1080, 1920, 1080},
    {"HVF/Confirm_ground", 1920, 1080, 1920, 1080},
    {"HVF/Error_ground", 1920, 1080, 1920, 1080},
    {"HVF/Info_ground", 1920, 1080, 1920, 1080},
    {"HVF/Keyboard_ground", 640, 360, 1920, 1080},
    // Message box cards: the text area reaches (730, 345); the box leaves 800 x 360 above the buttons.
    {"HVF/Confirm_frame", 735, 345, 800, 360},
    {"HVF/Error_frame", 735, 345, 800, 360},
    {"HVF/Info_frame", 735, 345, 800, 360},
    // Nine-slice faces, fields, frames, bevels and grounds.
    {"HVF/Popup_frame", kNine, kNine, 80, 80},
    {"HVF/Scrollbar_container", kNine, kNine, 80, 80},
    {"HVF/Floating_ground", kNine, kNine, 120, 120},
    {"HVF/Button1_disabled", kNine, kNine, 80, 80},
    {"HVF/Button1_enabled", kNine, kNine, 80, 80},
    {"HVF/Button1_pressed", kNine, kNine, 80, 80},
    {"HVF/Button1_hilight", kNine, kNine, 80, 80},
    {"HVF/Button2_disabled", kNine, kNine, 80, 80},
    {"HVF/Button2_enabled", kNine, kNine, 80, 80},
    {"HVF/Button2_pressed", kNine, kNine, 80, 80},
    {"HVF/Button2_hilight", kNine, kNine, 80, 80},
    {"HVF/InputField1_disabled", kNine, kNine, 120, 29},
    {"HVF/InputField1_enabled", kNine, kNine, 120, 29},
    {"HVF/InputField2_disabled", kNine, kNine, 120, 29},
    {"HVF/InputField2_enabled", kNine, kNine, 120, 29},
    {"HVF/Rect1_empty", kNine, kNine, 80, 80},
    {"HVF/Rect1_filled", kNine, kNine, 80, 80},
    {"HVF/Rect2_empty", kNine, kNine, 80, 80},
    {"HVF/Rect2_filled", kNine, kNine, 80, 80},
    {"HVF/Bevel1_empty", kNine, kNine, 80, 80},
    {"HVF/Bevel1_filled", kNine, kNine, 80, 80},
    {"HVF/Bevel2_empty", kNine, kNine, 80, 80},
    {"HVF/Bevel2_filled", kNine, kNine, 80, 80},
    {"HVF/Bevel3_empty", kNine, kNine, 80, 80},
    {"HVF/Bevel3_filled", kNine, kNine, 80, 80},
    // Marks and glyphs placed inside widgets.
    {"HVF/Popup_separator", 100, 1, 800, 20},
    {"HVF/Scrollbar_up", 8, 8, 34, 34},
    {"HVF/Scrollbar_down", 8, 8, 34, 34},
    {"HVF/Scrollbar_left", 8, 8, 34, 34},
    {"HVF/Scrollbar_right", 8, 8, 34, 34},
    {"HVF/Scrollbar_handle", 4, 4, 34, 34},
    {"HVF/Scrollbar_handle_h", 4, 4, 34, 34},
    {"HVF/Button_led", 12, 3, 40, 7},   // a second bar sits 8 pixels lower
    {"HVF/Button_vled", 3, 12, 8, 22},  // a second bar sits 9 pixels to the right; buttons under 28 high
    {"HVF/Button_lock", 8, 8, 24, 24},
    {"HVF/Button_menu", 8, 8, 24, 24},
    {"HVF/Button_clock", 8, 8, 24, 24},
    {"HVF/Led_Round", 13, 13, 68, 68},
    {"Led_Round", 13, 13, 68, 68},
    {"HVF/Keyboard_enter", 16, 16, 60, 56},
    {"HVF/Keyboard_bks", 16, 16, 60, 56},
    {"HVF/Icon_OK", 20, 20, 80, 80},
    {"HVF/Icon_Cancel", 20, 20, 80, 80},
    {"HVF/Icon_CloseWnd", 20, 20, 80, 80},
    // Swipe tiles of the queue rows: 80 x 100, loaded as [40,50] too.
    {"Menu_delete", 80, 100, 80, 100},
    {"Menu_trashcan", 80, 100, 80, 100},
    {"Menu_archive", 80, 100, 80, 100},
    {"Menu_archive_out", 80, 100, 80, 100},
    {"Menu_abort", 80, 100, 80, 100},
    {"Menu_stop", 80, 100, 80, 100},
    {"Menu_play", 80, 100, 80, 100},
    {"Menu_pause", 80, 100, 80, 100},
    {"Menu_skip", 80, 100, 80, 100},
    // Toolbar buttons (66 x 59) and layout bar buttons (79 x 59).
    {"Toolbar_select_all", 24, 24, 60, 55},
    {"Toolbar_unselect_all", 24, 24, 60, 55},
    {"Toolbar_trashcan", 24, 24, 60, 55},
    {"Toolbar_delete", 24, 24, 60, 55},
    {"Toolbar_archive", 24, 24, 60, 55},
    {"Toolbar_archive_out", 24, 24, 60, 55},
    {"Toolbar_play", 24, 24, 60, 55},
    {"Toolbar_pause", 24, 24, 60, 55},
    {"Toolbar_skip", 24, 24, 60, 55},
    {"Icon_Print_play", 24, 24, 72, 55},
    {"Icon_Print_pause", 24, 24, 72, 55},
    {"Icon_Archive", 24, 24, 72, 55},
    {"Icon_Settings2", 24, 24, 72, 55},
    {"Icon_Grid", 24, 24, 72, 55},
    {"Icon_Puzzle", 24, 24, 72, 55},
    {"Icon_Wipe", 24, 24, 72, 55},
    {"Icon_Undo", 24, 24, 72, 55},
    {"Icon_Redo", 24, 24, 72, 55},
    {"Icon_Hdd", 24, 24, 50, 50},  // the disk status text starts 50 pixels to the right
    {"Icon_HddFailure", 24, 24, 50, 50},
    // Queue lists and layout editor.
    {"Icon_play", 12, 12, 20, 20},  // drawn in a 20 x 20 place
    {"Icon_pause", 12, 12, 20, 20},
    {"Icon_skip", 12, 12, 20, 20},
    {"OutQ_Q", 24, 24, 114, 52},  // tab row 52 high, tabs 114 apart
    {"OutQ_P", 24, 24, 114, 52},
    {"OutQ_A", 24, 24, 114, 52},
    {"OutQ_T", 24, 24, 114, 52},
    {"separatore", 100, 1, 480, 6},
    {"Scrollbar_handle2", 10, 10, 30, 100},  // reorder touches use the row's right 30 pixels
    {"ScrollBar_Background", 16, 1, 16, 1080},
    {"ScrollBar_Color", 16, 1, 16, 1080},
    {"Icon_RulerUp", 16, 16, 40, 50},  // 40-pixel ruler band, 50-pixel press zones
    {"Icon_RulerDown", 16, 16, 40, 50},
    {"Ruler_Background", 1, 1, 1920, 1080},
    {"Icon_RemoveImage", 128, 128, 128, 128},
    {"IconLayoutShading2", 100, 20, 100, 20},
    {"OverObject", 1, 1, 1920, 1080},
    {"OverObjectCurrent", 1, 1, 1920, 1080},
    {"ObjMemoryLeak", 1, 1, 1920, 1080},
};

}  // namespace

TEST(Skin, EveryRequiredPictureExistsWithAUsableSize) {
  for (const Required& r : kRequired) {
    SCOPED_TRACE(r.name);
    const PngSize s = ReadPngSize(kSkin + r.name + ".png");
    ASSERT_TRUE(s.ok) << "missing or not a PNG: " << kSkin << r.name << ".png";
    EXPECT_GE(s.width, r.minW);
    EXPECT_GE(s.height, r.minH);
    EXPECT_LE(s.width, r.maxW);
    EXPECT_LE(s.height, r.maxH);
  }
}

TEST(Skin, FontsTxtFillsEveryTextSlotFromTheSkinFonts) {
  std::ifstream f(kSkin + "Fonts.txt");
  ASSERT_TRUE(f.is_open()) << kSkin << "Fonts.txt";
  const std::set<std::string> slots = {"DEFAULT", "TINY", "SMALL", "MEDIUM", "BIG", "HUGE", "BOOT", "NONE"};
  std::set<std::string> seen;
  std::string line;
  int tiny = 0, huge = 0;
  while (std::getline(f, line)) {
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 63u);  // the loader reads lines of at most 63 characters
    std::vector<std::string> fields;
    std::stringstream ss(line);
    for (std::string field; std::getline(ss, field, ',');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(slots.count(fields[0])) << fields[0];
    EXPECT_FALSE(fields[1].empty());
    const int height = std::stoi(fields[2]);
    EXPECT_GE(height, 8);
    EXPECT_LE(height, 96);
    if (fields[0] == "TINY") tiny = height;
    if (fields[0] == "HUGE") huge = height;
    seen.insert(fields[0]);
  }
  // Every slot a widget can name gets a font; NONE stays without one so it draws no text.
  EXPECT_EQ(seen, (std::set<std::string>{"DEFAULT", "TINY", "SMALL", "MEDIUM", "BIG", "HUGE", "BOOT"}));
  EXPECT_LT(tiny, huge);  // fitting steps down from HUGE to TINY
  EXPECT_TRUE(std::ifstream(kSkin + "Fonts/Carlito-Regular.ttf").good());
}
