#pragma once
// The main page: the job column on the left (its toolbar, the active-job caption and strip,
// tabs and rows), the layout area in the middle and the source column on the right (its
// toolbar and rows), with the disk status area below the source column. The columns draw
// themselves (BVpanel owns them); the page declares their toolbars and frames and shows
// what the application knows about the printer link and the array. The page refreshes on
// panel commands 40, 46, 47 and 48 and every half second; the panel returns to the start
// page when the printer link drops.
#include <string>

#include "framework/ui/HVFpage.h"
#include "operator/OperatorHost.h"

class UI_PAGE_MainPage : public HVFpage {
 public:
  enum WidgetId {
    // Numbers shared with commands and parameters (the queues name the toolbar's).
    ID_ACTIVE_JOB = 25,  // caption of the active-job strip
    // The page's own labels.
    ID_PRINTER = 110,    // printer name and address (layout's top row)
    ID_LINK,             // printer link state (layout's top row)
    ID_ARRAY,            // array level, state and members (disk status area)
    ID_TITLE,
    ID_NOTE,
    ID_DISK_SPACE,       // disk status area
    ID_LAST = ID_DISK_SPACE,
  };

  explicit UI_PAGE_MainPage(const OperatorContext& context) : HVFpage("MainPage"), context_(context) {}

  void Declare() override;
  void OnShow() override;
  void OnTick(int halfSecond) override;

  // Reads the application's state and redraws the texts that changed; `space` also reads
  // the array's capacity from its volumes. Interface thread.
  void Refresh(bool space);
  // The active-job caption: "  <Active job>: <status>" on the engine's status colour, or
  // "  <Active job>" in grey while no job is active.
  void ShowActiveJob();

  // The texts the page shows for the application's state.
  static std::string PrinterText(OperatorHost& host);
  static std::string LinkText(OperatorHost& host);
  static std::string ArrayText(const DiskArray& array);
  // The disk status while a maintenance run works: "<phase text> done / total" (translated).
  static std::string MaintenanceText(const DiskArray& array);

 private:
  void SetText(int id, const std::string& text);
  const OperatorContext context_;
  std::string shown_[ID_LAST - ID_PRINTER + 1];
  bool maintenanceShown_ = false;  // the disk status shows a maintenance run's progress
  std::string activeText_;
  uint32_t activeColour_ = 1;  // never a colour: the first call draws
};
