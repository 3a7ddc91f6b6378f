/*
 * A floating editor for the repeat, tiling and step of one layout image. Open copies the image's
 * entry and loads it into the working parameters in display units. Changed keeps each field
 * consistent with the others as the operator edits. Apply turns the fields back into millimetres
 * and pixels, writes them into the live entry and pushes one undo action holding the copy. Closed
 * runs Apply only when OnCommand saw the close button; any other close drops the edits.
 */
#include "operator/UI_PAGE_ImageProperties.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/core/HVFparm.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFwidget.h"
#include "framework/ui/HVFwnd.h"
#include "layout/LayoutEditor.h"
#include "layout/UndoAction_ImageProperties.h"
#include "layout/UndoManager.h"
#include "operator/LayoutArea.h"
#include "storage/ReceivedJob.h"

namespace {

constexpr double kInch = 25.4;
// A length converted from inches back to millimetres lands a hair below the whole number
// it came from (100 mm / 25.4 x 25.4 = 99.99...); this much is taken as that whole number.
constexpr double kRoundingSlack = 1e-6;

// Truncates toward zero after adding the slack, so 99.9999999 becomes 100 while 99.5 stays 99.
int32_t Trunc(double v) { return static_cast<int32_t>(std::trunc(v + kRoundingSlack)); }

}  // namespace

UI_PAGE_ImageProperties::UI_PAGE_ImageProperties(LayoutEditor& editor, UndoManager& undo)
    : HVFpage("ImageProperties"), editor_(editor), undo_(undo) {
  SetFloatingSize(kWidth, kHeight);
}

// Display units are millimetres (factor 1) or inches (factor 25.4); dividing millimetres by the
// factor gives display units.
double UI_PAGE_ImageProperties::UnitFactor() { return LayoutArea::Metric() ? 1.0 : kInch; }

// Example: an 800-pixel image with a 200-pixel step gives 800 / 200 - 1 = 3, the "1/4" choice. A
// 1-pixel step gives 799, which is capped to kFractionOther. Without a step, or with a step larger
// than the image, the index is 0.
int UI_PAGE_ImageProperties::FractionIndex(int sizePx, int step) {
  if (step == 0) return 0;
  const int index = sizePx / step - 1;
  if (index < 0) return 0;
  return index > kFractionOther - 1 ? kFractionOther : index;
}

double UI_PAGE_ImageProperties::Get(int id) const { return HVFparm::ById(id)->Value(); }

void UI_PAGE_ImageProperties::Set(int id, double value) {
  HVFparm::ById(id)->Set(value);
  Refresh(id);
}

// Only a widget that carries this id and belongs to this window is redrawn; before the page is
// owned nothing happens.
void UI_PAGE_ImageProperties::Refresh(int id) {
  HVFwnd* wnd = owner();
  if (!wnd) return;
  HVFwidget* w = wnd->FindWidget(id);
  if (w->number == id && w->owner == wnd) w->Refresh();
}

int UI_PAGE_ImageProperties::WidthPx() const { return copy_.job ? copy_.job->header.width : 0; }
int UI_PAGE_ImageProperties::HeightPx() const { return copy_.job ? copy_.job->header.height : 0; }

