// The floating pages of the layout, driven by touches: the image properties of a layout
// image (opened by a double tap) with its conversions between repeats and tiles in
// millimetres and inches, the step fractions, undo of a change and nothing recorded for a
// page closed unchanged; and the settings page (command 38) re-nesting the layout when the
// media width changed. Pictures of both pages in both units go to build/tests/screenshots.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "framework/ui/HVFfloatpage.h"
#include "framework/ui/HVFkeyboard.h"
#include "framework/ui/HVFpopup.h"
#include "framework/ui/HVFwidget.h"
#include "layout/UndoManager.h"
#include "operator/UI_PAGE_ImageProperties.h"
#include "operator/UI_PAGE_Settings.h"
#include "queues/ParameterIds.h"
#include "tests/operator/ColumnFixture.h"

namespace {

const char* const kUnits[] = {"inch", "cm", "mm", nullptr};
const char* const kFractions[] = {"0", "1/2", "1/3", "1/4", "1/5", "1/6", "1/7", "1/8", "Other", nullptr};

// The numeric keyboard: a 550 x 550 box centred on the screen, keys 100 x 60 from
// (760, 274 + 60 r): rows 4..6 "123-", "456+", "789" and Enter, row 7 "0" (two wide) and
// ".", "AC" in row 3.
int NumKeyX(int column) { return 760 + 100 * column + 50; }
int NumKeyY(int row) { return 274 + 60 * row + 30; }

template <class T>
T* Top() {
  return dynamic_cast<T*>(HVFwnd::WindowAt(HVFwnd::WindowCount() - 1));
}

using Id = UI_PAGE_ImageProperties;

class FloatingPagesTest : public ColumnTest {
 protected:
  void SetUp() override {
    ColumnTest::SetUp();
    if (!panel_) return;
    // The working values as the application registers them.
    parms_.emplace_back(new HVFparm("", 0, 0, 1, &grid_, kParmLayoutGrid));
    parms_.emplace_back(new HVFparm("", 0, 1, 1, &unit_, kParmLayoutUnit, kUnits));
    parms_.emplace_back(new HVFparm("", 0, 0, 3200, &repeatWidth_, kParmRepeatWidth));
    parms_.emplace_back(new HVFparm("", 0, 0, 10000000, &repeatHeight_, kParmRepeatHeight));
    parms_.emplace_back(new HVFparm("", 0, 0, 10000, &stepX_, kParmStepX));
    parms_.emplace_back(new HVFparm("", 0, 0, 10000, &stepY_, kParmStepY));
    parms_.emplace_back(new HVFparm("", 0, 0, 100, &tilesX_, kParmTilingAcross));
    parms_.emplace_back(new HVFparm("", 0, 0, 10000000, &tilesY_, kParmTilingDown));
    parms_.emplace_back(new HVFparm("", 0, 0, 0, &fractionX_, kParmStepFractionX, kFractions));
    parms_.emplace_back(new HVFparm("", 0, 0, 0, &fractionY_, kParmStepFractionY, kFractions));
    parms_.emplace_back(new HVFparm("", "", unitText_, kParmUnitText, "%s"));
    // 1 mm an area pixel.
    HVFparm::ById(kParmMediaWidth)->Set(902);
    editor().UpdateScale();
  }

  LayoutEditor& editor() { return panel_->layoutEditor(); }
  UndoManager& undo() { return panel_->undoManager(); }
  // The unit, with the main page redrawn in it (rulers).
  void SetMetric(bool metric) {
    HVFparm::ById(kParmLayoutUnit)->Set(metric ? 1 : 0);
    Refresh();
  }

