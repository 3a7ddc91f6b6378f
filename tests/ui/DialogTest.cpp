// The overlays a window opens (message box, error box, choice popup, on-screen keyboard,
// login), driven by a finger on a manual clock with the default skin. Each overlay runs its
// modal loop on the test's thread; a second thread plays the finger once the loop runs.
// Pictures of every overlay go to build/tests/screenshots.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/draw/HVFdc.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFfloatpage.h"
#include "framework/ui/HVFkeyboard.h"
#include "framework/ui/HVFmsgbox.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFpopup.h"
#include "framework/ui/HVFuiHost.h"
#include "framework/ui/HVFwidget.h"
#include "tests/support/DefaultSkinTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TouchDriver.h"
#include "tests/ui/UiFixture.h"

namespace {

// Test panel that records each Execute call as "exec <id>" and each OnValueChanged as "changed" in
// log, in call order, so tests can check which commands reached the panel and in what order.
struct DialogPanel : HVFpanel {
  std::vector<std::string> log;
  // Stays at -2 until ShowError runs, so a value of 32 later shows that the error box both opened
  // and answered.
  int lastError = -2;
  void Execute(int id, intptr_t, int) override { log.push_back("exec " + std::to_string(id)); }
  void OnValueChanged() override { log.push_back("changed"); }
  // Returns the base class's answer unchanged and keeps a copy, for tests where the box is opened
  // by a posted message rather than by a direct call.
  int ShowError(const HVFmessage& m) override { return lastError = HVFpanel::ShowError(m); }
};

// Page with a fixed title and three buttons (ids 310 to 312); a test can add widgets through
// declare, which runs after the fixed ones and before EndDeclarations.
struct DialogPage : HVFpage {
  DialogPage() : HVFpage("DialogPage") {}
  std::function<void(DialogPage&)> declare;
  void Declare() override {
    // Clear first so each Declare starts from an empty list and a repeated ShowPage does not stack
    // duplicate widgets.
    Clear();
    DeclareWidgets(1, 0, 0, 0.5, 0.2, 10, 1, nullptr, UI_LABEL | UI_FONT_HUGE | UI_LEFT | UI_SHADOW, 301,
                   "ID_TITLE", "Job queue");
    DeclareWidgets(3, 0, 1.2, 1, 2, 4, 1, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, 310, "ID_B", "Start",
                   "Pause", "Stop", nullptr);
    // Tests set the hook, call ShowPage so Declare picks it up, and may reset it to nullptr
    // afterwards.
    if (declare) declare(*this);
    EndDeclarations();
  }
};

// The newest overlay (read by the finger thread while the loop waits for it).
template <class T>
T* Top() {
  // The last window in the list is the newest overlay; dynamic_cast yields nullptr when that
  // window is another kind, which the callers catch with ASSERT_NE.
  return dynamic_cast<T*>(HVFwnd::WindowAt(HVFwnd::WindowCount() - 1));
}

// Matches whole entry texts only, and looks only at the newest 200 log entries; with fewer than
// 200 written, the scan starts at entry 0.
bool LogHas(const std::string& text) {
  HVFlog& log = theLog();
  uint32_t end = log.WriteCount();
  for (uint32_t n = end > 200 ? end - 200 : 0; n < end; ++n) {
    if (text == log.EntryAt(n).text) return true;
  }
  return false;
}

// Fixture with a started 1920 x 1080 panel showing DialogPage; every pixel coordinate in these
// tests assumes that screen.
class Dialogs : public DefaultSkinTest {
 protected:
  void SetUp() override {
    DefaultSkinTest::SetUp();
    // When the base set-up did not run, nothing is started; TearDown checks the same flag before
    // destroying the window.
    if (!ran_) return;
    HVFuiHost::Set(nullptr);
    panel_.SetScreen(1920, 1080, 24, 18);
    ASSERT_TRUE(panel_.Start(&window_));
    panel_.ShowPage("DialogPage");
  }
  void TearDown() override {
    if (ran_) panel_.DestroyWindow();
    DefaultSkinTest::TearDown();
  }
  // Headless window on a manual clock: every touch_ call carries its own timestamp from next()
  // rather than reading real time.
  static platform::WindowOptions Options() {
    platform::WindowOptions o;
    o.headless = true;
    o.manualClock = true;
    return o;
  }
  // Runs `dialog` on this thread (it opens an overlay and returns when it closes) while
  // `finger` acts on another thread once the overlay's loop runs.
  template <class R>
  R WithFinger(std::function<R()> dialog, std::function<void()> finger) {
    // The depth is read before the dialog opens; the finger thread waits until it changes, which
    // means the overlay's loop is running. A dialog that never raises the modal depth would leave
    // the thread spinning and join waiting for ever.
    int depth = window_.ModalDepth();
    // The lambda captures by reference; those references stay valid because t is joined before r
    // is returned.
    std::thread t([&] {
      while (window_.ModalDepth() == depth) std::this_thread::yield();
      finger();
    });
    // Blocks in the overlay's modal loop on this thread until the finger's actions close it.
    R r = dialog();
    t.join();
    return r;
  }
  // Saves the current screen under the screenshot directory; the assertion fails the test if the
  // file cannot be written.
  void Shot(const char* name) { ASSERT_TRUE(window_.SaveScreenPng(ScreenshotPath(name))); }

