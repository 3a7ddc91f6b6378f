/*
 * Uses XDG_DATA_HOME only when it is an absolute path, else a non-empty HOME, else returns empty.
 */
#include "framework/platform/Desktop.h"

#include <cstdlib>

namespace platform {

std::string UserFontFolder() {
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') return std::string(d) + "/fonts";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/fonts";
  return {};
}

}  // namespace platform
