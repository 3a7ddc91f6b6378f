#include "framework/platform/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
constexpr size_t kHugePage = 2 * 1024 * 1024;
size_t Rounded(size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

uint8_t* AllocateLargeBuffer(size_t size) {
  if (size == 0) return nullptr;
  size_t rounded = Rounded(size);
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (!p) return nullptr;
  madvise(p, rounded, MADV_HUGEPAGE);  // best effort: plain pages otherwise
  std::memset(p, 0, rounded);
  return static_cast<uint8_t*>(p);
}

void FreeLargeBuffer(uint8_t* buffer, size_t) { std::free(buffer); }

}  // namespace platform
