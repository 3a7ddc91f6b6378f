#pragma once
// Large heap buffers for bulk data (socket buffers, the reception's line ring, direct-write
// buffers): aligned to 2 MiB and marked for transparent huge pages where the system offers
// them, so that copying through them costs fewer page-table walks and a direct write pins
// a few large pages.
//
// Freed buffers are kept for the next request of the same rounded size, up to
// kKeptBytes in all: every job of a reception asks for the same buffers again, and fresh
// memory costs the kernel a page clearing (and often the host a fault) for every page.
// Thread-safe.
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr size_t kLargeBufferAlignment = 2u << 20;  // a huge page on x86-64 and arm64 (4 KiB pages)
constexpr size_t kLargeBufferKeptBytes = 96u << 20;

// A buffer of at least `size` bytes, touched at once; zero-filled when `zeroed`, else of
// unspecified content. nullptr when the memory cannot be had.
uint8_t* AllocateLargeBuffer(size_t size, bool zeroed = true);
// Gives a buffer back (nullptr is ignored); the size is the one it was asked with, or 0.
void FreeLargeBuffer(uint8_t* buffer, size_t size);

}  // namespace platform
