/*
 * Keeps the one process-wide set of page sources behind a mutex. Use replaces the set, Current
 * returns a copy of it, and Of fills a set from the application's array and queues. The mutex and
 * the set are function-local statics, built on first use, so they can be reached even during other
 * objects' static initialisation.
 */
#include "operator/HttpPageSources.h"

#include <mutex>

#include "operator/HttpBrevantInfo.h"
#include "operator/HttpDbaseInfo.h"
#include "operator/HttpProofImage.h"
#include "queues/OutQ.h"
#include "queues/SourceQ.h"

namespace {

std::mutex& SourcesMutex() {
  static std::mutex m;
  return m;
}
HttpPageSources& TheSources() {
  static HttpPageSources s;  // guarded by SourcesMutex()
  return s;
}

// The application's pages, registered in this order at static initialisation.
HVF_HTTP_Brevant_Info theInfoPage;
HVF_HTTP_Dbase_Info theDbasePage;
HVF_HTTP_Proof_Image theProofImage;

}  // namespace

HttpPageSources HttpPageSources::Of(DiskArray& array, SourceQ& sources, OutQ& jobs, const PrintModeTable* modes) {
  HttpPageSources s;
  s.array = &array;
  s.sourceRecent = &sources.Recent();
  s.sourceArchive = &sources.Archived();
  s.sourceTrash = &sources.Trash();
  s.jobsQueued = &jobs.Queued();
  s.jobsPrinted = &jobs.Printed();
  s.jobsArchive = &jobs.Archived();
  s.jobsTrash = &jobs.Trash();
  // jobArray points at the same array as array, but without const.
  s.jobArray = &array;
  s.printModes = modes;
  s.sourceReceiving = &sources.Receiving();
  return s;
}

void HttpPageSources::Use(const HttpPageSources& sources) {
  std::lock_guard<std::mutex> lk(SourcesMutex());
  TheSources() = sources;
}

HttpPageSources HttpPageSources::Current() {
  std::lock_guard<std::mutex> lk(SourcesMutex());
  return TheSources();
}
