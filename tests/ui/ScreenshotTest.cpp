// Pictures of the toolkit drawn with the default skin that the build generates, saved into
// build/tests/screenshots for people to look at, with pixel probes for what must hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/core/HVFparm.h"
#include "framework/draw/HVFskin.h"
#include "framework/platform/Process.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/HVFwidget.h"
#include "tests/support/DefaultSkinTest.h"
#include "tests/support/TouchDriver.h"
#include "tests/ui/UiFixture.h"

namespace {

// Execute is overridden with an empty body, so touches on the demo page start no actions while the
// test presses buttons.
struct DemoPanel : HVFpanel {
  void Execute(int, intptr_t, int) override {}
};

struct DemoPage : HVFpage {
  DemoPage() : HVFpage("Demo") {}
  void Declare() override {
    Clear();
    DeclareWidgets(1, 0, 0, 0.5, 0.2, 10, 1, nullptr, UI_LABEL | UI_FONT_HUGE | UI_LEFT | UI_SHADOW, 301,
                   "ID_TITLE", "Touch toolkit");
    DeclareWidgets(1, 0, 0, 0.5, 1.8, 7, 6, nullptr, UI_FRAME | UI_FONT_MEDIUM, 0, "ID_F1", "Buttons");
    // Three buttons from one declaration: the test reaches the second and third as widgets 311 and
    // 312, so the ids run on from 310.
    DeclareWidgets(3, 0, 1.2, 1, 2.3, 3, 1, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, 310, "ID_B",
                   "Start", "Pause", "Stop", nullptr);
    DeclareWidgets(1, 0, 0, 4.3, 6, 2.7, 1.2, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER | UI_SHADOW, 313,
                   "ID_SH", "Shadow");
    DeclareWidgets(1, 0, 0, 4.3, 2.3, 2.7, 1, nullptr, UI_BUTTON | UI_FONT_SMALL | UI_LEFT | 1, 314, "ID_IND",
                   "Indicator");
    DeclareWidgets(1, 0, 0, 4.3, 3.5, 2.7, 1, nullptr, UI_BUTTON | UI_FONT_SMALL | UI_CENTER | UI_HOLD_ON, 315,
                   "ID_HOLD", "Hold 3 s");
    DeclareWidgets(1, 0, 0, 1, 6, 3, 1.2, nullptr, UI_BUTTON | UI_FONT_SMALL | UI_CENTER, 316, "ID_TWO",
                   "Title line\nMain text");
    DeclareWidgets(1, 0, 0, 8.5, 1.8, 7, 6, nullptr, UI_FRAME | UI_FONT_MEDIUM | UI_LED_ROUND | 1, 0, "ID_F2",
                   "Values");
    // The ids 320 and 321 are the ones the test passes to its two HVFparm objects, which is what
    // ties these value fields to the width and mode variables.
    DeclareWidgets(1, 0, 0, 9, 2.3, 3, 1.2, nullptr, UI_VALUE | UI_FONT_SMALL, 320, "ID_V1", "Media width");
    DeclareWidgets(1, 0, 0, 12.3, 2.3, 3, 1.2, nullptr, UI_VALUE | UI_FONT_SMALL, 321, "ID_V2", "Mode");
    DeclareWidgets(1, 0, 0, 9, 4, 3, 0.5, nullptr, UI_LED | UI_FONT_SMALL | UI_BOTTOMLEFT | 1, 322, "ID_L1", "Ready");
    DeclareWidgets(1, 0, 0, 12, 4.6, 3, 0.5, nullptr, UI_LED | UI_FONT_SMALL | UI_RIGHT | 2, 323, "ID_L2", "Error");
    DeclareWidgets(1, 0, 0, 12.3, 4, 3, 1, nullptr, UI_LABEL | UI_FONT_SMALL | UI_LEFT_ELLIPSIS, 324, "ID_EL",
                   "A very long job name that does not fit its label");
    DeclareWidgets(1, 0, 0, 12.3, 5, 3, 1, nullptr, UI_LABEL | UI_FONT_HUGE | UI_LEFT_FIT, 325, "ID_FIT",
                   "Fitted label text");
    // One tall, narrow scrollbar and one wide, flat one; the test sets their positions through ids
    // 330 and 331.
    DeclareWidgets(1, 0, 0, 16.5, 1.8, 0.4, 6, nullptr, UI_SCROLLBAR, 330, "ID_SCROLL", "");
    DeclareWidgets(1, 0, 0, 17.5, 1.8, 6, 0.4, nullptr, UI_SCROLLBAR, 331, "ID_HSCROLL", "");
    DeclareWidgets(1, 0, 0, 17.5, 3, 3, 1, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER | UI_ALTERNATE_SKIN, 332,
                   "ID_ALT", "Style 2");
    // Declared enabled here; the test disables id 333 after the page is shown.
    DeclareWidgets(1, 0, 0, 17.5, 4.2, 3, 1, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, 333, "ID_DIS",
                   "Disabled");
    EndDeclarations();
  }
};

class Screenshot : public DefaultSkinTest {
 protected:
};

TEST_F(Screenshot, DemoPageAndBlurredOverlay) {
  platform::WindowOptions o;
  o.headless = true;
  o.manualClock = true;
  platform::WindowHeadless window(o);
  double width = 1650;
  // The value 1650 goes through the "%.0lf mm" format, so field 320 should read 1650 mm.
  HVFparm widthParm("", 0, 1650, 3200, &width, 320, "%.0lf mm");
  static const char* const kModes[] = {"Fast", "Quality", "Fine", nullptr};
  uint8_t mode = 1;
  // The mode list ends in nullptr, and mode 1 picks its second entry, Quality.
  HVFparm modeParm("", 0, 1, 0, &mode, 321, kModes);
  DemoPanel panel;
  DemoPage page;
  // The 1920 width here is the row stride that the pixel probe below uses to index Screen().
  panel.SetScreen(1920, 1080, 24, 18);
  ASSERT_TRUE(panel.Start(&window));
  // The name must match the one DemoPage passes to HVFpage.
  panel.ShowPage("Demo");
  panel.FindWidget(311)->Select(1);
  panel.FindWidget(314)->Select(1);
  panel.FindWidget(330)->SetScroll(3, 4, 10);
  panel.FindWidget(331)->SetScroll(1, 5, 8);
  panel.EnableWidgets(false, 333, 0);
  TouchDriver touch(window);
  // The press lands 20 pixels inside the Stop button and is released only after the first PNG is
  // saved, so the picture shows the button held down.
  touch.press(panel.FindWidget(312)->x + 20, panel.FindWidget(312)->y + 20, 100);  // held: drawn pressed
  ASSERT_TRUE(window.SaveScreenPng(ScreenshotPath("ui_demo_page.png")));
  touch.release(200);

  // The background picture shows where nothing is drawn; a button face where a button is.
  HVFwidget* start = panel.FindWidget(310);
  // Row times 1920 plus column: a pixel 3 pixels inside Start at mid-height is compared with
  // (1900, 1079), which is 1079 × 1920 + 1900 = 2073580, a corner where the page declares nothing.
  EXPECT_NE(window.Screen()[(start->y + start->height / 2) * 1920 + start->x + 3], window.Screen()[1079 * 1920 + 1900]);

  // An overlay: the screen frozen and blurred, a box with a soft shadow.
  HVFcanvas box;
  ASSERT_TRUE(box.CreateBuffers(1920, 1080));
  box.SetPresentTarget(&window, panel.handle());
  box.SnapshotBackground(10, nullptr, 0, 0, 0, 0);
  HVFdc& dc = box.BackgroundDc();
  // The shadow comes first so that the popup ground and frame, drawn on the same 600 × 400
  // rectangle, cover its inner part and leave only the soft edge outside.
  dc.DrawRectShadow(660, 340, 600, 400, 10, 1, 255);
  dc.DrawFrameImage(660, 340, 600, 400, HVFskin::PopupGround(), 255);
  dc.DrawFrameImage(660, 340, 600, 400, HVFskin::PopupFrame(), 255);
  dc.SelectFont(UI_FONT_BIG);
  // The title gets a 60-pixel band 40 pixels below the box top.
  dc.DrawText(std::string_view("Information"), 660, 380, 600, 60, UI_CENTER, 0x000000);
  dc.SelectFont(UI_FONT_MEDIUM);
  // The body text is inset 40 pixels on each side (700 to 1220 within 660 to 1260), so the long
  // sentence has to be cut by the left ellipsis.
  dc.DrawText(std::string_view("The job was stored on all members of the disk array."), 700, 470, 520, 60,
              UI_LEFT_ELLIPSIS, 0x202020);
  // The drawing goes to the window only through RestoreBackground followed by Present, and the
  // second PNG is saved after both have run.
  box.RestoreBackground(0, 0, 0, 0);
  box.Present(0, 0, 0, 0);
  ASSERT_TRUE(window.SaveScreenPng(ScreenshotPath("ui_overlay_blur.png")));
  // Tears down the panel's window while the headless window it was started on still exists.
  panel.DestroyWindow();
}

}  // namespace
