/*
 * Tests of the window backends, mostly the headless one with a manual clock, where time moves only
 * when the test moves it, so each event time can be checked exactly. Each test registers one or
 * more Recorder clients, drives input, timers and posts through TouchDriver or the window's own
 * inject and advance calls, and compares the text log with the expected sequence. Later tests
 * cover stacking of clients, nested modal loops, the cursor counter, PNG output and the real-clock
 * headless window. The last two tests run the same loop and input path on SDL, using its dummy
 * video driver when no display is set.
 */
#include "framework/platform/window/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/window/WindowHeadless.h"
#include "framework/platform/window/WindowSdl.h"
#include "tests/support/TouchDriver.h"
#include "tests/ui/UiFixture.h"

namespace {

using platform::EventType;
using platform::WindowEvent;

// Records what a client receives, as text, with the backend time of each event.
struct Recorder : platform::WindowClient {
  platform::Window* w = nullptr;
  std::vector<std::string> log;
  // Runs after the event is logged, so a test can react inside the callback, for example by ending
  // a modal loop or posting a message, without losing the log line.
  std::function<void(const WindowEvent&)> also;
  void OnWindowEvent(const WindowEvent& e) override {
    char line[96];
    switch (e.type) {
      case EventType::MouseDown: std::snprintf(line, sizeof line, "down %d,%d @%u", e.x, e.y, e.time); break;
      case EventType::MouseUp: std::snprintf(line, sizeof line, "up %d,%d @%u", e.x, e.y, e.time); break;
      case EventType::MouseMove: std::snprintf(line, sizeof line, "move %d,%d @%u", e.x, e.y, e.time); break;
      case EventType::DoubleClick: std::snprintf(line, sizeof line, "dbl %d,%d @%u", e.x, e.y, e.time); break;
      case EventType::Timer: std::snprintf(line, sizeof line, "timer %u @%u", e.code, e.time); break;
      case EventType::Message:
        // The casts make the arguments match %lu and %ld whatever integer types wParam and lParam
        // are.
        std::snprintf(line, sizeof line, "msg %x %lu %ld", e.code, static_cast<unsigned long>(e.wParam),
                      static_cast<long>(e.lParam));
        break;
      case EventType::Char: std::snprintf(line, sizeof line, "char %u", e.code); break;
      case EventType::KeyDown: std::snprintf(line, sizeof line, "key %u", e.code); break;
      case EventType::Paint: std::snprintf(line, sizeof line, "paint"); break;
      case EventType::Close: std::snprintf(line, sizeof line, "close"); break;
    }
    log.push_back(line);
    if (also) also(e);
  }
};

// Headless with a manual clock: nothing fires until the test advances time. The default 64 x 48 is
// enough for tests that never look at pixels.
platform::WindowOptions Manual(int w = 64, int h = 48) {
  platform::WindowOptions o;
  o.width = w, o.height = h;
  o.headless = true;
  o.manualClock = true;
  return o;
}

TEST(WindowHeadless, TimersFireAtTheirTimesBetweenInjectedTouches) {
  platform::WindowHeadless w(Manual());
  Recorder r;
  int h = w.AddClient(&r, false);
  TouchDriver touch(w);
  // Set at time 0 with period 500, the timer is due at 500, 1000, 1500 and so on, which places its
  // firings between the injected touches.
  w.SetTimer(h, 671, 500);
  touch.press(10, 20, 250);
  touch.move(12, 21, 400);
  // Advancing to 1100 delivers both firings due so far, at 500 and 1000; the kill that follows
  // comes before 1500, so no third one appears.
  touch.wait(1100);
  w.KillTimer(h, 671);
  touch.release(1700);
  std::vector<std::string> expect = {"down 10,20 @250", "move 12,21 @400", "timer 671 @500",
                                     "timer 671 @1000", "up 12,21 @1700"};
  EXPECT_EQ(r.log, expect);
  EXPECT_EQ(w.Now64(), 1700u);
  // Restarting a timer starts its period again from now.
  r.log.clear();
  // Worked case: set at 1700 it would be due at 2000, but setting it again at 1900 moves it to
  // 2200, so by 2300 exactly one firing is logged.
  w.SetTimer(h, 672, 300);
  touch.wait(1900);
  w.SetTimer(h, 672, 300);
  touch.wait(2300);
  EXPECT_EQ(r.log, std::vector<std::string>{"timer 672 @2200"});
  EXPECT_TRUE(w.HasTimer(h, 672));
  // Removing a client also drops its timers, as the next check shows.
  w.RemoveClient(h);
  EXPECT_FALSE(w.HasTimer(h, 672));
}

TEST(WindowHeadless, QuickSecondPressIsADoubleClickOnlyForClientsThatAsk) {
  for (bool wants : {false, true}) {
    platform::WindowHeadless w(Manual());
    Recorder r;
    w.AddClient(&r, wants);
    TouchDriver touch(w);
    touch.tap(5, 5, 1000, 20);
    touch.tap(6, 5, 1150, 20);   // 150 ms later, 1 pixel away
    // This press is as close in time and place as the previous one, yet it is a plain press,
    // because a double click starts the pairing over.
    touch.tap(6, 5, 1300, 20);   // after a double click the next press is a press again
    touch.tap(30, 30, 1400, 20); // too far away
    std::vector<std::string> downs;
    for (auto& l : r.log)
      if (l.rfind("up", 0) != 0) downs.push_back(l);
    std::vector<std::string> expect = {"down 5,5 @1000", wants ? "dbl 6,5 @1150" : "down 6,5 @1150",
                                       "down 6,5 @1300", "down 30,30 @1400"};
    EXPECT_EQ(downs, expect) << "doubleClicks " << wants;
  }
}

TEST(WindowHeadless, MessagesPostedFromOtherThreadsReachTheModalLoopInOrder) {
  platform::WindowHeadless w(Manual());
  Recorder r;
  int h = w.AddClient(&r, false);
  int received = 0;
  r.also = [&](const WindowEvent& e) {
    // Ending the loop from inside the handler of the 100th message makes RunModal return 7 only
    // after all messages have arrived.
    if (e.type == EventType::Message && ++received == 100) w.EndModal(h, 7);
  };
  std::thread sender([&] {
    // Posts from a second thread while the loop runs; the check below expects them in posting
    // order, with the parameters unchanged.
    for (int i = 0; i < 100; ++i) w.Post(h, 0x8040, static_cast<uintptr_t>(i), -i);
  });
  EXPECT_EQ(w.RunModal(h), 7);
  sender.join();
  ASSERT_EQ(r.log.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(r.log[i], "msg 8040 " + std::to_string(i) + " " + std::to_string(-i));
  }
  // There is no client with this handle, so Post reports failure instead of queueing.
  EXPECT_FALSE(w.Post(h + 1, 0x8040, 0, 0));  // no such client
}

TEST(WindowHeadless, ModalLoopsNestAndEachReturnsItsOwnCode) {
  platform::WindowHeadless w(Manual());
  Recorder panel, box;
  int hp = w.AddClient(&panel, false);
  int hb = 0;
  std::vector<int> codes;
  panel.also = [&](const WindowEvent& e) {
    if (e.type != EventType::Message) return;
    // The panel opens a box that runs its own loop; a timer of the box ends it.
    hb = w.AddClient(&box, true);
    w.SetTimer(hb, 1, 10);
    box.also = [&](const WindowEvent& be) {
      if (be.type == EventType::Timer) {
        w.KillTimer(hb, 1);
        w.EndModal(hb, 10003);
      }
    };
    // Ending the outer loop while the inner one runs: it returns after the inner one.
    w.EndModal(hp, 4);
    codes.push_back(w.RunModal(hb));
    w.RemoveClient(hb);
  };
  w.Post(hp, 0x8040, 1, 0);
  // The manual clock never reaches the box timer's 10 ms unless something advances it. This thread
  // waits until a loop is running, then steps the clock by 10 until every loop has ended, with a
  // cap at 200.
  std::thread clock([&] {
    // The loop waits for time to pass: move the clock from here once it runs.
    while (w.ModalDepth() == 0) std::this_thread::yield();
    for (uint64_t t = 10; t <= 200 && w.ModalDepth() > 0; t += 10) w.AdvanceTo(t);
  });
  codes.push_back(w.RunModal(hp));
  clock.join();
  EXPECT_EQ(codes, (std::vector<int>{10003, 4}));
  // The panel is on top again and is asked to show its picture.
  w.Pump();
  EXPECT_EQ(panel.log.back(), "paint");
  // An end that arrives before the loop runs is kept for it.
  w.EndModal(hp, 5);
  EXPECT_EQ(w.RunModal(hp), 5);
}

TEST(WindowHeadless, InputGoesToTheTopClientAndCoveredClientsDoNotPresent) {
  // A 4 x 2 screen with a 16-byte stride, that is 4 pixels per row, so Screen()[5] is x 1, y 1.
  platform::WindowHeadless w(Manual(4, 2));
  Recorder panel, overlay;
  int hp = w.AddClient(&panel, false);
  std::vector<uint32_t> red(8, 0xFFFF0000u), blue(8, 0xFF0000FFu);
  w.Present(hp, red.data(), 16, 0, 0, 0 + 4, 2);
  EXPECT_EQ(w.Screen()[5], 0xFFFF0000u);
  // The overlay is added above the panel, so from here on it receives the input.
  int ho = w.AddClient(&overlay, false);
  TouchDriver touch(w);
  touch.tap(1, 1, 100);
  w.InjectChar('h', 200);
  w.InjectKey(platform::kKeyF1, 200);
  touch.wait(200);
  EXPECT_TRUE(panel.log.empty());
  // 'h' arrives as 104, and F1 arrives as the key code 112.
  EXPECT_EQ(overlay.log, (std::vector<std::string>{"down 1,1 @100", "up 1,1 @150", "char 104", "key 112"}));
  w.Present(hp, blue.data(), 16, 0, 0, 4, 2);  // covered: dropped
  EXPECT_EQ(w.Screen()[5], 0xFFFF0000u);
  // Rectangle x 1, y 0, 2 x 1: only pixels 1 and 2 of the first row turn blue, while pixels 0 and
  // 3 and the whole second row stay red.
  w.Present(ho, blue.data(), 16, 1, 0, 2, 1);  // only the rectangle
  EXPECT_EQ(w.Screen()[0], 0xFFFF0000u);
  EXPECT_EQ(w.Screen()[1], 0xFF0000FFu);
  EXPECT_EQ(w.Screen()[3], 0xFFFF0000u);
  EXPECT_EQ(w.Screen()[5], 0xFFFF0000u);
  // A close request goes to the bottom client.
  w.InjectClose(300);
  touch.wait(300);
  EXPECT_EQ(panel.log.back(), "close");
}

TEST(WindowHeadless, AdvanceFromATestThreadDrivesALoopRunningElsewhere) {
  platform::WindowHeadless w(Manual());
  Recorder r;
  int h = w.AddClient(&r, false);
  std::atomic<int> code{-1};
  // The loop runs on its own thread while this thread injects input and moves the clock. The log
  // checks right after each call expect the events to be delivered before that call returns.
  std::thread ui([&] { code = w.RunModal(h); });
  while (w.ModalDepth() == 0) std::this_thread::yield();
  TouchDriver touch(w);
  w.SetTimer(h, 667, 500);
  touch.press(3, 4, 600);
  EXPECT_EQ(r.log, (std::vector<std::string>{"timer 667 @500", "down 3,4 @600"}));
  touch.wait(2000);
  EXPECT_EQ(r.log.size(), 5u);  // timers at 1000, 1500, 2000
  w.EndModal(h, 1);
  ui.join();
  EXPECT_EQ(code.load(), 1);
}

TEST(WindowHeadless, CursorCountsShowsAndHides) {
  platform::WindowHeadless w(Manual());
  // The counter starts at 0; each hide lowers it by one and each show raises it by one, and the
  // call returns the new count.
  EXPECT_EQ(w.ShowCursor(false), -1);
  EXPECT_EQ(w.ShowCursor(false), -2);
  EXPECT_EQ(w.ShowCursor(true), -1);
  EXPECT_EQ(w.CursorCount(), -1);
}

TEST(WindowHeadless, ScreenSavesAsPng) {
  platform::WindowHeadless w(Manual(32, 16));
  Recorder r;
  int h = w.AddClient(&r, false);
  std::vector<uint32_t> pic(32 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) pic[y * 32 + x] = 0xFF000000u | (x * 8) << 16 | (y * 16);
  w.Present(h, pic.data(), 32 * 4, 0, 0, 32, 16);
  std::string path = ScreenshotPath("window_gradient.png");
  ASSERT_TRUE(w.SaveScreenPng(path));
  std::ifstream f(path, std::ios::binary);
  char sig[8] = {};
  f.read(sig, 8);
  // In a PNG signature, bytes 1 to 3 spell PNG.
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  EXPECT_FALSE(w.SaveScreenPng("/nonexistent-folder/x.png"));
}

TEST(WindowHeadless, ScreenshotFileFollowsFullScreenPresents) {
  std::string path = ScreenshotPath("headless_env_screen.png");
  std::filesystem::remove(path);
  // The variable is read when the window is built; unsetting it right away keeps later windows in
  // this process from writing the file.
  setenv("BREVANT_SCREENSHOT", path.c_str(), 1);
  platform::WindowHeadless w(Manual(8, 4));
  unsetenv("BREVANT_SCREENSHOT");
  Recorder r;
  int h = w.AddClient(&r, false);
  std::vector<uint32_t> pic(32, 0xFF336699u);
  // The file is written only when a present covers the whole 8 x 4 screen, so this 4 x 4 present
  // writes nothing.
  w.Present(h, pic.data(), 32, 0, 0, 4, 4);  // part of the screen: no file
  EXPECT_FALSE(std::filesystem::exists(path));
  w.Present(h, pic.data(), 32, 0, 0, 8, 4);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(WindowHeadless, RealClockRunsTimersAndPosts) {
  platform::WindowOptions o;
  o.width = 8, o.height = 8;
  o.headless = true;  // real clock: what "-headless" runs with
  auto w = platform::Window::Open(o);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->IsHeadless());
  Recorder r;
  int h = w->AddClient(&r, false);
  int fired = 0;
  r.also = [&](const WindowEvent& e) {
    if (e.type == EventType::Timer && ++fired == 3) w->Post(h, 1, 2, 3);
    if (e.type == EventType::Message) w->EndModal(h, 9);
  };
  // A 5 ms timer on the real clock: its third firing posts a message, and that message ends the
  // loop with 9.
  w->SetTimer(h, 5, 5);
  EXPECT_EQ(w->RunModal(h), 9);
  EXPECT_EQ(fired, 3);
}

TEST(WindowSdl, OpensOnTheDisplayAndRunsTheSameLoop) {
  // Without a display (the usual case for tests) SDL's dummy video driver stands in.
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
  platform::WindowOptions o;
  o.width = 64, o.height = 32;
  auto w = platform::Window::Open(o);
  if (!w) GTEST_SKIP() << "no SDL display available";
  EXPECT_FALSE(w->IsHeadless());
  Recorder r;
  int h = w->AddClient(&r, false);
  std::vector<uint32_t> pic(64 * 32, 0xFF00FF00u);
  // A dark row 5 on green lets the read-back check that rows land in the right place and that the
  // colours survive the texture format.
  for (int x = 0; x < 64; ++x) pic[5 * 64 + x] = 0xFF102030u;
  w->Present(h, pic.data(), 64 * 4, 0, 0, 64, 32);
  EXPECT_EQ(w->Screen()[100], 0xFF00FF00u);
  // The renderer shows the same colours (the texture format matches the pixels).
  std::vector<uint32_t> shown;
  auto* sdl = static_cast<platform::WindowSdl*>(w.get());
  ASSERT_TRUE(sdl->ReadBack(shown));
  EXPECT_EQ(shown[100] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(shown[5 * 64 + 7] & 0xFFFFFF, 0x102030u);
  r.also = [&](const WindowEvent& e) {
    // Each timer firing posts a message, and the first message to arrive, from the timer or from
    // the thread below, ends the loop with 3.
    if (e.type == EventType::Timer) w->Post(h, 0x8041, 0x48564645, 0);
    if (e.type == EventType::Message) w->EndModal(h, 3);
  };
  w->SetTimer(h, 667, 5);
  std::thread poster([&] { w->Post(h, 0x8040, 44, 1); });
  EXPECT_EQ(w->RunModal(h), 3);
  poster.join();
  w->KillTimer(h, 667);
  EXPECT_EQ(w->ShowCursor(false), -1);
}

TEST(WindowSdl, MouseTouchAndKeysBecomeWindowEventsWithTheirTimes) {
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
  platform::WindowOptions o;
  o.width = 200, o.height = 100;
  auto w = platform::Window::Open(o);
  if (!w) GTEST_SKIP() << "no SDL display available";
  Recorder r;
  w->AddClient(&r, false);
  auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10, e.button.y = 12;
  push(e);
  e.type = SDL_MOUSEBUTTONUP;
  push(e);
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 5;
  // Finger positions are fractions of the window: 0.5, 0.5 on a 200 x 100 window becomes 100, 50,
  // as expected below.
  f.tfinger.x = 0.5f, f.tfinger.y = 0.5f;
  push(f);
  f.tfinger.fingerId = 6;  // a second finger is ignored while the first is down
  push(f);
  f.type = SDL_FINGERUP;
  f.tfinger.fingerId = 5;
  push(f);
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.sym = SDLK_ESCAPE;
  push(k);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // UTF-8 text of two characters produces one Char event per code point, 97 and 228 in the
  // expected list. The Escape key produces both a key and a char event, 27.
  std::strcpy(t.text.text, "a\xc3\xa4");
  push(t);
  // Processes everything pushed above in a single pass.
  w->Pump();
  // SDL stamps pushed events with its clock, which is the backend clock: message times are
  // never later than now.
  std::vector<std::string> seen;
  for (auto& l : r.log) {
    size_t at = l.find(" @");
    if (at != std::string::npos) {
      EXPECT_LE(std::stoul(l.substr(at + 2)), w->TickCount()) << l;
    }
    // For a line without a time, substr up to npos keeps the whole line.
    seen.push_back(l.substr(0, at));
  }
  std::vector<std::string> expect = {"down 10,12", "up 10,12", "down 100,50", "up 100,50",
                                     "key 27",     "char 27",  "char 97",     "char 228"};
  EXPECT_EQ(seen, expect);
}

}  // namespace
