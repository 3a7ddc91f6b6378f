#pragma once
// The application's OperatorHost: the main panel and its pages read the application
// object's run and printer link through it.
#include "operator/OperatorHost.h"

class BVapp;

class AppOperatorHost : public OperatorHost {
 public:
  // `app` must outlive the host.
  explicit AppOperatorHost(BVapp& app) : app_(app) {}

  bool EndRequested() override;
  int WaitForEnd() override;
  bool BootFinished() override;
  bool Offline() override;
  uint8_t LinkState() override;
  uint32_t LinkRounds() override;
  std::string PrinterAddress() override;
  std::string PrinterName() override;
  std::string Version() override;
  bool IsEmbedded() override;
  std::string ExtendedCommands() override;
  void ConfirmExit() override;

 private:
  BVapp& app_;
};
