/*
 * Drives HVFpanel through a headless 1920 x 1080 window with a manual clock. PanelTest installs
 * TestHost as the UI host, starts the panel on a 24 x 18 cell grid and shows TestPage, whose
 * declarations a test supplies through Show. TouchDriver injects presses, moves and clock steps.
 * TestPanel and TestHost append every callback to one shared log, and the tests compare that log
 * with expected sequences. Async tests hold Execute on the async thread with atomics, then spin
 * until AsyncCommand and Busy report idle. Later groups cover overlay windows above the panel and
 * PanelRun, which runs the panel's own loop on the real clock.
 */
#include "framework/ui/HVFpanel.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Process.h"
#include "framework/platform/Time.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFoverlay.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFuiHost.h"
#include "tests/support/TouchDriver.h"
#include "tests/ui/UiFixture.h"

namespace {

// Records the dialogs widgets ask for and plays the signed-in user.
struct TestHost : HVFuiHost {
  // The user level reported to the panel; widgets with a higher level ask for a login instead of
  // acting.
  int level = 5;
  // The answer Choose returns for every choice dialog.
  int choice = 0;
  // Points at the panel's log, set in SetUp, so host dialogs and panel callbacks are recorded in
  // one order.
  std::vector<std::string>* log = nullptr;
  int Choose(HVFwnd*, const char* title, HVFparm*) override {
    log->push_back(std::string("choose ") + title);
    return choice;
  }
  bool Edit(HVFwnd*, const char* title, HVFparm*) override {
    log->push_back(std::string("edit ") + title);
    return false;
  }
  void Login(HVFwnd*) override { log->push_back("login"); }
  // Logs the message code and answers 1, so the posted message in the test becomes "error 301".
  int ErrorBox(HVFwnd*, const HVFmessage& m) override {
    log->push_back("error " + std::to_string(m.code));
    return 1;
  }
  int UserLevel() override { return level; }
};

struct TestPanel : HVFpanel {
  std::vector<std::string> log;
  // While true, every async Execute spins, keeping the command running on the async thread.
  std::atomic<bool> holdAsync{false};
  std::atomic<int> holdCommand{0};  // this one command is held on the async thread
  // The log line holds the command id, its argument and the async flag; only async calls can be
  // held, so synchronous ones return at once.
  void Execute(int id, intptr_t arg, int async) override {
    log.push_back("exec " + std::to_string(id) + " " + std::to_string(arg) + " " + std::to_string(async));
    while (async && (holdAsync || holdCommand == id)) std::this_thread::yield();
  }
  // bg is logged as given; in the tests 1 marks a press on the background and 0 a press on a
  // widget.
  void OnPress(int bg, int x, int y) override { log.push_back("press " + std::to_string(bg)); }
  void OnDoubleTap(int bg, int x, int y) override { log.push_back("double " + std::to_string(bg)); }
  void OnLongPress(int bg, int x, int y) override { log.push_back("long " + std::to_string(bg)); }
  void OnRelease(int bg, int x, int y) override { log.push_back("release " + std::to_string(bg)); }
  void OnUserTimer(int id) override { log.push_back("timer " + std::to_string(id)); }
  void OnValueChanged() override { log.push_back("changed"); }
};

// A page whose declarations the test sets.
struct TestPage : HVFpage {
  explicit TestPage(const char* n) : HVFpage(n) {}
  std::function<void(TestPage&)> declare;
  int shows = 0, hides = 0, declares = 0;
  // Clear comes first, so each Declare (one on every show or rebuild) starts from an empty page,
  // and EndDeclarations closes the list even when no callback is set.
  void Declare() override {
    ++declares;
    Clear();
    if (declare) declare(*this);
    EndDeclarations();
  }
  void OnShow() override { ++shows; }
  void OnHide() override { ++hides; }
};

class PanelTest : public UiFolderTest {
 protected:
  void SetUp() override {
    UiFolderTest::SetUp();
    // -no_logs is passed before HVFparm::Reset so that the panel starts with this command line.
    const char* argv[] = {"test", "-no_logs"};
    platform::SetCommandLine(2, const_cast<char**>(argv));
    HVFparm::Reset();
    std::ofstream f("Skins/Default/Fonts.txt");
    // Only DEFAULT, TINY, SMALL and MEDIUM get fonts here; widgets that select other slots get
    // nothing from these lines.
    f << "DEFAULT,DejaVu Sans,18\nTINY,DejaVu Sans,12\nSMALL,DejaVu Sans,15\nMEDIUM,DejaVu Sans,20\n";
    f.close();
    WritePicture("Skins/Default/BackGround.png", 4, 4, 0xFFE0E0E0u);
    // Host and panel share one log; the host must be set before Start so the panel sees it from
    // the first event.
    host_.log = &panel_.log;
    HVFuiHost::Set(&host_);
    // 1920 x 1080 in 24 x 18 cells: 1920 / 24 rounds down to 79, leaving 24 pixels, or a 12-pixel
    // margin per side; 1080 / 18 rounds down to 59, leaving 18, or a 9-pixel margin per side.
    panel_.SetScreen(1920, 1080, 24, 18);
    ASSERT_TRUE(panel_.Start(&window_));
    // Drops whatever starting the panel logged, so the tests compare only their own events.
    panel_.log.clear();
  }
  void TearDown() override {
    // The host is removed before the panel's window is destroyed, so no dialog reaches a host that
    // is going away.
    HVFuiHost::Set(nullptr);
    panel_.DestroyWindow();
    HVFfont::ClearSlots();
    HVFparm::Reset();
    UiFolderTest::TearDown();
  }
  void Show(std::function<void(TestPage&)> declare) {
    page_.declare = std::move(declare);
    panel_.ShowPage("TestPage");
  }
  static platform::WindowOptions Options() {
    platform::WindowOptions o;
    o.headless = true;
    o.manualClock = true;
    return o;
  }

