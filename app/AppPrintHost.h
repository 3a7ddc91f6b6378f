#pragma once
// The application's PrintHost: the print engine reaches the application object
// (theBVapp()) through it. One lives among the application's objects (app/AppObjects.h).
#include "print/PrintHost.h"

class AppPrintHost : public PrintHost {
 public:
  std::string PrinterAddress() override;
  int PrinterDataPort() override;
  int PrinterStatusPort() override;
  bool NoPrinter() override;
  std::string ExtendedCommands() override;
  void PostCommand(uint32_t command) override;
};
