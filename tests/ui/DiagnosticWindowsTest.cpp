// The log window (slide-in, live lines, freezing, parking) and the UI editor (selection,
// arrow keys, edge drags, row clicks, saved layout applied at the next start), driven
// through a headless panel with the touch driver.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Process.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFlogwnd.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/UIeditor.h"
#include "tests/support/TouchDriver.h"
#include "tests/ui/UiFixture.h"

namespace {

struct ServiceHost : HVFuiHost {
  int level = 5;
  int UserLevel() override { return level; }
};

struct DiagPanel : HVFpanel {
  int executed = 0;
  void Execute(int, intptr_t, int) override { ++executed; }
};

struct DiagPage : HVFpage {
  explicit DiagPage(const char* n) : HVFpage(n) {}
  std::function<void(DiagPage&)> declare;
  void Declare() override {
    Clear();
    if (declare) declare(*this);
    EndDeclarations();
  }
};

class DiagnosticWindowsTest : public UiFolderTest {
 protected:
  void SetUp() override {
    UiFolderTest::SetUp();
    const char* argv[] = {"test", "-no_logs"};
    platform::SetCommandLine(2, const_cast<char**>(argv));
    HVFparm::Reset();
    std::ofstream f("Skins/Default/Fonts.txt");
    f << "DEFAULT,DejaVu Sans,18\nTINY,DejaVu Sans,12\nSMALL,DejaVu Sans,15\nMEDIUM,DejaVu Sans,20\n";
    f.close();
    WritePicture("Skins/Default/BackGround.png", 4, 4, 0xFFD8DCE0u);
    HVFuiHost::Set(&host_);
    panel_.SetScreen(1920, 1080, 24, 18);
    page_.declare = [](DiagPage& p) {
      p.DeclareWidgets(1, 0, 0, 2, 3, 3, 1, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, 120, "ID_MOVE", "Move me");
      p.DeclareWidgets(1, 0, 0, 8, 3, 3, 1, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_LEFT_FIT, 121, "ID_OTHER", "Other");
    };
    ASSERT_TRUE(panel_.Start(&window_));
    panel_.ShowPage("DiagPage");
  }
  void TearDown() override {
    panel_.ReleaseDiagnostics();
    HVFuiHost::Set(nullptr);
    panel_.DestroyWindow();
    HVFfont::ClearSlots();
    HVFparm::Reset();
    UiFolderTest::TearDown();
  }
  static platform::WindowOptions Options() {
    platform::WindowOptions o;
    o.headless = true;
    o.manualClock = true;
    return o;
  }
  // Any pixel of the screen rectangle that is not the colour `c`.
  bool Differs(int x, int y, int w, int h, uint32_t c) {
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) {
        if ((window_.Screen()[j * window_.width() + i] & 0xFFFFFF) != (c & 0xFFFFFF)) return true;
      }
    }
    return false;
  }
  void SwipeToLog() {
    uint64_t t = touch_.now() + 10;
    touch_.press(1500, 500, t);
    touch_.move(1300, 505, t + 20);
    touch_.move(1100, 505, t + 40);
    touch_.release(t + 60);
  }
  void Key(uint32_t key, uint32_t modifiers = 0) {
    uint64_t t = touch_.now() + 10;
    window_.InjectKey(key, t, modifiers);
    touch_.wait(t);
  }

  platform::WindowHeadless window_{Options()};
  DiagPanel panel_;
  DiagPage page_{"DiagPage"};
  ServiceHost host_;
  TouchDriver touch_{window_};
};

