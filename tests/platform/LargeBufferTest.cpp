#include "framework/platform/LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

}  // namespace

// A freed buffer comes back for the next request of its size: zero-filled when asked,
// aligned to a huge page either way; other sizes get buffers of their own.
TEST(LargeBuffer, FreedBuffersComeBackZeroFilledWhenAsked) {
  const size_t size = 3u << 20;
  uint8_t* a = platform::AllocateLargeBuffer(size);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % (2u << 20), 0u);
  EXPECT_TRUE(AllZero(a, size));
  std::memset(a, 0xA5, size);
  platform::FreeLargeBuffer(a, size);

  uint8_t* b = platform::AllocateLargeBuffer(size);  // the same rounded size
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(AllZero(b, size));
  std::memset(b, 0x5A, size);
  uint8_t* other = platform::AllocateLargeBuffer(9u << 20);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(AllZero(other, 9u << 20));
  platform::FreeLargeBuffer(b, size);

  uint8_t* c = platform::AllocateLargeBuffer(size, false);  // content left as it was
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % (2u << 20), 0u);
  c[0] = 1;  // writable
  platform::FreeLargeBuffer(c, size);
  platform::FreeLargeBuffer(other, 0);
  platform::FreeLargeBuffer(nullptr, 0);
  EXPECT_EQ(platform::AllocateLargeBuffer(0), nullptr);
}