  // window_ is declared before touch_, so it is already built when touch_ takes a reference to it.
  platform::WindowHeadless window_{Options()};
  DialogPanel panel_;
  DialogPage page_;
  TouchDriver touch_{window_};
  // Timestamps start at 1000; next() adds the step and returns the sum, so the first call gives
  // 1200 and every event is later than the one before.
  uint64_t t_ = 1000;
  // A larger step, as in next(600) or next(1000), lets more manual time pass inside a single wait.
  uint64_t next(uint64_t step = 200) { return t_ += step; }
};

// Button lists end with nullptr; an answer is the index into this list, so "<No>" answers 0 and
// "<Yes>" answers 1.
const char* const kNoYes[] = {"<No>", "<Yes>", nullptr};
const char* const kNoYesIcons[] = {"HVF/Icon_Cancel[40,40]", "HVF/Icon_OK[40,40]", nullptr};
const char* const kOk[] = {"<Ok>", nullptr};

// Also checks that button 0 sits rightmost: the tap at x 1240 hits "<No>", and 1100 hits "<Yes>".
TEST_F(Dialogs, AskPlacesNoRightmostAndAnswersWithTheIndex) {
  // The 800 x 480 box centred on (960, 540) starts at (960 - 400, 540 - 240) = (560, 300).
  touch_.tap(960, 540, next());  // the question box is centred on the last press
  // In the 800 x 480 box at (560, 300): button i spans 620 - 140 i .. + 120, 360 .. 420.
  struct Case {
    int x;
    int answer;
  } cases[] = {{560 + 620 + 60, 0}, {560 + 480 + 60, 1}};
  // Only the first pass saves a picture, so the file shows the box once.
  bool shot = false;
  for (const Case& c : cases) {
    int answer = WithFinger<int>([&] { return panel_.Ask("Do you really want to exit from the application?", kNoYes,
                                                         kNoYesIcons); },
                                 [&] {
                                   touch_.wait(next());
                                   if (!shot) Shot("ui_msgbox_question.png"), shot = true;
                                   touch_.tap(c.x, 300 + 390, next());
                                 });
    EXPECT_EQ(answer, c.answer);
  }
  // The page shows again and its widgets were never touched.
  touch_.wait(next());
  // The screen at (1800, 50), stored row-major as 50 * 1920 + 1800, matches the page's back bitmap
  // again, so the overlay left nothing drawn there.
  EXPECT_EQ(window_.Screen()[50 * 1920 + 1800], panel_.BackBitmap()->Pixel(1800, 50));
  EXPECT_TRUE(panel_.log.empty());
}

TEST_F(Dialogs, InformationBoxStaysInsideTheScreenNearAnEdge) {
  // Centred on (1900, 1060), the 800 x 480 box would end at 2300 x 1300; it is moved to (1120,
  // 600), flush with the right and bottom edges.
  touch_.tap(1900, 1060, next());  // centred there it would leave the screen
  int answer = WithFinger<int>([&] { return panel_.Inform("The job was stored.|All members are written.", kOk,
                                                          nullptr); },
                               [&] {
                                 touch_.wait(next());
                                 Shot("ui_msgbox_information.png");
                                 // Box at (1120, 600): <Ok> at 1740 .. 1860, 960 .. 1020.
                                 touch_.tap(1800, 990, next());
                               });
  // The single "<Ok>" button is index 0.
  EXPECT_EQ(answer, 0);
}

TEST_F(Dialogs, TextIsCutAtBarsAndWrappedAtTheLastBlankThatFits) {
  // A 4 x 4 bitmap is enough here: the dc is used only to select a font and measure text, never to
  // draw.
  HVFbitmap* scratch = HVFbitmap::Create(4, 4);
  HVFdc dc(scratch);
  dc.SelectFont(UI_FONT_MEDIUM);
  using Lines = std::vector<std::wstring>;
  // A bar splits the text into separate lines even when the whole text would fit in 430 pixels.
  EXPECT_EQ(HVFmsgbox::Wrap(L"Disk failure|Replace the disk", 430, dc), (Lines{L"Disk failure", L"Replace the disk"}));
  EXPECT_EQ(HVFmsgbox::Wrap(L"one\ntwo", 430, dc), (Lines{L"one", L"two"}));
  // Eleven four-letter words in 120 pixels need at least three lines; each line is then measured
  // to fit the width and checked not to start with the blank it was broken at.
  Lines wrapped = HVFmsgbox::Wrap(L"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk", 120, dc);
  ASSERT_GE(wrapped.size(), 3u);
  for (const std::wstring& l : wrapped) {
    int w = 0, h = 0;
    dc.MeasureText(std::wstring_view(l), w, h);
    EXPECT_LE(w, 120) << HVFutf8(l);
    EXPECT_NE(l.front(), L' ');
  }
  // Eight bar-separated parts come back as six lines, so Wrap limits the line count.
  EXPECT_EQ(HVFmsgbox::Wrap(L"1|2|3|4|5|6|7|8", 430, dc).size(), 6u);
  // Detaching first keeps the dc from holding the bitmap after it is deleted.
  dc.Attach(nullptr);
  delete scratch;
}

TEST_F(Dialogs, ErrorBoxButtonsComeFromTheMaskAndAnswerWithTheBit) {
  std::vector<const char*> texts;
  std::vector<int> bits;
  // 0x21 is bits 1 and 32, so two buttons; bits come out in ascending order.
  HVFmsgbox::MaskButtons(0x21, texts, bits);
  EXPECT_EQ(bits, (std::vector<int>{1, 32}));
  HVFmsgbox::MaskButtons(0x3FF, texts, bits);
  // 0x3FF sets bits 1 to 512, ten in all, yet nine buttons result because bit 64 makes none.
  EXPECT_EQ(bits, (std::vector<int>{1, 2, 4, 8, 16, 32, 128, 256, 512}));  // 64 has no button

  HVFmessage m;
  m.code = 311;
  m.text = "Disk #2 failure|Replace disk as soon as possible";
  m.identifier = "#311,2";
  // The same 0x21 mask as above, so the box shows one button for bit 1 and one for bit 32, and the
  // answer is a bit value, not an index.
  m.flags = 0x21;
  // The press at (100, 100) is ignored for placement: the box still lands at (560, 300), the
  // screen centre.
  touch_.tap(100, 100, next());  // the error box is centred on the screen all the same
  int bit = WithFinger<int>([&] { return panel_.ShowError(m); },
                            [&] {
                              touch_.wait(next());
                              Shot("ui_error_box.png");
                              HVFmsgbox* box = Top<HVFmsgbox>();
                              ASSERT_NE(box, nullptr);
                              EXPECT_EQ(box->boxX(), 560);
                              EXPECT_EQ(box->boxY(), 300);
                              EXPECT_EQ(box->lines().size(), 2u);
                              // Widget 10000 is the first button, the one for bit 1, placed in the
                              // rightmost slot at 560 + 620 = 1180; the tap at x 1100 hits the
                              // second slot, which answers 32.
                              EXPECT_EQ(box->FindWidget(10000)->x, 1180);  // <Retry>, rightmost
                              touch_.tap(1100, 690, next());               // <Continue>
                            });
  EXPECT_EQ(bit, 32);
}

TEST_F(Dialogs, RaisedMessageReachesTheErrorBox) {
  HVFapp app;
  // Flags 32 give a single "<Continue>" button, which takes the rightmost slot centred at x 1240.
  app.AddMessage(245, "<Can't open control port>", 32);
  // The poster gets &window_ as p and posts the message to the current panel's handle, so raising
  // the message reaches the panel through the window's queue.
  app.SetPanelPoster([](void* p, uint32_t msg, uintptr_t w, intptr_t l) {
    return static_cast<platform::Window*>(p)->Post(static_cast<DialogPanel*>(HVFpanel::Get())->handle(), msg, w, l);
  }, &window_);
  // Only posts; the box opens once the panel handles the message during the wait below.
  app.RaiseMessage(245);
  // The dialog here is just a wait: the error box opens inside it, which raises the modal depth
  // and starts the finger.
  WithFinger<int>([&] {
    touch_.wait(next());  // the posted message opens the box inside this call
    return 0;
  },
                  [&] {
                    touch_.wait(next());
                    touch_.tap(1240, 690, next());  // the only button, <Continue>
                  });
  EXPECT_EQ(panel_.lastError, 32);
  // Unhooks the poster so the app keeps no pointer to this test's window after it is gone.
  app.SetPanelPoster(nullptr, nullptr);
}

TEST_F(Dialogs, AnEndRequestedWhileADialogIsOpenClosesIt) {
  HVFapp app;
  touch_.tap(960, 540, next());
  int answer = WithFinger<int>([&] { return panel_.Ask("<Delete job?>", kNoYes, kNoYesIcons); },
                               [&] {
                                 touch_.wait(next());
                                 // Ending the application while the question box waits makes Ask
                                 // return kEnded instead of a button index; no button is ever
                                 // pressed.
                                 app.RequestEnd(4);  // as SIGTERM does
                                 touch_.wait(next(600));
                               });
  EXPECT_EQ(answer, HVFoverlay::kEnded);
}

// Returns "Item 1" to "Item n" in order; empty for n of 0 or less.
std::vector<std::string> Items(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("Item " + std::to_string(i));
  return v;
}

TEST_F(Dialogs, PopupPutsFortyItemsInTwoColumnsOrPagesThemAtTheRightEdge) {
  std::vector<std::string> names = Items(40);
  std::vector<const char*> items;
  // The c_str pointers stay valid while names lives; the list ends with nullptr, as the popup
  // expects.
  for (auto& s : names) items.push_back(s.c_str());
  items.push_back(nullptr);
  HVFpopup layout(&panel_);
  layout.SetTexts("Maintenance", items.data());
  // Unconstrained at (100, 100), 40 rows of 35 pixels go into two columns of 28, and pages() is 0
  // for an unpaged list.
  layout.Layout(100, 100, 200, 35);
  EXPECT_EQ(layout.rows(), 28);
  EXPECT_EQ(layout.columns(), 2);
  EXPECT_EQ(layout.pages(), 0);

  // Anchored at the right edge two columns do not fit: one column with two pages.
  HVFwidget anchor;
  // The anchor ends at x 1900, leaving no room for two columns to its right, so the popup switches
  // to paging.
  anchor.x = 1780, anchor.y = 40, anchor.width = 120, anchor.height = 59;
  int item = WithFinger<int>([&] { return panel_.Choose(&anchor, "Maintenance", items.data(), nullptr, 35); },
                             [&] {
                               touch_.wait(next());
                               HVFpopup* p = Top<HVFpopup>();
                               ASSERT_NE(p, nullptr);
                               EXPECT_EQ(p->columns(), 1);
                               EXPECT_EQ(p->pages(), 2);
                               // Even paged, the box keeps at least 10 pixels clear of the right
                               // edge.
                               EXPECT_LE(p->boxX() + p->boxWidth(), 1910);
                               // The paging strip lies 20 pixels to the right of the list; a tap
                               // near its bottom turns to the next page.
                               int stripX = p->listX() + p->listWidth() + 20;
                               int bottom = p->listY() + p->listHeight();
                               touch_.tap(stripX, bottom - 20, next());  // next page
                               // The second page starts at item index 28, that is "Item 29".
                               EXPECT_EQ(p->first(), 28);
                               Shot("ui_popup_paged.png");
                               // A further tap on the last page keeps first() at 28.
                               touch_.tap(stripX, bottom - 20, next());  // no third page
                               EXPECT_EQ(p->first(), 28);
                               // Row 2 of the page starting at index 28 is index 30, "Item 31";
                               // Choose answers 31, one more than the index.
                               touch_.tap(p->listX() + 30, p->listY() + 35 * 2 + 10, next());  // third row
                             });
  EXPECT_EQ(item, 31);
}

TEST_F(Dialogs, PopupWithAParameterSetsItAndTellsWhetherItChanged) {
  static const char* const kModes[] = {"Fast", "Quality", "Fine", nullptr};
  uint8_t mode = 1;
  HVFparm parm("", 0, 1, 0, &mode, 0, kModes);
  touch_.tap(400, 400, next());
  struct Case {
    int dx, dy;  // from the list's top-left corner; a press outside cancels
    int result;
    int value;
  } cases[] = {{20, 35 * 2 + 10, 1, 2}, {20, 35 * 2 + 10, 0, 2}, {-200, -200, 0, 2}};
  for (const Case& c : cases) {
    int r = WithFinger<int>([&] { return panel_.Choose(nullptr, "Mode", kModes, &parm, 35); },
                            [&] {
                              touch_.wait(next());
                              HVFpopup* p = Top<HVFpopup>();
                              ASSERT_NE(p, nullptr);
                              touch_.tap(p->listX() + c.dx, p->listY() + c.dy, next());
                            });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(mode, c.value);
  }
}

TEST_F(Dialogs, ValueFieldWithOptionsChoosesThroughThePopup) {
  static const char* const kModes[] = {"Fast", "Quality", "Fine", nullptr};
  uint8_t mode = 0;
  // The parameter is tied to widget 320, which the page declares below as a value field.
  HVFparm parm("", 0, 0, 0, &mode, 320, kModes);
  // The value field is added only for the next ShowPage; the hook is reset right after, once the
  // page is declared.
  page_.declare = [](DialogPage& p) {
    p.DeclareWidgets(1, 0, 0, 9, 2.3, 3, 1.2, nullptr, UI_VALUE | UI_FONT_SMALL, 320, "ID_MODE", "Mode");
  };
  panel_.ShowPage("DialogPage");
  page_.declare = nullptr;
  HVFwidget* field = panel_.FindWidget(320);
  WithFinger<int>([&] {
    // The popup's loop runs inside the press, so the release can only come after the popup has
    // closed.
    touch_.press(field->x + 10, field->y + 10, next());
    return 0;
  },
                  [&] {
                    touch_.wait(next());
                    HVFpopup* p = Top<HVFpopup>();
                    ASSERT_NE(p, nullptr);
                    // The list opens over the field: its top is one title height below the field's
                    // top.
                    EXPECT_EQ(p->listY(), field->y + HVFpopup::kTitleHeight);
                    touch_.tap(p->listX() + 20, p->listY() + 35 * 2 + 10, next());  // "Fine"
                  });
  touch_.release(next());
  EXPECT_EQ(mode, 2);
  // The value change is reported first, then the field's id is executed.
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"changed", "exec 320"}));
}

