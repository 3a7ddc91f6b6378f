/*
 * Maps drive letters to subfolders of a volume root held in a global string. `SetVolumeRoot`
 * stores the root as an absolute path when it can. `NativePath` rewrites drive-letter paths into
 * that tree. The flush, space and device queries each resolve a letter through `VolumePath` and
 * ask the file system about that folder.
 */
#include "framework/platform/Volumes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <mutex>

#include "framework/platform/Files.h"

namespace platform {

namespace {
std::mutex g_rootMutex;
std::string g_root = "volumes";
}  // namespace

void SetVolumeRoot(const std::string& folder) {
  std::lock_guard<std::mutex> lk(g_rootMutex);
  // A relative folder is joined to the current working directory. If `getcwd` fails, for instance
  // on a path longer than 4096 bytes, the folder is stored as given. An empty folder is also
  // stored as given.
  if (!folder.empty() && folder[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) {
      g_root = JoinPath(cwd, folder);
      return;
    }
  }
  g_root = folder;
}

const std::string& VolumeRoot() { return g_root; }

std::string VolumePath(char letter) {
  // Either case gives the same folder: 'D' and 'd' both give "<root>/d".
  char l = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  return JoinPath(g_root, std::string(1, l));
}

bool VolumeExists(char letter) { return IsDirectory(VolumePath(letter)); }

std::string NativePath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  // "//./X:" is the raw volume.
  if (p.size() >= 6 && p.compare(0, 4, "//./") == 0 && std::isalpha(static_cast<unsigned char>(p[4])) &&
      p[5] == ':')
    return VolumePath(p[4]);
  // Leading slashes after the colon are dropped. "D:\a\b" becomes "D:/a/b", then "a/b", then
  // "<root>/d/a/b". "D:" and "D:\" give the volume folder itself.
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    std::string rest = p.substr(2);
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    return rest.empty() ? VolumePath(p[0]) : JoinPath(VolumePath(p[0]), rest);
  }
  return p;
}

bool FlushVolume(char letter) {
  int fd = ::open(VolumePath(letter).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // `syncfs` flushes the whole file system holding the folder. For a plain directory, that is the
  // file system of the root.
  bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

bool VolumeSpace(char letter, uint64_t& freeBytes, uint64_t& totalBytes) {
  struct statvfs sv;
  if (statvfs(VolumePath(letter).c_str(), &sv) != 0) return false;
  // `f_bavail` counts the blocks free to unprivileged users. Block counts are multiplied by the
  // fragment size to get bytes.
  freeBytes = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
  totalBytes = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
  return true;
}

uint64_t VolumeDevice(char letter) {
  struct stat st;
  // Two letters on the same file system give the same value.
  if (stat(VolumePath(letter).c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_dev);
}

}  // namespace platform
