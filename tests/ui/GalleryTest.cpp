// A gallery of every widget kind in every state, drawn headless with the default skin that
// the build generates and saved into build/tests/screenshots/gallery_*.png for people to
// look at. A few small regions (button faces, a value field, scroll bars) are compared with
// golden pictures in tests/ui/golden; BREVANT_UPDATE_GOLDEN=1 writes them anew from the
// current drawing instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/core/HVFparm.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFskin.h"
#include "framework/platform/Process.h"
#include "framework/platform/image/ImageFile.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFwidget.h"
#include "tests/support/DefaultSkinTest.h"
#include "tests/support/TouchDriver.h"
#include "tests/ui/UiFixture.h"

namespace {

// Pixel size of the headless screen; the probes and ExpectGolden read Screen() with kW as the row
// stride, so it must match the width passed to SetScreen.
constexpr int kW = 1920, kH = 1080;

// Execute does nothing, so a press on a widget (such as the held touch on 103) changes only how
// the widget is drawn, never any state the pictures depend on.
struct GalleryPanel : HVFpanel {
  void Execute(int, intptr_t, int) override {}
};

// Level 3 locks a widget for the signed-in user of the tests (level 0).
constexpr uint32_t kLocked = 3u << UI_LEVEL_SHIFT;

// Buttons: both styles in every state, indicators, behaviours, images, marks, children.
struct ButtonsPage : HVFpage {
  // ShowPage finds this page by the name passed here.
  ButtonsPage() : HVFpage("GalleryButtons") {}
  // Each DeclareWidgets call takes a count, an x and y step between widgets, position, size,
  // image, flags, first number, identifier and texts; widgets are numbered on from the first
  // number, so "ID_S1" gives 101..106.
  void Declare() override {
    Clear();
    const uint32_t btn = UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER;
    const uint32_t btnLeft = UI_BUTTON | UI_FONT_MEDIUM | UI_LEFT, btnRight = UI_BUTTON | UI_FONT_MEDIUM | UI_RIGHT;
    DeclareWidgets(1, 0, 0, 0.3, 0.1, 12, 0.7, nullptr, UI_LABEL | UI_FONT_BIG | UI_LEFT, 100, "ID_T",
                   "Buttons: style 1 and 2 in every state");
    // Style 1 and style 2, six states each: disabled, enabled, pressed (finger down),
    // busy (pressed face), busy 2 (hilight face), selected.
    DeclareWidgets(6, 2.6, 0, 0.5, 1.2, 2.4, 1, nullptr, btn, 101, "ID_S1", "Disabled", "Enabled", "Pressed",
                   "Busy", "Hilight", "Selected", nullptr);
    // Same six states as the row above in style 2 (111..116); the test drives them with the same
    // offsets from its base.
    DeclareWidgets(6, 2.6, 0, 0.5, 2.4, 2.4, 1, nullptr, btn | UI_ALTERNATE_SKIN, 111, "ID_S2", "Disabled",
                   "Enabled", "Pressed", "Busy", "Hilight", "Selected", nullptr);
    // Faces without text for the golden picture (text drawing may differ between systems).
    DeclareWidgets(5, 1.3, 0, 16.5, 1.2, 1.2, 0.8, nullptr, UI_BUTTON | UI_FONT_NONE, 121, "ID_F1", "", nullptr);
    // Numbers 131..135; ExpectGolden's rectangle runs from 121's top-left corner to 135's
    // bottom-right, so it covers both rows of five faces.
    DeclareWidgets(5, 1.3, 0, 16.5, 2.2, 1.2, 0.8, nullptr, UI_BUTTON | UI_FONT_NONE | UI_ALTERNATE_SKIN, 131,
                   "ID_F2", "", nullptr);

    // Bar indicators: colours 1..4 lit and unlit, horizontal (tall buttons) and vertical.
    DeclareWidgets(4, 2.1, 0, 0.5, 3.8, 2, 1, nullptr, btnLeft, 141, "ID_BAR", "Green", "Red", "Yellow",
                   "Blue", nullptr);
    // Indexes the last four declarations, those the call above just appended, and ORs colours 1..4
    // into their flags: 141 green up to 144 blue.
    for (int i = 0; i < 4; ++i) decls()[count() - 4 + i].flags |= static_cast<uint32_t>(i + 1);
    // A single text before nullptr is shared by all four widgets; the test never selects 145..148,
    // so they show the unlit bars next to the lit 141..144.
    DeclareWidgets(4, 2.1, 0, 0.5, 5, 2, 1, nullptr, btnLeft, 145, "ID_BAROFF", "Unlit", nullptr);
    // Colours 1..4 again, so each unlit bar pairs with a lit bar of the same colour.
    for (int i = 0; i < 4; ++i) decls()[count() - 4 + i].flags |= static_cast<uint32_t>(i + 1);
    // Vertical bars 151..154, all four lit by the test.
    DeclareWidgets(4, 2.1, 0, 9, 3.8, 2, 1, nullptr, btnLeft | UI_VERTICAL_BARS, 151, "ID_VBAR", "Green",
                   "Red", "Yellow", "Blue", nullptr);
    // Colours 1..4 for the vertical bars, as for the horizontal ones.
    for (int i = 0; i < 4; ++i) decls()[count() - 4 + i].flags |= static_cast<uint32_t>(i + 1);
    // 155..157 share colour 1; the test leaves 155 at 0 and selects 156 with 1 and 157 with 2,
    // giving the three levels.
    DeclareWidgets(3, 2.1, 0, 9, 5, 2, 0.4, nullptr, UI_BUTTON | UI_FONT_SMALL | UI_LEFT | 1, 155, "ID_LOW",
                   "Low 0", "Low 1", "Low 2", nullptr);
    // Three-state: levels 0, 1 and 2, horizontal and vertical.
    DeclareWidgets(3, 2.1, 0, 0.5, 6.2, 2, 1, nullptr, btnLeft | UI_THREE_STATE | 3, 161, "ID_3S",
                   "Level 0", "Level 1", "Level 2", nullptr);
    // Vertical three-state 165..167, set to levels 0, 1 and 2 like 161..163.
    DeclareWidgets(3, 2.1, 0, 9, 6.2, 2, 1, nullptr, btnLeft | UI_THREE_STATE | UI_VERTICAL_BARS | 2, 165,
                   "ID_3SV", "Level 0", "Level 1", "Level 2", nullptr);
    // Round LEDs inside buttons: colours 1..5, centred, left and right, lit and unlit.
    DeclareWidgets(5, 1.3, 0, 0.5, 7.6, 1.2, 1, nullptr, UI_BUTTON | UI_FONT_NONE | UI_LED_ROUND, 171, "ID_RL", "",
                   nullptr);
    // Colours 1..5 for the round LEDs 171..175, all lit by the test.
    for (int i = 0; i < 5; ++i) decls()[count() - 5 + i].flags |= static_cast<uint32_t>(i + 1);
    // 176, lit by the test with colour 1.
    DeclareWidgets(1, 0, 0, 7.2, 7.6, 2.4, 1, nullptr, btn | UI_LED_ROUND | UI_ICON_LEFT | 1, 176, "ID_RLL",
                   "LED left");
    // 177, lit, with colour 2 and a small LED.
    DeclareWidgets(1, 0, 0, 9.8, 7.6, 2.4, 1, nullptr, btn | UI_LED_ROUND | UI_ICON_RIGHT | UI_SMALL | 2, 177,
                   "ID_RLR", "Small right");
    // 178 is the one round LED the test leaves unselected, so it shows the unlit look.
    DeclareWidgets(1, 0, 0, 12.4, 7.6, 2.4, 1, nullptr, btn | UI_LED_ROUND | UI_ICON_LEFT | 3, 178, "ID_RLU",
                   "Unlit");

    // Behaviours and marks.
    DeclareWidgets(1, 0, 0, 0.5, 9, 2.4, 1, nullptr, btn | UI_MOMENTARY, 181, "ID_MOM", "Momentary");
    // These behaviour flags show no difference in a still picture unless the skin marks them.
    DeclareWidgets(1, 0, 0, 3.1, 9, 2.4, 1, nullptr, btn | UI_HOLD_ON, 182, "ID_HON", "Hold on");
    // As with hold on, only the skin can make hold off visible in a still picture.
    DeclareWidgets(1, 0, 0, 5.7, 9, 2.4, 1, nullptr, btn | UI_HOLD_OFF, 183, "ID_HOFF", "Hold off");
    // Locked by level: the signed-in test user is below level 3.
    DeclareWidgets(1, 0, 0, 8.3, 9, 2.4, 1, nullptr, btn | kLocked, 184, "ID_LOCK", "Locked");
    // The same lock on a shorter widget with a small font.
    DeclareWidgets(1, 0, 0, 10.9, 9, 2.4, 0.6, nullptr, UI_BUTTON | UI_FONT_SMALL | UI_CENTER | kLocked, 185,
                   "ID_LOCKLOW", "Locked, low");
    // Widget 186 is bound in the test to a choice parameter with two texts.
    DeclareWidgets(1, 0, 0, 13.5, 9, 2.4, 1, nullptr, btn, 186, "ID_CHOICE", "Choice");
    // Widget 187 is bound in the test to a numeric parameter.
    DeclareWidgets(1, 0, 0, 16.1, 9, 2.4, 1, nullptr, btn, 187, "ID_BOUND", "Bound, 1");
    // A button face drawn with the shadow flag.
    DeclareWidgets(1, 0, 0, 18.7, 9, 2.4, 1, nullptr, btn | UI_SHADOW, 188, "ID_SHADOW", "Shadow");
    // The newline splits the text into a title line and the main text.
    DeclareWidgets(1, 0, 0, 0.5, 10.4, 2.4, 1.2, nullptr, UI_BUTTON | UI_FONT_SMALL | UI_LEFT, 191, "ID_TWO",
                   "Title line\nMain text");
    // The same two lines centred instead of left-aligned.
    DeclareWidgets(1, 0, 0, 3.1, 10.4, 2.4, 1.2, nullptr, UI_BUTTON | UI_FONT_SMALL | UI_CENTER, 192, "ID_TWOC",
                   "Title line\nCentred");
    // Images: plain, selected (blue silhouette), selected keeping its colours, left, right,
    // disabled (faint).
    DeclareWidgets(1, 0, 0, 5.7, 10.4, 1.2, 1.2, "Icon_Archive", UI_BUTTON | UI_FONT_NONE, 193, "ID_IMG", "");
    // 194 is selected by the test: the blue silhouette.
    DeclareWidgets(1, 0, 0, 7.1, 10.4, 1.2, 1.2, "Icon_Archive", UI_BUTTON | UI_FONT_NONE, 194, "ID_IMGSEL", "");
    // 195 is selected too, but UI_KEEP_COLORS keeps the image's own colours.
    DeclareWidgets(1, 0, 0, 8.5, 10.4, 1.2, 1.2, "Icon_Archive", UI_BUTTON | UI_FONT_NONE | UI_KEEP_COLORS, 195,
                   "ID_IMGKEEP", "");
    // Right-aligned text with the image on the left.
    DeclareWidgets(1, 0, 0, 9.9, 10.4, 2.6, 1.2, "Icon_Settings2", btnRight | UI_ICON_LEFT, 196, "ID_IMGL",
                   "Left");
    // Left-aligned text with the image on the right.
    DeclareWidgets(1, 0, 0, 12.7, 10.4, 2.6, 1.2, "Icon_Settings2", btnLeft | UI_ICON_RIGHT, 197, "ID_IMGR",
                   "Right");
    // 198 is disabled by the test: the faint image.
    DeclareWidgets(1, 0, 0, 15.5, 10.4, 1.2, 1.2, "Icon_Archive", UI_BUTTON | UI_FONT_NONE, 198, "ID_IMGDIS", "");
    // 199 is an image on a label, also disabled by the test.
    DeclareWidgets(1, 0, 0, 17, 10.4, 1.2, 1.2, "Icon_Archive", UI_LABEL | UI_FONT_NONE, 199, "ID_IMGLBL", "");
    // A child: an LED attached to a button, drawn with it.
    DeclareWidgets(1, 0, 0, 18.5, 10.4, 3, 1.2, nullptr, btnLeft, 201, "ID_PARENT", "Parent");
    // UI_ATTACH ties this LED to the button declared just before it; it is placed inside the
    // parent's area and lit by the test.
    DeclareWidgets(1, 0, 0, 20.2, 10.75, 1.1, 0.5, nullptr, UI_LED | UI_FONT_SMALL | UI_ATTACH | 1, 202, "ID_CHILD",
                   "Child");

    // Blinking: a button, a label and an LED; the gallery is saved in both phases.
    DeclareWidgets(1, 0, 0, 0.5, 12.2, 2.4, 1, nullptr, btn, 211, "ID_BLB", "Blinks");
    // 212 takes part in the same blink set as 211, 213 and 214.
    DeclareWidgets(1, 0, 0, 3.1, 12.2, 2.4, 1, nullptr, UI_LABEL | UI_FONT_MEDIUM | UI_CENTER, 212, "ID_BLL",
                   "Blinking label");
    // 213 is lit by the test so that its blinking shows.
    DeclareWidgets(1, 0, 0, 5.7, 12.4, 2.4, 0.5, nullptr, UI_LED | UI_FONT_SMALL | 2, 213, "ID_BLED", "Blinking LED");
    // 214 is lit by the test; its round LED blinks with the button.
    DeclareWidgets(1, 0, 0, 8.3, 12.2, 2.4, 1, nullptr, btn | UI_LED_ROUND | UI_ICON_LEFT | 4, 214, "ID_BLRL",
                   "LED in button");
    // Closes the list of declarations.
    EndDeclarations();
  }
  // Short alias for declarations(), used by the loops that OR colours into the flags of the
  // widgets declared last.
  HVFdecl* decls() const { return declarations(); }
};

// Labels, value fields, scroll bars, LEDs, frames and bevels.
struct FieldsPage : HVFpage {
  // ShowPage finds this page by the name passed here.
  FieldsPage() : HVFpage("GalleryFields") {}
  void Declare() override {
    Clear();
    // Title label 300; 301..311 follow for the alignments.
    DeclareWidgets(1, 0, 0, 0.3, 0.1, 14, 0.7, nullptr, UI_LABEL | UI_FONT_BIG | UI_LEFT, 300, "ID_T",
                   "Labels, values, scroll bars, LEDs, frames and bevels");
    // The eleven alignments, each in a tinted box so that its placement shows.
    static const uint32_t kAlign[] = {UI_BOTTOMLEFT, UI_BOTTOMCENTER, UI_BOTTOMRIGHT, UI_LEFT, UI_CENTER, UI_RIGHT,
                                      UI_TOPLEFT, UI_TOPCENTER, UI_TOPRIGHT, UI_LEFT_ELLIPSIS, UI_LEFT_FIT};
    // Parallel to kAlign, one name per alignment; the last two are long so that the ellipsis and
    // the shrinking font have something to act on.
    static const char* const kAlignName[] = {"bottom left", "bottom centre", "bottom right", "left", "centre", "right",
                                             "top left", "top centre", "top right",
                                             "left with an ellipsis at the end of a long text",
                                             "left fit: a long text shrinks its font"};
    // Six boxes per row: i % 6 gives the column and i / 6 the row, so i = 7 lands at x 0.5 + 2.6 =
    // 3.1 and y 1 + 1.3 = 2.3; the test tints 301..311 white with alpha 160.
    for (int i = 0; i < 11; ++i) {
      // One widget per call, so each alignment keeps its own number 301 + i.
      DeclareWidgets(1, 0, 0, 0.5 + (i % 6) * 2.6, 1 + (i / 6) * 1.3, 2.4, 1.1, nullptr,
                     UI_LABEL | UI_FONT_MEDIUM | kAlign[i], 301 + i, "ID_AL", kAlignName[i]);
    }
    // Fonts TINY..BOOT, a shadow and a coloured text.
    DeclareWidgets(6, 2.6, 0, 0.5, 3.7, 2.4, 0.8, nullptr, UI_LABEL | UI_LEFT, 321, "ID_FONT", "Tiny", "Small",
                   "Medium", "Big", "Huge", "Boot", nullptr);
    // Parallel to the six texts of 321..326, which were declared without a font flag.
    static const uint32_t kFont[] = {UI_FONT_TINY, UI_FONT_SMALL, UI_FONT_MEDIUM, UI_FONT_BIG, UI_FONT_HUGE,
                                     UI_FONT_BOOT};
    // ORs each font into the matching label among the last six declared.
    for (int i = 0; i < 6; ++i) declarations()[count() - 6 + i].flags |= kFont[i];
    // 327 shows the shadow flag on a big label.
    DeclareWidgets(1, 0, 0, 16.1, 3.7, 3.6, 0.8, nullptr, UI_LABEL | UI_FONT_BIG | UI_LEFT | UI_SHADOW, 327,
                   "ID_SHAD", "Shadowed label");
    // 328 gets its red text colour from the test, not from flags.
    DeclareWidgets(1, 0, 0, 19.9, 3.7, 3.6, 0.8, nullptr, UI_LABEL | UI_FONT_BIG | UI_LEFT, 328, "ID_COL",
                   "Red text");
    // 329 is selected by the test.
    DeclareWidgets(1, 0, 0, 16.1, 1, 3.6, 1.1, nullptr, UI_LABEL | UI_FONT_MEDIUM | UI_CENTER, 329, "ID_SELL",
                   "Selected label");
    // 330 is disabled by the test.
    DeclareWidgets(1, 0, 0, 19.9, 1, 3.6, 1.1, nullptr, UI_LABEL | UI_FONT_MEDIUM | UI_CENTER, 330, "ID_DISL",
                   "Disabled label");

    // Value fields: numeric, text and choice parameters, a plain text, small, disabled,
    // busy 1 and 2, centred and right values, style 2.
    const uint32_t val = UI_VALUE | UI_FONT_SMALL;
    // 341..343 are bound in the test to numeric, text and choice parameters, which supply their
    // values; the rest get their text from SetText.
    DeclareWidgets(1, 0, 0, 0.5, 5, 3, 1.2, nullptr, val, 341, "ID_VNUM", "Numeric");
    // 342 shows the text parameter, set to "Job 17" by the test.
    DeclareWidgets(1, 0, 0, 3.7, 5, 3, 1.2, nullptr, val, 342, "ID_VTXT", "Text");
    // 343 shows the choice parameter, set to "Quality" by the test.
    DeclareWidgets(1, 0, 0, 6.9, 5, 3, 1.2, nullptr, val, 343, "ID_VCH", "Choice");
    // 344 has no parameter and gets "Free text" through SetText.
    DeclareWidgets(1, 0, 0, 10.1, 5, 3, 1.2, nullptr, val, 344, "ID_VPLAIN", "Plain text");
    // 345 uses the small flag and shows "12.5".
    DeclareWidgets(1, 0, 0, 13.3, 5, 3, 1.2, nullptr, val | UI_SMALL, 345, "ID_VSMALL", "Small");
    // 346 is disabled by the test; its box is probed against 344's.
    DeclareWidgets(1, 0, 0, 16.5, 5, 3, 1.2, nullptr, val, 346, "ID_VDIS", "Disabled");
    // 347 is busy state 1.
    DeclareWidgets(1, 0, 0, 0.5, 6.5, 3, 1.2, nullptr, val, 347, "ID_VB1", "Busy 1");
    // 348 is busy state 2.
    DeclareWidgets(1, 0, 0, 3.7, 6.5, 3, 1.2, nullptr, val, 348, "ID_VB2", "Busy 2");
    // 349 has its value centred.
    DeclareWidgets(1, 0, 0, 6.9, 6.5, 3, 1.2, nullptr, val | UI_CENTER, 349, "ID_VC", "Centred");
    // 350 has its value right-aligned.
    DeclareWidgets(1, 0, 0, 10.1, 6.5, 3, 1.2, nullptr, val | UI_RIGHT, 350, "ID_VR", "Right");
    // 351 is drawn in style 2.
    DeclareWidgets(1, 0, 0, 13.3, 6.5, 3, 1.2, nullptr, val | UI_ALTERNATE_SKIN, 351, "ID_VALT", "Style 2");
    // 352 is locked by level like the locked buttons.
    DeclareWidgets(1, 0, 0, 16.5, 6.5, 3, 1.2, nullptr, val | kLocked, 352, "ID_VLOCK", "Locked");
    // Without text for the golden picture.
    DeclareWidgets(1, 0, 0, 20, 5, 3, 0.7, nullptr, UI_VALUE | UI_FONT_NONE, 353, "ID_VGOLD", "");

    // Scroll bars: thumbs at the start, middle and end, nothing to scroll, disabled.
    DeclareWidgets(5, 0.6, 0, 0.5, 8, 0.4, 4, nullptr, UI_SCROLLBAR, 361, "ID_SV", "", nullptr);
    // Horizontal bars 371..375 step down by 0.6 instead of across.
    DeclareWidgets(5, 0, 0.6, 3.8, 8, 5, 0.4, nullptr, UI_SCROLLBAR, 371, "ID_SH", "", nullptr);

    // LEDs: colours 0..5 lit, unlit, small, right-aligned, disabled.
    DeclareWidgets(6, 0, 0.6, 9.5, 8, 2.4, 0.5, nullptr, UI_LED | UI_FONT_SMALL, 381, "ID_LED", "Grey (0)",
                   "Green (1)", "Red (2)", "Yellow (3)", "Blue (4)", "Light grey (5)", nullptr);
    // Colours 0..5 for 381..386; i starts at 0, so the grey LED's OR adds nothing.
    for (int i = 0; i < 6; ++i) declarations()[count() - 6 + i].flags |= static_cast<uint32_t>(i);
    // 387 is switched off with Select(0) in the test and probed against the green 382.
    DeclareWidgets(1, 0, 0, 12.2, 8, 2.4, 0.5, nullptr, UI_LED | UI_FONT_SMALL | 1, 387, "ID_LEDOFF", "Unlit");
    // 388 uses colour 2 and the small flag.
    DeclareWidgets(1, 0, 0, 12.2, 8.6, 2.4, 0.5, nullptr, UI_LED | UI_FONT_SMALL | UI_SMALL | 2, 388, "ID_LEDSM",
                   "Small");
    // Numbered 391, out of order, and disabled by the test.
    DeclareWidgets(1, 0, 0, 12.2, 9.2, 2.4, 0.5, nullptr, UI_LED | UI_FONT_SMALL | 1, 391, "ID_LEDDIS", "Disabled");
    // LEDs at the right end are moved left so that the LED ends where it was declared.
    DeclareWidgets(1, 0, 0, 14.4, 9.8, 2.4, 0.5, nullptr, UI_LED | UI_FONT_SMALL | UI_RIGHT | 3, 389, "ID_LEDR",
                   "Right");
    // With UI_BOTTOMCENTER, 390 shows another alignment applied to an LED.
    DeclareWidgets(1, 0, 0, 14.4, 10.4, 2.4, 0.5, nullptr, UI_LED | UI_FONT_SMALL | UI_BOTTOMCENTER | 4, 390,
                   "ID_LEDBC", "LED at the end");

    // Frames: style 1 and 2, empty and filled, with a caption and with an LED.
    DeclareWidgets(1, 0, 0, 15.6, 8.4, 3.6, 1.6, nullptr, UI_FRAME | UI_FONT_MEDIUM, 0, "ID_FR1", "Style 1");
    // Frames take number 0; the test never looks them up.
    DeclareWidgets(1, 0, 0, 20, 8.4, 3.6, 1.6, nullptr, UI_FRAME | UI_FONT_MEDIUM | UI_ALTERNATE_SKIN, 0, "ID_FR2",
                   "Style 2");
    // A filled frame carrying a round LED in colour 1.
    DeclareWidgets(1, 0, 0, 15.6, 10.9, 3.6, 1.6, nullptr, UI_FRAME | UI_FONT_MEDIUM | UI_FILLED | UI_LED_ROUND | 1,
                   0, "ID_FR3", "Filled, LED");
    // A filled style 2 frame without a caption.
    DeclareWidgets(1, 0, 0, 20, 10.9, 3.6, 1.6, nullptr, UI_FRAME | UI_FONT_NONE | UI_FILLED | UI_ALTERNATE_SKIN,
                   0, "ID_FR4", "");
    // Closes the list of declarations.
    EndDeclarations();
  }
  // Bevels (drawn by pages into their background): styles 1..3, empty and filled.
  void DrawBackground(HVFwnd* window) override {
    // The base background is drawn first, so the bevels and their texts end up on top of it.
    HVFpage::DrawBackground(window);
    // Bevels go into the background bitmap, not into widgets, so they have no numbers and sit at
    // pixel positions.
    HVFdc& dc = window->BackgroundDc();
    // All six bevel captions use the small font selected here.
    dc.SelectFont(UI_FONT_SMALL);
    // Three rows by style and two columns, empty then filled.
    for (int style = 1; style <= 3; ++style) {
      for (int filled = 0; filled < 2; ++filled) {
        // Style 2 filled, for example, is at x 270 and y 910; each bevel is 210 by 50 pixels with
        // 20 pixels between columns and rows.
        int x = 40 + (filled ? 230 : 0), y = 840 + (style - 1) * 70;
        // Draws the bevel in the given style, filled or empty.
        dc.DrawBevel(x, y, 210, 50, style, filled != 0);
        // 40 bytes hold the longest caption, "Bevel 3 filled", with room to spare.
        char text[40];
        // Builds the caption from the style number and the filled state.
        std::snprintf(text, sizeof text, "Bevel %d %s", style, filled ? "filled" : "empty");
        // Black caption centred inside the bevel's own rectangle.
        dc.DrawText(std::string_view(text), x, y, 210, 50, UI_CENTER, 0x000000);
      }
    }
  }
};

// Golden comparisons live in this fixture, which derives from DefaultSkinTest; ScreenshotPath is
// used through it.
class Gallery : public DefaultSkinTest {
 protected:

  // Compares the screen's rectangle with the golden picture `name`: a pixel differs when a
  // channel is more than 32 levels off, and at most 1 in 500 pixels may differ (room for
  // the rounding and antialiasing of another scaler; a wrong image, state or a thumb moved
  // by a few pixels changes more). With BREVANT_UPDATE_GOLDEN=1 the picture is written
  // instead.
  static void ExpectGolden(platform::WindowHeadless& window, const char* name, int x, int y, int w, int h) {
    // The rectangle must lie inside the screen: rows are read with kW as the stride, and nothing
    // is clipped.
    const uint32_t* screen = window.Screen();
    // The crop bitmap is deleted on both the update path and the compare path.
    HVFbitmap* crop = HVFbitmap::Create(w, h);
    ASSERT_NE(crop, nullptr);
    // Alpha is forced to 0xFF, so the saved picture is opaque whatever alpha bytes the screen
    // holds.
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) crop->SetPixel(col, row, 0xFF000000u | screen[(y + row) * kW + x + col]);
    // Goldens are read from the source tree, not the build tree, so an update changes files that
    // are kept with the sources.
    std::string golden = std::string(BREVANT_SOURCE_DIR) + "/tests/ui/golden/" + name + ".png";
    const char* update = std::getenv("BREVANT_UPDATE_GOLDEN");
    // Only the exact value "1" switches to writing; any other value compares.
    if (update && std::string(update) == "1") {
      std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
      // The picture is written and the function returns without comparing.
      EXPECT_TRUE(crop->SavePng(golden)) << golden;
      delete crop;
      return;
    }
    // The actual crop is saved on every comparison, so a failure message can point at it.
    EXPECT_TRUE(crop->SavePng(ScreenshotPath(std::string("gallery_actual_") + name + ".png")));
    platform::RgbImage ref;
    std::string error;
    // LoadRgbImage yields three bytes per pixel in row-major order.
    bool loaded = platform::LoadRgbImage(golden, ref, error);
    EXPECT_TRUE(loaded) << golden << ": " << error << " (BREVANT_UPDATE_GOLDEN=1 writes it)";
    // A size mismatch is reported here and skips the pixel comparison below.
    if (loaded) {
      EXPECT_EQ(ref.width, w) << name;
      EXPECT_EQ(ref.height, h) << name;
    }
    if (loaded && ref.width == w && ref.height == h) {
      int differing = 0, worst = 0;
      for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
          uint32_t p = crop->Pixel(col, row);
          // Offset of pixel (col, row) in the three-byte-per-pixel golden data.
          const uint8_t* q = &ref.pixels[(static_cast<size_t>(row) * w + col) * 3];
          // A pixel's difference is its largest channel difference.
          int d = std::max({std::abs(static_cast<int>(R(p)) - q[0]), std::abs(static_cast<int>(G(p)) - q[1]),
                            std::abs(static_cast<int>(B(p)) - q[2])});
          // The largest difference is kept only for the failure message.
          worst = std::max(worst, d);
          // A difference of exactly 32 is still within tolerance.
          if (d > 32) ++differing;
        }
      }
      // Integer division: a 100 by 50 region allows 5000 / 500 = 10 differing pixels, and any
      // region under 500 pixels allows none.
      EXPECT_LE(differing, w * h / 500) << name << ": " << differing << " of " << w * h
                                        << " pixels differ (largest channel difference " << worst
                                        << "); the drawing is in build/tests/screenshots/gallery_actual_" << name
                                        << ".png";
    }
    // The crop's last use is the comparison above.
    delete crop;
  }

};

