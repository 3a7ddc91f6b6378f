/*
 * Resolves and looks up paths below a folder. RealPath wraps realpath, IsInside compares two
 * resolved paths by prefix, and FindNoCase walks a relative path one part at a time. For each part
 * it tries the exact name first and scans the folder for a case-blind match only when that name is
 * absent.
 */
#include "framework/platform/FileLookup.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

bool RealPath(const std::string& path, std::string& out) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return false;
  out = resolved;
  std::free(resolved);
  return true;
}

bool IsInside(const std::string& folder, const std::string& path) {
  std::string base, target;
  if (!RealPath(folder, base) || !RealPath(path, target)) return false;
  if (target == base) return true;
  // Every resolved path is absolute, so all of them lie under the root.
  if (base == "/") return true;
  // The '/' after the prefix keeps "/srv/www2" from counting as inside "/srv/www".
  return target.size() > base.size() && target.compare(0, base.size(), base) == 0 && target[base.size()] == '/';
}

namespace {

// The entry of `folder` whose name equals `name` without regard to case; "" when none.
std::string MatchNoCase(const std::string& folder, const std::string& name) {
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = readdir(d)) {
    // When several entries differ only in case, the first one readdir yields wins.
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string FindNoCase(const std::string& folder, const std::string& relative) {
  std::string at = folder;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    start = end + 1;
    // Empty parts, from doubled or trailing slashes, are skipped; an empty `relative` returns
    // `folder` unchanged.
    if (part.empty()) {
      if (end == relative.size()) break;
      continue;
    }
    std::string next = at + "/" + part;
    struct stat st;
    // With `relative` "Docs/a.TXT" and only "docs/a.txt" on disk, both stats fail and each part is
    // replaced by the name read from its folder.
    if (stat(next.c_str(), &st) != 0) {
      std::string name = MatchNoCase(at, part);
      if (name.empty()) return "";
      next = at + "/" + name;
    }
    at = next;
    if (end == relative.size()) break;
  }
  return at;
}

}  // namespace platform
