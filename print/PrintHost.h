#pragma once
// What the print engine needs from the application around it: where the printer is, the
// printer link's facts and the panel's command queue. The application passes its host to
// the print worker it makes (PrintContext); tests pass their own.
#include <cstdint>
#include <string>

class PrintHost {
 public:
  virtual ~PrintHost() = default;

  // Printer address ("a.b.c.d") and its data and status ports.
  virtual std::string PrinterAddress() = 0;
  virtual int PrinterDataPort() = 0;
  virtual int PrinterStatusPort() = 0;
  // Command-line switch "-no_printer": printer status requests are answered from files.
  virtual bool NoPrinter() = 0;
  // The printer's extended-command letters (request 6), "" while unknown.
  virtual std::string ExtendedCommands() = 0;
  // Posts panel command `command` (47 at the end of every run).
  virtual void PostCommand(uint32_t command) = 0;
};
