#pragma once
// The floating page "ImageProperties": repeat, tiling and step of one image of the layout
// being composed, opened by a double tap on the image. The page works on a copy of the
// image's entry taken when it opens and shows it in the working parameters 49 to 56:
// repeats in the layout unit (millimetres, or inches with two decimals), tiles across and
// down, steps in image pixels and the step fractions ("0", "1/2" .. "1/8", "Other").
// Each field the operator changes updates the fields that depend on it; the entry itself
// changes only when the page is closed with its close button (applied by Closed, which
// the panel calls once the card is gone), and then one UndoAction_ImageProperties records
// the entry as it was. Closing without changes (or by a
// press outside the card) records nothing.
//
// Interface thread only.
#include "framework/ui/HVFpage.h"
#include "layout/EditorImage.h"
#include "queues/ParameterIds.h"

class LayoutEditor;
class UndoManager;

class UI_PAGE_ImageProperties : public HVFpage {
 public:
  enum WidgetId {
    ID_IMAGE_PROP_REP_X = kParmRepeatWidth,
    ID_IMAGE_PROP_REP_Y = kParmRepeatHeight,
    ID_IMAGE_PROP_STEP_X = kParmStepX,
    ID_IMAGE_PROP_STEP_Y = kParmStepY,
    ID_IMAGE_PROP_REP_X_N = kParmTilingAcross,
    ID_IMAGE_PROP_REP_Y_N = kParmTilingDown,
    ID_IMAGE_PROP_STEP_X_N = kParmStepFractionX,
    ID_IMAGE_PROP_STEP_Y_N = kParmStepFractionY,
    ID_CLOSEWINDOW = 61,
    ID_TEXT1 = 69,  // title
    ID_TEXT2 = 70,  // unit of the repeats
    ID_TEXT3 = 71,
    ID_TEXT7 = 75,
    ID_TEXT8 = 76,
  };
  // Fraction choices: index i (1..7) is a step of 1 / (i + 1) of the image; "Other" takes
  // a ninth.
  static constexpr int kFractionOther = 8;
  // Size in cells of the floating card.
  static constexpr double kWidth = 5.8, kHeight = 8.5;

  // Edits entries of `editor` and records on `undo`; both must outlive the page.
  UI_PAGE_ImageProperties(LayoutEditor& editor, UndoManager& undo);

  // The entry the page edits next (a double tap on it); the panel then shows the page.
  void SetImage(int index) { index_ = index; }
  int image() const { return index_; }

  // Takes the copy and fills the parameters, then declares the widgets.
  void Declare() override;
  void OnShow() override;
  bool OnCommand(int commandId, int async) override;

  // --- the conversions (the page's widgets call them; tests reach them directly) ---
  // Copies entry `image()` and fills parameters 49 to 56 from it. False when the index
  // names no image.
  bool Open();
  // A field changed: the fields that depend on it are set (and redrawn while shown).
  void Changed(int widget);
  // Writes the fields back into the entry; true when something changed and one undo
  // action was recorded.
  bool Apply();
  // The card has closed (the panel calls it): applies the fields when the close button
  // closed it, else forgets them. True when a change was recorded.
  bool Closed();
  // The fraction index a step shows: size / step - 1 kept within 0..8 (0 without a step).
  static int FractionIndex(int sizePx, int step);
  // 1 in metric mode, 25.4 in inch mode (parameter 64).
  static double UnitFactor();

 private:
  double Get(int id) const;
  void Set(int id, double value);
  void Refresh(int id);
  int WidthPx() const;
  int HeightPx() const;

  LayoutEditor& editor_;
  UndoManager& undo_;
  int index_ = -1;
  bool open_ = false;     // Open took a copy of an existing entry
  bool closeButton_ = false;  // the close button ended the card
  EditorImage copy_;      // the entry as the page opened
  double f_ = 1;          // unit factor while open
};
