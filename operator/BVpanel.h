#pragma once
// The application's main panel: the one full-screen window of the process. It owns the
// operator's pages, executes the panel commands other threads post (printer information,
// print start, queue changes) and moves between the start page and the main page as the
// printer link comes and goes. It also ends its loop when the application is asked to
// end (SIGTERM, SIGINT, a stored update).
#include <cstdint>

#include "framework/ui/HVFpanel.h"
#include "layout/Maintenance.h"
#include "operator/OperatorHost.h"
#include "operator/UI_PAGE_MainPage.h"
#include "operator/UI_PAGE_StartupPage.h"

class BVpanel : public HVFpanel {
 public:
  // A panel of the application `context.host` showing and driving the objects of `context`.
  explicit BVpanel(const OperatorContext& context);

  void Execute(int commandId, intptr_t argument, int async) override;
  // Loads the pictures of the two pages and shows the start page.
  void OnStart() override;
  // Ends the loop once the application is asked to end; switches between the start page
  // and the main page with the printer link.
  void OnTick(int halfSecond) override;
  bool OnKey(int character, int repeat, int flags) override { return false; }
  // Starts a database maintenance operation (the maintenance menu's items 4, 5, 7 and 8,
  // after the operator confirmed): state 4 on the array while it runs, its progress in
  // the disk status area, command 48 at the end. False when none can start now (no print
  // modes given, the array failed or is being rebuilt, another one runs).
  bool StartMaintenance(Maintenance::Operation operation);

  // The pages (they register with the page registry while the panel is constructed).
  UI_PAGE_StartupPage startupPage;
  UI_PAGE_MainPage mainPage;

 private:
  void ShowMainPage();

  const OperatorContext context_;
};