// The numeric keyboard: a 550 x 550 box at (685, 265), keys 100 x 60 from (760, 274 + 60 r).
int NumKeyX(int column) { return 760 + 100 * column + 50; }
int NumKeyY(int row) { return 274 + 60 * row + 30; }

TEST_F(Dialogs, NumericEntryRefusesOutOfRangeAndLogsTheChange) {
  int value = 5;
  HVFparm parm("Test.Copies", 1, 5, 100, &value, 0, "%.0lf");
  // Digits 1 to 9 sit in rows 4 to 6, three to a row in columns 0 to 2; 0 sits in column 0 of row
  // 7, so its table entry is not used.
  int digitColumn[10] = {0, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  // For example digit(5) taps column 1, row 4 + 4 / 3 = 5, that is (910, 604).
  auto digit = [&](int d) {
    if (d == 0) return touch_.tap(NumKeyX(0), NumKeyY(7), next());
    touch_.tap(NumKeyX(digitColumn[d]), NumKeyY(4 + (d - 1) / 3), next());
  };
  bool ok = WithFinger<bool>([&] { return panel_.EditValue("Copies", &parm, false); },
                             [&] {
                               touch_.wait(next());
                               HVFkeyboard* kb = Top<HVFkeyboard>();
                               ASSERT_NE(kb, nullptr);
                               ASSERT_TRUE(kb->numeric());
                               // 1, 0, 1 makes "101", outside this parameter's range, so Enter is
                               // disabled.
                               digit(1), digit(0), digit(1);
                               EXPECT_EQ(kb->entry(), "101");
                               EXPECT_FALSE(kb->valid());
                               EXPECT_FALSE(kb->FindWidget(HVFkeyboard::kEnter)->enabled);
                               Shot("ui_keyboard_numeric.png");
                               touch_.tap(NumKeyX(3), NumKeyY(6) + 30, next());  // Enter: refused
                               // Code 13 from a hardware keyboard is Enter, refused the same way.
                               touch_.key(13, next());                           // also from a keyboard
                               // Depth 1 means the keyboard is still open after both refused
                               // Enters.
                               EXPECT_EQ(window_.ModalDepth(), 1);
                               EXPECT_EQ(value, 5);  // the variable waits for the end of the edit
                               // Column 3 of row 3 is backspace; "10" is in range and makes the
                               // entry valid again.
                               touch_.tap(NumKeyX(3), NumKeyY(3), next());  // backspace
                               EXPECT_EQ(kb->entry(), "10");
                               EXPECT_TRUE(kb->valid());
                               touch_.tap(NumKeyX(3), NumKeyY(6) + 30, next());  // Enter
                             });
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, 10);
  // The change is logged with the parameter's name and old and new values.
  EXPECT_TRUE(LogHas("Test.Copies changed from 5 to 10"));
  // This parameter has id 0, so only "changed" reaches the panel and no Execute follows.
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"changed"}));

  // A sign is taken only at the start of the entry; Esc brings the old value back.
  int offset = 0;
  HVFparm signed_("", -100, 0, 100, &offset, 0, "%.0lf");
  struct Case {
    const char* keys;  // digits, '-', 'E' (Enter) and 'X' (Esc)
    bool ok;
    int value;
  } cases[] = {{"5-0E", true, 50}, {"-7E", true, -7}, {"9X", false, -7}};
  for (const Case& c : cases) {
    bool r = WithFinger<bool>([&] { return panel_.EditValue("Offset", &signed_, false); },
                              [&] {
                                touch_.wait(next());
                                for (const char* k = c.keys; *k; ++k) {
                                  // Minus is column 3 of row 4, Esc is column 0 of row 3.
                                  if (*k == '-') touch_.tap(NumKeyX(3), NumKeyY(4), next());
                                  else if (*k == 'E') touch_.tap(NumKeyX(3), NumKeyY(6) + 30, next());
                                  else if (*k == 'X') touch_.tap(NumKeyX(0), NumKeyY(3), next());
                                  else digit(*k - '0');
                                }
                              });
    EXPECT_EQ(r, c.ok) << c.keys;
    EXPECT_EQ(offset, c.value) << c.keys;
  }
}

