// The layout area on the main page, driven by touches: moving images with snapping and
// clamping, removing one by dragging it out (and undoing that), the rulers (unit toggle,
// media-width editor with re-nesting, vertical jumps and drag), copies shifted by their
// steps, and the undo and redo buttons. Screenshots of a composed layout go to
// build/tests/screenshots.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "framework/ui/HVFkeyboard.h"
#include "framework/ui/HVFwidget.h"
#include "layout/UndoManager.h"
#include "operator/LayoutArea.h"
#include "queues/ParameterIds.h"
#include "tests/operator/ColumnFixture.h"

namespace {

const char* const kUnits[] = {"inch", "cm", "mm", nullptr};

// The numeric keyboard: a 550 x 550 box centred on the screen, keys 100 x 60 from
// (760, 274 + 60 r).
int NumKeyX(int column) { return 760 + 100 * column + 50; }
int NumKeyY(int row) { return 274 + 60 * row + 30; }

class LayoutAreaTest : public ColumnTest {
 protected:
  void SetUp() override {
    ColumnTest::SetUp();
    if (!panel_) return;
    parms_.emplace_back(new HVFparm("", 0, 0, 1, &grid_, kParmLayoutGrid));
    parms_.emplace_back(new HVFparm("", 0, 1, 1, &unit_, kParmLayoutUnit, kUnits));
  }

  LayoutEditor& editor() { return panel_->layoutEditor(); }
  LayoutArea& area() { return panel_->layoutArea(); }
  // Media width in mm, with the scale taken at once (images are added afterwards).
  void SetMediaWidth(int mm) {
    HVFparm::ById(kParmMediaWidth)->Set(mm);
    editor().UpdateScale();
  }
  // Stores an image of w x h pixels (360 dpi) and adds it to the layout at area pixels
  // (x, y), with repeats in image pixels and steps; returns its table index.
  int Add(int w, int h, int x, int y, int hue = 200, int repeatX = 0, int repeatY = 0, int stepX = 0,
          int stepY = 0, const char* name = "Image.tif") {
    const std::string id = StoreImage(name, w, h, 'B', hue);
    EXPECT_FALSE(id.empty());
    const int index = editor().count();
    EXPECT_TRUE(editor().AddImage(index, id.c_str(), repeatX, repeatY, stepX, stepY, 0, 0));
    editor().image(index).x = x;
    editor().image(index).y = y;
    return index;
  }
  // Screen point of area pixel (x, y).
  int ScreenX(int x) { return editor().x0() + x; }
  int ScreenY(int y) { return editor().y0() + editor().verticalOffset() + y; }
  // Drags from (x, y) to (x + dx, y + dy) in steps, the finger still down at the end.
  void DragBy(int x, int y, int dx, int dy) {
    touch_->press(x, y, t_ += 1000);
    for (int k = 1; k <= 4; ++k) touch_->move(x + dx * k / 4, y + dy * k / 4, t_ += 30);
  }
  uint32_t ScreenPixel(int x, int y) {
    std::lock_guard<std::mutex> lk(window_->ScreenLock());
    return window_->Screen()[y * 1920 + x] | 0xFF000000u;
  }
  bool Enabled(int widget) { return panel_->FindWidget(widget)->enabled; }
  // Runs `finger` on another thread once an overlay's loop runs, while the main thread
  // presses (x, y) (the press opens the overlay and returns when it has closed).
  void PressWithFinger(int x, int y, const std::function<void()>& finger) {
    std::thread t([&] {
      while (window_->ModalDepth() == 0) std::this_thread::yield();
      finger();
    });
    touch_->press(x, y, t_ += 1000);
    t.join();
    touch_->release(t_ += 50);
  }

