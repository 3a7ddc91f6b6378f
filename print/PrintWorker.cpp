/*
 * Runs one print engine per request on a reused thread; busy_ marks a run in progress, and the
 * mutex keeps joins and starts apart.
 */
#include "print/PrintWorker.h"

PrintWorker::~PrintWorker() { Wait(); }

bool PrintWorker::Request() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The exchange claims the run atomically, so a request made while busy starts nothing.
  if (busy_.exchange(true)) return false;
  if (thread_.Joinable()) thread_.Join();
  const bool started = thread_.Start("PrintEngine", platform::kDataStreamPriority, [this] {
    PrintEngine engine(context_);
    engine.Run();
    busy_.store(false, std::memory_order_release);
  });
  if (!started) busy_.store(false, std::memory_order_release);
  return started;
}

void PrintWorker::Wait() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (thread_.Joinable()) thread_.Join();
}
