/*
 * Runs the four database maintenance operations on the disk array. Start puts the array into
 * maintenance and runs Run on a detached thread; every operation ends through End, which leaves
 * maintenance and posts kPanelArrayRebuilt. The rebuilds list the ids of the files on member slot
 * 0, clear the lists, then add one record per complete file and delete the files of incomplete
 * ones. The purges lock all their lists, then use PurgeList to mark and remove incomplete records.
 * Progress goes to the array as a phase text, a total and a done count.
 */
#include "layout/Maintenance.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/Thread.h"
#include "layout/Layout.h"
#include "queues/OutQ.h"
#include "queues/QueueDb.h"
#include "queues/QueueListLock.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"
#include "storage/JobFiles.h"
#include "storage/PanelCommands.h"
#include "storage/ReceivedJob.h"

namespace {

constexpr const char* kRebuildSourcesText = "<Rebuilding 'Source images' database>...";
constexpr const char* kPurgeSourcesText = "<Purging invalid images>...";
constexpr const char* kRebuildJobsText = "<Rebuilding 'Job queue' database>...";
constexpr const char* kPurgeJobsText = "<Purging invalid jobs>...";

int Channel() { return DiskArray::LogChannel(); }

// The job's files are all there (one member may be missing while the array is degraded).
bool ImageComplete(const char* id, DiskArray& array) {
  // Complete needs a byte count to write into; this caller discards it.
  int64_t bytes = 0;
  return JobFiles::Complete(id, bytes, array);
}

bool LayoutComplete(const char* id, DiskArray& array) {
  // Create returning null (an unreadable layout) counts as incomplete.
  std::unique_ptr<Layout> layout = Layout::Create(id, array);
  return layout && layout->AllImagesPresent();
}

// Marks every record whose files are incomplete (and deletes what is left of them), then
// removes the marked ones with save. The caller holds every list's lock.
void PurgeList(QueueDb& list, DiskArray& array, bool (*complete)(const char*, DiskArray&),
               void (*remove)(const char*, DiskArray&), int& done) {
  for (int i = 0; i < list.Count(); ++i) {
    QueueRecord* r = list.Stored(i);
    // The extra zeroed byte keeps the id terminated even when the stored id fills the whole field.
    char id[sizeof r->id + 1] = {};
    std::memcpy(id, r->id, sizeof r->id);
    bool ok = complete(id, array);
    // The selected flag is reused as the purge mark. Complete records are cleared explicitly, so
    // an earlier selection does not remove them.
    r->selected = ok ? 0 : 1;
    if (!ok) remove(id, array);
    // done is shared across all lists, so progress runs from 1 to the total over every list.
    array.SetMaintenanceDone(++done);
  }
  list.RemoveSelected(true);
}

}  // namespace

std::vector<std::string> Maintenance::ListIds(DiskArray& array, const char* folder, const char* ext) {
  std::vector<std::string> ids;
  // Without a member at slot 0 there is no folder to list, and the result is empty.
  if (!array.Letter(0)) return ids;
  // The placeholder id "x" only serves to build a path whose parent is the folder.
  std::string any = array.MemberFile(0, folder, "x", ext);
  for (const platform::DirEntry& e : platform::ListDir(platform::ParentDir(any), std::string("*") + ext)) {
    // Skips a name that is just the extension, which would give an empty id.
    if (e.is_dir || e.name.size() <= std::strlen(ext)) continue;
    ids.push_back(e.name.substr(0, e.name.size() - std::strlen(ext)));
  }
  std::sort(ids.begin(), ids.end());  // byte order of the names
  return ids;
}

bool Maintenance::Start(Operation operation, const Context& context) {
  // Fails without starting a thread if the array refuses maintenance.
  if (!context.array.BeginMaintenance()) return false;
  bool started = platform::StartDetached("BV-Maintenance", platform::Priority::BelowNormal,
                                         [operation, context] { Run(operation, context); });
  if (!started) {
    HVFlog::Instance().Write(Channel(), "Maintenance: no thread for the operation");
    // Leaves maintenance again so a failed start does not leave the array stuck in it.
    context.array.EndMaintenance();
  }
  return started;
}

int Maintenance::Run(Operation operation, const Context& context) {
  switch (operation) {
    case Operation::RebuildSourceImages: return RebuildSourceImages(context);
    case Operation::PurgeSourceImages: return PurgeSourceImages(context);
    case Operation::RebuildJobQueue: return RebuildJobQueue(context);
    case Operation::PurgeJobQueue: return PurgeJobQueue(context);
  }
  // Reached only for a value outside the four cases; each case's operation calls End itself.
  End(context);
  return 0;
}

void Maintenance::End(const Context& context) {
  context.array.EndMaintenance();
  if (context.postCommand) context.postCommand(kPanelArrayRebuilt);
}