// Draws the buttons page with every state set, saves two screenshots in the two blink phases,
// checks that some probes differ and compares the text-free faces with a golden.
TEST_F(Gallery, EveryButtonStateIndicatorAndBehaviour) {
  platform::WindowOptions o;
  o.headless = true;
  // With the manual clock, time moves only through Tick, so the blink phase is fixed while each
  // picture is saved.
  o.manualClock = true;
  platform::WindowHeadless window(o);
  static const char* const kChoices[] = {"Fast", "Quality", nullptr};
  uint8_t choice = 0, bound = 1;
  // Binds widget 186 to a choice parameter using kChoices; the list ends at nullptr.
  HVFparm choiceParm("", 0, 0, 0, &choice, 186, kChoices);
  // Binds widget 187 to a numeric parameter.
  HVFparm boundParm("", 0, 1, 1, &bound, 187);
  GalleryPanel panel;
  ButtonsPage page;
  // The first two numbers must equal kW and kH, because the probes index the screen with kW.
  panel.SetScreen(kW, kH, 24, 18);
  // The panel draws into the headless window from here on.
  ASSERT_TRUE(panel.Start(&window));
  // Shows the page declared by ButtonsPage.
  panel.ShowPage("GalleryButtons");

  // For both styles: base disabled, base+1 left enabled, base+2 pressed by the touch below (style
  // 1) or by busy (style 2), base+3 busy 1, base+4 busy 2, base+5 selected.
  for (int base : {101, 111}) {
    // Disables only the base widget; the number list ends at 0.
    panel.EnableWidgets(false, base, 0);
    panel.FindWidget(base + 3)->SetBusy(1);
    panel.FindWidget(base + 4)->SetBusy(2);
    panel.FindWidget(base + 5)->Select(1);
  }
  // 113 is style 2's "Pressed" button.
  panel.FindWidget(113)->SetBusy(1);  // style 2 "pressed": the pressed face through the busy state
  // The text-free faces have no pressed slot, so their offsets are one lower: base disabled, +1
  // enabled, +2 pressed face, +3 hilight face, +4 selected.
  for (int base : {121, 131}) {
    panel.EnableWidgets(false, base, 0);
    panel.FindWidget(base + 2)->SetBusy(1);
    panel.FindWidget(base + 3)->SetBusy(2);
    panel.FindWidget(base + 4)->Select(1);
  }
  // Lights the horizontal and vertical bars, "Low 1" (156) and the three-state widgets 162 and 166
  // at level 1.
  for (int n : {141, 142, 143, 144, 151, 152, 153, 154, 156, 162, 166}) panel.FindWidget(n)->Select(1);
  // Level 2 for "Low 2" (157) and the three-state widgets 163 and 167.
  for (int n : {157, 163, 167}) panel.FindWidget(n)->Select(2);
  // Lights 171..177: the five round LEDs, the left LED and the small right LED; 178 stays unlit.
  for (int n = 171; n <= 177; ++n) panel.FindWidget(n)->Select(1);
  // Selected image shown as a silhouette.
  panel.FindWidget(194)->Select(1);
  // Selected image keeping its own colours.
  panel.FindWidget(195)->Select(1);
  // Lights the attached child LED.
  panel.FindWidget(202)->Select(1);
  // Lights the blinking LED so that its blinking shows.
  panel.FindWidget(213)->Select(1);
  // Lights the round LED in the blinking button.
  panel.FindWidget(214)->Select(1);
  // Disables the image button and the image label; the list ends at 0.
  panel.EnableWidgets(false, 198, 199, 0);
  // 211..214 blink together; the list ends at 0.
  panel.SetBlink(1, 211, 212, 213, 214, 0);

  TouchDriver touch(window);
  // 103 is style 1's "Pressed" button.
  HVFwidget* pressed = panel.FindWidget(103);
  // Pressing 20 pixels inside the widget's corner lands on 103 itself; the finger stays down until
  // the release at the end of the test.
  touch.press(pressed->x + 20, pressed->y + 20, 100);  // the finger stays down: drawn pressed
  // First picture, taken before any tick.
  ASSERT_TRUE(window.SaveScreenPng(ScreenshotPath("gallery_buttons.png")));
  // One tick with the manual clock turns the blink phase, so this second picture shows the other
  // phase.
  panel.Tick(1);  // the blink phase turns
  ASSERT_TRUE(window.SaveScreenPng(ScreenshotPath("gallery_buttons_blink.png")));
  // The phase after the first tick.
  bool blinkHidden = panel.FindWidget(211)->blinkPhase;
  panel.Tick(1);
  // A second tick must flip the phase again, so the first picture and the second one differ.
  EXPECT_NE(panel.FindWidget(211)->blinkPhase, blinkHidden) << "the two pictures show both blink phases";
  // Lifts the finger that has held 103 pressed since the press.
  touch.release(200);

  // Probes that hold whatever the skin looks like: the pictures differ where they must.
  const uint32_t* s = window.Screen();
  // Reads the screen pixel at an offset from a widget's top-left corner.
  auto at = [&](int number, int dx, int dy) {
    HVFwidget* w = panel.FindWidget(number);
    return s[(w->y + dy) * kW + w->x + dx];
  };
  // Top middle of a widget, 6 pixels down; on the text-free faces this is pure face colour.
  auto face = [&](int number) { return at(number, panel.FindWidget(number)->width / 2, 6); };
  // 121 is disabled and 122 is left enabled.
  EXPECT_NE(face(121), face(122)) << "disabled and enabled faces";
  EXPECT_NE(face(122), face(123)) << "enabled and pressed faces";
  // 123 is busy 1 (pressed face) and 124 is busy 2 (hilight face).
  EXPECT_NE(face(123), face(124)) << "pressed and hilight faces";
  // Both are disabled faces, one in each style.
  EXPECT_NE(face(121), face(131)) << "style 1 and style 2";
  // Green bar lit (141) against green unlit (145), probed at the same spot.
  EXPECT_NE(at(141, 6, 8), at(145, 6, 8)) << "a lit bar and an unlit one";
  // At level 1 (162) only the first bar is lit; at level 2 (163) the second bar is lit as well.
  EXPECT_NE(at(162, 6, 14), at(163, 6, 14)) << "the second bar lights at level 2";

  // The rectangle spans both rows of text-free faces, 121..125 and 131..135.
  ExpectGolden(window, "button_faces", panel.FindWidget(121)->x, panel.FindWidget(121)->y,
               panel.FindWidget(135)->x + panel.FindWidget(135)->width - panel.FindWidget(121)->x,
               panel.FindWidget(135)->y + panel.FindWidget(135)->height - panel.FindWidget(121)->y);
  // Ends the panel's use of the window before the locals are destroyed.
  panel.DestroyWindow();
}

