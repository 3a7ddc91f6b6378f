#pragma once
// MD5 digest (RFC 1321). Used where a peer fixes the algorithm, such as the answer to the
// data port's challenge; not for anything that must resist a deliberate collision.
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

std::array<uint8_t, 16> Md5(const void* data, size_t size);

}  // namespace platform
