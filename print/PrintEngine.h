#pragma once
// The print engine: prints the active job (the head of the job queue's active list) to
// the printer's data port. It loads the layout's images, connects to the printer, sends
// the job's header packets, streams every line of every copy from the composition
// pipeline (Layout::StartPrefetch) straight from its slots, honours stop, abort
// and copies changes after every line, follows the printer until it is done and files
// the record in the printed list (or back in the queue after a stop).
//
// Runs on the panel's background worker (PrintWorker), one job at a time; reads the job
// control (OutQControl) without locks and changes the queue lists under their locks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "channels/DataPortFormat.h"

class DiskArray;
class OutQ;
class PrintHost;
class PrintModeTable;
class QueueDb;

// What a print run uses, handed to the engine and its worker when they are made; all of it
// must outlive them.
struct PrintContext {
  PrintHost& host;              // the printer's address and ports; panel commands
  OutQ& queue;                  // the job queue: the active record and the job control
  DiskArray& array;             // the stored images and layouts
  const PrintModeTable& modes;  // the print modes the images are matched against
  QueueDb& receiving;           // the source queue's receiving list (images still arriving)
};

class PrintEngine {
 public:
  // Lines are sent from the composition slots in batches of this many lines or bytes,
  // whichever comes first; the prefetch threads fill the other half of the slots meanwhile.
  static constexpr int kSendBatchLines = 16;
  static constexpr size_t kSendBatchBytes = 1 << 20;
  static constexpr int kChallengeTimeoutMs = 10000;
  // The data connection's congestion control, whatever the system's default: the printer
  // sits on a local link, where a paced one (BBR paces in the TCP stack itself unless the
  // fq queue discipline does it, with a timer per burst) costs the CPU the print and a
  // reception need and holds the stream below the line's rate. Loss-based cubic keeps the
  // line full; it is in every Linux kernel.
  static constexpr const char* kDataCongestionControl = "cubic";
  static constexpr int kKeySize = dataport::kKeySize;

  explicit PrintEngine(const PrintContext& context)
      : host_(context.host), queue_(context.queue), array_(context.array), modes_(context.modes),
        receiving_(context.receiving) {}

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
  const PrintModeTable& modes_;
  QueueDb& receiving_;
  Result result_;
};