  // Stores an image of w x h pixels (360 dpi) and adds it at area pixels (x, y) with
  // repeats (mm) and steps; returns its table index.
  int Add(int w, int h, int x, int y, int repeatXmm = 0, int repeatYmm = 0, int stepX = 0, int stepY = 0,
          int hue = 200) {
    const std::string id = StoreImage("Image.tif", w, h, 'B', hue);
    EXPECT_FALSE(id.empty());
    const int index = editor().count();
    EXPECT_TRUE(editor().AddImage(index, id.c_str(), 0, 0, stepX, stepY, 0, 0));
    EditorImage& e = editor().image(index);
    e.x = x, e.y = y;
    e.repeatX = repeatXmm, e.repeatY = repeatYmm;
    e.footW = repeatXmm ? static_cast<int>(repeatXmm / editor().scale()) : e.tileW;
    e.footH = repeatYmm ? static_cast<int>(repeatYmm / editor().scale()) : e.tileH;
    return index;
  }

  // Double-taps image `index` and runs `finger` on another thread while its page floats;
  // returns when the page has closed.
  void WithProperties(int index, const std::function<void(HVFfloatpage&)>& finger, bool close = true) {
    const EditorImage& e = editor().image(index);
    const int x = editor().x0() + e.x + 20, y = editor().y0() + editor().verticalOffset() + e.y + 20;
    touch_->tap(x, y, t_ += 1000);
    WithCard([&] { touch_->press(x, y, t_ += 120); }, finger, close);
    touch_->release(t_ += 50);
  }
  // Runs `open` (which shows a floating page and returns when it closed) while `finger`
  // plays on the card from another thread, then taps its close button unless `close` is
  // false (the finger closed it).
  void WithCard(const std::function<void()>& open, const std::function<void(HVFfloatpage&)>& finger,
                bool close = true) {
    std::thread t([&] {
      while (window_->ModalDepth() == 0) std::this_thread::yield();
      touch_->wait(t_ += 100);
      HVFfloatpage* card = Top<HVFfloatpage>();
      ASSERT_NE(card, nullptr);
      finger(*card);
      if (close) Close(*card);
    });
    open();
    t.join();
  }

  // On the finger thread: types `text` into field `id` of the card with the keyboard.
  void Type(HVFfloatpage& card, int id, const std::string& text) {
    HVFwidget* field = card.FindWidget(id);
    ASSERT_EQ(field->number, id);
    std::thread keys([&] {
      while (window_->ModalDepth() < 2) std::this_thread::yield();
      touch_->wait(t_ += 100);
      ASSERT_NE(Top<HVFkeyboard>(), nullptr);
      touch_->tap(NumKeyX(2), NumKeyY(3), t_ += 200);  // AC
      for (char c : text) {
        int col = 0, row = 7;
        if (c >= '1' && c <= '9') col = (c - '1') % 3, row = 4 + (c - '1') / 3;
        if (c == '.') col = 2;
        touch_->tap(NumKeyX(col), NumKeyY(row), t_ += 200);
      }
      touch_->tap(NumKeyX(3), NumKeyY(6) + 30, t_ += 200);  // Enter
    });
    touch_->press(field->x + 20, field->y + field->height - 10, t_ += 1000);
    keys.join();
    touch_->release(t_ += 50);
  }
  // On the finger thread: picks choice `index` of field `id` in its popup.
  void Choose(HVFfloatpage& card, int id, int index) {
    HVFwidget* field = card.FindWidget(id);
    ASSERT_EQ(field->number, id);
    std::thread pick([&] {
      while (window_->ModalDepth() < 2) std::this_thread::yield();
      touch_->wait(t_ += 100);
      HVFpopup* popup = Top<HVFpopup>();
      ASSERT_NE(popup, nullptr);
      const int rowHeight = popup->listHeight() / popup->rows();
      const int column = index / popup->rows(), row = index % popup->rows();
      touch_->tap(popup->listX() + column * popup->columnWidth() + popup->columnWidth() / 2,
                  popup->listY() + row * rowHeight + rowHeight / 2, t_ += 200);
    });
    touch_->press(field->x + 20, field->y + field->height - 10, t_ += 1000);
    pick.join();
    touch_->release(t_ += 50);
  }
  void Close(HVFfloatpage& card) {
    HVFwidget* close = card.FindWidget(Id::ID_CLOSEWINDOW);
    touch_->tap(close->x + 20, close->y + 15, t_ += 1000);
  }
  static std::string Shown(HVFfloatpage& card, int id) { return card.FindWidget(id)->value; }