TEST_F(DiagnosticWindowsTest, LogWindowShowsLinesOfOtherThreadsFreezesAndResumes) {
  HVFlogwnd* log = panel_.LogWindow();
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(log->SlidIn());
  for (int i = 0; i < 150; ++i) theLog().Write(0, "Filler line %d of the log window test", i);
  SwipeToLog();
  ASSERT_TRUE(log->SlidIn());
  EXPECT_TRUE(log->ButtonsShown());  // a service level
  EXPECT_EQ(log->ButtonCaptions(), (std::vector<std::string>{"HVFauto Monitor", "HVFphase Monitor", "Insert marker", "Close log"}));

  // A line from another thread is on the screen at most 100 ms later, as the last row.
  std::thread([] { theLog().Write(0, "Written by another thread"); }).join();
  uint32_t written = theLog().WriteCount();
  touch_.wait(touch_.now() + 100);
  EXPECT_EQ(log->DrawnCount(), written);
  int lines = log->Lines();
  int lastRow = lines - 1 - log->FirstLine();
  ASSERT_EQ(lastRow, log->LinesPerPage() - 1);
  EXPECT_TRUE(Differs(log->TextX(), lastRow * 12, 200, 12, 0x000000));
  window_.SaveScreenPng(ScreenshotPath("log_window_slid_in.png"));

  // Dragging down by ten rows scrolls back ten lines and freezes the view: new lines
  // neither move it nor redraw it.
  int endFirst = log->FirstLine();
  uint64_t t = touch_.now() + 10;
  touch_.press(600, 400, t);
  touch_.move(600, 460, t + 20);
  touch_.move(600, 520, t + 40);
  touch_.release(t + 60);
  EXPECT_TRUE(log->Frozen());
  EXPECT_EQ(log->FirstLine(), endFirst - 10);
  uint32_t drawn = log->DrawnCount();
  std::thread([] { theLog().Write(0, "While frozen"); }).join();
  touch_.wait(touch_.now() + 300);
  EXPECT_EQ(log->FirstLine(), endFirst - 10);
  EXPECT_EQ(log->DrawnCount(), drawn);

  // A double tap resumes at the end, with the line written meanwhile.
  t = touch_.now() + 500;
  touch_.tap(600, 400, t);
  touch_.tap(600, 400, t + 120);
  EXPECT_FALSE(log->Frozen());
  EXPECT_EQ(log->FirstLine(), log->Lines() - log->LinesPerPage());
  EXPECT_EQ(log->DrawnCount(), theLog().WriteCount());

  // "Insert marker" writes a dashed line; "Close log" parks the window and the panel shows again.
  t = touch_.now() + 500;
  touch_.tap(1920 - 155 + 20, 5 + 2 * 40 + 10, t);
  EXPECT_EQ(std::string(theLog().EntryAt(theLog().WriteCount() - 1).text), std::string(100, '-'));
  touch_.tap(1920 - 155 + 20, 1080 - 40 + 10, t + 500);
  touch_.wait(t + 600);
  EXPECT_FALSE(log->SlidIn());
  EXPECT_FALSE(Differs(1000, 600, 50, 50, 0xD8DCE0));  // the panel's background is back
}

TEST_F(DiagnosticWindowsTest, LogWindowParksOnASwipeToTheRight) {
  HVFlogwnd* log = panel_.LogWindow();
  SwipeToLog();
  ASSERT_TRUE(log->SlidIn());
  uint64_t t = touch_.now() + 500;
  touch_.press(300, 500, t);
  touch_.move(450, 500, t + 20);
  EXPECT_TRUE(log->SlidIn());
  touch_.move(520, 500, t + 40);
  EXPECT_FALSE(log->SlidIn());
  touch_.release(t + 60);
  // With the swipe switched off the panel keeps the finger.
  panel_.swipeToLog = false;
  SwipeToLog();
  EXPECT_FALSE(log->SlidIn());
}

