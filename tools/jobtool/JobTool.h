#pragma once
// brevant-job's work: lists the source images and jobs kept on the disk array and makes
// jobs (one-image jobs, nested layouts) with the same code the program uses, so that the
// files are the ones Brevant reads at its next start. Brevant must not be running: it
// keeps the lists in memory and would overwrite what the tool wrote.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "tools/jobtool/ToolArrayHost.h"

class HVFparm;
class QueueDb;
struct QueueRecord;

class JobTool {
 public:
  // Exit codes.
  static constexpr int kDone = 0;
  static constexpr int kFailed = 1;      // data missing or not usable, a write failed
  static constexpr int kUsage = 2;       // bad arguments
  static constexpr int kServerRuns = 3;  // Brevant works on these volumes

  struct Options {
    std::string volumes = "volumes";  // the volume-map folder
    std::string program;              // Brevant's executable ("" = "brevant" beside this tool)
    std::string settings;             // Brevant's program folder, whose ".par" files are read
    std::string name;                 // layout name ("" = the images' names joined by "+")
    int copies = 0;                   // 0 = from the image header (one-image) or 1
    int mediaWidth = 0;               // mm, 0 = the saved setting or the widest media
    bool play = false;                // armed (state play) instead of idle
    bool verbose = false;             // echo the program's log lines
  };

  explicit JobTool(const Options& options);
  ~JobTool();

  // Refuses (message, false) while a Brevant process holds its instance lock or runs on
  // the same volume folder.
  bool ServerStopped();
  // Opens the disk array; refuses an array that is missing, incomplete or being rebuilt,
  // since starting it here would create or rebuild members.
  bool OpenArray();

  int List();
  int OneImage(const std::string& sourceId);
  int MakeLayout(const std::vector<std::string>& sourceIds);

  // Prints the log lines written since the tool started (all with --verbose, else only
  // after a failure).
  void ShowLog(bool failed);

 private:
  void RegisterParameters();
  // Whether a layout file named `id` exists on any member.
  bool LayoutIdTaken(const char* id) const;
  // Makes sure the next layout id of this process names no existing layout.
  bool ReserveLayoutId();
  // The printer's print-mode list is known only to the running program. Stored images are
  // read against it, so the tool rebuilds it from the modes the recent images were matched
  // with at their reception.
  void UseRecordedPrintModes();
  // The recent source image `id`, copied out of "Source.db"; false (message) when absent.
  bool FindSource(const std::string& id, QueueRecord& out);
  // The queued list, loaded from its file.
  void LoadQueued(QueueDb& queued);

  Options o_;
  ToolArrayHost host_;
  std::unique_ptr<DiskArray> array_;
  PrintModeTable modes_;  // rebuilt from the recent images (UseRecordedPrintModes)
  // The values behind the layout parameters the editor reads.
  struct Values {
    char name[64] = {};
    uint8_t printMode = 0, direction = 0;
    int copies = 1, mediaWidth = 0, nestX = 10, nestY = 10;
  } values_;
  std::vector<std::unique_ptr<HVFparm>> parms_;
  uint32_t firstLogLine_ = 0;
};
