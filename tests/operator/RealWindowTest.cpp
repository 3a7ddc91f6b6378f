// The main panel in the real SDL window on a virtual X display, pressed by real pointer
// events (XTest) while the panel's own loop runs: a swipe opens a source row's buttons, and
// a long press selects an image and the next touch drags it into the layout. This is the input path
// of the running program (X server, SDL events, the window backend, the gesture
// recogniser, the panel's routing), not the injected one of the headless tests.
// Skipped when Xvfb cannot start. The screen during the drag is saved as
// build/tests/screenshots/real_window_drag.png.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "framework/platform/window/Window.h"
#include "layout/LayoutEditor.h"
#include "tests/operator/ColumnFixture.h"
#include "tests/support/TestPointer.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

class RealWindowTest : public ColumnTest {};

TEST_F(RealWindowTest, SwipeAndLongPressDragThroughXEvents) {
  TestPointer::InitThreads();  // the pointer's connection and SDL's live on two threads
  XvfbDisplay display(1920, 1080);
  if (!display.ok()) GTEST_SKIP() << "no virtual X display: " << display.error();
  AddRecent("Banner spring sale.tif", 'B', 200);
  AddRecent("Poster A0.tif", 'B', 20);
  AddRecent("Window film.tif", 'B', 120);

  // The headless panel of the fixture makes way for one on the real window.
  panel_->DestroyWindow();
  panel_.reset();
  setenv("SDL_VIDEODRIVER", "x11", 1);
  platform::WindowOptions o;
  auto window = platform::Window::Open(o);
  unsetenv("SDL_VIDEODRIVER");
  if (!window) GTEST_SKIP() << "SDL cannot open a window on " << display.name();
  ASSERT_FALSE(window->IsHeadless());
  panel_ = std::make_unique<BVpanel>(OperatorContext{host_, *sources_, *jobs_, *array_, *worker_, modes_, &dialogs_});
  panel_->SetScreen(1920, 1080, 24, 18);
  panel_->swipeToLog = false;
  ASSERT_TRUE(panel_->Start(window.get()));
  panel_->ShowPage("MainPage");
  const SourceColumn& column = panel_->sourceColumn();
  const int pitch = column.pitch();
  auto rowY = [&](int row) { return column.y() + row * pitch + (pitch - 6) / 2; };
  const BVpanel::Region layout = panel_->region(BVpanel::kRegionLayout);
  const int left = column.x();

  std::atomic<int> swiped{-1}, selectedByHold{0}, selectionAfterDrop{-1};
  std::atomic<bool> pointerOk{true};
  const std::string shot =
      (std::filesystem::path(BREVANT_BIN_DIR).parent_path() / "tests" / "screenshots" / "real_window_drag.png")
          .string();
  std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
  std::thread finger([&] {
    TestPointer pointer(display.name());
    if (!pointer.ok()) {
      pointerOk = false;
      host_.end = true;
      return;
    }
    std::this_thread::sleep_for(300ms);
    // Swipe: row 1 slides right past its two buttons.
    const int y1 = rowY(1);
    pointer.MoveTo(left + 150, y1);
    pointer.Button(true);
    pointer.Slide(left + 150, y1, left + 350, y1, 12);
    pointer.Button(false);
    WaitUntil([&] { return sources_->SwipedRow() == 2; });
    swiped = sources_->SwipedRow();
    // A tap closes the swipe (a second press this soon would be a double tap: wait).
    std::this_thread::sleep_for(400ms);
    pointer.MoveTo(left + 300, rowY(2));
    pointer.Button(true);
    std::this_thread::sleep_for(60ms);
    pointer.Button(false);
    WaitUntil([&] { return sources_->SwipedRow() == 0; });
    // Long press on row 0: held until multi-select mode starts. The held touch is spent;
    // the next one drags the selection.
    std::this_thread::sleep_for(400ms);
    const int y0 = rowY(0);
    pointer.MoveTo(left + 200, y0);
    pointer.Button(true);
    WaitUntil([&] { return sources_->MultiSelect(); });
    selectedByHold = sources_->SelectionCount();
    std::this_thread::sleep_for(100ms);
    pointer.Button(false);
    // Drag the selection into the middle of the layout area.
    std::this_thread::sleep_for(400ms);
    pointer.Button(true);
    pointer.Slide(left + 200, y0, layout.x + layout.w / 2, layout.y + layout.h / 2, 40);
    std::this_thread::sleep_for(200ms);
    window->SaveScreenPng(shot);
    pointer.Button(false);
    WaitUntil([&] { return !sources_->MultiSelect(); });
    selectionAfterDrop = sources_->SelectionCount();
    host_.end = true;
  });
  panel_->RunModal();
  finger.join();
  ASSERT_TRUE(pointerOk) << "no XTest on " << display.name();
  EXPECT_EQ(swiped.load(), 2);
  EXPECT_EQ(selectedByHold.load(), 1);
  EXPECT_EQ(selectionAfterDrop.load(), 0);
  ASSERT_EQ(panel_->layoutEditor().count(), 1);
  panel_->DestroyWindow();
  panel_.reset();
  window.reset();
}

}  // namespace