// The full keyboard: a 1024 x 550 box at (448, 265); keys 68 wide from x 484, rows 60 high.
int FullKeyX(double keys) { return 484 + static_cast<int>(68 * keys); }
int FullKeyY(int row) { return 265 + 60 * row + 30; }

TEST_F(Dialogs, CapsThenShiftShowsTheLowerLayerAndShiftLastsOneCharacter) {
  char text[HVFparm::kTextSize] = "Job";
  HVFparm parm("", "Job", text, 0, "%s");
  bool ok = WithFinger<bool>([&] { return panel_.EditValue("Job name", &parm, false); },
                             [&] {
                               touch_.wait(next());
                               HVFkeyboard* kb = Top<HVFkeyboard>();
                               ASSERT_NE(kb, nullptr);
                               ASSERT_FALSE(kb->numeric());
                               EXPECT_EQ(kb->entry(), "Job");
                               // Reads whether the key widget for a character is currently shown,
                               // which tells which layer is visible.
                               auto shown = [&](char c) { return kb->FindWidget(HVFkeyboard::KeyFor(c))->shown; };
                               EXPECT_TRUE(shown('q') && !shown('Q'));
                               Shot("ui_keyboard_full_lower.png");
                               // Caps lock at (518, 595) switches to the upper layer, which also
                               // shows the apostrophe.
                               touch_.tap(FullKeyX(0.5), FullKeyY(5), next());  // Caps lock
                               EXPECT_TRUE(shown('Q') && !shown('q') && shown('\''));
                               Shot("ui_keyboard_full_upper.png");
                               touch_.tap(FullKeyX(1), FullKeyY(6), next());  // Shift
                               // With caps on, Shift turns back to the lower layer for a single
                               // character.
                               EXPECT_TRUE(kb->caps() && kb->shift());
                               EXPECT_TRUE(shown('a') && !shown('A'));
                               touch_.tap(FullKeyX(3), FullKeyY(5), next());  // row 5, second key: 'a'
                               EXPECT_EQ(kb->entry(), "Joba");
                               // Typing 'a' uses up the shift and returns the upper layer, so the
                               // same key then types 'A'.
                               EXPECT_FALSE(kb->shift());
                               EXPECT_TRUE(shown('A') && !shown('a'));
                               touch_.tap(FullKeyX(3), FullKeyY(5), next());
                               EXPECT_EQ(kb->entry(), "JobaA");
                               // The clear icon empties the entry; "X" then Enter stores just "X"
                               // in text.
                               touch_.tap(kb->clearX(), kb->clearY(), next());  // the clear icon
                               EXPECT_EQ(kb->entry(), "");
                               touch_.key('X', next());
                               touch_.key(13, next());
                             });
  EXPECT_TRUE(ok);
  EXPECT_STREQ(text, "X");
}

