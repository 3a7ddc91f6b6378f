/*
 * Builds and queues a layout of one stored image at (0, 0). LayoutOf reads the image's record,
 * copies its name, profile, print mode, direction and copies into a new layout, places the image,
 * computes bounds and preview, then detaches and finishes the job. Make writes that layout and
 * adds it to the queued list as JOB_PLAY. InstallLayoutCheck points the queue's layout check at
 * PrintEngine::AllImagesPresent.
 */
#include "print/OneImageJob.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/core/HVFlog.h"
#include "layout/Layout.h"
#include "print/PrintEngine.h"
#include "queues/OutQ.h"
#include "storage/ReceivedJob.h"

std::unique_ptr<Layout> OneImageJob::LayoutOf(const char* imageId, DiskArray& array, const PrintModeTable& modes) {
  const int ch = HVFlog::Instance().AddChannel("Brevant");
  std::unique_ptr<Layout> layout = Layout::Create(nullptr, array);
  ReceivedJob job(array, &modes);
  job.Init(imageId, false);
  // Any state but complete, including an image still arriving, gives null; the new layout is
  // dropped with the unique_ptr.
  if (job.state != ReceivedJob::kComplete) {
    HVFlog::Instance().Write(ch, "OneImageJob: image %.24s cannot be read", imageId ? imageId : "");
    return nullptr;
  }
  std::memset(layout->name, 0, sizeof layout->name);
  // After zeroing, at most one byte less than the smaller field is copied, so the name stays
  // terminated even when the header's name fills its field.
  std::memcpy(layout->name, job.header.name, strnlen(job.header.name, std::min(sizeof layout->name, sizeof job.header.name) - 1));
  std::memset(layout->profile, 0, sizeof layout->profile);
  std::memcpy(layout->profile, job.header.profile,
              strnlen(job.header.profile, std::min(sizeof layout->profile, sizeof job.header.profile) - 1));
  layout->printMode = job.printMode;
  layout->printMode.direction = job.header.direction;
  // A copy count of zero or less becomes one copy.
  layout->copies = job.header.copies > 0 ? job.header.copies : 1;
  layout->AddImage(&job, 0, 0, 0, 0, 0, 0);
  layout->Bounds();
  layout->MakePreview();
  // The image is read again by whoever loads the layout's images.
  layout->jobs[0] = nullptr;
  job.Finish();
  return layout;
}

bool OneImageJob::Make(OutQ& queue, const char* imageId, DiskArray& array, const PrintModeTable& modes) {
  std::unique_ptr<Layout> layout = LayoutOf(imageId, array, modes);
  // When Write fails nothing is queued.
  if (!layout || !layout->Write()) return false;
  QueueLayoutInfo info = layout->QueueInfo();
  QueueDb& queued = queue.Queued();
  queued.AddLayout(info, JOB_PLAY, true);
  return true;
}

void OneImageJob::InstallLayoutCheck(OutQ& queue, DiskArray& array) {
  // The check captures `array` by reference, so the array must outlive the queue's use of it.
  queue.SetLayoutCheck([&array](const char* id) { return PrintEngine::AllImagesPresent(id, array); });
}
