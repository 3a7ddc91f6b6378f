#pragma once
// The 512-byte description of one received image and the ids of jobs and layouts.
//
// JobHeader is stored as is (little-endian, no padding) in the job information file
// ("<id>.image") and in every queue record, so its layout is fixed: the static_asserts
// below are the format. The data-port header packets fill it field by field.
//
// Job and layout ids are the text "%u-%u" (seconds since 1970, low 32 bits, and an 8-bit
// counter) in 24 bytes, NUL-terminated; the id is the base name of every file of the job.
#include <cstddef>
#include <cstdint>

constexpr size_t kJobIdSize = 24;
constexpr size_t kJobNameSize = 128;      // at most 120 characters are used
constexpr size_t kJobProfileSize = 256;   // at most 255 characters
constexpr size_t kJobUserTextSize = 40;   // at most 39 characters

#pragma pack(push, 1)
struct JobHeader {
  char name[kJobNameSize];        // XJ
  char profile[kJobProfileSize];  // XC
  int32_t width;                  // pixels (XS)
  int32_t height;                 // lines (XS)
  int16_t previewWidth;           // pixels (XI)
  int16_t previewHeight;          // pixels (XI)
  int16_t resolutionX;            // dots per inch (XR)
  int16_t resolutionY;            // dots per inch (XR)
  uint8_t modeA;                  // print-mode parameter A (XP byte 0)
  uint8_t zero401;
  uint8_t direction;              // 0 "Uni", 1 "Bidi", 2 "SmartBidi" (XP byte 1)
  uint8_t dropLevelCount;         // XG
  uint8_t modeB;                  // print-mode parameter B (XP byte 3)
  uint8_t dropLevels[3];          // 1..4 per drop size, 0 = none (XG)
  int16_t copies;                 // 0 = not given (XN)
  uint8_t zero410[2];
  int32_t placeX;                 // pixels, -1 = none (XO)
  int32_t placeY;                 // pixels, -1 = none (XO)
  int32_t repeatWidth;            // millimetres, 0 = none (XT)
  int32_t repeatHeight;           // millimetres, 0 = none (XT)
  int32_t extra[2];               // stored, not interpreted (XT)
  char userText[kJobUserTextSize];  // XU
  uint8_t zero476[36];

  // All zero except the placement, which starts at -1 -1.
  void Clear();
};
#pragma pack(pop)

static_assert(sizeof(JobHeader) == 512, "JobHeader is a 512-byte record");
static_assert(offsetof(JobHeader, profile) == 128);
static_assert(offsetof(JobHeader, width) == 384);
static_assert(offsetof(JobHeader, height) == 388);
static_assert(offsetof(JobHeader, previewWidth) == 392);
static_assert(offsetof(JobHeader, previewHeight) == 394);
static_assert(offsetof(JobHeader, resolutionX) == 396);
static_assert(offsetof(JobHeader, resolutionY) == 398);
static_assert(offsetof(JobHeader, modeA) == 400);
static_assert(offsetof(JobHeader, direction) == 402);
static_assert(offsetof(JobHeader, dropLevelCount) == 403);
static_assert(offsetof(JobHeader, modeB) == 404);
static_assert(offsetof(JobHeader, dropLevels) == 405);
static_assert(offsetof(JobHeader, copies) == 408);
static_assert(offsetof(JobHeader, placeX) == 412);
static_assert(offsetof(JobHeader, placeY) == 416);
static_assert(offsetof(JobHeader, repeatWidth) == 420);
static_assert(offsetof(JobHeader, repeatHeight) == 424);
static_assert(offsetof(JobHeader, extra) == 428);
static_assert(offsetof(JobHeader, userText) == 436);
static_assert(offsetof(JobHeader, zero476) == 476);

// Writes a new job id into `out` (24 bytes): the current time and the next value of the
// process-wide job counter (8 bits, wraps). Thread-safe.
void MakeJobId(char (&out)[kJobIdSize]);
// The same for layouts, with a counter of their own.
void MakeLayoutId(char (&out)[kJobIdSize]);
// Formats an id from its two parts; used by the two above and by tests.
void FormatJobId(char (&out)[kJobIdSize], uint32_t seconds, uint8_t counter);