  // The members are declared in this order because window_ must exist before touch_, which is
  // built on it.
  platform::WindowHeadless window_{Options()};
  TestPanel panel_;
  TestPage page_{"TestPage"};
  TestHost host_;
  TouchDriver touch_{window_};
};

// Values of 4096 and above are pixels, counted from 4096; smaller values are cells. A at cell 0
// with width 4 spans 12..328 (12 + 4 x 79), B at 4096 + 20 sits at pixel 20, and D with x = -1
// starts where C ended: 12 + 3 x 79 + 79 = 328.
TEST_F(PanelTest, CellGridPlacesDeclarationsInPixels) {
  EXPECT_EQ(panel_.cellWidth, 79);
  EXPECT_EQ(panel_.cellHeight, 59);
  EXPECT_EQ(panel_.marginX, 12);
  EXPECT_EQ(panel_.marginY, 9);
  Show([](TestPage& p) {
    p.DeclareWidgets(1, 0, 0, 0, 0, 4, 1, nullptr, UI_BUTTON | UI_FONT_NONE, 101, "ID_A", "");
    p.DeclareWidgets(1, 0, 0, 4116.0, 2, 1, 1, nullptr, UI_BUTTON | UI_FONT_NONE, 102, "ID_B", "");
    p.DeclareWidgets(1, 0, 0, 3, 3, 0, 0, nullptr, UI_LABEL | UI_FONT_NONE, 103, "ID_C", "");
    p.DeclareWidgets(1, 0, 0, -1, 3, 4096 + 50, 4096 + 20, nullptr, UI_LABEL | UI_FONT_NONE, 104, "ID_D", "");
  });
  HVFwidget* a = panel_.FindWidget(101);
  EXPECT_EQ(a->x, 12);
  EXPECT_EQ(a->x + a->width, 328);
  EXPECT_EQ(a->y, 9);
  EXPECT_EQ(a->y + a->height, 68);
  EXPECT_EQ(panel_.FindWidget(102)->x, 20);
  EXPECT_EQ(panel_.FindWidget(103)->width, 79);   // w 0, no text, no image: one cell
  EXPECT_EQ(panel_.FindWidget(104)->x, 12 + 3 * 79 + 79);  // continues at the previous right edge
  EXPECT_EQ(panel_.FindWidget(104)->width, 50);
  // An unknown number returns an inert widget with number 0, not null, so chained calls on the
  // result do not crash.
  EXPECT_EQ(panel_.FindWidget(999)->number, 0);   // the inert widget
}

// The button spans 12..328 by 9..68. A tap on its left or top border pixel counts as background
// (bg 1); only (13, 10) inside dispatches the command between press and release.
TEST_F(PanelTest, PressHitsStrictlyInsideAndDispatches) {
  Show([](TestPage& p) { p.DeclareWidgets(1, 0, 0, 0, 0, 4, 1, nullptr, UI_BUTTON, 101, "ID_A", "Go"); });
  touch_.tap(12, 30, 1000);  // left border pixel: background
  touch_.tap(50, 9, 2000);   // top border pixel: background
  touch_.tap(13, 10, 3000);  // first pixel inside
  std::vector<std::string> expect = {"press 1",  "release 1", "press 1", "release 1",
                                     "press 0",  "exec 101 0 0", "release 0"};
  EXPECT_EQ(panel_.log, expect);
}

// Three taps 150 ms apart, each 20 ms long: the second pairs with the first into a double tap, and
// the third starts over as a plain press rather than a triple.
TEST_F(PanelTest, BackgroundDoubleTapAndThirdTapIsAPressAgain) {
  Show(nullptr);
  touch_.tap(500, 500, 1000, 20);
  touch_.tap(500, 500, 1150, 20);
  touch_.tap(500, 500, 1300, 20);
  std::vector<std::string> presses;
  for (auto& l : panel_.log)
    if (l.rfind("release", 0) != 0) presses.push_back(l);
  EXPECT_EQ(presses, (std::vector<std::string>{"press 1", "double 1", "press 1"}));
}

// The injected press carries an earlier press time (900) than its delivery time (1500), so the
// panel treats it as queued during the first command and drops it; only the taps at 1000 and 2000
// execute.
TEST_F(PanelTest, PressesQueuedDuringACommandAreDropped) {
  Show([](TestPage& p) { p.DeclareWidgets(1, 0, 0, 0, 0, 4, 1, nullptr, UI_BUTTON, 101, "ID_A", "Go"); });
  touch_.tap(100, 30, 1000);
  // Delivered at 1500 but pressed at 900, before the command above ended.
  window_.InjectDown(100, 30, 1500, 900);
  touch_.release(1550);
  touch_.tap(100, 30, 2000);
  int execs = 0;
  for (auto& l : panel_.log) execs += l == "exec 101 0 0";
  EXPECT_EQ(execs, 2);
}

// While the async Execute for 101 is held, a tap on that widget is reported as a background press
// and runs no command. After the hold ends and the panel is idle, the same tap runs 101
// synchronously (async flag 0).
TEST_F(PanelTest, BusyAsyncCommandTurnsWidgetPressesIntoBackgroundPresses) {
  Show([](TestPage& p) { p.DeclareWidgets(1, 0, 0, 0, 0, 4, 1, nullptr, UI_BUTTON, 101, "ID_A", "Go"); });
  panel_.holdAsync = true;
  panel_.ExecuteAsync(101, true);
  while (panel_.log.empty()) std::this_thread::yield();
  EXPECT_EQ(panel_.log[0], "exec 101 0 1");
  EXPECT_TRUE(panel_.Busy());
  touch_.wait(1000);  // the busy widget blinks (timer 668)
  EXPECT_NE(panel_.FindWidget(101)->busy, 0);
  touch_.tap(100, 30, 1100, 20);
  EXPECT_EQ(panel_.log[1], "press 1");
  panel_.holdAsync = false;
  while (panel_.AsyncCommand() != 0 || panel_.Busy()) std::this_thread::yield();
  EXPECT_EQ(panel_.FindWidget(101)->busy, 0);
  touch_.tap(100, 30, 1400, 20);
  EXPECT_EQ(panel_.log.back(), "release 0");
  EXPECT_EQ(panel_.log[panel_.log.size() - 2], "exec 101 0 0");
}

// Three widgets from (2, 3), stepping 1 in x and 0.5 in y, give x 2, 3, 4, y 3, 3.5, 4, names
// ID_KEY, ID_KEY+1, ID_KEY+2, numbers 200..202 and the single text repeated. The second call steps
// 1 in y and takes its texts in order.
TEST_F(PanelTest, DeclareWidgetsRepeatsNamesNumbersAndTexts) {
  TestPage p("Repeat");
  p.DeclareWidgets(3, 1, 0.5, 2, 3, 1, 1, nullptr, UI_BUTTON, 200, "ID_KEY", "<Key>", nullptr);
  p.DeclareWidgets(2, 0, 1, 0, 0, 1, 1, nullptr, UI_BUTTON, 300, "ID_T", "one", "two", nullptr);
  p.EndDeclarations();
  ASSERT_EQ(p.count(), 5);
  HVFdecl* d = p.declarations();
  EXPECT_STREQ(d[0].name, "ID_KEY");
  EXPECT_STREQ(d[1].name, "ID_KEY+1");
  EXPECT_STREQ(d[2].name, "ID_KEY+2");
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(d[i].text, "<Key>");
    EXPECT_EQ(d[i].number, 200 + i);
    EXPECT_EQ(d[i].x, 2 + i);
    EXPECT_EQ(d[i].y, 3 + 0.5 * i);
  }
  EXPECT_STREQ(d[3].text, "one");
  EXPECT_STREQ(d[4].text, "two");
  // Index 5 is past the five declarations, so the end marker after them has a null text.
  EXPECT_EQ(d[5].text, nullptr);  // end marker
  // The extent is the largest right or bottom edge in cells: the third key ends at 4 + 1 = 5 in x
  // and at 4 + 1 = 5 in y.
  EXPECT_EQ(p.extentX(), 5);
  EXPECT_EQ(p.extentY(), 5);
  p.Clear();
  EXPECT_EQ(p.count(), 0);
}

