#pragma once
// The main page: the job column on the left (its toolbar, the active-job caption and strip,
// tabs and rows), the layout area in the middle with the layout's name, print mode,
// direction and copies above it and its buttons below it (print, print suspended, save,
// settings, grid, nesting, clear, undo, redo), and the source column on the right (its
// toolbar and rows), with the disk status area below the source column. The columns and
// the layout area draw themselves (BVpanel owns them); the page declares their widgets and
// frames and draws the disk status area: space and list sizes while the array is healthy,
// the failed disk or the rebuild's progress while it is degraded, and the progress of a
// database maintenance run. The panel returns to the start page when the printer link
// drops.
#include <string>

#include "framework/ui/HVFpage.h"
#include "operator/OperatorHost.h"

class HVFdc;

class UI_PAGE_MainPage : public HVFpage {
 public:
  enum WidgetId {
    // Numbers shared with commands and parameters (the queues name the toolbars').
    ID_LAYOUT_NAME = 13,      // text field, parameter 13
    ID_ACTIVE_JOB = 25,       // caption of the active-job strip
    ID_PRINT_MODE = 26,       // choice field, parameter 26
    ID_PRINT_DIR = 27,        // choice field, parameter 27
    ID_COPIES = 28,           // number field, parameter 28
    ID_PRINT = 30,            // queue the layout armed
    ID_PRINT_SUSPENDED = 31,  // queue the layout paused
    ID_SAVE = 32,             // keep the layout among the archived jobs
    ID_UNDO = 33,
    ID_REDO = 34,
    ID_CLEAR = 35,
    ID_PUZZLE = 36,           // automatic nesting
    ID_GRID = 37,
    ID_SETTINGS = 38,
    ID_DISKINFO = 42,         // label over the disk status area (anchor of the maintenance menu)
    ID_RAID_STATUS_ICON = 43,
  };
  // What the disk status area shows.
  enum DiskForm { kDiskSpace = 0, kDiskFailedMember, kDiskRebuilding, kDiskMaintenance, kDiskFailure };
  static constexpr int kDiskWidth = 400, kDiskHeight = 50;
  // Colours of the disk status area (0xAARRGGBB).
  static constexpr uint32_t kRecentColour = 0xFFA983FC;   // (169, 131, 252)
  static constexpr uint32_t kArchiveColour = 0xFF27BAF7;  // (39, 186, 247)
  static constexpr uint32_t kTrashColour = 0xFFFF4D7C;    // (255, 77, 124)
  static constexpr uint32_t kFreeColour = 0xFFC8C8C8;     // (200, 200, 200)
  static constexpr uint32_t kMaintenanceDone = 0xFF80F000;  // (128, 240, 0)

  explicit UI_PAGE_MainPage(const OperatorContext& context) : HVFpage("MainPage"), context_(context) {}

  void Declare() override;
  void OnShow() override;
  // The half-second tick of the disk status area; the panel calls it while no finger is
  // down on the page (a redraw would cut into a dragged picture).
  void Tick(int halfSecond);

  // Redraws the disk status area; `full` also reads the array's space and the source
  // lists' sizes (every refresh with halfSecond 0). Interface thread.
  void Refresh(bool full);
  // The active-job caption: "  <Active job>: <status>" on the engine's status colour, or
  // "  <Active job>" greyed while no job is active.
  void ShowActiveJob();

  // Top-left corner of the disk status area (screen pixels).
  void DiskAreaOrigin(int& x, int& y) const;
  DiskForm diskForm() const;
  // The disk status area's texts as last drawn (for the log and tests).
  const std::string& diskText() const { return diskText_; }
  // The texts of the healthy form's legend and of the failed member, translated.
  static std::string MaintenanceText(const DiskArray& array);

 private:
  void DrawDisk(bool full);
  void DrawSpace(HVFdc& dc, int x, int y, bool full);
  void DrawDegraded(HVFdc& dc, int x, int y);
  void DrawMaintenance(HVFdc& dc, int x, int y);
  void ShowStatusIcon(const char* name);
  const OperatorContext context_;
  // The healthy form's figures, read on full refreshes.
  double totalMiB_ = 0, freeMiB_ = 0;
  int counts_[3] = {};
  float sizes_[3] = {};
  bool spaceRead_ = false;
  int ticks_ = 0;  // half seconds while degraded (the status icon alternates every two)
  std::string diskText_;
  std::string iconShown_;
  std::string activeText_;
  uint32_t activeColour_ = 1;  // never a colour: the first call draws
};