  uint8_t grid_ = 0, unit_ = 1, fractionX_ = 0, fractionY_ = 0;
  double repeatWidth_ = 0, repeatHeight_ = 0;
  int stepX_ = 0, stepY_ = 0, tilesX_ = 0, tilesY_ = 0;
  char unitText_[HVFparm::kTextSize] = {};
};

TEST_F(FloatingPagesTest, ClosingUnchangedInEitherUnitKeepsTheImageAndRecordsNothing) {
  // 1000 x 500 pixels: 70 x 35 area pixels; repeats of 100 mm (3.94 in) and 70 mm, a step
  // of a quarter of the width.
  const int i = Add(1000, 500, 200, 100, 100, 70, 250, 0);
  Refresh();
  const EditorImage before = editor().image(i);
  struct Case {
    bool metric;
    const char *repX, *repY, *unit;
  } cases[] = {{true, "100", "70", "Millimeters"}, {false, "3.94", "2.76", "Inches"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    SetMetric(c.metric);
    WithProperties(i, [&](HVFfloatpage& card) {
      EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_REP_X), c.repX);
      EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_REP_Y), c.repY);
      EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_REP_X_N), "1");  // 100 / 70
      EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_REP_Y_N), "2");  // 70 / 35
      EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_STEP_X), "250");
      EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_STEP_X_N), "1/4");
      EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_STEP_Y_N), "0");
      HVFwidget* unit = card.FindWidget(Id::ID_TEXT2);
      EXPECT_NE(std::wstring(unit->text).find(std::wstring(c.unit, c.unit + std::strlen(c.unit))), std::wstring::npos);
      Shot(c.metric ? "image_properties_metric.png" : "image_properties_inch.png");
    });
    const EditorImage& e = editor().image(i);
    EXPECT_EQ(e.repeatX, before.repeatX);
    EXPECT_EQ(e.repeatY, before.repeatY);
    EXPECT_EQ(e.footW, before.footW);
    EXPECT_EQ(e.footH, before.footH);
    EXPECT_EQ(e.stepX, before.stepX);
    EXPECT_EQ(e.stepY, before.stepY);
    EXPECT_FALSE(undo().CanUndo());
    EXPECT_EQ(window_->ModalDepth(), 0);
  }
}

