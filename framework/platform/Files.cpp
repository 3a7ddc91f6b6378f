/*
 * Wraps POSIX file calls: a read-only whole-file mapping, directory listing and removal, plain and
 * atomic writes, and the buffered OutputFile. Every write path funnels through OpenForWriting,
 * WriteFully and SyncDescriptor. Each of these asks FileFault first and, when a fault is planned,
 * returns that error without touching the disk. OutputFile keeps the first error in error_ and
 * refuses further work until ClearError. WriteFileAtomic chains write, sync, rename and folder
 * sync in that order.
 */
#include "framework/platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>

#include "framework/platform/FileFaults.h"
#include "framework/platform/MappedReads.h"

namespace platform {

FileMapping& FileMapping::operator=(FileMapping&& o) noexcept {
  // Without this check, a self-move would unmap the mapping it is about to keep.
  if (this != &o) {
    Close();
    data_ = o.data_;
    size_ = o.size_;
    open_ = o.open_;
    // The source is emptied so that its destructor does not unmap what this object now owns.
    o.data_ = nullptr;
    o.size_ = 0;
    o.open_ = false;
  }
  return *this;
}

bool FileMapping::Open(const std::string& path) {
  Close();
  // Reads of the mapping may meet a disk that is gone; GuardedRead then needs its handler.
  EnsureBusGuard();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  size_ = static_cast<size_t>(st.st_size);
  // A zero-length mapping cannot be made, so an empty file is open with a null pointer and size 0.
  if (size_ > 0) {
    void* p = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      ::close(fd);
      size_ = 0;
      return false;
    }
    data_ = static_cast<const uint8_t*>(p);
  }
  ::close(fd);
  // The mapping stays valid after its descriptor is closed, so none is kept open.
  open_ = true;
  return true;
}

void FileMapping::Close() {
  // Both are set only after a successful mmap, so an empty or closed mapping unmaps nothing.
  if (data_ && size_) munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  open_ = false;
}

std::vector<DirEntry> ListDir(const std::string& folder, const std::string& pattern) {
  std::vector<DirEntry> out;
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    // With no flags, "*" also matches names that begin with a dot.
    if (fnmatch(pattern.c_str(), e->d_name, 0) != 0) continue;
    DirEntry de;
    de.name = e->d_name;
    struct stat st;
    std::string full = JoinPath(folder, de.name);
    // When stat fails, as on a dangling link, the entry is still listed with size 0, mtime 0 and
    // is_dir false.
    if (stat(full.c_str(), &st) == 0) {
      de.size = static_cast<uint64_t>(st.st_size);
      de.mtime = static_cast<int64_t>(st.st_mtime);
      de.is_dir = S_ISDIR(st.st_mode);
    }
    out.push_back(std::move(de));
  }
  closedir(d);
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirs(const std::string& path) {
  std::error_code ec;
  // The error code is ignored and success is judged by whether the folder exists afterwards, so
  // one that already existed counts.
  std::filesystem::create_directories(path, ec);
  return IsDirectory(path);
}

bool RemoveFile(const std::string& path) {
  // errno is read only when unlink failed, so a file already gone counts as removed.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return !FileExists(path);
}

bool MoveFile(const std::string& from, const std::string& to) {
  // An injected rename fault sets errno as a failing rename would, so callers cannot tell them
  // apart.
  if (int e = FileFault(FileOp::kRename)) {
    errno = e;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  int out = -1;
  // A folder or device fails the regular-file check before the target is opened; st_mode & 07777
  // carries the source's permission bits to the copy.
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) ||
      (out = OpenForWriting(to, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777)) < 0) {
    ::close(in);
    return false;
  }
  int e = 0;
  char buf[65536];
  while (e == 0) {
    ssize_t n = ::read(in, buf, sizeof buf);
    // EINTR retries the read; a read error is kept in e, and 0 ends the loop at end of file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) e = errno;
    if (n <= 0) break;
    e = WriteFully(out, buf, static_cast<size_t>(n));
  }
  ::close(in);
  // close can report a deferred write error; it counts only when no earlier error was kept.
  if (::close(out) != 0 && e == 0) e = errno;
  if (e != 0) {
    ::unlink(to.c_str());  // no partial copy is left
    // errno is restored after unlink, which may overwrite it.
    errno = e;
    return false;
  }
  return true;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool ReadFile(const std::string& path, std::string& out) {
  out.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread returns 0 both at the end and on error, so ferror tells the two apart; out keeps the
  // bytes read before an error.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool SyncFile(std::FILE* f) {
  if (!f) return false;
  // The stdio buffer is handed to the file first, or fsync would miss its bytes.
  if (std::fflush(f) != 0) return false;
  return SyncDescriptor(fileno(f)) == 0;
}

bool SyncPath(const std::string& path) {
  // The file is opened read-only so that folders, which cannot be opened for writing, can be
  // synced too.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = SyncDescriptor(fd) == 0;
  ::close(fd);
  return ok;
}

// Syncing the parent makes a new or renamed entry in it durable.
bool SyncParent(const std::string& path) { return SyncPath(ParentDir(path)); }

int OpenForWriting(const std::string& path, int flags, unsigned mode) {
  if (int e = FileFault(FileOp::kOpen)) {
    errno = e;
    return -1;
  }
  return ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
}