TEST_F(DiagnosticWindowsTest, EditorMovesAWidgetWithTheArrowKeysAndTheSavedLayoutAppliesAtTheNextStart) {
  UIeditor* ed = panel_.Editor();
  ASSERT_NE(ed, nullptr);
  Key(platform::kKeyF1 + 3);
  ASSERT_TRUE(ed->Active());
  EXPECT_TRUE(ed->IsOpen());
  EXPECT_TRUE(ed->Option(UIeditor::kShowBorders));
  EXPECT_EQ(ed->x(), 1920 - 190 - 10);  // the log half is off the screen: kept at the right edge

  // A press selects the widget without running it.
  HVFwidget* w = panel_.FindWidget(120);
  ASSERT_EQ(w->x, 2 * 79 + 12);
  touch_.tap(w->x + 40, w->y + 25, touch_.now() + 10);
  EXPECT_EQ(ed->Selected(), 120);
  EXPECT_EQ(panel_.executed, 0);

  for (int i = 0; i < 3; ++i) Key(platform::kKeyRight);
  Key(platform::kKeyDown);
  Key(platform::kKeyDown, platform::kModShift);
  w = panel_.FindWidget(120);
  EXPECT_EQ(w->x, 173);
  EXPECT_EQ(w->y, 9 + 3 * 59 + 1);
  EXPECT_EQ(w->height, 59 + 1);
  ASSERT_EQ(page_.overrides().size(), 1u);
  EXPECT_EQ(page_.overrides()[0].x, 0x1000 | 173);
  touch_.wait(touch_.now() + 600);  // the head-up window's redraw
  window_.SaveScreenPng(ScreenshotPath("ui_editor_selection.png"));

  // SAVE_LAYOUT (row 25) writes the page's override file.
  touch_.tap(ed->x() + 40, ed->y() + UIeditor::kFirstRowY + UIeditor::kRowSave * UIeditor::kRowHeight + 5,
             touch_.now() + 10);
  std::ifstream in("Skins/Default/Layout/DiagPage.pld");
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("1\nID_MOVE 4269 4283 4333 4156 ", 0), 0u) << text.str();

  // F4 closes it; the widgets act again.
  Key(platform::kKeyF1 + 3);
  EXPECT_FALSE(ed->Active());
  EXPECT_FALSE(window_.HasOverlay());
  touch_.tap(w->x + 40, w->y + 25, touch_.now() + 10);
  EXPECT_EQ(panel_.executed, 1);

  // The next start reads the file: the widget stands where it was left.
  panel_.ReleaseDiagnostics();
  panel_.DestroyWindow();
  page_.overrides().clear();
  ASSERT_TRUE(panel_.Start(&window_));
  panel_.ShowPage("DiagPage");
  w = panel_.FindWidget(120);
  EXPECT_EQ(w->x, 173);
  EXPECT_EQ(w->height, 60);
}

TEST_F(DiagnosticWindowsTest, EditorRowsStepFontAndAlignmentAndEdgesResize) {
  UIeditor* ed = panel_.Editor();
  Key(platform::kKeyF1 + 3);
  HVFwidget* other = panel_.FindWidget(121);
  touch_.tap(other->x + 100, other->y + 25, touch_.now() + 10);
  ASSERT_EQ(ed->Selected(), 121);
  // The alignment steps from UI_LEFT_FIT (10) round to UI_BOTTOMLEFT (0); the font steps.
  ed->ClickRow(UIeditor::kRowAlign);
  EXPECT_EQ(panel_.FindWidget(121)->decl->flags & UI_ALIGN_MASK, UI_BOTTOMLEFT);
  ed->ClickRow(UIeditor::kRowFont);
  EXPECT_EQ(panel_.FindWidget(121)->decl->flags & UI_FONT_MASK, UI_FONT_BIG);
  ed->ClickRow(UIeditor::kRowFirstFlag + 2);  // UI_FILLED
  EXPECT_TRUE(panel_.FindWidget(121)->decl->flags & UI_FILLED);
  EXPECT_EQ(page_.overrides().size(), 1u);

  // Press points on the selected widget: edges resize, inside moves.
  HVFwidget* w = panel_.FindWidget(121);
  const int x0 = w->x, y0 = w->y, r = w->x + w->width, b = w->y + w->height;
  struct Case { int x, y, mode; } cases[] = {
      {x0 + 3, y0 + 30, UIeditor::kLeft},        {r - 3, y0 + 30, UIeditor::kRight},
      {x0 + 100, y0 + 2, UIeditor::kTop},        {x0 + 100, b - 2, UIeditor::kBottom},
      {x0 + 2, y0 + 2, UIeditor::kLeft | UIeditor::kTop}, {r - 2, b - 2, UIeditor::kRight | UIeditor::kBottom},
      {x0 + 100, y0 + 30, UIeditor::kMoveAll}};
  for (const Case& c : cases) EXPECT_EQ(UIeditor::EdgeMode(*w, c.x, c.y), c.mode) << c.x << "," << c.y;

  // Dragging the right edge 20 pixels widens it by 20; the left edge stays.
  const int width = w->width;
  uint64_t t = touch_.now() + 10;
  touch_.press(r - 3, y0 + 30, t);
  touch_.move(r + 7, y0 + 30, t + 20);
  touch_.move(r + 17, y0 + 30, t + 40);
  touch_.release(t + 60);
  w = panel_.FindWidget(121);
  EXPECT_EQ(w->x, x0);
  EXPECT_EQ(w->width, width + 20);

  // REMOVE_OVERRIDE brings back the declared place and flags.
  ed->ClickRow(UIeditor::kRowRemove);
  EXPECT_TRUE(page_.overrides().empty());
  EXPECT_EQ(panel_.FindWidget(121)->width, width);
  EXPECT_EQ(panel_.FindWidget(121)->decl->flags & UI_ALIGN_MASK, UI_LEFT_FIT);
}

}  // namespace

