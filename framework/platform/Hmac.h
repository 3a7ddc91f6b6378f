#pragma once
// Keyed digests for values derived from secrets held in settings.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// HMAC-SHA-256 of `data` under `key`.
std::array<uint8_t, 32> HmacSha256(const std::string& key, const std::string& data);

// Compares two texts in time that depends only on their lengths, so that a wrong guess
// tells nothing about how much of it was right.
bool ConstantTimeEquals(const std::string& a, const std::string& b);

}  // namespace platform
