#pragma once
// What the application's two web pages show: the disk array and the seven queue lists
// (recent, archived and trashed source images; queued, printed, archived and trashed
// jobs). The application hands over its array when it builds its objects and the lists
// once its queues are loaded; until then a list that is not set is shown as empty, and
// without an array the information page is not served.
//
// The proof pictures ("/proof/*") read the jobs' files with the printer's print modes and
// the receiving list (images still arriving); they are served once those are set.
//
// The application's pages, HVF_HTTP_Brevant_Info ("/info*"), HVF_HTTP_Dbase_Info
// ("/dbase*") and HVF_HTTP_Proof_Image ("/proof/*"), are static objects defined with these
// functions, so they are registered with the HTTP server during static initialisation of
// any program that uses them.
class DiskArray;
class OutQ;
class PrintModeTable;
class QueueDb;
class SourceQ;

struct HttpPageSources {
  const DiskArray* array = nullptr;
  QueueDb* sourceRecent = nullptr;
  QueueDb* sourceArchive = nullptr;
  QueueDb* sourceTrash = nullptr;
  QueueDb* jobsQueued = nullptr;
  QueueDb* jobsPrinted = nullptr;
  QueueDb* jobsArchive = nullptr;
  QueueDb* jobsTrash = nullptr;
  DiskArray* jobArray = nullptr;                 // the same array, for reading jobs (proofs)
  const PrintModeTable* printModes = nullptr;
  QueueDb* sourceReceiving = nullptr;

  // Every list of a source queue and a job queue, with the array they are stored on and
  // the print modes proofs are drawn with (none: no proofs).
  static HttpPageSources Of(DiskArray& array, SourceQ& sources, OutQ& jobs, const PrintModeTable* modes);

  // Sets what the pages show (any thread; the lists must live as long as the process or
  // until they are replaced).
  static void Use(const HttpPageSources& sources);
  static HttpPageSources Current();
};