// Showing the page that is already shown hides it, declares it again and shows it again. An
// unknown name changes nothing, and a null name rebuilds the current page.
TEST_F(PanelTest, ShowingTheShownPageRebuildsIt) {
  Show([](TestPage& p) { p.DeclareWidgets(1, 0, 0, 0, 0, 1, 1, nullptr, UI_BUTTON, 101, "ID_A", "A"); });
  EXPECT_EQ(page_.declares, 1);
  panel_.ShowPage("TestPage");
  EXPECT_EQ(page_.hides, 1);
  EXPECT_EQ(page_.declares, 2);
  EXPECT_EQ(page_.shows, 2);
  panel_.ShowPage("NoSuchPage");  // unknown: nothing changes
  EXPECT_EQ(panel_.CurrentPage(), &page_);
  EXPECT_EQ(page_.declares, 2);
  panel_.ShowPage(nullptr);
  EXPECT_EQ(page_.declares, 3);
}

// Timer 680 with count 2 fires exactly twice within the second. The first long press survives a
// move of about five pixels, while the second press, moved 20 pixels, gets no long press before
// its release.
TEST_F(PanelTest, UserTimerFiresItsCountAndLongPressNeedsAStillFinger) {
  Show(nullptr);
  panel_.StartTimer(680, 100, 2);
  touch_.wait(1000);
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"timer 680", "timer 680"}));
  panel_.log.clear();
  // Background long press: the application starts 671 on a press.
  touch_.press(400, 400, 2000);
  panel_.StartTimer(HVFwnd::kLongPressTimer, 0, 0);
  touch_.move(405, 395, 3000);
  touch_.wait(4100);
  touch_.release(4200);
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"press 1", "long 1", "release 1"}));
  panel_.log.clear();
  touch_.press(400, 400, 5000);
  panel_.StartTimer(HVFwnd::kLongPressTimer, 1000, 0);
  touch_.move(420, 400, 5500);  // moved 20 pixels: no long press
  touch_.wait(6500);
  touch_.release(6600);
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"press 1", "release 1"}));
}

// A hold button needs a press longer than three seconds: released after 1 s it neither arms nor
// changes the parameter. Held from 3000 to 6100, it sets the parameter to 1, runs its command, and
// its release is then reported as background (bg 1).
TEST_F(PanelTest, HoldButtonActsOnlyAfterThreeSeconds) {
  uint8_t v = 0;
  HVFparm parm("", 0, 0, 1, &v, 101);
  Show([](TestPage& p) {
    p.DeclareWidgets(1, 0, 0, 0, 0, 2, 1, nullptr, UI_BUTTON | UI_HOLD_ON, 101, "ID_HOLD", "Hold");
  });
  HVFwidget* w = panel_.FindWidget(101);
  touch_.press(50, 30, 1000);
  EXPECT_TRUE(w->armed);
  touch_.release(2000);
  EXPECT_FALSE(w->armed);
  EXPECT_EQ(parm.Value(), 0);
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"press 0", "release 0"}));
  panel_.log.clear();
  touch_.press(50, 30, 3000);
  touch_.wait(6100);
  EXPECT_EQ(parm.Value(), 1);
  touch_.release(6200);
  // The hold has already acted at 6000, so lifting the finger does not run the command again.
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"press 0", "changed", "exec 101 0 0", "release 1"}));
  EXPECT_FALSE(w->armed);
}

TEST_F(PanelTest, HeldMomentaryButtonActsOnceWhenTheFingerLiftsLater) {
  Show([](TestPage& p) {
    p.DeclareWidgets(1, 0, 0, 0, 0, 2, 1, nullptr, UI_BUTTON | UI_HOLD_ON | UI_MOMENTARY, 101, "ID_HM", "H");
  });
  touch_.press(50, 30, 1000);
  touch_.wait(4500);
  touch_.release(5000);
  // The hold fires the command and its release at 4000; lifting the finger adds nothing.
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"press 0", "exec 101 0 0", "exec 101 0 0", "release 1"}));
}

