/*
 * Lays out the floating Settings page: a title, two framed groups of value fields (media width
 * with its unit, and the two nesting spacings) and a Close button. The unit field gets its text at
 * declaration and is disabled each time the page is shown. Commands from the three editable fields
 * are consumed here, Close ends the modal loop with 0, and every other command goes to the default
 * handler.
 */
#include "operator/UI_PAGE_Settings.h"

#include "framework/core/HVFparm.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFwidget.h"
#include "framework/ui/HVFwnd.h"

void UI_PAGE_Settings::Declare() {
  // The unit text is written only when ById returns a real parameter, not a dummy.
  HVFparm* unit = HVFparm::ById(kParmUnitText);
  if (!unit->IsDummy()) unit->SetText("mm");
  Clear();
  // Shared by the four value fields: small left-aligned value text.
  const uint32_t value = UI_VALUE | UI_FONT_SMALL | UI_LEFT;
  // Fields 1.4 cells wide in 1.5-cell columns: a gap between neighbours.
  DeclareWidgets(1, 0, 0, 0, 0, 4, 1, nullptr, UI_LABEL | UI_FONT_BIG | UI_CENTER, ID_TEXT1, "ID_TEXT1",
                 "<Settings>");
  // The frame starts where its first field starts; at width 3 it holds fields at x 0.5 and 2, each
  // 1.4 wide.
  DeclareWidgets(1, 0, 0, 0.5, 1.5, 3, 1, nullptr, UI_FRAME | UI_FONT_SMALL, 0, "ID_FRAME_LAYOUT", "<Layout>");
  DeclareWidgets(1, 0, 0, 0.5, 1.5, 1.4, 1, nullptr, value, ID_PRINTING_WIDTH, "ID_PRINTING_WIDTH",
                 "<Media width>");
  DeclareWidgets(1, 0, 0, 2, 1.5, 1.4, 1, nullptr, value, ID_XXX1, "ID_XXX1", "<Unit>");
  DeclareWidgets(1, 0, 0, 0.5, 3.5, 3, 1, nullptr, UI_FRAME | UI_FONT_SMALL, 0, "ID_FRAME_NESTING",
                 "<Auto nesting>");
  DeclareWidgets(1, 0, 0, 0.5, 3.5, 1.4, 1, nullptr, value, ID_NEST_X, "ID_NEST_X", "<X Spacing (mm)>");
  DeclareWidgets(1, 0, 0, 2, 3.5, 1.4, 1, nullptr, value, ID_NEST_Y, "ID_NEST_Y", "<Y Spacing (mm)>");
  DeclareWidgets(1, 0, 0, 2, 5, 1.5, 0.75, nullptr, UI_BUTTON | UI_FONT_MEDIUM | UI_CENTER, ID_CLOSEWINDOW,
                 "ID_CLOSEWINDOW", "<Close>");
  EndDeclarations();
}

// Runs on every show, so the unit field stays display-only however often the page opens.
void UI_PAGE_Settings::OnShow() { owner()->FindWidget(ID_XXX1)->Enable(false); }

bool UI_PAGE_Settings::OnCommand(int commandId, int async) {
  if (commandId == ID_CLOSEWINDOW) {
    owner()->EndModal(0);
    return true;
  }
  // The media width and the spacing apply as they are entered.
  if (commandId == ID_PRINTING_WIDTH || commandId == ID_NEST_X || commandId == ID_NEST_Y) return true;
  // Close and the three fields are handled above; everything else takes the page's default
  // handling.
  return OnCommandDefault(commandId, async);
}