// Draws the fields page, saves it, probes scroll thumbs, field boxes and LEDs, and compares a
// value field and the scroll bars with goldens.
TEST_F(Gallery, LabelsValuesScrollBarsLedsFramesAndBevels) {
  platform::WindowOptions o;
  o.headless = true;
  o.manualClock = true;
  platform::WindowHeadless window(o);
  double width = 1650;
  // Binds widget 341 to the numeric parameter `width`, displayed with the given format.
  HVFparm numParm("", 0, 1650, 3200, &width, 341, "%.0lf mm");
  char name[HVFparm::kTextSize] = "Job 17";
  // Binds widget 342 to the text in `name`.
  HVFparm textParm("", "Job 17", name, 342);
  static const char* const kModes[] = {"Fast", "Quality", "Fine", nullptr};
  uint8_t mode = 1;
  // Binds widget 343 to `mode`, which indexes kModes and is set to 1, "Quality".
  HVFparm modeParm("", 0, 1, 0, &mode, 343, kModes);
  GalleryPanel panel;
  FieldsPage page;
  panel.SetScreen(kW, kH, 24, 18);
  ASSERT_TRUE(panel.Start(&window));
  panel.ShowPage("GalleryFields");

  // Tints the eleven alignment boxes white with alpha 160, so each text's placement shows against
  // its box.
  for (int n = 301; n <= 311; ++n) panel.FindWidget(n)->SetColor(255, 255, 255, 160);
  panel.FindWidget(328)->SetTextColor(200, 0, 0);
  panel.FindWidget(329)->Select(1);
  // Disables the label 330, the field 346, the LED 391 and the last scroll bar of each direction
  // (365 and 375); the list ends at 0.
  panel.EnableWidgets(false, 330, 346, 391, 365, 375, 0);
  panel.FindWidget(344)->SetText("Free text");
  panel.FindWidget(345)->SetText("12.5");
  panel.FindWidget(346)->SetText("Off");
  panel.FindWidget(347)->SetText("Working");
  // Busy state 1 on 347.
  panel.FindWidget(347)->SetBusy(1);
  panel.FindWidget(348)->SetText("Working");
  // Busy state 2 on 348.
  panel.FindWidget(348)->SetBusy(2);
  panel.FindWidget(349)->SetText("Centre");
  panel.FindWidget(350)->SetText("Right");
  panel.FindWidget(351)->SetText("Style 2");
  panel.FindWidget(352)->SetText("Locked");
  // 353 is the text-free golden field; it gets a single space rather than words.
  panel.FindWidget(353)->SetText(" ");
  // Vertical and horizontal: start, middle, end, nothing to scroll, disabled.
  for (int base : {361, 371}) {
    // Position 0 of 10 with 4 in view: the start.
    panel.FindWidget(base)->SetScroll(0, 4, 10);
    // Position 3 of 10 with 4 in view: the middle.
    panel.FindWidget(base + 1)->SetScroll(3, 4, 10);
    // Position 6 of 10 with 4 in view: the end.
    panel.FindWidget(base + 2)->SetScroll(6, 4, 10);
    // 10 in view of 5: nothing to scroll.
    panel.FindWidget(base + 3)->SetScroll(0, 10, 5);
    // Position 2 of 10 with 4 in view, on the bar that is disabled.
    panel.FindWidget(base + 4)->SetScroll(2, 4, 10);
  }
  // The only LED switched off.
  panel.FindWidget(387)->Select(0);
  ASSERT_TRUE(window.SaveScreenPng(ScreenshotPath("gallery_fields.png")));

  const uint32_t* s = window.Screen();
  auto at = [&](int number, int dx, int dy) {
    HVFwidget* w = panel.FindWidget(number);
    return s[(w->y + dy) * kW + w->x + dx];
  };
  // The thumb moves with the position; an enabled field's box differs from a disabled one.
  HVFwidget* top = panel.FindWidget(361);
  // Both reads use 361's thumb offset, 4 pixels in: that pixel lies in 361's thumb, while 363's
  // thumb sits at the end.
  EXPECT_NE(at(361, top->width / 2, top->thumbOffset + 4), at(363, top->width / 2, top->thumbOffset + 4));
  EXPECT_GT(panel.FindWidget(363)->thumbOffset, panel.FindWidget(362)->thumbOffset);
  EXPECT_EQ(panel.FindWidget(364)->thumbLength, 0) << "nothing to scroll: no thumb";
  // 344 is enabled and 346 disabled; both are probed near their bottom-left corner.
  HVFwidget* f = panel.FindWidget(344);
  EXPECT_NE(at(344, 4, f->height - 4), at(346, 4, f->height - 4)) << "enabled and disabled field boxes";
  // Green 382 against 387, both colour 1, with 387 switched off.
  EXPECT_NE(at(382, 8, 12), at(387, 8, 12)) << "a lit LED and an unlit one";

  HVFwidget* v = panel.FindWidget(353);
  // The rectangle has a 4-pixel margin on every side of 353, which must stay inside the screen.
  ExpectGolden(window, "value_field", v->x - 4, v->y - 4, v->width + 8, v->height + 8);
  HVFwidget* sv = panel.FindWidget(361);
  HVFwidget* svEnd = panel.FindWidget(365);
  // From 361 to the right edge of 365, with a 2-pixel margin; all five bars share 361's height.
  ExpectGolden(window, "scroll_bars_vertical", sv->x - 2, sv->y - 2, svEnd->x + svEnd->width - sv->x + 4,
               sv->height + 4);
  HVFwidget* sh = panel.FindWidget(371);
  HVFwidget* shEnd = panel.FindWidget(373);
  // Covers only the first three horizontal bars, 371..373.
  ExpectGolden(window, "scroll_bars_horizontal", sh->x - 2, sh->y - 2, sh->width + 4,
               shEnd->y + shEnd->height - sh->y + 4);
  // Ends the panel's use of the window before the locals are destroyed.
  panel.DestroyWindow();
}

}  // namespace
