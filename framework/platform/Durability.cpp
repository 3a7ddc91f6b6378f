/*
 * Flushes files, folders and whole file systems to their devices with fsync and syncfs, answering
 * 0 or an errno. SyncTree walks a folder through descriptors opened relative to their parent,
 * syncing each regular file and subfolder before the folder itself, then its parent.
 * SyncFileSystems opens each folder, groups the folders by device, and flushes each distinct file
 * system once, the others on threads of their own. Before every sync, a nonzero
 * FileFault(FileOp::kSync) result is reported in place of the real call.
 */
#include "framework/platform/Durability.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "framework/platform/FileFaults.h"
#include "framework/platform/Files.h"
#include "framework/platform/Thread.h"

namespace platform {

namespace {

// fsync of an open descriptor, retried on EINTR; 0 or errno. Closes `fd`.
int SyncAndClose(int fd) {
  // A nonzero fault result skips fsync entirely, but the descriptor is still closed.
  int err = FileFault(FileOp::kSync);
  while (err == 0 && ::fsync(fd) != 0) {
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

// A folder 64 levels down fails with ELOOP rather than being entered; each open level holds its
// own descriptor.
constexpr int kMaxDepth = 64;  // deeper trees are not ours; it also bounds the descriptors held

// Syncs the entries of the open folder `dirFd` (named `path` for reports), then the folder.
int SyncFolderFd(int dirFd, const std::string& path, int depth,
                 const std::function<void(const std::string&, int)>& onError) {
  // `last` is the most recent error and is what the call returns.
  int last = 0;
  auto fail = [&](const std::string& p, int err) {
    last = err;
    if (onError) onError(p, err);
  };
  // closedir closes the descriptor it was given, and dirFd must stay open for fstatat, openat and
  // the final fsync, so the listing gets a copy.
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
      // With AT_SYMLINK_NOFOLLOW a link is neither regular nor a folder, so it is skipped.
      if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(child, errno);
        continue;
      }
      if (S_ISREG(st.st_mode)) {
        // O_NOFOLLOW makes the open fail if the entry became a link after fstatat.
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
        // The nested call already reported its paths to onError; only its result is kept.
        if (err) last = err;
      }
    }
    ::closedir(d);
  }
  // The folder is synced after its entries; it is duplicated because SyncAndClose closes what it
  // syncs.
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
  // Syncing the parent keeps the entry that names `path`.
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

int SyncFileSystems(const std::vector<std::string>& folders, std::vector<int>& errors) {
  struct FileSystem {
    dev_t device;
    int fd;     // a folder on it, kept open until its flush is done
    int error;  // of its flush
  };
  std::vector<FileSystem> systems;
  // Index into `systems` for each folder; -1 when it could not be opened.
  std::vector<int> systemOf(folders.size(), -1);
  errors.assign(folders.size(), 0);
  for (size_t i = 0; i < folders.size(); ++i) {
    int fd = OpenAt(AT_FDCWD, folders[i].c_str(), O_DIRECTORY);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      errors[i] = errno;
      if (fd >= 0) ::close(fd);
      continue;
    }
    size_t k = 0;
    while (k < systems.size() && systems[k].device != st.st_dev) ++k;
    if (k == systems.size()) {
      systems.push_back({st.st_dev, fd, 0});
    } else {
      ::close(fd);
    }
    systemOf[i] = static_cast<int>(k);
  }
  // syncfs writes back the whole file system of the descriptor and waits for its device.
  auto flush = [](FileSystem& fs) {
    if (int e = FileFault(FileOp::kSync)) {
      fs.error = e;
      return;
    }
    while (::syncfs(fs.fd) != 0) {
      if (errno == EINTR) continue;
      fs.error = errno;
      break;
    }
  };
  // Each Thread lives behind a pointer, and `systems` no longer grows, so the captured `fs`
  // references stay valid.
  std::vector<std::unique_ptr<Thread>> threads;
  for (size_t k = 1; k < systems.size(); ++k) {
    FileSystem& fs = systems[k];
    threads.push_back(std::make_unique<Thread>());
    // If the thread cannot start, that file system is flushed here instead.
    if (!threads.back()->Start("BV-VolumeFlush", Priority::Normal, [&fs, &flush] { flush(fs); })) {
      threads.pop_back();
      flush(fs);
    }
  }
  if (!systems.empty()) flush(systems[0]);
  for (auto& t : threads) t->Join();
  // A folder that opened takes its file system's result; one that failed keeps its own errno.
  for (size_t i = 0; i < folders.size(); ++i)
    if (systemOf[i] >= 0) errors[i] = systems[static_cast<size_t>(systemOf[i])].error;
  for (FileSystem& fs : systems) ::close(fs.fd);
  // Example: folders "/a" and "/a/b" on one device and "/c" on another give 2, with one extra
  // thread.
  return static_cast<int>(systems.size());
}

}  // namespace platform