TEST_F(FloatingPagesTest, RepeatsAndTilesConvertInMillimetresAndInches) {
  // 1000 x 500 pixels at 360 dpi: 70.56 x 35.28 mm, tiles of 70 x 35 area pixels, at x 200:
  // 702 mm of media to its right.
  struct Case {
    bool metric;
    int field;
    const char* typed;
    int other;             // the field the change sets
    const char* shown;     // ... and what it shows
    int repeatX, repeatY;  // the entry after closing (mm)
  } cases[] = {
      {true, Id::ID_IMAGE_PROP_REP_X_N, "3", Id::ID_IMAGE_PROP_REP_X, "211", 211, 0},
      {true, Id::ID_IMAGE_PROP_REP_X_N, "12", Id::ID_IMAGE_PROP_REP_X, "702", 702, 0},  // rest of the media
      {true, Id::ID_IMAGE_PROP_REP_X, "300", Id::ID_IMAGE_PROP_REP_X_N, "4", 300, 0},
      {true, Id::ID_IMAGE_PROP_REP_Y_N, "2", Id::ID_IMAGE_PROP_REP_Y, "70", 0, 70},
      {true, Id::ID_IMAGE_PROP_REP_Y, "100", Id::ID_IMAGE_PROP_REP_Y_N, "2", 0, 100},
      {false, Id::ID_IMAGE_PROP_REP_X_N, "3", Id::ID_IMAGE_PROP_REP_X, "8.31", 211, 0},
      {false, Id::ID_IMAGE_PROP_REP_X_N, "12", Id::ID_IMAGE_PROP_REP_X, "27.64", 702, 0},
      {false, Id::ID_IMAGE_PROP_REP_X, "10", Id::ID_IMAGE_PROP_REP_X_N, "3", 254, 0},
      {false, Id::ID_IMAGE_PROP_REP_Y_N, "2", Id::ID_IMAGE_PROP_REP_Y, "2.76", 0, 70},
      {false, Id::ID_IMAGE_PROP_REP_Y, "2.5", Id::ID_IMAGE_PROP_REP_Y_N, "1", 0, 63},
  };
  const int i = Add(1000, 500, 200, 100);
  Refresh();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.metric ? "mm: " : "in: ") + std::to_string(c.field) + " = " + c.typed);
    SetMetric(c.metric);
    const size_t steps = undo().UndoCount();
    WithProperties(i, [&](HVFfloatpage& card) {
      Type(card, c.field, c.typed);
      EXPECT_EQ(std::stod(Shown(card, c.field)), std::stod(c.typed));
      EXPECT_EQ(Shown(card, c.other), c.shown);
    });
    const EditorImage& e = editor().image(i);
    EXPECT_EQ(e.repeatX, c.repeatX);
    EXPECT_EQ(e.repeatY, c.repeatY);
    EXPECT_EQ(e.footW, c.repeatX ? c.repeatX : e.tileW);
    EXPECT_EQ(e.footH, c.repeatY ? c.repeatY : e.tileH);
    EXPECT_EQ(undo().UndoCount(), steps + 1);  // one step per closed change
    // Undo returns the image to no repeat for the next case.
    panel_->Execute(UI_PAGE_MainPage::ID_UNDO, 0, 0);
    EXPECT_EQ(editor().image(i).repeatX, 0);
    EXPECT_EQ(editor().image(i).repeatY, 0);
  }
}

TEST_F(FloatingPagesTest, FractionsSetOneStepAndUndoRedoSwapTheWholeChange) {
  const int i = Add(1000, 500, 200, 100, 0, 0, 0, 50);
  Refresh();
  WithProperties(i, [&](HVFfloatpage& card) {
    EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_STEP_Y_N), "Other");  // 500 / 50 - 1 = 9: above 7
    EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_STEP_Y), "50");
    struct Step {
      const char* what;
      std::function<void()> act;
      const char *stepX, *stepY, *fracX, *fracY;
    } steps[] = {
        {"X 1/2 clears Y", [&] { Choose(card, Id::ID_IMAGE_PROP_STEP_X_N, 1); }, "500", "0", "1/2", "0"},
        {"X Other: a ninth", [&] { Choose(card, Id::ID_IMAGE_PROP_STEP_X_N, 8); }, "111", "0", "Other", "0"},
        {"X 0: no step", [&] { Choose(card, Id::ID_IMAGE_PROP_STEP_X_N, 0); }, "0", "0", "0", "0"},
        {"Y 1/4 clears X", [&] { Choose(card, Id::ID_IMAGE_PROP_STEP_Y_N, 3); }, "0", "125", "0", "1/4"},
        {"typed Step Y recomputes its fraction", [&] { Type(card, Id::ID_IMAGE_PROP_STEP_Y, "250"); }, "0", "250",
         "0", "1/2"},
        {"typed Step X of one pixel: Other, Y cleared", [&] { Type(card, Id::ID_IMAGE_PROP_STEP_X, "1"); }, "1",
         "0", "Other", "0"},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      s.act();
      EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_STEP_X), s.stepX);
      EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_STEP_Y), s.stepY);
      EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_STEP_X_N), s.fracX);
      EXPECT_EQ(Shown(card, Id::ID_IMAGE_PROP_STEP_Y_N), s.fracY);
    }
    // Nothing reaches the image while the page is open.
    EXPECT_EQ(editor().image(i).stepY, 50);
  });
  EXPECT_EQ(editor().image(i).stepX, 1);
  EXPECT_EQ(editor().image(i).stepY, 0);
  ASSERT_EQ(undo().UndoCount(), 1u);
  EXPECT_TRUE(panel_->FindWidget(UI_PAGE_MainPage::ID_UNDO)->enabled);
  panel_->Execute(UI_PAGE_MainPage::ID_UNDO, 0, 0);
  EXPECT_EQ(editor().image(i).stepX, 0);
  EXPECT_EQ(editor().image(i).stepY, 50);
  panel_->Execute(UI_PAGE_MainPage::ID_REDO, 0, 0);
  EXPECT_EQ(editor().image(i).stepX, 1);
  EXPECT_EQ(editor().image(i).stepY, 0);
}

