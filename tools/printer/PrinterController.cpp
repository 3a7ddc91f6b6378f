/*
 * Builds the printer substitute. Start loads the print modes, creates the output folder and the
 * shared PrinterState, then opens the data, status and control listeners, all holding that state,
 * plus an optional web listener. Stop tells the state to stop before it closes the listeners, so
 * connection threads that watch the state can finish.
 */
#include "tools/printer/PrinterController.h"

#include "framework/platform/Files.h"
#include "tools/printer/PrinterLog.h"
#include "tools/printer/PrinterModeList.h"

PrinterController::PrinterController(const PrinterOptions& options) : options_(options) {}

PrinterController::~PrinterController() { Stop(); }

bool PrinterController::Start() {
  std::vector<PrinterModeRecord> modes = PrinterModeList::Defaults();
  // Starts from the built-in modes; a modes file that fails to load is logged and startup
  // continues.
  if (!options_.modesFile.empty() && !PrinterModeList::Load(options_.modesFile, modes)) {
    PrinterLog::Write("printer", "using the built-in print modes");
  }
  for (const PrinterModeRecord& m : modes) {
    PrinterLog::Write("printer", "print mode %c \"%.39s\" %ux%u dpi, %u levels", m.letter, m.name, m.resolutionX,
                      m.resolutionY, m.dropLevelCount);
  }
  if (!platform::MakeDirs(options_.outputFolder)) {
    PrinterLog::Write("printer", "cannot create the output folder %s", options_.outputFolder.c_str());
    return false;
  }
  // The state is created after the folder exists and before any port, since every port gets a
  // share of it.
  state_ = std::make_shared<PrinterState>(options_, modes);
  const char* bind = options_.bindAddress.c_str();
  data_ = std::make_unique<PrinterDataPort>(state_);
  status_ = std::make_unique<PrinterStatusPort>(state_);
  control_ = std::make_unique<PrinterControlPort>(state_);
  struct {
    HVFsocket* socket;
    const char* name;
    int port;
    bool perConnection;
  } ports[] = {
      {data_.get(), "PRN-DataPort", options_.dataPort, false},
      {status_.get(), "PRN-StatusPort", options_.statusPort, true},
      {control_.get(), "PRN-ControlPort", options_.controlPort, true},
  };
  for (auto& p : ports) {
    // Listeners open in table order. The first failure closes any already open and makes Start
    // return false.
    if (!p.socket->Listen(p.name, p.port, p.perConnection, false, bind)) {
      PrinterLog::Write("printer", "cannot listen on %s:%d (%s)", bind, p.port, p.name);
      Stop();
      return false;
    }
    PrinterLog::Write("printer", "%s listening on %s:%d", p.name, bind, p.socket->LocalPort());
  }
  // A negative web port leaves the web page off.
  if (options_.webPort >= 0) {
    web_ = std::make_unique<PrinterWebPort>(state_);
    if (web_->Listen("PRN-Web", options_.webPort, true, false, bind)) {
      PrinterLog::Write("printer", "PRN-Web listening on %s:%d", bind, web_->LocalPort());
    } else {
      PrinterLog::Write("printer", "cannot listen on %s:%d for the web page (a port below 1024 needs privileges; "
                        "see --web-port)", bind, options_.webPort);
      // Resetting web_ makes WebPort() report 0 and makes Stop skip it.
      web_.reset();
    }
  }
  if (!options_.portsFile.empty()) {
    // Written after binding, so a port requested as 0 appears with its bound number; a web port
    // that is not open appears as 0.
    std::string ports = "data " + std::to_string(DataPort()) + "\nstatus " + std::to_string(StatusPort()) +
                        "\ncontrol " + std::to_string(ControlPort()) + "\nweb " + std::to_string(WebPort()) + "\n";
    if (!platform::WriteFileAtomic(options_.portsFile, ports.data(), ports.size())) {
      PrinterLog::Write("printer", "cannot write the ports file %s", options_.portsFile.c_str());
    }
  }
  PrinterLog::Write("printer", "ready: printing at %.0f lines per second into %s", options_.speed,
                    options_.outputFolder.c_str());
  return true;
}

void PrinterController::Stop() {
  // Stopping the state first lets connection threads that check Stopping() leave their loops while
  // their sockets close.
  if (state_) state_->Stop();
  // The listeners end their accept threads; connections in progress see their sockets closed.
  for (HVFsocket* s : {static_cast<HVFsocket*>(data_.get()), static_cast<HVFsocket*>(status_.get()),
                       static_cast<HVFsocket*>(control_.get()), static_cast<HVFsocket*>(web_.get())}) {
    // Each pointer and IsOpen are checked, so Stop after a failed Start, or again from the
    // destructor, only closes listeners still open.
    if (s && s->IsOpen()) s->Close();
  }
}