int Maintenance::RebuildSourceImages(const Context& c) {
  DiskArray& array = c.array;
  HVFlog::Instance().Write(Channel(), "Rebuilding Image Dbase...");
  array.SetMaintenanceProgress(kRebuildSourcesText, 0);
  std::vector<std::string> ids = ListIds(array, "source", ".image");
  // With no files, the lists stay as they were, but End still runs.
  if (!ids.empty()) {
    QueueDb& recent = c.sources.Recent();
    array.SetMaintenanceProgress(kRebuildSourcesText, static_cast<int>(ids.size()));
    // All three source lists are cleared; only the recent list is refilled.
    recent.Clear(true);
    c.sources.Trash().Clear(true);
    c.sources.Archived().Clear(true);
    for (size_t i = 0; i < ids.size(); ++i) {
      // Set before each job, so the count shows the jobs already finished.
      array.SetMaintenanceDone(static_cast<int>(i));
      const char* id = ids[i].c_str();
      ReceivedJob job(array, &c.modes);
      job.Init(id, true);
      if (job.state == ReceivedJob::kComplete) {
        // A job without a matching print mode is still listed, with an empty one.
        job.CheckPrintMode();
        job.MakePreview();
        int64_t bytes = 0;
        JobFiles::Complete(id, bytes, array);
        QueueImageInfo info;
        info.id = job.id;
        info.header = &job.header;
        info.printMode = &job.printMode;
        const int64_t w = job.header.previewWidth, h = job.header.previewHeight;
        // The preview is attached only if the buffer holds 3 bytes per pixel: 100x50 needs 15000
        // bytes.
        if (w > 0 && h > 0 && job.previewPixels.size() >= static_cast<size_t>(w * h * 3))
          info.previewRgb = job.previewPixels.data();
        QueueListLock lock(recent);
        int index = recent.AddReceived(info, false);
        // The size is in MiB: 3145728 bytes give 3.0.
        float mib = static_cast<float>(bytes) / 1024 / 1024;
        recent.Stored(index)->size = mib;
        recent.SetSizeTotal(recent.SizeTotal() + mib);
      } else {
        JobFiles::Delete(id, array);
      }
      // Finish runs for kept and deleted jobs alike.
      job.Finish();
    }
    array.SetMaintenanceDone(static_cast<int>(ids.size()));
    QueueListLock lock(recent);
    recent.Save();
  }
  End(c);
  return 0;
}

int Maintenance::PurgeSourceImages(const Context& c) {
  DiskArray& array = c.array;
  HVFlog::Instance().Write(Channel(), "Purging Images...");
  QueueDb* lists[] = {&c.sources.Recent(), &c.sources.Archived(), &c.sources.Trash()};
  // Every list is locked before counting, so the total cannot change during the purge.
  for (QueueDb* list : lists) list->Lock();
  int total = 0, done = 0;
  for (QueueDb* list : lists) total += list->Count();
  array.SetMaintenanceProgress(kPurgeSourcesText, total);
  for (QueueDb* list : lists) PurgeList(*list, array, &ImageComplete, &JobFiles::Delete, done);
  for (QueueDb* list : lists) list->Unlock();
  End(c);
  return 0;
}

int Maintenance::RebuildJobQueue(const Context& c) {
  DiskArray& array = c.array;
  HVFlog::Instance().Write(Channel(), "Rebuilding Layout Dbase...");
  array.SetMaintenanceProgress(kRebuildJobsText, 0);
  std::vector<std::string> ids = ListIds(array, "layout", ".layout");
  if (!ids.empty()) {
    QueueDb& archived = c.jobs.Archived();
    array.SetMaintenanceProgress(kRebuildJobsText, static_cast<int>(ids.size()));
    // All four job lists are cleared; every layout rebuilt goes into the archived list.
    c.jobs.Queued().Clear(true);
    c.jobs.Trash().Clear(true);
    archived.Clear(true);
    c.jobs.Printed().Clear(true);
    for (size_t i = 0; i < ids.size(); ++i) {
      array.SetMaintenanceDone(static_cast<int>(i));
      const char* id = ids[i].c_str();
      std::unique_ptr<Layout> layout = Layout::Create(id, array);
      if (layout && layout->AllImagesPresent()) {
        archived.AddLayout(layout->QueueInfo(), 0, false);
      } else {
        // An unreadable layout, or one whose image is gone, cannot be printed again.
        JobFiles::DeleteLayout(id, array);
      }
    }
    array.SetMaintenanceDone(static_cast<int>(ids.size()));
    QueueListLock lock(archived);
    archived.Save();
  }
  End(c);
  return 0;
}

int Maintenance::PurgeJobQueue(const Context& c) {
  DiskArray& array = c.array;
  HVFlog::Instance().Write(Channel(), "Purging Images...");
  QueueDb* lists[] = {&c.jobs.Queued(), &c.jobs.Printed(), &c.jobs.Archived(), &c.jobs.Trash()};
  for (QueueDb* list : lists) list->Lock();
  int total = 0, done = 0;
  for (QueueDb* list : lists) total += list->Count();
  array.SetMaintenanceProgress(kPurgeJobsText, total);
  for (QueueDb* list : lists) PurgeList(*list, array, &LayoutComplete, &JobFiles::DeleteLayout, done);
  for (QueueDb* list : lists) list->Unlock();
  End(c);
  return 0;
}
