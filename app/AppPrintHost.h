#pragma once
// The application's PrintHost: the print engine reaches the application object
// (theBVapp()) through it.
#include "print/PrintHost.h"

class AppPrintHost : public PrintHost {
 public:
  static AppPrintHost& Instance();
  // Makes this host the process's (the application object's constructor calls it).
  static void Install();

  std::string PrinterAddress() override;
  int PrinterDataPort() override;
  int PrinterStatusPort() override;
  bool NoPrinter() override;
  std::string ExtendedCommands() override;
  void PostCommand(uint32_t command) override;
};
