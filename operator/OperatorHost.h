#pragma once
// What the main panel and its pages need from the application around them: the end of the
// run and the state of the printer link. The application implements it (app/AppOperatorHost);
// tests pass a fake. The objects the pages show and drive (queues, array, print worker) are
// handed over with it in an OperatorContext when the panel is made.
#include <cstdint>
#include <functional>
#include <string>

class DiskArray;
class HVFdialogs;
class OutQ;
class PrintModeTable;
class PrintWorker;
class SourceQ;

class OperatorHost {
 public:
  virtual ~OperatorHost() = default;

  // --- the run (any thread) ---
  // An end of the run was asked for (a signal, a stored update, the operator).
  virtual bool EndRequested() = 0;
  // The code of the end asked for; waits until one is asked.
  virtual int WaitForEnd() = 0;
  // The boot thread has ended (offline, the ports are open).
  virtual bool BootFinished() = 0;

  // --- the printer link (any thread) ---
  // Working without a printer ("-no_printer", or replies from files).
  virtual bool Offline() = 0;
  // The printer link state: 0 down, 1 connected, 2 and above ready.
  virtual uint8_t LinkState() = 0;
  // Rounds of the printer link loop begun; 0 while the array and the queues come up.
  virtual uint32_t LinkRounds() = 0;
  // The printer's address ("a.b.c.d") and its name ("" while unknown).
  virtual std::string PrinterAddress() = 0;
  virtual std::string PrinterName() = 0;
  // The program's version text ("2.24").
  virtual std::string Version() = 0;
  // The printer's extended-command letters ("" while unknown); "Y": copies may change
  // while a job prints.
  virtual std::string ExtendedCommands() = 0;
  // The system is the embedded edition (known from the start): the skin is then searched
  // beside the program only.
  virtual bool IsEmbedded() = 0;

  // --- the operator (interface thread) ---
  // The maintenance menu's "Exit to shell": asks the operator and, on yes, ends the run
  // with the operator's exit (the process then ends with exit code 0).
  virtual void ConfirmExit() = 0;
};

// The panel's collaborators; all must outlive the panel.
struct OperatorContext {
  OperatorHost& host;
  SourceQ& sources;
  OutQ& jobs;
  DiskArray& array;
  PrintWorker& printWorker;
  const PrintModeTable& printModes;  // the printer's modes (layout editor, one-image jobs)
  HVFdialogs* dialogs = nullptr;     // the operator's notices (null: none shown)
  // Posts a panel command from any thread (maintenance threads); empty: dropped.
  std::function<void(uint32_t command)> postCommand;
};
