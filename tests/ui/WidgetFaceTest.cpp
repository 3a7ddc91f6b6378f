// Pixel probes of widget and frame drawing with the default skin that the build generates:
// a child on its parent's face, a busy value field, a filled frame's caption and the arrows
// of a disabled scroll bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "framework/core/HVFparm.h"
#include "framework/draw/HVFskin.h"
#include "framework/platform/Process.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFwidget.h"
#include "tests/support/DefaultSkinTest.h"
#include "tests/ui/UiFixture.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct FacePanel : HVFpanel {
  void Execute(int, intptr_t, int) override {}
};

// A page whose declarations come from the test.
struct FacePage : HVFpage {
  explicit FacePage(std::function<void(FacePage&)> declare) : HVFpage("WidgetFaces"), declare_(std::move(declare)) {}
  void Declare() override {
    Clear();
    declare_(*this);
    EndDeclarations();
  }
  std::function<void(FacePage&)> declare_;
};

// Largest channel difference of two screen pixels.
int Diff(uint32_t a, uint32_t b) {
  return std::max({std::abs(static_cast<int>(R(a)) - static_cast<int>(R(b))),
                   std::abs(static_cast<int>(G(a)) - static_cast<int>(G(b))),
                   std::abs(static_cast<int>(B(a)) - static_cast<int>(B(b)))});
}

class WidgetFace : public DefaultSkinTest {
 protected:
  void TearDown() override {
    if (ran_) panel_.DestroyWindow();
    DefaultSkinTest::TearDown();
  }
  // Shows a page with the given declarations on a headless 1920 x 1080 screen (cells 80 x 60).
  void Show(std::function<void(FacePage&)> declare) {
    page_ = std::make_unique<FacePage>(std::move(declare));
    panel_.SetScreen(kW, kH, 24, 18);
    ASSERT_TRUE(panel_.Start(&window_));
    panel_.ShowPage("WidgetFaces");
  }
  uint32_t At(int x, int y) const { return window_.Screen()[y * kW + x] & 0xFFFFFF; }
  HVFwidget* W(int number) { return panel_.FindWidget(number); }

  platform::WindowOptions Options() {
    platform::WindowOptions o;
    o.headless = true;
    o.manualClock = true;
    return o;
  }
  platform::WindowHeadless window_{Options()};
  FacePanel panel_;
  std::unique_ptr<FacePage> page_;
};

// The child LED sits on the right half of its parent button; the point probed lies in the
// child's rectangle beyond its caption, where only the parent's face should show.
TEST_F(WidgetFace, ChildKeepsItsParentsFaceWholeWhenEitherIsRedrawn) {
  Show([](FacePage& p) {
    p.DeclareWidgets(1, 0, 0, 1, 1, 4, 1.2, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_LEFT, 101, "ID_PARENT", "P");
    p.DeclareWidgets(1, 0, 0, 3, 1.35, 1.8, 0.5, nullptr, UI_LED | UI_FONT_SMALL | UI_ATTACH | 1, 102, "ID_CHILD",
                     "C");
  });
  HVFwidget* parent = W(101);
  HVFwidget* child = W(102);
  ASSERT_EQ(parent->child, child);
  int py = child->y + child->height / 2;
  int probeX = child->x + child->width - 6;   // inside the child, right of its caption
  int faceX = parent->x + parent->width / 2 - 20;  // the parent's face, left of the child, same row
  uint32_t background = parent->owner->BackgroundBitmap()->Pixel(probeX, py) & 0xFFFFFF;
  ASSERT_GT(Diff(At(faceX, py), background), 8) << "the face must differ from the page for the probe to mean anything";

  auto expectFace = [&](const char* when) {
    EXPECT_LE(Diff(At(probeX, py), At(faceX, py)), 2) << when << ": the parent's face shows inside the child";
  };
  expectFace("page shown");
  child->Select(0);  // the child alone is drawn again
  expectFace("child redrawn");
  EXPECT_LT(static_cast<int>(G(At(child->x + 8, py))), static_cast<int>(R(At(child->x + 8, py))) + 20)
      << "the unlit LED is grey, not the lit green";
  child->Select(1);
  EXPECT_GT(static_cast<int>(G(At(child->x + 8, py))), static_cast<int>(R(At(child->x + 8, py))) + 60)
      << "the lit LED is green";
  parent->Select(1);  // the parent is drawn again: the child comes back on top
  expectFace("parent redrawn");
  EXPECT_GT(static_cast<int>(G(At(child->x + 8, py))), static_cast<int>(R(At(child->x + 8, py))) + 60);
  child->Show(false);  // a hidden child leaves the whole face
  EXPECT_LE(Diff(At(child->x + 8, py), At(faceX, py)), 2) << "the hidden child's LED is gone, the face stays";
  expectFace("child hidden");
}

