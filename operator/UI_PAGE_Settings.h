#pragma once
// The floating page "Settings": the media width (millimetres) and the nesting spacing of
// the layout, fields bound to the saved settings 63, 67 and 68, with the unit shown beside
// the width. Values apply as they are entered; the panel compares the media width after
// the page has closed and, when it changed, re-measures and nests the layout again.
//
// Interface thread only.
#include "framework/ui/HVFpage.h"
#include "queues/ParameterIds.h"

class UI_PAGE_Settings : public HVFpage {
 public:
  enum WidgetId {
    ID_PRINTING_WIDTH = kParmMediaWidth,
    ID_XXX1 = kParmUnitText,  // unit beside the media width (shown, never edited)
    ID_NEST_X = kParmNestingX,
    ID_NEST_Y = kParmNestingY,
    ID_CLOSEWINDOW = 61,
    ID_TEXT1 = 69,
  };
  static constexpr double kWidth = 4.3, kHeight = 6.5;

  UI_PAGE_Settings() : HVFpage("Settings") { SetFloatingSize(kWidth, kHeight); }

  void Declare() override;
  void OnShow() override;
  bool OnCommand(int commandId, int async) override;
};
