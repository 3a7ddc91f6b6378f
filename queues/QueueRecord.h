#pragma once
// One entry of a queue list: a 40960-byte record, stored as is (little-endian, no
// padding) in the list's ".db" file, so the static_asserts below are the file format.
//
// The same frame has two forms. The image form (receiving queue and the source-image
// lists) carries the JobHeader exactly as the RIP sent it; the job form (active job and
// the job lists) reuses the header's bytes for the layout's name, profile, state, copies
// and size. Bytes from 40600 on are runtime state: they mean nothing in a file, are
// cleared when a list is loaded with reset, and the last 16 (from 40936) are cleared
// whenever a record enters a list.
#include <cstddef>
#include <cstdint>

#include "storage/JobHeader.h"
#include "storage/PrintModeTable.h"

class ReceivedJob;

// State byte of a job-form record.
enum JobState : uint8_t {
  JOB_IDLE = 0,       // kept but not armed; passed over by the automatic start
  JOB_PLAY = 1,       // armed, printed when its turn comes
  JOB_PAUSE = 2,      // armed but held; the automatic start does not look past it
  JOB_SKIP = 3,       // passed over by the automatic start
  JOB_STOPPED = 4,    // printed partially, stopped by the operator
  JOB_COMPLETED = 7,
  JOB_ABORTED = 8,    // by the operator or by the printer
};

constexpr size_t kQueueRecordSize = 40960;
constexpr int kQueuePreviewSide = 100;                          // pixels
constexpr size_t kQueuePreviewBytes = 100 * 100 * 4;            // blue, green, red, unused
constexpr size_t kPrintModeEntrySize = 52;
constexpr size_t kQueueRuntimeStart = 40601;                    // cleared by a load with reset
constexpr size_t kQueueRuntimeEnd = 40952;                      // (exclusive)
constexpr size_t kQueueEntryStateStart = 40936;                 // cleared when entering a list
constexpr size_t kQueueEntryStateSize = 16;

#pragma pack(push, 1)
// Job form of record bytes 40032..40543.
struct QueueJobFields {
  char name[256];          // layout name, NUL-terminated
  char profile[128];       // profile name, NUL-terminated
  uint8_t state;           // JobState
  uint8_t unused417;
  int16_t copies;          // copies ordered, at least 1
  float width;             // layout width, mm
  float height;            // layout height, mm
  int16_t copiesPrinted;   // written at the end of a run
  uint8_t unused430[114];
};

struct QueueRecord {
  char id[24];                      // "%u-%u", NUL-terminated: key of the job or layout files
  uint8_t preview[kQueuePreviewBytes];  // 100 x 100, rows top down, bytes B, G, R, unused
  int32_t time;                     // seconds since 1970: entry into the list / start of printing
  int32_t endTime;                  // job form: end of printing (printed jobs), else 0
  union {
    JobHeader header;      // image form
    QueueJobFields job;             // job form
  };
  PrintModeEntry printMode;         // matched print mode; job form: `direction` = direction index
  float size;                       // stored data in MiB (zero for jobs)
  uint8_t failed;                   // 1: files missing (image) / an image of the layout missing (job)
  uint8_t runtime[335];             // free runtime area
  uint64_t liveJob;                 // receiving queue: the ReceivedJob being received, else 0
  int16_t swipeOffset;              // pixels, positive = slid right
  uint8_t actions[4];               // swipe button codes: farther left, nearer left, nearer right, farther right
  uint8_t incompatible;             // image form: set while drawing
  uint8_t selected;
  uint8_t unused40952[8];

  // Zeroes the 16 bytes from 40936 (live job, swipe, actions, flags, selection).
  void ClearEntryState();
  // Zeroes the runtime bytes 40601..40951.
  void ClearRuntime();

  ReceivedJob* LiveJob() const;
  void SetLiveJob(ReceivedJob* job);
};
#pragma pack(pop)

static_assert(sizeof(QueueJobFields) == 512, "job form fields cover the header's 512 bytes");
static_assert(offsetof(QueueJobFields, profile) == 256);
static_assert(offsetof(QueueJobFields, state) == 384);
static_assert(offsetof(QueueJobFields, copies) == 386);
static_assert(offsetof(QueueJobFields, width) == 388);
static_assert(offsetof(QueueJobFields, height) == 392);
static_assert(offsetof(QueueJobFields, copiesPrinted) == 396);

static_assert(sizeof(QueueRecord) == kQueueRecordSize, "queue records are 40960 bytes");
static_assert(offsetof(QueueRecord, preview) == 24);
static_assert(offsetof(QueueRecord, time) == 40024);
static_assert(offsetof(QueueRecord, endTime) == 40028);
static_assert(offsetof(QueueRecord, header) == 40032);
static_assert(offsetof(QueueRecord, job) == 40032);
static_assert(offsetof(QueueRecord, header) + offsetof(JobHeader, width) == 40416);
static_assert(offsetof(QueueRecord, header) + offsetof(JobHeader, direction) == 40434);
static_assert(offsetof(QueueRecord, header) + offsetof(JobHeader, dropLevels) == 40437);
static_assert(offsetof(QueueRecord, header) + offsetof(JobHeader, copies) == 40440);
static_assert(offsetof(QueueRecord, job) + offsetof(QueueJobFields, profile) == 40288);
static_assert(offsetof(QueueRecord, job) + offsetof(QueueJobFields, state) == 40416);
static_assert(offsetof(QueueRecord, job) + offsetof(QueueJobFields, copies) == 40418);
static_assert(offsetof(QueueRecord, job) + offsetof(QueueJobFields, width) == 40420);
static_assert(offsetof(QueueRecord, job) + offsetof(QueueJobFields, height) == 40424);
static_assert(offsetof(QueueRecord, job) + offsetof(QueueJobFields, copiesPrinted) == 40428);
static_assert(offsetof(QueueRecord, printMode) == 40544);
static_assert(sizeof(PrintModeEntry) == kPrintModeEntrySize);
static_assert(offsetof(QueueRecord, size) == 40596);
static_assert(offsetof(QueueRecord, failed) == 40600);
static_assert(offsetof(QueueRecord, runtime) == kQueueRuntimeStart);
static_assert(offsetof(QueueRecord, liveJob) == kQueueEntryStateStart);
static_assert(offsetof(QueueRecord, swipeOffset) == 40944);
static_assert(offsetof(QueueRecord, actions) == 40946);
static_assert(offsetof(QueueRecord, incompatible) == 40950);
static_assert(offsetof(QueueRecord, selected) == 40951);
static_assert(offsetof(QueueRecord, unused40952) == kQueueRuntimeEnd);
static_assert(kQueueEntryStateStart + kQueueEntryStateSize == kQueueRuntimeEnd);