bool UI_PAGE_ImageProperties::Open() {
  // open_ records whether the index still names an entry; Changed and Apply do nothing while it is
  // false.
  open_ = index_ >= 0 && index_ < editor_.count();
  if (!open_) return false;
  copy_ = editor_.image(index_);
  f_ = UnitFactor();
  const double s = editor_.scale();
  const int W = editor_.W();
  // Millimetres as whole numbers; inches with two decimals. (Formats and ranges only on
  // registered parameters: the stand-in for a missing one is shared.)
  for (int id : {kParmRepeatWidth, kParmRepeatHeight})
    if (!HVFparm::ById(id)->IsDummy()) HVFparm::ById(id)->SetFormat(f_ == 1 ? "%.0lf" : "%.2lf");
  HVFparm* repX = HVFparm::ById(kParmRepeatWidth);
  // The repeat width may run from the image's x to the right edge of the area. For example, W
  // 1000, x 200 and scale 0.5 give 400 mm, or about 15.75 in.
  if (!repX->IsDummy()) repX->SetRange(0, std::max(0.0, (W - copy_.x) * s / f_));
  repX->Set(copy_.repeatX / f_);
  HVFparm::ById(kParmRepeatHeight)->Set(copy_.repeatY / f_);
  HVFparm* tilesX = HVFparm::ById(kParmTilingAcross);
  if (copy_.tileW > 0 && !tilesX->IsDummy()) tilesX->SetRange(0, W / copy_.tileW + 1);
  // Tiles are derived from the repeat length in area pixels. For example, repeatX 300 mm at scale
  // 0.5 is 600 pixels, and with a 200-pixel tile that gives 3 tiles.
  tilesX->Set(copy_.tileW > 0 ? static_cast<int>(copy_.repeatX / s) / copy_.tileW : 0);
  HVFparm::ById(kParmTilingDown)->Set(copy_.tileH > 0 ? static_cast<int>(copy_.repeatY / s) / copy_.tileH : 0);
  HVFparm::ById(kParmStepX)->Set(copy_.stepX);
  HVFparm::ById(kParmStepY)->Set(copy_.stepY);
  HVFparm::ById(kParmStepFractionX)->Set(FractionIndex(WidthPx(), copy_.stepX));
  HVFparm::ById(kParmStepFractionY)->Set(FractionIndex(HeightPx(), copy_.stepY));
  return true;
}

void UI_PAGE_ImageProperties::Changed(int widget) {
  if (!open_) return;
  const double s = editor_.scale();
  // The scale turns area pixels into millimetres, and dividing by f_ turns them into display
  // units.
  const double mmPerPixel = s / f_;  // display unit per area pixel
  const double widthMm = copy_.job ? copy_.job->widthMm : 0, heightMm = copy_.job ? copy_.job->heightMm : 0;
  switch (widget) {
    case ID_IMAGE_PROP_REP_X:
    case ID_IMAGE_PROP_REP_Y: {
      double v = Get(widget);
      // Millimetres are whole numbers in the entry: the field shows what will be kept.
      if (f_ == 1 && v != std::trunc(v)) Set(widget, v = std::trunc(v));
      const bool x = widget == ID_IMAGE_PROP_REP_X;
      const int tile = x ? copy_.tileW : copy_.tileH;
      // The tile count follows the repeat, turned into whole area pixels. The slack keeps a value
      // such as 599.9999 from losing a tile.
      Set(x ? ID_IMAGE_PROP_REP_X_N : ID_IMAGE_PROP_REP_Y_N,
          tile > 0 ? static_cast<int>(v / mmPerPixel + kRoundingSlack) / tile : 0);
      break;
    }
    case ID_IMAGE_PROP_REP_X_N: {
      // Whole millimetres, so that inches keep the length of the copies.
      const int tiles = static_cast<int>(Get(widget));
      // The remaining area width, in whole millimetres, caps the repeat. For example, 3 tiles of a
      // 101.6 mm image give 304 mm, unless less room is left to the right of the image.
      const double rest = Trunc((editor_.W() - copy_.x) * s) / f_;
      Set(ID_IMAGE_PROP_REP_X, std::min(Trunc(tiles * widthMm) / f_, rest));
      break;
    }
    case ID_IMAGE_PROP_REP_Y_N:
      // The down direction has no cap, because Open gives the repeat height no range.
      Set(ID_IMAGE_PROP_REP_Y, Trunc(static_cast<int>(Get(widget)) * heightMm) / f_);
      break;
    case ID_IMAGE_PROP_STEP_X:
      // One direction of steps at a time.
      if (Get(widget) != 0) {
        Set(ID_IMAGE_PROP_STEP_Y, 0);
        Set(ID_IMAGE_PROP_STEP_Y_N, 0);
      }
      Set(ID_IMAGE_PROP_STEP_X_N, FractionIndex(WidthPx(), static_cast<int>(Get(widget))));
      break;
    case ID_IMAGE_PROP_STEP_Y:
      if (Get(widget) != 0) {
        Set(ID_IMAGE_PROP_STEP_X, 0);
        Set(ID_IMAGE_PROP_STEP_X_N, 0);
      }
      Set(ID_IMAGE_PROP_STEP_Y_N, FractionIndex(HeightPx(), static_cast<int>(Get(widget))));
      break;
    case ID_IMAGE_PROP_STEP_X_N:
    case ID_IMAGE_PROP_STEP_Y_N: {
      const bool x = widget == ID_IMAGE_PROP_STEP_X_N;
      const int index = static_cast<int>(Get(widget));
      if (index != 0) {
        Set(x ? ID_IMAGE_PROP_STEP_Y : ID_IMAGE_PROP_STEP_X, 0);
        Set(x ? ID_IMAGE_PROP_STEP_Y_N : ID_IMAGE_PROP_STEP_X_N, 0);
      }
      // A fraction index i sets the step to size / (i + 1). For example, an 800-pixel width with
      // index 1 gives 400, and index 8 ("Other") gives 88. Index 0 clears the step.
      Set(x ? ID_IMAGE_PROP_STEP_X : ID_IMAGE_PROP_STEP_Y, index == 0 ? 0 : (x ? WidthPx() : HeightPx()) / (index + 1));
      break;
    }
    default:
      break;
  }
}