// The momentary button sets its parameter to 1 on press and back to 0 on release, running the
// command each time. Each tap on the three-state button, in row 2 at y = 2 x 59 + 9 + 30 = 157,
// moves the value on: 1, 2, 0, 1.
TEST_F(PanelTest, MomentaryAndThreeStateButtonsDriveTheirParameters) {
  uint8_t m = 0, t = 0;
  HVFparm momentary("", 0, 0, 1, &m, 101);
  HVFparm three("", 0, 0, 2, &t, 102);
  Show([](TestPage& p) {
    p.DeclareWidgets(1, 0, 0, 0, 0, 2, 1, nullptr, UI_BUTTON | UI_MOMENTARY, 101, "ID_M", "M");
    p.DeclareWidgets(1, 0, 0, 0, 2, 2, 1, nullptr, UI_BUTTON | UI_THREE_STATE | 1, 102, "ID_T", "T");
  });
  touch_.press(50, 30, 1000);
  EXPECT_EQ(momentary.Value(), 1);
  touch_.release(1100);
  EXPECT_EQ(momentary.Value(), 0);
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"press 0", "changed", "exec 101 0 0", "exec 101 0 0", "release 0"}));
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    touch_.tap(50, 2 * 59 + 9 + 30, 2000 + i * 500);
    seen.push_back(static_cast<int>(three.Value()));
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(panel_.FindWidget(102)->selected, 1);
}

// With the host answering 3, the value field ends at 2 after the choose dialog. With user level 1,
// the level-3 button asks for a login instead. Without a host, the toolkit's own popup runs a
// modal loop, which the helper thread ends by tapping outside it.
TEST_F(PanelTest, ValueFieldWithOptionsChoosesAndLockedWidgetAsksForLogin) {
  static const char* const kOptions[] = {"A", "B", "C", "D", nullptr};
  uint8_t v = 0;
  HVFparm parm("", 0, 0, 0, &v, 101, kOptions);
  Show([](TestPage& p) {
    p.DeclareWidgets(1, 0, 0, 0, 0, 3, 1, nullptr, UI_VALUE, 101, "ID_V", "Mode");
    p.DeclareWidgets(1, 0, 0, 0, 2, 3, 1, nullptr, UI_BUTTON | (3u << UI_LEVEL_SHIFT), 102, "ID_L", "Admin");
  });
  host_.choice = 3;
  touch_.tap(50, 30, 1000);
  EXPECT_EQ(parm.Value(), 2);
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"press 0", "choose Mode", "changed", "exec 101 0 0", "release 0"}));
  panel_.log.clear();
  host_.level = 1;
  touch_.tap(50, 2 * 59 + 9 + 30, 2000);
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"press 0", "login", "release 0"}));
  // The toolkit's own host opens the choice popup; a press outside it chooses nothing.
  HVFuiHost::Set(nullptr);
  panel_.log.clear();
  // The press at 3000 blocks inside the popup's modal loop, so the tap that ends the loop must
  // come from another thread once ModalDepth reports a modal window.
  std::thread finger([&] {
    while (window_.ModalDepth() == 0) std::this_thread::yield();
    touch_.tap(1500, 900, 3100);
  });
  touch_.press(50, 30, 3000);
  finger.join();
  touch_.release(3300);
  EXPECT_EQ(parm.Value(), 2);
  for (const std::string& line : panel_.log) EXPECT_TRUE(line != "changed" && line.substr(0, 4) != "exec") << line;
  HVFuiHost::Set(&host_);
}

// A 20 x 200 track at (100, 100) with position 0, page 4 and total 10. Holding the down arrow
// steps once at once, then after 400 ms every 100 ms: 1, plus 1400, 1500 and 1600, gives 4 at
// 1650. Scrolling stops at 10 - 4 = 6.
TEST_F(PanelTest, ScrollBarThumbAndArrowsFollowTheTrack) {
  Show([](TestPage& p) {
    p.DeclareWidgets(1, 0, 0, 4096 + 100, 4096 + 100, 4096 + 20, 4096 + 200, nullptr, UI_SCROLLBAR, 101, "ID_S", "");
  });
  HVFwidget* s = panel_.FindWidget(101);
  s->SetScroll(0, 4, 10);
  EXPECT_EQ(s->thumbLength, 136);  // max(166 - 30, 30)
  EXPECT_EQ(s->thumbOffset, 17);
  touch_.press(110, 290, 1000);     // down arrow: one step at once, repeats after 400 ms
  EXPECT_EQ(s->position, 1);
  touch_.wait(1650);                // 400 ms, then every 100 ms
  EXPECT_EQ(s->position, 4);
  touch_.wait(2500);
  touch_.release(2500);
  EXPECT_EQ(s->position, 6);
  int execs = 0;
  for (auto& l : panel_.log) execs += l == "exec 101 0 0";
  EXPECT_EQ(execs, 6);  // positions 1..6, then clamped at total - page
  // The thumb (now at the end of the track) follows the finger back up.
  s->SetScroll(6, 4, 10);
  // The thumb's free travel is 166 - 136 = 30 pixels across positions 0..6, so dragging it up 15
  // pixels from position 6 lands on 3.
  int thumbTop = 100 + s->thumbOffset;
  touch_.press(110, thumbTop + 10, 3000);
  touch_.move(110, thumbTop + 10 - 15, 3100);  // 15 of 30 free pixels: half way
  EXPECT_EQ(s->position, 3);
  touch_.move(110, 20, 3200);                  // far beyond the top: clamped
  EXPECT_EQ(s->position, 0);
  touch_.release(3300);
}