TEST_F(FloatingPagesTest, PressOutsideTheCardDiscardsTheEdits) {
  const int i = Add(1000, 500, 200, 100);
  Refresh();
  WithProperties(i, [&](HVFfloatpage& card) {
    Type(card, Id::ID_IMAGE_PROP_REP_X_N, "3");
    touch_->tap(card.boxX() - 40, card.boxY() + 40, t_ += 1000);
  }, false);
  EXPECT_EQ(editor().image(i).repeatX, 0);
  EXPECT_FALSE(undo().CanUndo());
}

TEST_F(FloatingPagesTest, SettingsNestAgainOnlyWhenTheMediaWidthChanged) {
  const int a = Add(1000, 500, 500, 300, 0, 0, 0, 0, 200);
  const int b = Add(1000, 500, 100, 300, 0, 0, 0, 0, 20);
  Refresh();
  const int cx = editor().x0() + 400, cy = editor().y0() + 500;
  for (bool metric : {true, false}) {
    SetMetric(metric);
    touch_->tap(cx, cy, t_ += 1000);  // the card opens where the operator pressed
    WithCard([&] { panel_->Execute(UI_PAGE_MainPage::ID_SETTINGS, 0, 0); },
             [&](HVFfloatpage& card) {
               EXPECT_EQ(Shown(card, UI_PAGE_Settings::ID_PRINTING_WIDTH), "902");
               EXPECT_EQ(Shown(card, UI_PAGE_Settings::ID_XXX1), "mm");
               EXPECT_FALSE(card.FindWidget(UI_PAGE_Settings::ID_XXX1)->enabled);
               EXPECT_EQ(Shown(card, UI_PAGE_Settings::ID_NEST_X), "10");
               Shot(metric ? "settings_metric.png" : "settings_inch.png");
             });
  }
  EXPECT_EQ(editor().image(a).x, 500);  // unchanged: not nested
  EXPECT_FALSE(undo().CanUndo());

  WithCard([&] { panel_->Execute(UI_PAGE_MainPage::ID_SETTINGS, 0, 0); },
           [&](HVFfloatpage& card) { Type(card, UI_PAGE_Settings::ID_PRINTING_WIDTH, "1800"); });
  EXPECT_EQ(static_cast<int>(HVFparm::ById(kParmMediaWidth)->Value()), 1800);
  EXPECT_NEAR(editor().scale(), 1800.0 / 902, 0.01);
  // Re-measured at the new scale and nested again in table order from the top left.
  const EditorImage &ea = editor().image(a), &eb = editor().image(b);
  EXPECT_EQ(ea.tileW, 35);
  EXPECT_EQ(ea.x, 0);
  EXPECT_EQ(ea.y, 0);
  EXPECT_TRUE(eb.x >= ea.x + ea.footW || eb.y >= ea.y + ea.footH);
  EXPECT_TRUE(undo().CanUndo());
}

}  // namespace