// Busy state 2 draws the value white: its box must be dark enough to read it.
TEST_F(WidgetFace, BusyTwoValueFieldHasABoxTheWhiteValueReadsOn) {
  Show([](FacePage& p) {
    for (int i = 0; i < 3; ++i) {
      p.DeclareWidgets(1, 0, 0, 1 + 4 * i, 1, 3.5, 1.2, nullptr, UI_VALUE | UI_FONT_SMALL | (i == 2 ? UI_ALTERNATE_SKIN : 0),
                       201 + i, "ID_V", "Value");
    }
  });
  for (int n = 201; n <= 203; ++n) W(n)->SetText("MMMM");
  W(202)->SetBusy(2);
  W(203)->SetBusy(2);
  struct Case {
    int number;
    bool dark;
  } cases[] = {{201, false}, {202, true}, {203, true}};
  for (const Case& c : cases) {
    HVFwidget* v = W(c.number);
    int boxY = v->y + v->height - 12;
    uint32_t box = At(v->x + v->width - 20, boxY);  // right of the value: the box alone
    int luminance = (299 * static_cast<int>(R(box)) + 587 * static_cast<int>(G(box)) + 114 * static_cast<int>(B(box))) / 1000;
    // Inside the value's letters: the darkest (busy 1 / idle) or lightest (busy 2) pixel.
    int extreme = c.dark ? 0 : 255;
    for (int x = v->x + 8; x < v->x + 60; ++x) {
      uint32_t p = At(x, boxY);
      int l = (299 * static_cast<int>(R(p)) + 587 * static_cast<int>(G(p)) + 114 * static_cast<int>(B(p))) / 1000;
      extreme = c.dark ? std::max(extreme, l) : std::min(extreme, l);
    }
    if (c.dark) {
      EXPECT_LT(luminance, 150) << c.number << ": busy 2 box is dark";
      EXPECT_GT(extreme - luminance, 90) << c.number << ": the white value stands out";
    } else {
      EXPECT_GT(luminance, 200) << c.number << ": the usual box is light";
      EXPECT_GT(luminance - extreme, 90) << c.number << ": the black value stands out";
    }
  }
}

// The caption of a filled frame cuts the frame line away but not the face below it.
TEST_F(WidgetFace, FilledFrameCaptionCutsOnlyTheLine) {
  Show([](FacePage& p) {
    p.DeclareWidgets(1, 0, 0, 2, 2, 6, 2, nullptr, UI_FRAME | UI_FONT_HUGE | UI_FILLED | UI_LED_ROUND | 1, 0,
                     "ID_FR", "Group");
    p.DeclareWidgets(1, 0, 0, 10, 2, 6, 2, nullptr, UI_FRAME | UI_FONT_HUGE | UI_FILLED | UI_ALTERNATE_SKIN, 0,
                     "ID_FR2", "Group");
  });
  int fw, fh;
  panel_.LayoutSize(6, 2, fw, fh);
  int ledX = 0, ledY = 0;
  for (double cellX : {2.0, 10.0}) {
    int fx, fy;
    panel_.LayoutPosition(cellX, 2, fx, fy);
    if (cellX == 2) ledX = fx, ledY = fy;
    int clear = fx + 11;      // inside the caption band, left of its text
    int far = fx + fw - 30;   // the frame's top edge far right of the caption
    (void)fh;
    // The face rows between the line and the group's top edge are whole under the caption.
    // (The LED of the first frame covers the rows above y - 3 at that column.)
    for (int row = cellX == 2 ? fy - 3 : fy - 7; row <= fy + 4; ++row)
      EXPECT_LE(Diff(At(clear, row), At(far, row)), 3) << "frame at x " << fx << ", row " << row - fy;
    // The line itself is cut away there.
    EXPECT_GT(Diff(At(clear, fy - 10), At(far, fy - 10)), 8) << "frame at x " << fx;
  }
  // The LED, drawn on top, keeps its lower half where it reaches into the face.
  uint32_t led = At(ledX + 6, ledY - 6);
  EXPECT_GT(static_cast<int>(G(led)), static_cast<int>(R(led)) + 60) << "green LED whole";
}

// A disabled bar cannot scroll: its arrows look like those of a bar with nothing to scroll.
TEST_F(WidgetFace, DisabledScrollBarArrowsLookLikeUnscrollableOnes) {
  Show([](FacePage& p) {
    p.DeclareWidgets(3, 1, 0, 1, 1, 0.4, 4, nullptr, UI_SCROLLBAR, 301, "ID_SV", "", nullptr);
  });
  W(301)->SetScroll(2, 4, 10);
  W(302)->SetScroll(0, 10, 5);  // nothing to scroll
  W(303)->SetScroll(2, 4, 10);
  W(303)->Enable(false);
  // Sum of differences over the top arrow square of two bars.
  auto arrowDiff = [&](int a, int b) {
    int sum = 0, t = W(a)->width;
    for (int dy = 3; dy < t - 3; ++dy)
      for (int dx = 3; dx < t - 3; ++dx) sum += Diff(At(W(a)->x + dx, W(a)->y + dy), At(W(b)->x + dx, W(b)->y + dy));
    return sum;
  };
  EXPECT_GT(arrowDiff(301, 302), 500) << "usable and unscrollable arrows differ";
  EXPECT_LT(arrowDiff(303, 302), 50) << "a disabled bar's arrows are the faint ones";
}

}  // namespace

// The lit light-grey LED (colour 5, an opaque grey tint) must be told apart from the unlit
// one (colour 0, a translucent grey): on average the two lamps differ clearly pixel by pixel.
TEST_F(WidgetFace, LightGreyLedStandsApartFromTheUnlitOne) {
  Show([](FacePage& p) {
    p.DeclareWidgets(1, 0, 0, 1, 1, 2, 0.5, nullptr, UI_LED | UI_FONT_NONE, 401, "ID_L0", "");
    p.DeclareWidgets(1, 0, 0, 1, 2, 2, 0.5, nullptr, UI_LED | UI_FONT_NONE | 5, 402, "ID_L5", "");
  });
  HVFwidget* off = W(401);
  HVFwidget* grey = W(402);
  ASSERT_EQ(off->width, grey->width);
  int sum = 0, n = 0;
  for (int dy = 0; dy < 17; ++dy) {
    for (int dx = 0; dx < 17; ++dx, ++n) {
      sum += Diff(At(off->x + dx, off->y + (off->height - 17) / 2 + dy),
                  At(grey->x + dx, grey->y + (grey->height - 17) / 2 + dy));
    }
  }
  EXPECT_GT(sum / n, 24) << "mean channel difference of the two lamps";
}