int WriteFully(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    // The fault check runs once per write call, so a short write that needs two calls counts as
    // two kWrite operations.
    if (int e = FileFault(FileOp::kWrite)) return e;
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that returns 0 makes no progress, so it ends the loop with EIO instead of spinning.
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

int SyncDescriptor(int fd) {
  // One kSync is counted per call, however many EINTR retries follow.
  if (int e = FileFault(FileOp::kSync)) return e;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool OutputFile::Fail(int error) {
  // Only the first error is kept; an error of 0 still records EIO so that Ok() turns false.
  if (error_ == 0) error_ = error ? error : EIO;
  buffer_.clear();
  return false;
}

bool OutputFile::Open(const std::string& path, Mode mode) {
  Close();
  // A previous file's sticky error is cleared only after Close has reported on it.
  error_ = 0;
  position_ = 0;
  buffer_.clear();
  int flags = O_WRONLY | O_CREAT;
  if (mode == Mode::kTruncate) flags |= O_TRUNC;
  if (mode == Mode::kCreateNew) flags |= O_EXCL;
  if (mode == Mode::kAppend) flags |= O_APPEND;
  fd_ = OpenForWriting(path, flags, 0666);
  if (fd_ < 0) return Fail(errno);
  if (mode == Mode::kAppend) {
    // Position() then counts from the file's current end; if lseek fails it returns -1 and
    // position_ stays 0.
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end > 0) position_ = static_cast<int64_t>(end);
  }
  return true;
}

bool OutputFile::Write(const void* data, size_t n) {
  // Without a file, the first call records EBADF and later ones just return false.
  if (fd_ < 0) return error_ == 0 ? Fail(EBADF) : false;
  if (error_) return false;
  // With the default 64 KiB capacity, 60 KiB buffered plus a 10 KiB write flushes the 60 KiB and
  // buffers the 10 KiB. A 100 KiB write, after the flush, bypasses the buffer and goes straight to
  // the file.
  if (buffer_.size() + n > capacity_) {
    if (!Flush()) return false;
    if (n >= capacity_) {
      if (int e = WriteFully(fd_, data, n)) return Fail(e);
      position_ += static_cast<int64_t>(n);
      return true;
    }
  }
  buffer_.append(static_cast<const char*>(data), n);
  position_ += static_cast<int64_t>(n);
  return true;
}

bool OutputFile::Print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return Fail(EINVAL);
  // vsnprintf returns the full length it needed. A 700-character result does not fit in 512, so it
  // is formatted again into a 701-byte string whose last byte holds the terminator, which is not
  // written out.
  if (static_cast<size_t>(n) < sizeof small) return Write(small, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The first vsnprintf consumed args, so the list is started again.
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  return Write(big.data(), static_cast<size_t>(n));
}

bool OutputFile::Flush() {
  // A closed file or a sticky error returns false here without writing.
  if (fd_ < 0 || error_) return error_ == 0 && fd_ >= 0;
  if (buffer_.empty()) return true;
  int e = WriteFully(fd_, buffer_.data(), buffer_.size());
  // The buffer is cleared even on failure, so its bytes are not retried.
  buffer_.clear();
  // Fail returns false, so this is true only when e is 0.
  return e == 0 || Fail(e);
}

bool OutputFile::Sync() {
  if (!Flush()) return false;
  int e = SyncDescriptor(fd_);
  return e == 0 || Fail(e);
}

bool OutputFile::Close() {
  if (fd_ < 0) return error_ == 0;
  // Flush records any failure in error_ itself, so its result needs no check here.
  Flush();
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  buffer_.clear();
  return error_ == 0;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, const void* data2, size_t size2) {
  int fd = OpenForWriting(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  // A zero size skips WriteFully, so a null pointer with size 0 yields an empty file.
  int e = size ? WriteFully(fd, data, size) : 0;
  if (e == 0 && size2) e = WriteFully(fd, data2, size2);
  if (::close(fd) != 0 && e == 0) e = errno;
  return e == 0;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  // The temporary sits in the same folder as `path`, so the rename stays on one file system and
  // replaces the target in one step.
  std::string tmp = path + ".tmp";
  int fd = OpenForWriting(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  int e = size ? WriteFully(fd, data, size) : 0;
  // The data reaches the device before the rename, so the name never points at content that is not
  // yet stored.
  if (e == 0) e = SyncDescriptor(fd);
  if (::close(fd) != 0 && e == 0) e = errno;
  // On any failure before the rename, the temporary is removed and errno restored, leaving the old
  // content untouched.
  if (e != 0) {
    ::unlink(tmp.c_str());
    errno = e;
    return false;
  }
  if (!MoveFile(tmp, path)) {
    e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return false;
  }
  // The new content is in place now, but its name is durable only once the folder is.
  if (!SyncParent(path)) return false;
  return true;
}

std::string ParentDir(const std::string& path) {
  size_t p = path.find_last_of('/');
  if (p == std::string::npos) return ".";
  // A name at the root, such as "/c", gets "/" as its parent rather than an empty string.
  if (p == 0) return "/";
  return path.substr(0, p);
}

std::string JoinPath(const std::string& a, const std::string& b) {
  // An empty first part returns `b` unchanged; a trailing '/' on `a` is not doubled, so "a/" and
  // "b" give "a/b".
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

}  // namespace platform
