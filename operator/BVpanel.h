#pragma once
// The application's main panel: the one full-screen window of the process. It owns the
// operator's pages, executes the panel commands other threads post (printer information,
// print start, queue changes) and moves between the start page and the main page as the
// printer link comes and goes. It also ends its loop when the application is asked to
// end (SIGTERM, SIGINT, a stored update).
#include <cstdint>

#include "framework/ui/HVFpanel.h"
#include "operator/OperatorHost.h"
#include "operator/UI_PAGE_MainPage.h"
#include "operator/UI_PAGE_StartupPage.h"

class BVpanel : public HVFpanel {
 public:
  // A panel of the application `context.host` showing and driving the objects of `context`.
  explicit BVpanel(const OperatorContext& context);
  // A command still running on the panel's async thread ends before the pages and the
  // context it uses go.
  ~BVpanel() override { StopAsync(); }

  void Execute(int commandId, intptr_t argument, int async) override;
  // Loads the pictures of the two pages and shows the start page.
  void OnStart() override;
  // Ends the loop once the application is asked to end; switches between the start page
  // and the main page with the printer link.
  void OnTick(int halfSecond) override;
  bool OnKey(int character, int repeat, int flags) override { return false; }

  // The pages (they register with the page registry while the panel is constructed).
  UI_PAGE_StartupPage startupPage;
  UI_PAGE_MainPage mainPage;

 private:
  void ShowMainPage();

  const OperatorContext context_;
};
