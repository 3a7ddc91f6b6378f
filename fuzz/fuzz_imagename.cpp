// Skin image names ("Led_Round[17,17]#FFA0A0A0", "A+B(10,5)+C"), as the widgets and pages
// of a skin name them: ParseName, then Load without the cache against a skin folder that
// holds one small picture, so that found and missing files, sizes, tints and composites
// are all read.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFimage.h"
#include "framework/platform/Files.h"
#include "framework/platform/image/ImageFile.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

// Bitmaps beyond this many pixels are allowed by the grammar (up to 8192 x 8192) but make
// every run take seconds; the fuzzer skips loading them.
constexpr long kLoadPixelLimit = 512L * 512L;

bool SmallEnough(const std::string& name) {
  size_t start = 0;
  for (;;) {
    size_t plus = name.find('+', start);
    HVFimage::Name part;
    HVFimage::ParseName(name.substr(start, plus == std::string::npos ? std::string::npos : plus - start).c_str(),
                        part);
    if (part.sized && static_cast<long>(part.width) * part.height > kLoadPixelLimit) return false;
    if (plus == std::string::npos) return true;
    start = plus + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& dir = fuzz::ScratchFolder();
  if (chdir(dir.c_str()) != 0) std::abort();
  platform::MakeDirs("Skins/Default/HVF");
  std::vector<uint32_t> pixels(6 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x80000000u | static_cast<uint32_t>(i * 0x050301);
  std::string error;
  if (!platform::SavePremultipliedPng("Skins/Default/Icon.png", pixels.data(), 6, 4, 6 * 4, error) ||
      !platform::SavePremultipliedPng("Skins/Default/HVF/Led.png", pixels.data(), 4, 6, 4 * 4, error))
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  HVFimage::Name parsed;
  HVFimage::ParseName(name.c_str(), parsed);
  if (std::memchr(parsed.base, 0, sizeof parsed.base) == nullptr) std::abort();
  if (parsed.sized && (parsed.width < 0 || parsed.height < 0 || parsed.width > 8192 || parsed.height > 8192))
    std::abort();
  if (!SmallEnough(name)) return 0;
  for (bool mustExist : {false, true}) delete HVFimage::Load(name.c_str(), false, mustExist);
  HVFimage::ClearCache();
  return 0;
}
