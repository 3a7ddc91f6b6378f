/*
 * Resets job headers and makes job and layout ids, each from the current time in seconds and a
 * counter of its own kind, formatted through FormatJobId.
 */
#include "storage/JobHeader.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "framework/platform/Time.h"

namespace {
// Process-wide counters; each new id takes the next value (8 bits, wrapping).
std::atomic<uint8_t> g_jobCounter{0};
std::atomic<uint8_t> g_layoutCounter{0};
}  // namespace

void JobHeader::Clear() {
  std::memset(this, 0, sizeof(*this));
  placeX = -1;
  placeY = -1;
}

void FormatJobId(char (&out)[kJobIdSize], uint32_t seconds, uint8_t counter) {
  std::snprintf(out, kJobIdSize, "%u-%u", seconds, static_cast<unsigned>(counter));
}

void MakeJobId(char (&out)[kJobIdSize]) {
  // fetch_add returns the old value, so the id takes the new one: the first call yields 1 and the
  // 256th wraps to 0.
  uint8_t n = static_cast<uint8_t>(g_jobCounter.fetch_add(1) + 1);
  FormatJobId(out, static_cast<uint32_t>(platform::NowSeconds()), n);
}

void MakeLayoutId(char (&out)[kJobIdSize]) {
  uint8_t n = static_cast<uint8_t>(g_layoutCounter.fetch_add(1) + 1);
  FormatJobId(out, static_cast<uint32_t>(platform::NowSeconds()), n);
}
