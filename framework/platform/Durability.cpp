#include "framework/platform/Durability.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/platform/Files.h"

namespace platform {

namespace {

// fsync of an open descriptor, retried on EINTR; 0 or errno. Closes `fd`.
int SyncAndClose(int fd) {
  int err = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    err = errno;
    break;
  }
  ::close(fd);
  return err;
}

// O_NONBLOCK keeps an open of a FIFO or device from hanging; fsync then fails cleanly.
int OpenAt(int dirFd, const char* name, int extra) {
  int fd;
  do {
    fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | extra);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

constexpr int kMaxDepth = 64;  // deeper trees are not ours; it also bounds the descriptors held

// Syncs the entries of the open folder `dirFd` (named `path` for reports), then the folder.
int SyncFolderFd(int dirFd, const std::string& path, int depth,
                 const std::function<void(const std::string&, int)>& onError) {
  int last = 0;
  auto fail = [&](const std::string& p, int err) {
    last = err;
    if (onError) onError(p, err);
  };
  int listFd = ::dup(dirFd);
  DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!d) {
    if (listFd >= 0) ::close(listFd);
    fail(path, errno);
  } else {
    while (dirent* e = ::readdir(d)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      std::string child = JoinPath(path, e->d_name);
      struct stat st;
      if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(child, errno);
        continue;
      }
      if (S_ISREG(st.st_mode)) {
        int fd = OpenAt(dirFd, e->d_name, O_NOFOLLOW);
        int err = fd < 0 ? errno : SyncAndClose(fd);
        if (err) fail(child, err);
      } else if (S_ISDIR(st.st_mode)) {
        if (depth >= kMaxDepth) {
          fail(child, ELOOP);
          continue;
        }
        int fd = OpenAt(dirFd, e->d_name, O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0) {
          fail(child, errno);
          continue;
        }
        int err = SyncFolderFd(fd, child, depth + 1, onError);
        ::close(fd);
        if (err) last = err;
      }
    }
    ::closedir(d);
  }
  int self = ::dup(dirFd);
  int err = self < 0 ? errno : SyncAndClose(self);
  if (err) fail(path, err);
  return last;
}

}  // namespace

int SyncNamed(const std::string& path) {
  int fd = OpenAt(AT_FDCWD, path.c_str(), 0);
  if (fd < 0) return errno;
  return SyncAndClose(fd);
}

int SyncWithParent(const std::string& path) {
  int err = SyncNamed(path);
  if (err) return err;
  return SyncNamed(ParentDir(path));
}

int SyncTree(const std::string& folder, const std::function<void(const std::string&, int)>& onError) {
  int fd = OpenAt(AT_FDCWD, folder.c_str(), O_DIRECTORY);
  if (fd < 0) {
    int err = errno;
    if (onError) onError(folder, err);
    return err;
  }
  int last = SyncFolderFd(fd, folder, 0, onError);
  ::close(fd);
  int err = SyncNamed(ParentDir(folder));
  if (err) {
    if (onError) onError(ParentDir(folder), err);
    last = err;
  }
  return last;
}

}  // namespace platform
