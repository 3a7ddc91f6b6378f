#pragma once
// Ids of the application's parameters (HVFparm ids; BVapp::RegisterSettings creates
// them). A widget that shows a parameter has the parameter's id as its number, which is
// also the command it sends, so the queue columns' list and view selectors, the layout
// editor and the pages all name them from here. They live at the lowest layer that uses
// one (the queue columns' selectors).
enum ParmId : int {
  kParmJobList = 2,           // job list shown: queued / printed / archived / trashcan
  kParmJobView = 3,           // "Settings.OutQ.ViewMode"
  kParmLayoutName = 13,       // layout name field
  kParmLayoutGrid = 14,       // "Settings.Layout.Grid": grid lines on
  kParmSourceList = 15,       // source list shown: recent / archived / trashcan
  kParmSourceView = 16,       // "Settings.SourceQ.ViewMode"
  kParmPrintMode = 26,        // print-mode choice (options held by the panel)
  kParmDirection = 27,        // print direction choice (options held by the panel)
  kParmCopies = 28,           // copies of the layout being composed
  kParmPanelChoice = 39,      // option list held by the panel
  kParmRepeatWidth = 49,      // image repeat width
  kParmRepeatHeight = 50,     // image repeat height
  kParmStepX = 51,            // image step X
  kParmStepY = 52,            // image step Y
  kParmTilingAcross = 53,
  kParmTilingDown = 54,
  kParmStepFractionX = 55,    // "0", "1/2" .. "1/8", "Other"
  kParmStepFractionY = 56,
  kParmMediaWidth = 63,       // "Settings.Layout.MediaWidth", mm
  kParmLayoutUnit = 64,       // "Settings.Layout.Unit": 0 inches, 1 metric
  kParmGridX = 65,            // "Settings.Grid.Xspacing", in the layout unit
  kParmGridY = 66,            // "Settings.Grid.Yspacing"
  kParmNestingX = 67,         // "Settings.Nesting.Xspacing"
  kParmNestingY = 68,         // "Settings.Nesting.Yspacing"
  kParmUnitText = 85,         // unit text of the image properties page
};