// Posts from another thread are handled only when the clock advances on the interface thread:
// command 40 with argument 7, a -1 with 101 that refreshes widget 101 from its parameter and runs
// it, and a tagged message that reaches ErrorBox.
TEST_F(PanelTest, PostedCommandsAndMessagesRunOnTheInterfaceThread) {
  double v = 42;
  HVFparm parm("", 0, 42, 100, &v, 101);
  Show([](TestPage& p) { p.DeclareWidgets(1, 0, 0, 0, 0, 3, 1, nullptr, UI_VALUE, 101, "ID_V", "V"); });
  // Changed behind the parameter's back, so 43 can only be shown if the posted refresh reads the
  // value again.
  v = 43;  // changed behind the parameter's back: shown after the refresh
  std::thread t([&] {
    window_.Post(panel_.handle(), HVF_WM_COMMAND, 40, 7);
    window_.Post(panel_.handle(), HVF_WM_COMMAND, static_cast<uintptr_t>(-1), 101);
    auto* m = new HVFmessage;
    m->code = 301;
    window_.Post(panel_.handle(), HVF_WM_MESSAGE, HVF_MESSAGE_TAG, reinterpret_cast<intptr_t>(m));
    window_.Post(panel_.handle(), HVF_WM_MESSAGE, 1234, 0);  // not 'HVFE': ignored
  });
  t.join();
  touch_.wait(10);
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"exec 40 7 0", "exec 101 0 0", "error 301"}));
  EXPECT_STREQ(panel_.FindWidget(101)->value, "43");
}

TEST_F(PanelTest, EscapeAndCloseEndTheLoopWithFour) {
  Show(nullptr);
  window_.InjectChar('h', 10);
  // A typed 'h' lowers the window's cursor count by one once the clock moves.
  int before = window_.CursorCount();
  touch_.wait(10);
  EXPECT_EQ(window_.CursorCount(), before - 1);
  // Both Escape and closing the window end the loop with 4.
  window_.InjectChar(27, 20);
  touch_.wait(20);
  EXPECT_EQ(panel_.RunModal(), 4);
  window_.InjectClose(30);
  touch_.wait(30);
  EXPECT_EQ(panel_.RunModal(), 4);
}

// The blinking button sits in the blink set, and its phase flips with the half-second tick to
// match the global HVFwnd::BlinkPhase. SetBlink, EnableWidgets and ShowWidgets take lists ending
// in 0; the unknown number 999 is passed over.
TEST_F(PanelTest, BlinkingWidgetsVanishEveryOtherHalfSecond) {
  Show([](TestPage& p) {
    p.DeclareWidgets(1, 0, 0, 0, 0, 2, 1, nullptr, UI_BUTTON | UI_BLINK, 101, "ID_B", "B");
    p.DeclareWidgets(1, 0, 0, 0, 2, 2, 1, nullptr, UI_BUTTON, 102, "ID_C", "C");
  });
  EXPECT_EQ(panel_.BlinkSet().count(101), 1u);
  HVFwidget* b = panel_.FindWidget(101);
  touch_.wait(500);
  bool first = b->blinkPhase;
  touch_.wait(1000);
  EXPECT_NE(b->blinkPhase, first);
  EXPECT_EQ(b->blinkPhase, HVFwnd::BlinkPhase());
  panel_.SetBlink(true, 102, 0);
  EXPECT_TRUE(panel_.FindWidget(102)->flags & UI_BLINK);
  panel_.SetBlink(false, 101, 102, 0);
  EXPECT_TRUE(panel_.BlinkSet().empty());
  // Taking a widget out of the blink set also resets its phase, so it is not left invisible.
  EXPECT_FALSE(b->blinkPhase);
  panel_.EnableWidgets(false, 101, 999, 0);
  EXPECT_FALSE(b->enabled);
  panel_.ShowWidgets(false, 102, 0);
  EXPECT_FALSE(panel_.FindWidget(102)->shown);
  // The hidden widget is not hit, so the tap goes to the background.
  touch_.tap(50, 2 * 59 + 9 + 30, 2000);  // hidden: not hit
  EXPECT_EQ(panel_.log.back(), "release 1");
}

TEST_F(PanelTest, LayoutOverridesMoveWidgetsAndKeepTheirKind) {
  std::filesystem::create_directories("Skins/Default/Layout");
  {
    std::ofstream f("Skins/Default/Layout/TestPage.pld");
    // The override line holds a name, four pixel values above 4096 (x 4, y 14, width 104, height
    // 24) and flags.
    f << "1\nID_A 4100 4110 4200 4120 UI_FONT_MEDIUM|UI_LEFT|UI_ALTERNATE_SKIN\n";
  }
  ASSERT_TRUE(page_.LoadOverrides("Skins/Default"));
  Show([](TestPage& p) {
    // The override replaces font and alignment, but the kind (button) and the level (2) stay as
    // declared.
    p.DeclareWidgets(1, 0, 0, 0, 0, 4, 1, nullptr, UI_BUTTON | UI_FONT_SMALL | UI_CENTER | (2u << UI_LEVEL_SHIFT),
                     101, "ID_A", "A");
  });
  HVFwidget* a = panel_.FindWidget(101);
  EXPECT_EQ(a->x, 4);
  EXPECT_EQ(a->y, 14);
  EXPECT_EQ(a->width, 104);
  EXPECT_EQ(a->height, 24);
  EXPECT_EQ(a->flags & UI_FONT_MASK, UI_FONT_MEDIUM);
  EXPECT_EQ(a->flags & UI_ALIGN_MASK, UI_LEFT);
  EXPECT_EQ(a->flags & UI_KIND_MASK, UI_BUTTON);
  EXPECT_EQ(a->level, 2);
  EXPECT_EQ(page_.overrides()[0].number, 101);
  // Saving writes the loaded override back unchanged, flags spelled out by name.
  ASSERT_TRUE(page_.SaveOverrides("Skins/Default"));
  std::ifstream f("Skins/Default/Layout/TestPage.pld");
  std::string l1, l2;
  std::getline(f, l1);
  std::getline(f, l2);
  EXPECT_EQ(l1, "1");
  EXPECT_EQ(l2, "ID_A 4100 4110 4200 4120 UI_FONT_MEDIUM|UI_LEFT|UI_ALTERNATE_SKIN");
  // A malformed file is refused.
  std::ofstream bad("Skins/Default/Layout/TestPage.pld");
  // The header announces two entries, but the only line has two numbers, so loading fails and
  // leaves no overrides.
  bad << "2\nID_A 1 2\n";
  bad.close();
  EXPECT_FALSE(page_.LoadOverrides("Skins/Default"));
  EXPECT_TRUE(page_.overrides().empty());
}

