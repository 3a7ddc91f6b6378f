#pragma once
// The printer controller substitute: its state and its four ports.
#include <memory>

#include "tools/printer/PrinterControlPort.h"
#include "tools/printer/PrinterDataPort.h"
#include "tools/printer/PrinterOptions.h"
#include "tools/printer/PrinterState.h"
#include "tools/printer/PrinterStatusPort.h"
#include "tools/printer/PrinterWebPort.h"

class PrinterController {
 public:
  explicit PrinterController(const PrinterOptions& options);
  ~PrinterController();
  PrinterController(const PrinterController&) = delete;
  PrinterController& operator=(const PrinterController&) = delete;

  // Loads the print modes and opens the ports; false when a port of the printer (data,
  // status, control) cannot be opened. A web port that cannot be opened is logged only.
  bool Start();
  void Stop();

  // Bound ports (the chosen ones when 0 was asked for); 0 when not open.
  int DataPort() const { return data_ ? data_->LocalPort() : 0; }
  int StatusPort() const { return status_ ? status_->LocalPort() : 0; }
  int ControlPort() const { return control_ ? control_->LocalPort() : 0; }
  int WebPort() const { return web_ ? web_->LocalPort() : 0; }
  PrinterState* state() { return state_.get(); }

 private:
  PrinterOptions options_;
  std::shared_ptr<PrinterState> state_;
  std::unique_ptr<PrinterDataPort> data_;
  std::unique_ptr<PrinterStatusPort> status_;
  std::unique_ptr<PrinterControlPort> control_;
  std::unique_ptr<PrinterWebPort> web_;
};
