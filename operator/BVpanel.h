#pragma once
// The application's main panel: the one full-screen window of the process. It owns the
// operator's pages, the two queue columns of the main page (jobs on the left, source
// images on the right) with the layout editor and its undo manager between them, routes
// the touches of the main page to the column that owns them, executes the panel commands
// (the widgets' and those other threads post: printer information, print start, queue
// changes) and moves between the start page and the main page as the printer link comes
// and goes. It also ends its loop when the application is asked to end (SIGTERM, SIGINT,
// a stored update).
//
// Interface thread only, except the commands other threads post (they arrive as window
// messages on the interface thread).
#include <cstdint>

#include "framework/ui/HVFpanel.h"
#include "layout/LayoutEditor.h"
#include "layout/Maintenance.h"
#include "layout/UndoManager.h"
#include "operator/JobColumn.h"
#include "operator/LayoutArea.h"
#include "operator/OperatorHost.h"
#include "operator/SourceColumn.h"
#include "operator/UI_PAGE_ImageProperties.h"
#include "operator/UI_PAGE_MainPage.h"
#include "operator/UI_PAGE_Settings.h"
#include "operator/UI_PAGE_StartupPage.h"
#include "queues/OutQ.h"
#include "queues/SourceQ.h"

class BVpanel : public HVFpanel {
 public:
  // Touch owners of the main page (the column that took the finger at touch-down).
  enum Owner : int { kOwnerNone = 0, kOwnerJobs = 1, kOwnerLayout = 2, kOwnerSources = 3, kOwnerStrip = 4 };
  // Regions of the main page, hit-tested in this order (a point strictly inside).
  enum RegionId : int { kRegionJobs = 1, kRegionLayout, kRegionSources, kRegionStrip, kRegionUnused, kRegionDisk };
  struct Region {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px > x && px < x + w && py > y && py < y + h; }
  };

  // A panel of the application `context.host` showing and driving the objects of `context`.
  explicit BVpanel(const OperatorContext& context);
  // A command still running on the panel's async thread ends before the pages and the
  // context it uses go.
  ~BVpanel() override;

  void Execute(int commandId, intptr_t argument, int async) override;
  // Loads the pictures of the pages and the columns, computes the regions and shows the
  // start page.
  void OnStart() override;
  // Ends the loop once the application is asked to end; switches between the start page
  // and the main page with the printer link; on the main page runs the automatic start
  // and redraws the columns (unless a finger is down).
  void OnTick(int halfSecond) override;
  bool OnKey(int character, int repeat, int flags) override { return false; }
  // Touches of the page background.
  void OnPress(int background, int x, int y) override;
  void OnDoubleTap(int background, int x, int y) override;
  void OnLongPress(int background, int x, int y) override;
  void OnDrag(int background, int x, int y) override;
  void OnRelease(int background, int x, int y) override;

  // The region (1..6) under a point, 0 for none.
  int RegionAt(int x, int y) const;
  const Region& region(int id) const { return regions_[id]; }
  int touchOwner() const { return owner_; }
  SourceColumn& sourceColumn() { return sources_; }
  JobColumn& jobColumn() { return jobs_; }
  LayoutEditor& layoutEditor() { return editor_; }
  LayoutArea& layoutArea() { return layoutArea_; }
  UndoManager& undoManager() { return undo_; }
  // Shows the columns' toolbars as their selection says (main page).
  void ApplyToolbars();

  // Starts a database maintenance operation (the maintenance menu's items 4, 5, 7 and 8,
  // after the operator confirmed): state 4 on the array while it runs, its progress in
  // the disk status area, command 48 at the end. False when none can start now (the
  // array failed or is being rebuilt, another one runs).
  bool StartMaintenance(Maintenance::Operation operation);
  // The maintenance menu (a double tap on the disk status area): the operator's choice,
  // then RunMaintenanceItem. Interface thread.
  void OpenMaintenanceMenu();
  // Runs item `item` (1-based, as listed) of the maintenance menu with its confirmations;
  // separators and 0 (cancelled) do nothing. True when the item's action ran.
  bool RunMaintenanceItem(int item);
  // The maintenance menu's texts (null-terminated).
  static const char* const* MaintenanceItems();
  // The layout as a job: into queued armed (command 30) or paused (31), or into the
  // archived jobs in state 0 (32). Nothing while the layout is empty. True when queued.
  bool QueueLayout(int command);

  // The pages (they register with the page registry while the panel is constructed).
  UI_PAGE_StartupPage startupPage;
  UI_PAGE_MainPage mainPage;
  UI_PAGE_ImageProperties imagePropertiesPage;
  UI_PAGE_Settings settingsPage;

 private:
  void ShowMainPage();
  void ComputeRegions();
  void Press(int x, int y, bool doubleTap);
  // Touches are taken on the main page while the printer link is ready (or offline) and
  // no maintenance runs.
  bool TakesTouches();
  // Makes and queues the one-image job of a source image dropped on the job list.
  bool MakeOneImageJob(const char* imageId);
  void RedrawColumns();
  void ShowSourceToolbar(const SourceQ::ToolbarState& t);
  void ShowJobToolbar(const OutQ::ToolbarState& t);
  // The layout area: redrawn with its columns on the main page; the undo and redo buttons
  // enabled while their stacks hold actions.
  void DrawLayout();
  void ApplyUndoButtons();
  // The layout's widgets (26, 27, 28, 30, 31, 32, 35, 36) enabled while it has images;
  // undo and redo while their stacks hold actions.
  void ApplyLayoutButtons();
  // Asks `text` with "<No>" and "<Yes>"; true on yes.
  bool Confirm(const char* text);
  // The floating pages of the layout: image properties of entry `index` (a double tap),
  // and the settings, after which a changed media width re-measures and nests the layout.
  void ShowImageProperties(int index);
  void ShowSettings();

  const OperatorContext context_;
  LayoutEditor editor_;
  UndoManager undo_;
  SourceColumn sources_;
  JobColumn jobs_;
  LayoutArea layoutArea_;
  Region regions_[7];
  int owner_ = kOwnerNone;
  int pressX_ = 0, pressY_ = 0;
};
