#pragma once
// What a new queue record is made from. The receiver and the layout library hand their
// fields over in these plain forms (QueueDb::AddImage, QueueDb::AddLayout), so the queue
// database needs neither a live connection nor the layout library, which sits above it.
#include <cstdint>

#include "queues/QueueRecord.h"

// Image form: one received image.
struct QueueImageInfo {
  const char* id = nullptr;                     // "%u-%u", the base name of its job files
  const JobHeader* header = nullptr;   // as received
  const PrintModeEntry* printMode = nullptr;    // the matched print mode, or null
  // Preview as received: header->previewWidth x previewHeight pixels, bytes R, G, B, rows
  // top down; null or a zero size leaves the record's preview black.
  const uint8_t* previewRgb = nullptr;
  ReceivedJob* liveJob = nullptr;      // receiving queue only
};

// Job form: one composed layout.
struct QueueLayoutInfo {
  char id[kJobIdSize] = {};            // "%u-%u", the base name of its ".layout" file
  char name[256] = {};                          // layout name
  char profile[128] = {};                       // profile name
  PrintModeEntry printMode = {};                // the layout's print mode, `direction` = direction index
  int16_t copies = 1;
  float width = 0;                              // mm
  float height = 0;                             // mm
  const uint8_t* preview = nullptr;             // 100 x 100 x 4 bytes (B, G, R, unused) or null
};
