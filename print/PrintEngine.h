#pragma once
// The print engine: prints the active job (the head of the job queue's active list) to
// the printer's data port. It loads the layout's images, connects to the printer, sends
// the job's header packets, streams every line of every copy from the composition
// pipeline (Layout::StartPrefetch) through two 8 MiB send buffers, honours stop, abort
// and copies changes after every line, follows the printer until it is done and files
// the record in the printed list (or back in the queue after a stop).
//
// Runs on the panel's background worker (PrintWorker), one job at a time; reads the job
// control (OutQControl) without locks and changes the queue lists under their locks.
#include <cstdint>
#include <string>

#include "channels/DataPortFormat.h"

class DiskArray;
class OutQ;
class PrintHost;

class PrintEngine {
 public:
  static constexpr int kSendBufferSize = 8388608;  // two of them
  static constexpr int kChallengeTimeoutMs = 10000;
  static constexpr int kKeySize = dataport::kKeySize;

  PrintEngine(PrintHost& host, OutQ& queue, DiskArray& array) : host_(host), queue_(queue), array_(array) {}

  // The whole print of the active record (if it is armed). Returns when the record is filed.
  void Run();

  // The data-port key: the setting's (dataport::kKeySetting) 44 hexadecimal digits, or
  // dataport::kDefaultKeyHex when the setting is missing or not valid (logged).
  static void ReadKey(uint8_t* key);
  // The layout check of the job queue's load check: every image of layout `id` present.
  static bool AllImagesPresent(const char* id, DiskArray& array);

  // Figures of the last run (tests and benchmarks).
  struct Result {
    bool sendingStarted = false;
    bool completed = false;
    int64_t linesSent = 0;
    uint64_t bytesSent = 0;  // of the whole data-port stream
  };
  const Result& result() const { return result_; }

 private:
  PrintHost& host_;
  OutQ& queue_;
  DiskArray& array_;
  Result result_;
};