// The same windows in the real SDL window on a virtual X display, driven by real pointer
// and key events (XTest) while the panel's own loop runs. Skipped without Xvfb.
#include <X11/keysym.h>

#include <atomic>
#include <chrono>

#include "tests/support/TestPointer.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

class RealWindowDiagnosticsTest : public UiFolderTest {
 protected:
  // The skin's fonts and background, and the real SDL window (with a side area of
  // `sideWidth` pixels) on the X display that DISPLAY names; null when SDL cannot open it.
  std::unique_ptr<platform::Window> OpenWindow(int sideWidth) {
    TestPointer::InitThreads();
    const char* argv[] = {"test", "-no_logs"};
    platform::SetCommandLine(2, const_cast<char**>(argv));
    HVFparm::Reset();
    std::ofstream("Skins/Default/Fonts.txt") << "DEFAULT,DejaVu Sans,18\nMEDIUM,DejaVu Sans,20\n";
    WritePicture("Skins/Default/BackGround.png", 4, 4, 0xFFD8DCE0u);
    HVFuiHost::Set(&host_);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    platform::WindowOptions o;
    o.sideWidth = sideWidth;
    auto window = platform::Window::Open(o);
    unsetenv("SDL_VIDEODRIVER");
    return window;
  }
  void ClosePanel(DiagPanel& panel) {
    panel.ReleaseDiagnostics();
    panel.DestroyWindow();
    HVFuiHost::Set(nullptr);
    HVFfont::ClearSlots();
    HVFparm::Reset();
  }

  ServiceHost host_;
};

TEST_F(RealWindowDiagnosticsTest, SwipeShowsTheLogAndF4EditsThroughXEvents) {
  XvfbDisplay display(1920, 1080);
  if (!display.ok()) GTEST_SKIP() << "no virtual X display: " << display.error();
  auto window = OpenWindow(0);
  if (!window) GTEST_SKIP() << "SDL cannot open a window on " << display.name();
  DiagPanel panel;
  DiagPage page("RealDiagPage");
  page.declare = [](DiagPage& p) {
    p.DeclareWidgets(1, 0, 0, 2, 3, 3, 1, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, 130, "ID_REAL", "Real");
  };
  panel.SetScreen(1920, 1080, 24, 18);
  ASSERT_TRUE(panel.Start(window.get()));
  panel.ShowPage("RealDiagPage");

  std::atomic<bool> pointerOk{true}, slidIn{false}, parked{false}, editing{false};
  std::atomic<int> selected{0}, movedX{0};
  const int startX = panel.FindWidget(130)->x;
  std::thread finger([&] {
    TestPointer pointer(display.name());
    if (!pointer.ok()) {
      pointerOk = false;
      panel.EndModal(1);
      return;
    }
    std::this_thread::sleep_for(300ms);
    pointer.MoveTo(1500, 600);
    pointer.Button(true);
    pointer.Slide(1500, 600, 1000, 605, 15);
    pointer.Button(false);
    slidIn = WaitUntil([&] { return panel.LogWindow()->SlidIn(); });
    theLog().Write(0, "Line while the log is in view");
    std::this_thread::sleep_for(300ms);
    pointer.MoveTo(300, 500);
    pointer.Button(true);
    pointer.Slide(300, 500, 600, 500, 10);
    pointer.Button(false);
    parked = WaitUntil([&] { return !panel.LogWindow()->SlidIn(); });
    std::this_thread::sleep_for(200ms);
    pointer.Key(XK_F4);
    editing = WaitUntil([&] { return panel.Editor()->Active(); });
    pointer.MoveTo(startX + 40, 9 + 3 * 59 + 25);
    pointer.Button(true);
    std::this_thread::sleep_for(60ms);
    pointer.Button(false);
    WaitUntil([&] { return panel.Editor()->Selected() == 130; });
    selected = panel.Editor()->Selected();
    pointer.Key(XK_Right);
    WaitUntil([&] { return panel.FindWidget(130)->x == startX + 1; });
    movedX = panel.FindWidget(130)->x;
    pointer.Key(XK_F4);
    WaitUntil([&] { return !panel.Editor()->Active(); });
    panel.EndModal(1);
  });
  panel.RunModal();
  finger.join();
  ASSERT_TRUE(pointerOk) << "no XTest on " << display.name();
  EXPECT_TRUE(slidIn);
  EXPECT_TRUE(parked);
  EXPECT_TRUE(editing);
  EXPECT_EQ(selected.load(), 130);
  EXPECT_EQ(movedX.load(), startX + 1);
  EXPECT_FALSE(panel.Editor()->Active());
  ClosePanel(panel);
}

}  // namespace