// The override file lives only in the Default skin, so the Plain skin keeps the declared x of 12,
// and switching back to Default applies the override's 4 again.
TEST_F(PanelTest, ASkinWithoutALayoutFileKeepsTheDeclaredPlaces) {
  std::filesystem::create_directories("Skins/Default/Layout");
  {
    std::ofstream f("Skins/Default/Layout/TestPage.pld");
    f << "1\nID_A 4100 4110 4200 4120 UI_FONT_MEDIUM|UI_LEFT\n";
  }
  std::filesystem::create_directories("Skins/Plain");  // its pictures come from Default
  panel_.SetSkin("Default");
  Show([](TestPage& p) { p.DeclareWidgets(1, 0, 0, 0, 0, 4, 1, nullptr, UI_BUTTON, 101, "ID_A", "A"); });
  struct Case {
    const char* skin;
    int x;
  } cases[] = {{"Default", 4}, {"Plain", 12}, {"Default", 4}};
  for (const Case& c : cases) {
    panel_.SetSkin(c.skin);  // rebuilds the page
    EXPECT_EQ(panel_.FindWidget(101)->x, c.x) << c.skin;
  }
}

// With user level 1, the level-3 scroll bar asks for a login on the arrow and on the thumb drag
// and does not move. At level 3 the same tap scrolls one step and runs its command.
TEST_F(PanelTest, LockedScrollBarAsksForALoginInsteadOfScrolling) {
  Show([](TestPage& p) {
    p.DeclareWidgets(1, 0, 0, 4096 + 100, 4096 + 100, 4096 + 20, 4096 + 200, nullptr,
                     UI_SCROLLBAR | (3u << UI_LEVEL_SHIFT), 101, "ID_S", "");
  });
  HVFwidget* s = panel_.FindWidget(101);
  s->SetScroll(0, 4, 10);
  host_.level = 1;
  touch_.press(110, 290, 1000);  // down arrow, held past the auto-repeat
  touch_.wait(1650);
  touch_.release(1700);
  int thumbTop = 100 + s->thumbOffset;
  touch_.press(110, thumbTop + 10, 2000);  // the thumb, dragged down
  touch_.move(110, thumbTop + 25, 2100);
  touch_.release(2200);
  EXPECT_EQ(s->position, 0);
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"press 0", "login", "release 0", "press 0", "login", "release 0"}));
  panel_.log.clear();
  host_.level = 3;  // signed in high enough: the same press scrolls
  touch_.tap(110, 290, 3000);
  EXPECT_EQ(s->position, 1);
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"press 0", "exec 101 0 0", "release 0"}));
}

// Checks that when command 101 finishes and 102 is queued at once, the late clean-up of 101 does
// not clear 102's busy state. Holding the drawing lock delays that clean-up while 102 is queued;
// the wait gives up after about 500 ms.
TEST_F(PanelTest, ACommandQueuedAsThePreviousOneEndsKeepsItsBusyState) {
  Show([](TestPage& p) {
    p.DeclareWidgets(2, 0, 1.2, 0, 0, 4, 1, nullptr, UI_BUTTON, 101, "ID_A", "First", "Second", nullptr);
  });
  panel_.holdCommand = 101;
  panel_.ExecuteAsync(101, true);
  while (panel_.log.empty()) std::this_thread::yield();
  // The finished command puts its busy state away under the drawing lock; while the
  // interface thread holds that lock, the next command is queued the moment the thread
  // reports itself idle.
  bool queued = false;
  {
    std::unique_lock<std::recursive_mutex> lk(panel_.DrawMutex());
    panel_.holdCommand = 102;  // the first ends, the second will be held
    for (int i = 0; i < 500 && panel_.AsyncCommand() != 0; ++i) platform::SleepMs(1);
    if (panel_.AsyncCommand() == 0) {
      panel_.ExecuteAsync(102, true);
      queued = true;
    }
  }
  // If the first command never reported idle in time, 102 is queued after the lock is released
  // instead.
  if (!queued) panel_.ExecuteAsync(102, true);
  while (panel_.log.size() < 2) std::this_thread::yield();
  EXPECT_EQ(panel_.log[1], "exec 102 0 1");
  platform::SleepMs(20);  // room for a late clean-up of the first command
  EXPECT_TRUE(panel_.Busy());
  touch_.wait(1000);  // the busy widget blinks
  EXPECT_NE(panel_.FindWidget(102)->busy, 0);
  // The busy mark belongs to 102 alone; 101's clean-up left it in place.
  EXPECT_EQ(panel_.FindWidget(101)->busy, 0);
  panel_.holdCommand = 0;
  while (panel_.AsyncCommand() != 0 || panel_.Busy()) std::this_thread::yield();
}

// The command is sent to the pages on the stack when it started (a and b), even though the stack
// now holds c and d. Both pages return false, so the panel's own Execute runs too.
TEST_F(PanelTest, AnAsyncCommandGoesToThePagesShownWhenItStarted) {
  // Two pages on the stack; the first holds the command on the async thread while the
  // interface thread puts other pages on the stack.
  std::atomic<int> stage{0};
  struct HoldingPage : HVFpage {
    std::atomic<int>* stage;
    std::vector<std::string> seen;
    HoldingPage(const char* n, std::atomic<int>* s) : HVFpage(n), stage(s) {}
    bool OnCommand(int id, int async) override {
      seen.push_back(std::to_string(id) + (async ? " async" : ""));
      // Only the first async call holds; it reports stage 1 and waits for stage 2, so the test can
      // rewrite the page stack meanwhile.
      if (async && stage->load() == 0) {
        *stage = 1;
        while (stage->load() != 2) std::this_thread::yield();
      }
      return false;
    }
  };
  HoldingPage a("HoldA", &stage), b("HoldB", &stage), c("HoldC", &stage), d("HoldD", &stage);
  panel_.ClearPages();
  panel_.PushPage(&a);
  panel_.PushPage(&b);
  panel_.ExecuteAsync(150, false);
  while (stage.load() != 1) std::this_thread::yield();
  panel_.ClearPages();  // a page switch rewrites the stack meanwhile
  panel_.PushPage(&c);
  panel_.PushPage(&d);
  stage = 2;
  while (panel_.AsyncCommand() != 0) std::this_thread::yield();
  EXPECT_EQ(a.seen, (std::vector<std::string>{"150 async"}));
  EXPECT_EQ(b.seen, (std::vector<std::string>{"150 async"}));
  EXPECT_TRUE(c.seen.empty());
  EXPECT_TRUE(d.seen.empty());
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"exec 150 0 1"}));
  panel_.ClearPages();
}

}  // namespace