TEST_F(Dialogs, RefusedCharactersDisableTheirKeys) {
  char text[HVFparm::kTextSize] = "";
  // The last argument lists characters the entry refuses, here '/' and ':'.
  HVFparm parm("", "", text, 0, "%s", "/:");
  WithFinger<bool>([&] { return panel_.EditValue("File name", &parm, false); },
                   [&] {
                     touch_.wait(next());
                     HVFkeyboard* kb = Top<HVFkeyboard>();
                     ASSERT_NE(kb, nullptr);
                     EXPECT_FALSE(kb->FindWidget(HVFkeyboard::KeyFor('/'))->enabled);
                     EXPECT_FALSE(kb->FindWidget(HVFkeyboard::KeyFor(':'))->enabled);
                     EXPECT_TRUE(kb->FindWidget(HVFkeyboard::KeyFor('a'))->enabled);
                     touch_.key('/', next());  // from a keyboard: refused as well
                     EXPECT_EQ(kb->entry(), "");
                     // Code 27 is Esc, which cancels the edit and leaves text empty.
                     touch_.key(27, next());
                   });
  EXPECT_STREQ(text, "");
}

TEST_F(Dialogs, LockedWidgetOpensTheLoginAndActsAfterTheRightPassword) {
  TempDir dir;
  HVFapp app;
  {
    HVFaccount alice;
    // The account is written as the raw bytes of the structure into users.dat; the admins file is
    // never created here.
    ASSERT_TRUE(HVFapp::MakeAccount("alice", "pw", 2, alice));
    std::ofstream f(dir.path() + "/users.dat", std::ios::binary);
    f.write(reinterpret_cast<const char*>(&alice), sizeof alice);
  }
  app.LoadAccounts((dir.path() + "/admins.dat").c_str(), (dir.path() + "/users.dat").c_str());
  page_.declare = [](DialogPage& p) {
    // The level bits make the button require access level 2, so a press on it opens the login
    // first.
    p.DeclareWidgets(1, 0, 0, 1, 8, 4, 1.2, nullptr,
                     UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER | (2u << UI_LEVEL_SHIFT), 330, "ID_LOCKED", "Power user");
  };
  panel_.ShowPage("DialogPage");  // the login shows the page again: the declaration stays
  HVFwidget* locked = panel_.FindWidget(330);
  int lx = locked->x + 20, ly = locked->y + 20;
  struct Case {
    const char* password;
    int level;
  } cases[] = {{"px", 0}, {"pw", 2}};
  for (const Case& c : cases) {
    WithFinger<int>([&] {
      touch_.press(lx, ly, next());
      return 0;
    },
                    [&] {
                      touch_.wait(next());
                      HVFkeyboard* kb = Top<HVFkeyboard>();
                      ASSERT_NE(kb, nullptr);
                      for (const char* p = c.password; *p; ++p) touch_.key(static_cast<uint8_t>(*p), next());
                      if (c.level) Shot("ui_login.png");
                      // Code 13 submits the password and closes the login.
                      touch_.key(13, next());
                    });
    touch_.release(next());
    EXPECT_EQ(app.loginLevel, c.level);
    // Neither the failed nor the successful login lets the opening press execute the button.
    for (const std::string& line : panel_.log) EXPECT_NE(line.substr(0, 4), "exec");  // the press does not act
    panel_.log.clear();
  }
  EXPECT_STREQ(app.loginName, "alice");
  EXPECT_TRUE(LogHas("Logged as 'alice' with access level 2"));
  EXPECT_TRUE(LogHas("Access denied, authentication failed"));
  // Now that level 2 is logged in, a tap acts at once, with no login.
  touch_.tap(lx, ly, next());
  EXPECT_EQ(panel_.log, (std::vector<std::string>{"exec 330"}));
}