namespace {

// On a desktop wider than the panel the window is twice its width: the log window stays
// in view in the right half, takes the touches there, and the UI editor's head-up window
// opens in that half.
TEST_F(RealWindowDiagnosticsTest, WideDesktopShowsTheLogBesideThePanel) {
  XvfbDisplay display(3840, 1080);
  if (!display.ok()) GTEST_SKIP() << "no virtual X display: " << display.error();
  auto window = OpenWindow(1920);
  if (!window) GTEST_SKIP() << "SDL cannot open a window on " << display.name();
  ASSERT_EQ(window->SideWidth(), 1920);
  DiagPanel panel;
  DiagPage page("WideDiagPage");
  page.declare = [](DiagPage& p) {
    p.DeclareWidgets(1, 0, 0, 2, 3, 3, 1, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, 131, "ID_WIDE", "Wide");
  };
  panel.SetScreen(1920, 1080, 24, 18);
  ASSERT_TRUE(panel.Start(window.get()));
  panel.ShowPage("WideDiagPage");
  HVFlogwnd* log = panel.LogWindow();
  ASSERT_TRUE(log->Beside());
  EXPECT_FALSE(log->SlidIn());

  std::atomic<bool> pointerOk{true}, frozen{false}, hudOpen{false}, idsToggled{false};
  std::atomic<int> hudX{0};
  std::thread finger([&] {
    TestPointer pointer(display.name());
    if (!pointer.ok()) {
      pointerOk = false;
      panel.EndModal(1);
      return;
    }
    for (int i = 0; i < 200; ++i) theLog().Write(0, "Beside the panel %d", i);
    std::this_thread::sleep_for(300ms);
    // A drag down in the right half scrolls the log back and freezes it.
    pointer.MoveTo(1920 + 600, 300);
    pointer.Button(true);
    pointer.Slide(1920 + 600, 300, 1920 + 600, 500, 10);
    pointer.Button(false);
    frozen = WaitUntil([&] { return log->Frozen(); });
    pointer.Key(XK_F4);
    hudOpen = WaitUntil([&] { return panel.Editor()->IsOpen(); });
    hudX = panel.Editor()->x();
    // A click on the SHOW_IDS row of the head-up window (in the right half) switches it.
    const int hx = panel.Editor()->x() + 40, hy = panel.Editor()->y() + UIeditor::kFirstRowY + UIeditor::kRowHeight + 5;
    pointer.MoveTo(hx, hy);
    pointer.Button(true);
    std::this_thread::sleep_for(60ms);
    pointer.Button(false);
    idsToggled = WaitUntil([&] { return panel.Editor()->Option(UIeditor::kShowIds); });
    std::this_thread::sleep_for(300ms);
    panel.EndModal(1);
  });
  panel.RunModal();
  finger.join();
  ASSERT_TRUE(pointerOk) << "no XTest on " << display.name();
  EXPECT_TRUE(frozen);
  EXPECT_TRUE(hudOpen);
  EXPECT_EQ(hudX.load(), 1920 + 10);
  EXPECT_TRUE(idsToggled);
  // The right half shows log text (light grey on black) and the head-up window.
  const uint32_t* side = window->Side();
  bool text = false;
  for (int y = 0; y < 1080 && !text; ++y) {
    for (int x = log->TextX(); x < 600 && !text; ++x) text = (side[y * 1920 + x] & 0xFF) > 0x80;
  }
  EXPECT_TRUE(text);
  // The head-up window's grey face at (10, 200) of the half, blended over the log.
  uint32_t face = side[200 * 1920 + 10 + 3];
  EXPECT_GT(face & 0xFF, 0x60u);
  EXPECT_LT(face & 0xFF, 0xA0u);
  HVFbitmap* shot = HVFbitmap::Create(1920, 1080);
  std::memcpy(shot->Pixels(), side, 1920 * 1080 * 4);
  shot->SavePng(ScreenshotPath("log_window_beside_panel.png"));
  delete shot;
  panel.Editor()->Close();
  ClosePanel(panel);
}

}  // namespace
