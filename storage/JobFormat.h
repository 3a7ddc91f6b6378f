#pragma once
// Byte layouts of a stored job's files (all little-endian, records back to back):
//
//   "<id>.data"   a data member's line records in line order (each the run-length coded
//                 planes of one line, see RunLengthCodec), or the parity member's blocks;
//   "<id>.index"  `height` 16-byte records: a data member's LineIndexRecord per line, or
//                 on the parity member one ParityIndexRecord per stripe, the rest zero;
//   "<id>.image"  JobInfoHeader, then preview width x height x 3 bytes (red, green, blue).
#include <cstddef>
#include <cstdint>

#include "storage/JobHeader.h"

#pragma pack(push, 1)
struct LineIndexRecord {
  int64_t position;  // of the line record in its member's ".data" file
  int32_t length;    // bytes; 0 when no plane is stored
  uint8_t mask;      // bit p set: plane p is stored
  uint8_t zero[3];
};

struct ParityIndexRecord {
  int64_t position;  // of the parity block in the parity member's ".data" file
  int32_t length;    // bytes, a multiple of 8
  uint8_t zero[4];
};

struct JobInfoHeader {
  char id[kJobIdSize];
  uint8_t state;
  JobHeader header;
};
#pragma pack(pop)

static_assert(sizeof(LineIndexRecord) == 16);
static_assert(offsetof(LineIndexRecord, length) == 8);
static_assert(offsetof(LineIndexRecord, mask) == 12);
static_assert(sizeof(ParityIndexRecord) == 16);
static_assert(offsetof(ParityIndexRecord, length) == 8);
static_assert(sizeof(JobInfoHeader) == 537);
static_assert(offsetof(JobInfoHeader, state) == 24);
static_assert(offsetof(JobInfoHeader, header) == 25);
