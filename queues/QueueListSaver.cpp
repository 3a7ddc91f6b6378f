/*
 * Returns a callable that, each time it runs, saves the source queue's three lists and the job
 * queue's five, each under its own lock, and returns false when any list was skipped.
 */
#include "queues/QueueListSaver.h"

#include "queues/OutQ.h"
#include "queues/QueueListLock.h"
#include "queues/SourceQ.h"

std::function<bool()> QueueListSaver(SourceQ& source, OutQ& jobs) {
  return [&source, &jobs] {
    bool all = true;
    for (QueueDb* list : {&source.Recent(), &source.Archived(), &source.Trash(), &jobs.Queued(), &jobs.Active(),
                          &jobs.Printed(), &jobs.Archived(), &jobs.Trash()}) {
      QueueListLock lock(*list);
      if (list->Name()[0] == 0) {
        all = false;  // loaded later, from the copy the array still reads
        continue;
      }
      list->Save();
    }
    return all;
  };
}