namespace {

// Command 10001 ends the overlay's modal loop with 3; 10000 is only logged.
struct Overlay : HVFwnd {
  std::vector<std::string> log;
  void Execute(int id, intptr_t, int) override {
    log.push_back("exec " + std::to_string(id));
    if (id == 10001) EndModal(3);
  }
  void OnPress(int bg, int, int) override { log.push_back("press " + std::to_string(bg)); }
};

// The overlay takes every input: two taps on OK within 150 ms form a double click that runs 10000
// twice, and the panel below logs nothing. The modal loop ends when the helper thread taps Cancel
// at (450, 130), inside 400..600 by 100..160.
TEST_F(PanelTest, OverlayWindowTakesInputAndItsDoubleClickActsTwice) {
  Show([](TestPage& p) { p.DeclareWidgets(1, 0, 0, 0, 0, 4, 1, nullptr, UI_BUTTON, 101, "ID_A", "Under"); });
  Overlay box;
  ASSERT_TRUE(box.CreateWindow(&window_, true));
  // Takes the window screen with a blur of 4 as the overlay's background, then shows it.
  box.SnapshotBackground(4, nullptr, 0, 0, 0, 0);
  box.Present(0, 0, 0, 0);
  HVFwidget& ok = *box.CreateWidget({10000, 1, 0, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, 0, 0, 4096 + 100,
                                      4096 + 100, 4096 + 200, 4096 + 60, nullptr, "ID_OK", "OK", nullptr});
  HVFwidget& cancel = *box.CreateWidget({10001, 1, 0, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, 0, 0, 4096 + 400,
                                          4096 + 100, 4096 + 200, 4096 + 60, nullptr, "ID_CANCEL", "Cancel",
                                          nullptr});
  ok.Draw();
  cancel.Draw();
  touch_.tap(150, 130, 1000, 30);
  touch_.tap(150, 130, 1150, 30);  // within 500 ms: a double click, the press acts again
  EXPECT_EQ(box.log, (std::vector<std::string>{"press 0", "exec 10000", "exec 10000"}));
  EXPECT_FALSE(ok.armed);
  EXPECT_TRUE(panel_.log.empty());  // the panel below saw nothing
  // A modal loop on a manual clock needs the clock moved from another thread.
  std::thread finger([&] {
    while (window_.ModalDepth() == 0) std::this_thread::yield();
    touch_.tap(450, 130, 2000);
  });
  EXPECT_EQ(box.RunModal(), 3);
  finger.join();
  ASSERT_TRUE(window_.SaveScreenPng(ScreenshotPath("ui_overlay_buttons.png")));
  box.DestroyWindow();  // deletes its widgets
  touch_.wait(2100);  // the panel shows its own picture again
  // Once the overlay is gone and the clock moves, the screen again matches the panel's back
  // buffer.
  EXPECT_EQ(window_.Screen()[500 * 1920 + 500], panel_.BackBitmap()->Pixel(500, 500));
}

}  // namespace

namespace {

// A press already on the background gets its release the moment the box opens, so the panel logs
// press 1 then release 1; the finger's real release later belongs to the box and adds nothing to
// the panel's log.
TEST_F(PanelTest, OverlayOpenedDuringABackgroundTouchEndsThatTouch) {
  // Whoever took the touch gets its release when a box opens over the finger (and lets go
  // of what it holds); the finger's real release then belongs to the box.
  struct Box : HVFoverlay {
    explicit Box(HVFwnd* caller) : HVFoverlay(caller) {}
    void Execute(int, intptr_t, int) override {}
  };
  Show([](TestPage&) {});
  touch_.press(500, 500, 1000);
  Box box(&panel_);
  ASSERT_TRUE(box.Open());
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"press 1", "release 1"}));
  touch_.release(1100);
  EXPECT_EQ(panel_.log.size(), 2u);
  box.DestroyWindow();
}

// The frame at (200, 200), 400 x 200, draws its picture over 187..612 by 187..410, leaving a band
// for the caption that starts at x 210 on the top edge. The caption is drawn in black into the
// background bitmap.
TEST_F(PanelTest, FramesDrawIntoTheBackgroundAroundTheirCaption) {
  WritePicture("Skins/Default/HVF/Rect1_empty.png", 30, 30, 0xFFFF0000u);
  HVFskin::Load();
  Show([](TestPage& p) {
    p.DeclareWidgets(1, 0, 0, 4096 + 200, 4096 + 200, 4096 + 400, 4096 + 200, nullptr, UI_FRAME | UI_FONT_MEDIUM,
                     0, "ID_FRAME", "Caption");
    // Continues at the frame's own top-left corner.
    p.DeclareWidgets(1, 0, 0, -1, -1, 4096 + 50, 4096 + 30, nullptr, UI_BUTTON | UI_FONT_NONE, 101, "ID_IN", "");
    p.DeclareWidgets(1, 0, 0, 4096 + 210, 4096 + 210, 4096 + 20, 4096 + 20, nullptr,
                     UI_BUTTON | UI_FONT_NONE | UI_ATTACH, 102, "ID_CHILD", "");
  });
  HVFbitmap* bg = panel_.BackgroundBitmap();
  // The frame picture covers (x - 13, y - 13) .. (x + w + 13, y + h + 11).
  EXPECT_EQ(bg->Pixel(187, 300), 0xFFFF0000u);
  EXPECT_EQ(bg->Pixel(612, 410), 0xFFFF0000u);
  EXPECT_NE(bg->Pixel(186, 300), 0xFFFF0000u);
  // The caption band on the top edge (from x + 10) stays free of the frame; after it, frame.
  EXPECT_NE(bg->Pixel(215, 190), 0xFFFF0000u);
  EXPECT_EQ(bg->Pixel(500, 190), 0xFFFF0000u);
  // The caption is drawn there in black.
  bool ink = false;
  for (int x = 210; x < 290; ++x)
    for (int y = 180; y < 200; ++y) ink |= R(bg->Pixel(x, y)) < 100;
  EXPECT_TRUE(ink);
  // The next widget at (-1, -1) starts at the frame's own top-left corner, (200, 200).
  EXPECT_EQ(panel_.FindWidget(101)->x, 200);
  EXPECT_EQ(panel_.FindWidget(101)->y, 200);
  // The child is tried first: a press inside it belongs to it, not to its parent.
  touch_.tap(215, 215, 1000);
  // (215, 215) lies in both the child (210..230) and ID_IN (200..250 by 200..230) and goes to the
  // attached child; (240, 225) lies only in ID_IN.
  touch_.tap(240, 225, 2000);
  std::vector<std::string> execs;
  for (auto& l : panel_.log)
    if (l.rfind("exec", 0) == 0) execs.push_back(l);
  EXPECT_EQ(execs, (std::vector<std::string>{"exec 102 0 0", "exec 101 0 0"}));
}

}  // namespace

