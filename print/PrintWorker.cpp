#include "print/PrintWorker.h"

#include "framework/core/HVFlog.h"
#include "print/PrintEngine.h"
#include "print/PrintHost.h"
#include "queues/OutQ.h"
#include "storage/DiskArray.h"

PrintWorker& PrintWorker::Instance() {
  static PrintWorker* worker = new PrintWorker();  // lives until the process ends
  return *worker;
}

PrintWorker::~PrintWorker() { Wait(); }

void PrintWorker::Wire(PrintHost* host, OutQ* queue, DiskArray* array) {
  std::lock_guard<std::mutex> lock(mutex_);
  host_ = host;
  queue_ = queue;
  array_ = array;
}

bool PrintWorker::Request() {
  std::lock_guard<std::mutex> lock(mutex_);
  PrintHost* host = host_ ? host_ : PrintHost::Get();
  if (!host || busy_.exchange(true)) return false;
  if (thread_.Joinable()) thread_.Join();
  OutQ& queue = queue_ ? *queue_ : OutQ::Instance();
  DiskArray& array = array_ ? *array_ : DiskArray::Instance();
  const bool started = thread_.Start("PrintEngine", platform::Priority::AboveNormal, [this, host, &queue, &array] {
    PrintEngine engine(*host, queue, array);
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
