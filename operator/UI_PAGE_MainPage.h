#pragma once
// The main page as far as it goes today: the three columns of the screen (job queue,
// layout, source images) with what the application knows about them — the printer's
// name and link state, the disk array's state and free space, and the number of records
// in each queue list. The page refreshes on panel commands 40, 46, 47 and 48 and every
// half second; the panel returns to the start page when the printer link drops.
#include <string>

#include "framework/ui/HVFpage.h"
#include "operator/OperatorHost.h"

class UI_PAGE_MainPage : public HVFpage {
 public:
  enum WidgetId {
    ID_PRINTER = 110,  // printer name and address (top row)
    ID_LINK,           // printer link state (top row)
    ID_ARRAY,          // array level, state and members (top row, source side)
    ID_JOBS_FIRST,     // job lists: active, queued, printed, archived, trashcan
    ID_SOURCES_FIRST = ID_JOBS_FIRST + 5,  // receiving, recent, archived, trashcan
    ID_TITLE = ID_SOURCES_FIRST + 4,
    ID_NOTE,
    ID_DISK_SPACE,     // disk status area
    ID_ACTIVE_JOB,     // under the job column's tabs
    ID_LAST = ID_ACTIVE_JOB,
  };

  explicit UI_PAGE_MainPage(const OperatorContext& context) : HVFpage("MainPage"), context_(context) {}

  void Declare() override;
  void OnShow() override;
  void OnTick(int halfSecond) override;

  // Reads the application's state and redraws the texts that changed; `space` also reads
  // the array's capacity from its volumes. Interface thread.
  void Refresh(bool space);

  // The texts the page shows for the application's state (index: widget - ID_PRINTER).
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
};