namespace {

// The overlay's blinking widget flips its phase at every half-second tick while only the panel's
// clock is advanced.
TEST_F(PanelTest, WidgetsOfAnOverlayBlinkWhileThePanelTicksBelow) {
  Show(nullptr);
  Overlay box;
  ASSERT_TRUE(box.CreateWindow(&window_, true));
  HVFdecl d = {10000, 1, 0, UI_BUTTON | UI_BLINK, 0, 0, 4096 + 100, 4096 + 100, 4096 + 200, 4096 + 60,
               nullptr, "ID_BLINK", "Blink", nullptr};
  // The widget is built by hand on the stack and added to the overlay's active list and blink set,
  // not created through CreateWidget.
  HVFwidget w;
  w.Init(&box, d);
  w.shown = true;
  box.AddActive(&w);
  box.BlinkSet().insert(10000);
  std::vector<bool> phases;
  for (uint64_t t = 500; t <= 2000; t += 500) {
    touch_.wait(t);
    phases.push_back(w.blinkPhase);
  }
  EXPECT_NE(phases[0], phases[1]);
  EXPECT_NE(phases[1], phases[2]);
  EXPECT_NE(phases[2], phases[3]);
  // The stack widget leaves the active list first, so the window holds no reference to it when it
  // is destroyed.
  box.ClearActive();
  box.DestroyWindow();
}

}  // namespace

namespace {

// The panel's own run on a headless window with the real clock.
class PanelRun : public UiFolderTest {
 protected:
  void SetUp() override {
    UiFolderTest::SetUp();
    // -headless lets Run make its own headless window on the real clock.
    const char* argv[] = {"test", "-no_logs", "-headless"};
    platform::SetCommandLine(3, const_cast<char**>(argv));
  }
  void TearDown() override {
    HVFfont::ClearSlots();
    UiFolderTest::TearDown();
  }
};

// Ends its loop at the first blink tick; can start a long async command first whose
// Execute uses what the derived panel owns.
struct RunPanel : HVFpanel {
  // Shared with the test so it can still be read after the panel is destroyed; destroyed is set by
  // the destructor and read by the async Execute.
  struct State {
    bool startAsync = false;
    std::atomic<bool> destroyed{false}, ran{false}, wholeThroughout{false};
  };
  explicit RunPanel(State& s) : state(s) {}
  ~RunPanel() override { state.destroyed = true; }
  void OnStart() override {
    if (state.startAsync) ExecuteAsync(7, false);
  }
  // The first half-second tick ends the loop with 4.
  void OnTick(int halfSecond) override {
    if (halfSecond) EndModal(4);
  }
  // Runs up to about 1 s on the async thread; wholeThroughout is true only if the panel was not
  // destroyed at any point while it ran.
  void Execute(int, intptr_t, int async) override {
    if (!async) return;
    state.ran = true;
    for (int i = 0; i < 100 && !state.destroyed; ++i) platform::SleepMs(10);
    state.wholeThroughout = !state.destroyed;
  }
  State& state;
};

// Run returns while the async command is still sleeping; the panel's destruction must wait for
// that command, or wholeThroughout would end false.
TEST_F(PanelRun, AnAsyncCommandStillRunningEndsBeforeThePanelGoes) {
  RunPanel::State state;
  state.startAsync = true;
  {
    RunPanel panel(state);
    EXPECT_EQ(panel.Run(), 4);
  }
  EXPECT_TRUE(state.ran);
  EXPECT_TRUE(state.wholeThroughout);
}

// Searches only the last 50 log entries; with fewer written, the search starts at entry 0 so the
// range does not wrap.
bool LogHas(const char* text) {
  HVFlog& log = theLog();
  uint32_t end = log.WriteCount();
  for (uint32_t n = end > 50 ? end - 50 : 0; n < end; ++n) {
    if (std::string(log.EntryAt(n).text).find(text) != std::string::npos) return true;
  }
  return false;
}

// Start has already created the window, so Run cannot create another. It returns kStartFailed,
// which differs from the loop's exit value 4, and writes "Panel start failed" to the log.
TEST_F(PanelRun, AFailedStartIsLoggedAndIsNotTheOperatorsExit) {
  platform::WindowOptions o;
  o.headless = true;
  o.manualClock = true;
  platform::WindowHeadless window(o);
  RunPanel::State state;
  RunPanel panel(state);
  ASSERT_TRUE(panel.Start(&window));  // its window exists: Run cannot create another
  EXPECT_EQ(panel.Run(), HVFpanel::kStartFailed);
  EXPECT_NE(HVFpanel::kStartFailed, 4);
  EXPECT_TRUE(LogHas("Panel start failed"));
  panel.DestroyWindow();
}

}  // namespace