// A page shown floating, laid out like the image properties: a title, a framed group of
// two value fields, a button and a close button that ends its owner's loop.
struct FloatPage : HVFpage {
  // The floating size is in panel cells, 5.8 wide and 8.5 high.
  FloatPage() : HVFpage("FloatTest") { SetFloatingSize(5.8, 8.5); }
  std::vector<std::string> log;
  int ticks = 0;
  void Declare() override {
    Clear();
    DeclareWidgets(1, 0, 0, 0, 0, 5.8, 1, nullptr, UI_LABEL | UI_FONT_BIG | UI_CENTER, 69, "ID_TEXT1",
                   "Image properties");
    DeclareWidgets(1, 0, 0, 0.5, 1.8, 4.8, 2, nullptr, UI_FRAME | UI_FONT_SMALL, 0, "", "Repeat");
    // Two value fields start at id 49, so the second is 50; the 2.4 sets the spacing between them.
    DeclareWidgets(2, 2.4, 0, 0.5, 2.0, 2.2, 1.2, nullptr, UI_VALUE | UI_FONT_SMALL, 49, "ID_REP", "X repeat",
                   "Y repeat", nullptr);
    DeclareWidgets(1, 0, 0, 0.5, 4.6, 2.2, 1, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, 57, "ID_APPLY",
                   "Apply");
    DeclareWidgets(1, 0, 0, 3.7, 7, 1.5, 0.75, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, 61,
                   "ID_CLOSEWINDOW", "Close");
    EndDeclarations();
  }
  // Counted so a test can check the page keeps receiving ticks while it floats.
  void OnTick(int halfSecond) override { ++ticks; }
  bool OnCommand(int id, int async) override {
    log.push_back("cmd " + std::to_string(id) + (async ? " async" : ""));
    // The close button ends the modal loop of the card that owns the page, with code 0; every
    // command is reported as handled.
    if (id == 61) owner()->EndModal(0);
    return true;
  }
};

