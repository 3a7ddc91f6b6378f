#pragma once
// The start page: the boot picture ("BootGround") with one status line under the logo,
// shown while the disk array, the queues and the printer link come up. The panel leaves
// it for the main page once the printer link is ready (or the boot has ended offline).
#include <string>

#include "framework/ui/HVFpage.h"
#include "operator/OperatorHost.h"

class UI_PAGE_StartupPage : public HVFpage {
 public:
  static constexpr int ID_BOOT_STATUS = 100;  // the status line (label)

  explicit UI_PAGE_StartupPage(OperatorHost& host) : HVFpage("StartupPage"), host_(host) {}

  void Declare() override;
  void DrawBackground(HVFwnd* window) override;
  void OnShow() override;
  void OnTick(int halfSecond) override;

  // The status line for the application's state (any thread).
  static std::string StatusText(OperatorHost& host);
  // True when the main page may be shown: the printer link state is 2 or more, or the
  // boot has ended offline.
  static bool Ready(OperatorHost& host);

 private:
  void ShowStatus();
  OperatorHost& host_;
  std::string shown_;
};
