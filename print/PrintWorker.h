#pragma once
// The worker that runs the print engine: panel command 44 hands the active job to it.
// One run at a time; while it runs the worker is busy, which keeps the job queue's
// automatic start off. (The panel's own background worker can take this role later by
// calling PrintEngine::Run on its thread; the contract is the same.)
#include <atomic>
#include <mutex>

#include "framework/platform/Thread.h"

class DiskArray;
class OutQ;
class PrintHost;

class PrintWorker {
 public:
  // The application's worker (host, queue and array of the application).
  static PrintWorker& Instance();

  PrintWorker() = default;
  ~PrintWorker();
  PrintWorker(const PrintWorker&) = delete;
  PrintWorker& operator=(const PrintWorker&) = delete;

  // null: the installed host, the application's queue and array.
  void Wire(PrintHost* host, OutQ* queue, DiskArray* array);

  // Command 44: starts a run of the active job on the worker thread. False (nothing
  // started) while a run is in progress or without a host.
  bool Request();
  bool Idle() const { return !busy_.load(std::memory_order_acquire); }
  // Waits until the current run has ended (tests, shutdown).
  void Wait();

 private:
  std::mutex mutex_;  // guards thread_ and the wiring
  platform::Thread thread_;
  std::atomic<bool> busy_{false};
  PrintHost* host_ = nullptr;
  OutQ* queue_ = nullptr;
  DiskArray* array_ = nullptr;
};