TEST_F(Dialogs, FloatingPageAtTheRightEdgeKeepsInsideAndClosesOnAPressOutside) {
  FloatPage page;
  double repX = 0, repY = 0;
  // px is tied to widget 49 and py to widget 50, whose field then reads "40".
  HVFparm px("", 0, 120, 3200, &repX, 49, "%.0lf"), py("", 0, 40, 10000, &repY, 50, "%.0lf");
  // An unknown page answers 0 and opens no window, so the count stays at 1.
  EXPECT_EQ(panel_.ShowFloatingPage("NoSuchPage"), 0);
  EXPECT_EQ(HVFwnd::WindowCount(), 1);

  // Opened by a press at the right edge: 458 x 501 pixels (5.8 x 8.5 cells of 79 x 59),
  // ending 16 pixels left of the edge, centred on the press vertically.
  touch_.tap(1915, 540, next());
  int code = WithFinger<int>([&] { return panel_.ShowFloatingPage("FloatTest"); },
                             [&] {
                               touch_.wait(next());
                               HVFfloatpage* card = Top<HVFfloatpage>();
                               ASSERT_NE(card, nullptr);
                               EXPECT_EQ(card->boxWidth(), 458);
                               EXPECT_EQ(card->boxHeight(), 501);
                               EXPECT_EQ(card->boxX() + card->boxWidth(), 1920 - 16);
                               EXPECT_EQ(card->boxY(), 540 - 501 / 2);
                               // Declarations count from the card's corner in the panel's cells.
                               HVFwidget* title = card->FindWidget(69);
                               EXPECT_EQ(title->x, card->boxX());
                               EXPECT_EQ(title->y, card->boxY());
                               HVFwidget* apply = card->FindWidget(57);
                               // Cell offsets truncate the same way: 79 x 0.5 gives 39 and 59 x
                               // 4.6 gives 271.
                               EXPECT_EQ(apply->x, card->boxX() + static_cast<int>(79 * 0.5));
                               EXPECT_EQ(apply->y, card->boxY() + static_cast<int>(59 * 4.6));
                               EXPECT_EQ(std::string(card->FindWidget(50)->value), "40");
                               EXPECT_EQ(page.owner(), card);
                               // Far from the card the screen is the page as it was: no blur there.
                               EXPECT_EQ(window_.Screen()[100 * 1920 + 300], panel_.BackBitmap()->Pixel(300, 100));
                               Shot("ui_floating_page.png");
                               int ticks = page.ticks;
                               // A thousand manual milliseconds must deliver at least one tick to
                               // the floating page.
                               touch_.wait(next(1000));
                               EXPECT_GE(page.ticks, ticks + 1);  // the page ticks while it floats
                               touch_.tap(apply->x + 20, apply->y + 20, next());
                               // A press inside the card keeps it open; the one outside ends its
                               // loop with code 0.
                               touch_.tap(card->boxX() + 10, card->boxY() + 300, next());  // inside: stays
                               EXPECT_EQ(window_.ModalDepth(), 1);  // the card's loop alone
                               touch_.tap(card->boxX() - 10, card->boxY() + 300, next());  // outside
                             });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(page.log, (std::vector<std::string>{"cmd 57"}));
  // The Apply press went to the page's OnCommand alone, never to the panel's Execute.
  EXPECT_TRUE(panel_.log.empty());  // the panel saw none of the card's commands
  // Closing clears the page's owner, and the card's window is gone again.
  EXPECT_EQ(page.owner(), nullptr);
  EXPECT_EQ(HVFwnd::WindowCount(), 1);
}

