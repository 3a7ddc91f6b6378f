#include "framework/platform/Md5.h"

#include <openssl/evp.h>

namespace platform {

std::array<uint8_t, 16> Md5(const void* data, size_t size) {
  std::array<uint8_t, 16> out{};
  unsigned int len = 0;
  EVP_Digest(data, size, out.data(), &len, EVP_md5(), nullptr);
  return out;
}

}  // namespace platform
