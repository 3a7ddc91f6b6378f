#pragma once
// The worker that runs the print engine: panel command 44 hands the active job to it.
// One run at a time; while it runs the worker is busy, which keeps the job queue's
// automatic start off. (The panel's own background worker can take this role later by
// calling PrintEngine::Run on its thread; the contract is the same.)
#include <atomic>
#include <mutex>

#include "framework/platform/Thread.h"
#include "print/PrintEngine.h"

class PrintWorker {
 public:
  // A worker printing with what `context` names (which must outlive it).
  explicit PrintWorker(const PrintContext& context) : context_(context) {}
  ~PrintWorker();
  PrintWorker(const PrintWorker&) = delete;
  PrintWorker& operator=(const PrintWorker&) = delete;

  // Command 44: starts a run of the active job on the worker thread. False (nothing
  // started) while a run is in progress.
  bool Request();
  bool Idle() const { return !busy_.load(std::memory_order_acquire); }
  // Waits until the current run has ended (tests, shutdown).
  void Wait();

 private:
  const PrintContext context_;
  std::mutex mutex_;  // guards thread_
  platform::Thread thread_;
  std::atomic<bool> busy_{false};
};