  uint8_t grid_ = 0, unit_ = 1;
};

TEST_F(LayoutAreaTest, MovedImageSnapsCloserThanEightPixelsAndStaysInTheArea) {
  const int a = Add(2160, 1080, 100, 100, 200);  // 137 x 68 area pixels at 1000 mm
  const int b = Add(2160, 1080, 100, 400, 20);
  const int w = editor().image(a).footW, h = editor().image(a).footH;
  ASSERT_EQ(w, 137);
  ASSERT_EQ(h, 68);
  Refresh();
  const int aRight = 100 + w, aBottom = 100 + h;
  struct Case {
    const char* what;
    int dx, dy;          // finger movement
    int x, y;            // b's position while the finger is down
    int guideX, guideY;  // -1: no guide
  } cases[] = {
      {"left edge 7 right of a's right edge", aRight + 7 - 100, 0, aRight, 400, aRight, -1},
      {"left edge 8 right of a's right edge", aRight + 8 - 100, 0, aRight + 8, 400, -1, -1},
      {"left edge 7 left of a's right edge", aRight - 7 - 100, 0, aRight, 400, aRight, -1},
      {"top 7 under a's bottom", 500, aBottom + 7 - 400, 600, aBottom, -1, aBottom},
      {"top 8 under a's bottom", 500, aBottom + 8 - 400, 600, aBottom + 8, -1, -1},
      {"every edge 3 from a's: left to left, top to top", 3, -297, 100, 100, 100, 100},
      {"past the right edge", 700, 0, editor().W() - w, 400, -1, -1},
      {"above the top", 500, -600, 600, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EditorImage start = editor().image(b);
    const int fx = ScreenX(start.x + w / 2), fy = ScreenY(start.y + h / 2);
    DragBy(fx, fy, c.dx, c.dy);
    EXPECT_EQ(panel_->touchOwner(), BVpanel::kOwnerLayout);
    EXPECT_EQ(editor().image(b).x, c.x);
    EXPECT_EQ(editor().image(b).y, c.y);
    EXPECT_EQ(editor().guideX, c.guideX);
    EXPECT_EQ(editor().guideY, c.guideY);
    EXPECT_EQ(editor().touched, b);
    // A guide is a line across the area; without one the media shows there.
    if (c.guideX >= 0) {
      EXPECT_EQ(ScreenPixel(ScreenX(c.guideX), ScreenY(300)), 0xFFE6007Eu);
    }
    if (c.guideY >= 0) {
      EXPECT_EQ(ScreenPixel(ScreenX(860), ScreenY(c.guideY)), 0xFFE6007Eu);
    }
    if (c.guideX < 0) {
      EXPECT_EQ(ScreenPixel(ScreenX(aRight), ScreenY(300)), 0xFFFFFFFFu);
    }
    if (std::string(c.what) == "left edge 7 right of a's right edge") Shot("layout_snap_guide.png");
    touch_->release(t_ += 30);
    EXPECT_EQ(editor().guideX, -1);
    EXPECT_EQ(editor().touched, LayoutEditor::kNoImage);
    // One undo step per move brings the image back.
    panel_->Execute(UI_PAGE_MainPage::ID_UNDO, 0, 0);
    EXPECT_EQ(editor().image(b).x, start.x);
    EXPECT_EQ(editor().image(b).y, start.y);
  }
  EXPECT_EQ(editor().count(), 2);
}

TEST_F(LayoutAreaTest, ImageDraggedMoreThanSeventyPixelsLeftOfTheAreaIsRemovedAndUndoRestoresIt) {
  SetMediaWidth(902);  // 1 mm a pixel
  Add(1800, 900, 300, 50, 200);                          // 127 x 63
  const int r = Add(1800, 900, 200, 200, 120, 3600, 2700, 600, 0);  // repeats 254 x 190 mm
  const EditorImage start = editor().image(r);
  ASSERT_EQ(start.repeatX, 254);
  ASSERT_EQ(start.repeatY, 191);
  Refresh();
  const int fx = ScreenX(start.x + 40), fy = ScreenY(start.y + 30);
  // The icon that follows the finger lies over the job column: what was there comes back.
  const int probeX = ScreenX(0) - 120, probeY = fy - 60;
  const uint32_t jobColumn = ScreenPixel(probeX, probeY);

  // Exactly 70 pixels left of the area: still kept, moved to the left edge.
  DragBy(fx, fy, ScreenX(-70) - fx, 0);
  EXPECT_FALSE(editor().image(r).removeMark);
  EXPECT_FALSE(area().RemoveIconShown());
  touch_->release(t_ += 30);
  EXPECT_EQ(editor().count(), 2);
  EXPECT_EQ(editor().image(r).x, 0);
  panel_->Execute(UI_PAGE_MainPage::ID_UNDO, 0, 0);
  ASSERT_EQ(editor().image(r).x, start.x);

  // 71 pixels left: marked, drawn at half strength with the icon on it and at the finger.
  DragBy(fx, fy, ScreenX(-71) - fx, 0);
  EXPECT_TRUE(editor().image(r).removeMark);
  ASSERT_TRUE(area().RemoveIconShown());
  EXPECT_EQ(area().iconX(), ScreenX(-71) - 64);
  EXPECT_EQ(area().iconY(), fy - 128);
  Shot("layout_remove_mark.png");
  EXPECT_NE(ScreenPixel(probeX, probeY), jobColumn);
  // Coming back clears the mark; leaving again sets it.
  touch_->move(ScreenX(-60), fy, t_ += 30);
  EXPECT_FALSE(editor().image(r).removeMark);
  EXPECT_EQ(ScreenPixel(probeX, probeY), jobColumn);
  touch_->move(ScreenX(-100), fy, t_ += 30);
  EXPECT_TRUE(editor().image(r).removeMark);
  touch_->release(t_ += 30);
  EXPECT_EQ(editor().count(), 1);
  EXPECT_FALSE(area().RemoveIconShown());
  EXPECT_EQ(ScreenPixel(probeX, probeY), jobColumn);
  EXPECT_EQ(panel_->BackgroundDepth(), 0);
  EXPECT_TRUE(Enabled(UI_PAGE_MainPage::ID_UNDO));
  EXPECT_FALSE(Enabled(UI_PAGE_MainPage::ID_REDO));

  // Undo (the button) brings it back at its starting place with its repeats and steps;
  // redo removes it again.
  const int undoX = 16 * 79 + 12 + 39, buttonY = 17 * 59 + 9 + 29;
  touch_->tap(undoX, buttonY, t_ += 1000);
  ASSERT_EQ(editor().count(), 2);
  const EditorImage& back = editor().image(r);
  EXPECT_EQ(back.x, start.x);
  EXPECT_EQ(back.y, start.y);
  EXPECT_EQ(back.repeatX, start.repeatX);
  EXPECT_EQ(back.repeatY, start.repeatY);
  EXPECT_EQ(back.footW, start.footW);
  EXPECT_EQ(back.stepX, start.stepX);
  EXPECT_FALSE(back.removeMark);
  EXPECT_TRUE(Enabled(UI_PAGE_MainPage::ID_REDO));
  touch_->tap(undoX + 79, buttonY, t_ += 1000);
  EXPECT_EQ(editor().count(), 1);
}

// The page goes away under the finger (the printer link drops): the drag ends with the
// image where it was, nothing recorded and the screen's background no longer held.
TEST_F(LayoutAreaTest, CancelledDragLeavesNothingBehind) {
  Add(2160, 1080, 300, 200, 200);
  Refresh();
  DragBy(ScreenX(320), ScreenY(220), -500, 40);
  ASSERT_TRUE(editor().image(0).removeMark);
  ASSERT_EQ(panel_->BackgroundDepth(), 1);
  area().Cancel();
  EXPECT_EQ(panel_->BackgroundDepth(), 0);
  EXPECT_EQ(editor().image(0).x, 300);
  EXPECT_EQ(editor().image(0).y, 200);
  EXPECT_FALSE(editor().image(0).removeMark);
  EXPECT_EQ(editor().touched, LayoutEditor::kNoImage);
  touch_->release(t_ += 30);  // the finger comes up later: nothing more happens
  EXPECT_EQ(editor().count(), 1);
  EXPECT_EQ(editor().image(0).x, 300);
  EXPECT_FALSE(panel_->undoManager().CanUndo());
}

TEST_F(LayoutAreaTest, CornerTogglesTheUnitAndTheRulersFollow) {
  SetMediaWidth(600);
  Add(2880, 1440, 0, 0, 200, 0, 0, 0, 0, "Poster.tif");
  Refresh();
  const LayoutEditor::Rect& r = editor().region();
  // A column of the top ruler between two labels: its ticks differ per unit.
  auto rulerColumn = [&] {
    std::string marks;
    for (int x = editor().x0(); x < editor().x0() + 400; ++x)
      marks += ScreenPixel(x, editor().y0() - 3) == 0xFFFFFFFFu ? '.' : '|';
    return marks;
  };
  const std::string metric = rulerColumn();
  Shot("layout_rulers_cm.png");
  touch_->tap(r.x + 20, r.y + 20, t_ += 1000);
  EXPECT_EQ(unit_, 0);
  EXPECT_FALSE(LayoutArea::Metric());
  const std::string inches = rulerColumn();
  EXPECT_NE(metric, inches);
  Shot("layout_rulers_inch.png");
  touch_->tap(r.x + 20, r.y + 20, t_ += 1000);
  EXPECT_EQ(unit_, 1);
  EXPECT_EQ(rulerColumn(), metric);
  // The toggle is no layout change: nothing to undo.
  EXPECT_FALSE(panel_->undoManager().CanUndo());

  // Ticks: every 10 mm at 600 mm on 902 pixels (15 px apart), major every 100 mm.
  EXPECT_EQ(LayoutArea::MinorDivisions(100, 600.0 / 902), 10);
  EXPECT_EQ(LayoutArea::MinorDivisions(100, 1800.0 / 902), 10);  // 5.01 px
  EXPECT_EQ(LayoutArea::MinorDivisions(100, 2600.0 / 902), 5);   // 3.47 px
}

TEST_F(LayoutAreaTest, MediaWidthEditorRescalesAndNestsAgainAsOneUndoStep) {
  Add(2160, 1080, 300, 300, 200);
  Add(2160, 1080, 50, 500, 20);
  Add(2160, 1080, 600, 20, 120);
  Refresh();
  const LayoutEditor::Rect& r = editor().region();
  const int endX = r.x + r.w - 20, endY = r.y + 20;
  ASSERT_EQ(editor().image(0).tileW, 137);
  // Cancelled: nothing changes.
  PressWithFinger(endX, endY, [&] {
    touch_->wait(t_ + 200);
    touch_->tap(NumKeyX(0), NumKeyY(3), t_ + 400);  // Esc
  });
  EXPECT_EQ(vars_.mediaWidth, 1000);
  EXPECT_EQ(editor().image(0).x, 300);
  EXPECT_FALSE(panel_->undoManager().CanUndo());
  // 500 mm: twice the scale, and the three images nested from the top left.
  t_ += 1000;
  PressWithFinger(endX, endY, [&] {
    touch_->wait(t_ + 200);
    HVFkeyboard* kb = dynamic_cast<HVFkeyboard*>(HVFwnd::WindowAt(HVFwnd::WindowCount() - 1));
    ASSERT_NE(kb, nullptr);
    EXPECT_TRUE(kb->numeric());
    Shot("layout_media_width_editor.png");
    touch_->tap(NumKeyX(1), NumKeyY(5), t_ + 400);      // 5
    touch_->tap(NumKeyX(0), NumKeyY(7), t_ + 600);      // 0
    touch_->tap(NumKeyX(0), NumKeyY(7), t_ + 800);      // 0
    touch_->tap(NumKeyX(3), NumKeyY(6) + 30, t_ + 1000);  // Enter
  });
  t_ += 2000;
  EXPECT_EQ(vars_.mediaWidth, 500);
  EXPECT_DOUBLE_EQ(editor().scale(), 500.0 / 902);
  const int w = editor().image(0).footW, h = editor().image(0).footH;
  EXPECT_EQ(w, 274);  // 152.4 mm
  EXPECT_EQ(h, 137);
  const int expected[3][2] = {{0, 0}, {w + 10, 0}, {2 * (w + 10), 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(editor().image(i).x, expected[i][0]) << i;
    EXPECT_EQ(editor().image(i).y, expected[i][1]) << i;
  }
  Shot("layout_media_width_500.png");
  // One undo step puts the images back where they were (at the new scale).
  panel_->Execute(UI_PAGE_MainPage::ID_UNDO, 0, 0);
  EXPECT_EQ(editor().image(0).x, 300);
  EXPECT_EQ(editor().image(1).y, 500);
  EXPECT_EQ(editor().image(2).x, 600);
  EXPECT_FALSE(panel_->undoManager().CanUndo());
}

TEST_F(LayoutAreaTest, VerticalRulerJumpsAndDragsWithinTheContent) {
  SetMediaWidth(902);
  Add(1800, 900, 0, 0, 200, 0, 36000, 0, 0);  // repeats down 2540 mm
  Refresh();
  const LayoutEditor::Rect& r = editor().region();
  const int bottom = editor().ContentBottom();
  ASSERT_EQ(bottom, 2540);
  const int rulerX = r.x + 20;
  // Not scrolled: the top band starts a drag like any other press.
  touch_->tap(rulerX, editor().y0() + 10, t_ += 1000);
  EXPECT_EQ(editor().verticalOffset(), 0);
  // The bottom band jumps to the end.
  touch_->tap(rulerX, r.y + r.h - 10, t_ += 1000);
  EXPECT_EQ(editor().verticalOffset(), editor().H() - bottom);
  Shot("layout_scrolled_end.png");
  // The top band jumps back.
  touch_->tap(rulerX, editor().y0() + 10, t_ += 1000);
  EXPECT_EQ(editor().verticalOffset(), 0);
  // A drag in between follows the finger and never goes above the top.
  DragBy(rulerX, editor().y0() + 400, 0, -300);
  EXPECT_TRUE(editor().rulerDrag);
  EXPECT_EQ(editor().verticalOffset(), -300);
  touch_->move(rulerX, editor().y0() + 500, t_ += 30);
  EXPECT_EQ(editor().verticalOffset(), 0);
  touch_->move(rulerX, editor().y0() + 250, t_ += 30);
  touch_->release(t_ += 30);
  EXPECT_FALSE(editor().rulerDrag);
  EXPECT_EQ(editor().verticalOffset(), -150);
  // The image is hit where it is drawn.
  EXPECT_EQ(area().HitImage(ScreenX(10), editor().y0() + 10), 0);
  EXPECT_EQ(area().HitImage(ScreenX(200), editor().y0() + 10), -1);
}

TEST_F(LayoutAreaTest, DroppedImageShowsAndTheButtonsStepThroughItsUndo) {
  AddRecent("Poster.tif", 'B', 20);
  Refresh();
  Shot("layout_empty.png");
  EXPECT_FALSE(Enabled(UI_PAGE_MainPage::ID_UNDO));
  EXPECT_FALSE(Enabled(UI_PAGE_MainPage::ID_REDO));
  const uint32_t media = ScreenPixel(ScreenX(10), ScreenY(10));
  EXPECT_EQ(media, 0xFFFFFFFFu);
  touch_->press(SourceX(200), SourceRowY(0), t_ += 1000);
  touch_->move(SourceX(170), SourceRowY(0), t_ += 30);
  touch_->move(ScreenX(400), ScreenY(300), t_ += 30);
  touch_->release(t_ += 30);
  ASSERT_EQ(editor().count(), 1);
  ASSERT_EQ(editor().image(0).x, 0);  // nested into the empty layout
  EXPECT_NE(ScreenPixel(ScreenX(10), ScreenY(10)), media);
  EXPECT_TRUE(Enabled(UI_PAGE_MainPage::ID_UNDO));
  const int undoX = 16 * 79 + 12 + 39, redoX = undoX + 79, buttonY = 17 * 59 + 9 + 29;
  touch_->tap(undoX, buttonY, t_ += 1000);
  EXPECT_EQ(editor().count(), 0);
  EXPECT_EQ(ScreenPixel(ScreenX(10), ScreenY(10)), media);
  EXPECT_FALSE(Enabled(UI_PAGE_MainPage::ID_UNDO));
  EXPECT_TRUE(Enabled(UI_PAGE_MainPage::ID_REDO));
  touch_->tap(redoX, buttonY, t_ += 1000);
  ASSERT_EQ(editor().count(), 1);
  EXPECT_NE(ScreenPixel(ScreenX(10), ScreenY(10)), media);
  // A move, undone: redo could bring it back, until a new move is made.
  DragBy(ScreenX(10), ScreenY(10), 200, 100);
  touch_->release(t_ += 30);
  EXPECT_EQ(editor().image(0).x, 200);
  touch_->tap(undoX, buttonY, t_ += 1000);
  EXPECT_EQ(editor().image(0).x, 0);
  EXPECT_TRUE(Enabled(UI_PAGE_MainPage::ID_REDO));
  DragBy(ScreenX(10), ScreenY(10), 300, 100);
  touch_->release(t_ += 30);
  EXPECT_EQ(editor().image(0).x, 300);
  EXPECT_FALSE(Enabled(UI_PAGE_MainPage::ID_REDO));
  EXPECT_TRUE(Enabled(UI_PAGE_MainPage::ID_UNDO));
  Shot("layout_one_image.png");
}

// A repeated image with a horizontal step: every row of copies is shifted right by the
// step, and the gap at the footprint's left is filled by the copy's right part.
TEST_F(LayoutAreaTest, CopiesShiftByTheirStepsAndFillTheGaps) {
  SetMediaWidth(902);
  // 127 x 63 px tiles, repeated over 381 x 189 (3 x 3 copies), rows shifted by 42 px,
  // columns by 21 px in the second image.
  const int a = Add(1800, 900, 10, 10, 200, 5400, 2679, 600, 0);
  const int b = Add(1800, 900, 420, 10, 30, 5400, 2679, 0, 300);
  Refresh();
  const EditorImage& ea = editor().image(a);
  ASSERT_EQ(ea.tileW, 127);
  ASSERT_EQ(ea.tileH, 63);
  ASSERT_EQ(ea.footW, 381);
  ASSERT_EQ(ea.footH, 189);
  auto at = [&](const EditorImage& e, int x, int y) { return ScreenPixel(ScreenX(e.x + x), ScreenY(e.y + y)); };
  // Tile pixels away from the repeat frame of the first copy: taken from the second copy.
  auto tile = [&](const EditorImage& e, int x, int y) { return at(e, e.tileW + x, y); };
  const int u = 42;
  for (int x : {5, 60, 100})
    for (int y : {5, 30, 55}) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      // Row 1 of column 1 is shifted right by u, row 2 by 2u.
      EXPECT_EQ(at(ea, 127 + u + x, 63 + y), tile(ea, x, y));
      EXPECT_EQ(at(ea, 2 * u + x, 126 + y), tile(ea, x, y)) << "row 2";
      // The gap of row 1 at the left edge shows the right part of a copy.
      if (x < u) {
        EXPECT_EQ(at(ea, x, 63 + y), tile(ea, 127 - u + x, y));
      }
    }
  const EditorImage& eb = editor().image(b);
  const int v = 21;
  for (int x : {5, 60, 100})
    for (int y : {5, 30, 55}) {
      // Column 1 shifted down by v; the gap at its top shows the bottom of a copy.
      EXPECT_EQ(at(eb, 127 + x, 63 + v + y), at(eb, x, 63 + y));
      if (y < v) {
        EXPECT_EQ(at(eb, 127 + x, y), at(eb, x, 63 + 63 - v + y));
      }
    }
  // The first copy of a repeated image is framed.
  EXPECT_EQ(at(ea, 50, 0), 0xFF1F6FD1u);
  EXPECT_EQ(at(ea, 0, 30), 0xFF1F6FD1u);
}

TEST_F(LayoutAreaTest, ComposedLayoutWithRepeatsStepsGuidesAndGrid) {
  SetMediaWidth(1200);
  const char* names[] = {"Banner spring sale.tif", "Poster A1.tif", "Window film.tif", "Flag.tif", "Label.tif"};
  Add(5040, 2160, 0, 0, 200, 0, 0, 0, 0, names[0]);            // 355 x 152 mm
  Add(2880, 2160, 0, 0, 20, 8640, 6480, 1440, 0, names[1]);    // 3 x 3 copies, rows stepped by half
  Add(2880, 1800, 0, 0, 120, 0, 5400, 0, 0, names[2]);         // 3 copies down
  Add(2160, 1440, 0, 0, 280, 6480, 2880, 0, 720, names[3]);    // columns stepped by half
  Add(1440, 1440, 0, 0, 50, 0, 0, 0, 0, names[4]);
  editor().Nest();
  grid_ = 1;
  HVFparm::ById(kParmLayoutGrid)->Set(1);
  // An image held near a neighbour shows its guide.
  Refresh();
  const EditorImage e = editor().image(4);
  const int fx = ScreenX(e.x + e.footW / 2), fy = ScreenY(e.y + e.footH / 2);
  const EditorImage& first = editor().image(0);
  DragBy(fx, fy, first.x + first.footW - e.x + 4, 0);
  EXPECT_NE(editor().guideX, -1);
  Shot("layout_composed_cm.png");
  touch_->release(t_ += 30);
  HVFparm::ById(kParmLayoutUnit)->Set(0);
  editor().touched = 1;
  panel_->layoutArea().Draw();
  Shot("layout_composed_inch.png");
  editor().touched = LayoutEditor::kNoImage;
}

}  // namespace
