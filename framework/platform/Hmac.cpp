/*
 * Thin wrappers over OpenSSL: HMAC-SHA-256 written into a fixed 32-byte array, and a constant-time
 * comparison that checks lengths first.
 */
#include "framework/platform/Hmac.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace platform {

std::array<uint8_t, 32> HmacSha256(const std::string& key, const std::string& data) {
  std::array<uint8_t, 32> out{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out.data(), &len);
  return out;
}

bool ConstantTimeEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Texts of unequal length return at once; equal empty texts compare equal without calling
  // CRYPTO_memcmp.
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace platform
