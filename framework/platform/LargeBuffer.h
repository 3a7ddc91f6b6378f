#pragma once
// Large heap buffers for bulk data (socket send buffers of several MiB): aligned to 2 MiB
// and marked for transparent huge pages where the system offers them, so that copying
// through them costs fewer page-table walks. Memory is zero-filled and touched at once.
#include <cstddef>
#include <cstdint>

namespace platform {

// nullptr when the memory cannot be had.
uint8_t* AllocateLargeBuffer(size_t size);
void FreeLargeBuffer(uint8_t* buffer, size_t size);

}  // namespace platform