bool UI_PAGE_ImageProperties::Apply() {
  if (!open_) return false;
  // open_ is cleared first, so a second Apply or Closed records nothing.
  open_ = false;
  // The layout cannot change while the page is shown; an index gone stale records nothing.
  if (index_ < 0 || index_ >= editor_.count() || editor_.image(index_).job != copy_.job) return false;
  const double s = editor_.scale();
  EditorImage e = copy_;
  // Display units go back to whole millimetres. Negative entries become 0.
  e.repeatX = std::max(0, Trunc(Get(kParmRepeatWidth) * f_));
  e.repeatY = std::max(0, Trunc(Get(kParmRepeatHeight) * f_));
  e.stepX = std::max(0, Trunc(Get(kParmStepX)));
  e.stepY = std::max(0, Trunc(Get(kParmStepY)));
  // The footprint is the repeat in area pixels. Without a repeat, the footprint is the tile
  // itself.
  e.footW = e.repeatX ? static_cast<int32_t>(e.repeatX / s) : e.tileW;
  e.footH = e.repeatY ? static_cast<int32_t>(e.repeatY / s) : e.tileH;
  if (e.repeatX == copy_.repeatX && e.repeatY == copy_.repeatY && e.stepX == copy_.stepX &&
      e.stepY == copy_.stepY && e.footW == copy_.footW && e.footH == copy_.footH)
    return false;
  EditorImage& entry = editor_.image(index_);
  entry.repeatX = e.repeatX, entry.repeatY = e.repeatY;
  entry.stepX = e.stepX, entry.stepY = e.stepY;
  entry.footW = e.footW, entry.footH = e.footH;
  // The undo action receives copy_, the entry as it was before this edit.
  undo_.Push(std::make_unique<UndoAction_ImageProperties>(editor_, index_, copy_));
  return true;
}

bool UI_PAGE_ImageProperties::Closed() {
  // closeButton_ is consumed here, so the next close starts unset.
  const bool apply = closeButton_;
  closeButton_ = false;
  if (apply) return Apply();
  open_ = false;
  return false;
}

