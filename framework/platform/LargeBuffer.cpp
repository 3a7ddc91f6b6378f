#include "framework/platform/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

size_t Rounded(size_t size) {
  return (size + kLargeBufferAlignment - 1) / kLargeBufferAlignment * kLargeBufferAlignment;
}

struct Pool {
  std::mutex mutex;
  std::unordered_map<uint8_t*, size_t> sizes;  // every buffer handed out, by its rounded size
  std::vector<std::pair<uint8_t*, size_t>> kept;  // freed buffers kept for reuse
  size_t keptBytes = 0;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: buffers may be freed during exit
  return *pool;
}

}  // namespace

uint8_t* AllocateLargeBuffer(size_t size, bool zeroed) {
  if (size == 0) return nullptr;
  const size_t rounded = Rounded(size);
  Pool& pool = ThePool();
  uint8_t* p = nullptr;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    for (size_t i = 0; i < pool.kept.size(); ++i) {
      if (pool.kept[i].second != rounded) continue;
      p = pool.kept[i].first;
      pool.kept.erase(pool.kept.begin() + static_cast<std::ptrdiff_t>(i));
      pool.keptBytes -= rounded;
      break;
    }
  }
  if (p) {
    if (zeroed) std::memset(p, 0, rounded);
    return p;
  }
  p = static_cast<uint8_t*>(std::aligned_alloc(kLargeBufferAlignment, rounded));
  if (!p) return nullptr;
  madvise(p, rounded, MADV_HUGEPAGE);  // best effort: plain pages otherwise
  std::memset(p, 0, rounded);          // touched now, not in the middle of the work
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.sizes[p] = rounded;
  return p;
}

void FreeLargeBuffer(uint8_t* buffer, size_t) {
  if (!buffer) return;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  auto it = pool.sizes.find(buffer);
  if (it == pool.sizes.end()) return;  // not one of ours: nothing to do safely
  const size_t rounded = it->second;
  if (pool.keptBytes + rounded <= kLargeBufferKeptBytes) {
    pool.kept.emplace_back(buffer, rounded);
    pool.keptBytes += rounded;
    return;
  }
  pool.sizes.erase(it);
  std::free(buffer);
}

}  // namespace platform
