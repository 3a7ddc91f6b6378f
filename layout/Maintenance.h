#pragma once
// Database maintenance: four operations that put the queue lists back in line with the
// files on the disk array, after a list was lost or a disk replaced. Two rebuild lists
// from the files (the source images from the ".image" files, the job queue from the
// ".layout" files, into the archived list); two purge records whose files are incomplete
// (and delete what is left of their files).
//
// It sits with the layout model because the job queue's operations read layouts; it
// fills the lists of both queues and reads the stored jobs.
//
// Threads: Start runs an operation on a detached thread of its own ("BV-Maintenance")
// while the array shows state 4 with the operation's phase text and done / total steps
// (the main page shows them); at the end the array's state comes back and panel command
// 48 is posted. The purges hold the locks of the lists they touch for their whole run;
// the rebuilds lock a list per call.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DiskArray;
class OutQ;
class PrintModeTable;
class SourceQ;

class Maintenance {
 public:
  enum class Operation : uint8_t {
    RebuildSourceImages = 1,  // maintenance menu item 4
    RebuildJobQueue = 2,      // item 5
    PurgeSourceImages = 3,    // item 7
    PurgeJobQueue = 4,        // item 8
  };

  // What the operations work on; everything must outlive a running operation.
  struct Context {
    DiskArray& array;
    SourceQ& sources;
    OutQ& jobs;
    const PrintModeTable& modes;                // the source rebuild matches the print modes
    std::function<void(uint32_t)> postCommand;  // panel commands (48 at the end)
  };

  // The entry point of the maintenance menu: puts the array in state 4 and starts
  // `operation` on its own thread. False (nothing started) when the array failed, is
  // being rebuilt, or another operation runs. Any thread.
  static bool Start(Operation operation, const Context& context);
  // Runs `operation` on the calling thread and waits for nothing else; the array must be
  // in state 4 from DiskArray::BeginMaintenance. Ends it (state back, command 48).
  static int Run(Operation operation, const Context& context);

  // The four operations (each returns 0).
  static int RebuildSourceImages(const Context& context);
  static int PurgeSourceImages(const Context& context);
  static int RebuildJobQueue(const Context& context);
  static int PurgeJobQueue(const Context& context);

  // Ids of the files "<folder>\*<ext>" on member slot 0, sorted by name (byte order).
  static std::vector<std::string> ListIds(DiskArray& array, const char* folder, const char* ext);

 private:
  static void End(const Context& context);
};