void UI_PAGE_ImageProperties::Declare() {
  closeButton_ = false;
  // Open must run before the widgets are declared, so that their parameters already hold the
  // entry's values.
  Open();
  Clear();
  const uint32_t value = UI_VALUE | UI_FONT_SMALL | UI_LEFT;
  const uint32_t label = UI_LABEL | UI_FONT_SMALL | UI_LEFT;
  DeclareWidgets(1, 0, 0, 0, 0, 5.8, 1, nullptr, UI_LABEL | UI_FONT_BIG | UI_CENTER, ID_TEXT1, "ID_TEXT1",
                 "Image properties");
  // The group frames start 0.2 cells higher than their fields' row, so that their captions
  // clear the captions the value fields draw above themselves.
  DeclareWidgets(1, 0, 0, 0.5, 1.1, 4.5, 2.2, nullptr, UI_FRAME | UI_FONT_SMALL, 0, "ID_FRAME_REPEAT", "Repeat");
  DeclareWidgets(1, 0, 0, 0.5, 1.5, 1.4, 0.5, nullptr, value, ID_IMAGE_PROP_REP_X, "ID_IMAGE_PROP_REP_X",
                 "X repeat");
  DeclareWidgets(1, 0, 0, 2, 1.5, 1.4, 0.5, nullptr, value, ID_IMAGE_PROP_REP_Y, "ID_IMAGE_PROP_REP_Y", "Y repeat");
  DeclareWidgets(1, 0, 0, 3.5, 1.5, 1.4, 0.5, nullptr, label, ID_TEXT2, "ID_TEXT2", "Millimeters");
  DeclareWidgets(1, 0, 0, 0.5, 2.5, 1.4, 0.5, nullptr, value, ID_IMAGE_PROP_REP_X_N, "ID_IMAGE_PROP_REP_X_N",
                 "Tiling X");
  DeclareWidgets(1, 0, 0, 2, 2.5, 1.4, 0.5, nullptr, value, ID_IMAGE_PROP_REP_Y_N, "ID_IMAGE_PROP_REP_Y_N",
                 "Tiling Y");
  DeclareWidgets(1, 0, 0, 3.5, 2.5, 1.4, 0.5, nullptr, label, ID_TEXT3, "ID_TEXT3", "Tiles");
  DeclareWidgets(1, 0, 0, 0.5, 4.1, 4.5, 2.2, nullptr, UI_FRAME | UI_FONT_SMALL, 0, "ID_FRAME_STEP", "Step");
  DeclareWidgets(1, 0, 0, 0.5, 4.5, 1.4, 0.5, nullptr, value, ID_IMAGE_PROP_STEP_X, "ID_IMAGE_PROP_STEP_X",
                 "Step X");
  DeclareWidgets(1, 0, 0, 2, 4.5, 1.4, 0.5, nullptr, value, ID_IMAGE_PROP_STEP_Y, "ID_IMAGE_PROP_STEP_Y",
                 "Step Y");
  DeclareWidgets(1, 0, 0, 3.5, 4.5, 1.4, 0.5, nullptr, label, ID_TEXT7, "ID_TEXT7", "Pixels");
  DeclareWidgets(1, 0, 0, 0.5, 5.5, 1.4, 0.5, nullptr, value, ID_IMAGE_PROP_STEP_X_N, "ID_IMAGE_PROP_STEP_X_N", "");
  DeclareWidgets(1, 0, 0, 2, 5.5, 1.4, 0.5, nullptr, value, ID_IMAGE_PROP_STEP_Y_N, "ID_IMAGE_PROP_STEP_Y_N", "");
  DeclareWidgets(1, 0, 0, 3.5, 5.5, 1.4, 0.5, nullptr, label, ID_TEXT8, "ID_TEXT8", "Fraction");
  DeclareWidgets(1, 0, 0, 3.7, 7, 1.5, 0.75, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, ID_CLOSEWINDOW,
                 "ID_CLOSEWINDOW", "Close");
  EndDeclarations();
}

void UI_PAGE_ImageProperties::OnShow() {
  // The unit caption is swapped on each show, because f_ follows the unit mode read in Open.
  owner()->FindWidget(ID_TEXT2)->SetText("<%s>", f_ == 1 ? "Millimeters" : "Inches");
}

bool UI_PAGE_ImageProperties::OnCommand(int commandId, int async) {
  switch (commandId) {
    case ID_CLOSEWINDOW:
      // Applied once the card is gone (Closed): the undo buttons the change enables are
      // redrawn on the page, not over the card.
      closeButton_ = true;
      // Only the flag is set here; the entry is written later by Closed.
      owner()->EndModal(0);
      return true;
    case ID_IMAGE_PROP_REP_X:
    case ID_IMAGE_PROP_REP_Y:
    case ID_IMAGE_PROP_STEP_X:
    case ID_IMAGE_PROP_STEP_Y:
    case ID_IMAGE_PROP_REP_X_N:
    case ID_IMAGE_PROP_REP_Y_N:
    case ID_IMAGE_PROP_STEP_X_N:
    case ID_IMAGE_PROP_STEP_Y_N:
      Changed(commandId);
      return true;
    default:
      return OnCommandDefault(commandId, async);
  }
}