TEST_F(Dialogs, FloatingPageValueFieldOpensTheKeyboardAboveItAndItsCloseButtonEndsIt) {
  FloatPage page;
  double repX = 0, repY = 0;
  HVFparm px("", 0, 120, 3200, &repX, 49, "%.0lf"), py("", 0, 40, 10000, &repY, 50, "%.0lf");
  touch_.tap(700, 500, next());
  int code = WithFinger<int>([&] { return panel_.ShowFloatingPage("FloatTest"); },
                             [&] {
                               touch_.wait(next());
                               HVFfloatpage* card = Top<HVFfloatpage>();
                               ASSERT_NE(card, nullptr);
                               // Centred on the press: 700 - 229 = 471.
                               EXPECT_EQ(card->boxX(), 700 - 458 / 2);
                               HVFwidget* field = card->FindWidget(49);
                               // The keyboard's loop runs inside the press; the finger goes on
                               // on a thread of its own once it is open.
                               std::thread keys([&] {
                                 while (window_.ModalDepth() < 2) std::this_thread::yield();
                                 touch_.wait(next());
                                 Shot("ui_floating_page_keyboard.png");
                                 EXPECT_NE(Top<HVFkeyboard>(), nullptr);
                                 touch_.tap(NumKeyX(0), NumKeyY(4), next());       // 1
                                 touch_.tap(NumKeyX(1), NumKeyY(4), next());       // 2
                                 touch_.tap(NumKeyX(3), NumKeyY(6) + 30, next());  // Enter
                               });
                               // The press sits near the field's bottom edge; the keyboard's loop
                               // runs inside it until Enter.
                               touch_.press(field->x + 20, field->y + field->height - 10, next());
                               keys.join();
                               touch_.release(next());
                               // The field shows the typed value once the keyboard closes; repX
                               // follows with 12 after the card ends.
                               EXPECT_EQ(std::string(field->value), "12");
                               HVFwidget* close = card->FindWidget(61);
                               touch_.tap(close->x + 10, close->y + 10, next());
                             });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(repX, 12);
  // The field reports its own id as a command before the close button's 61.
  EXPECT_EQ(page.log, (std::vector<std::string>{"cmd 49", "cmd 61"}));
}

}  // namespace
