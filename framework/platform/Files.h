#pragma once
// Files: read-only mappings, durable writes, listings by wildcard and small helpers.
// Paths are native ('/'-separated); use Volumes.h to turn "X:\..." paths into native ones.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A read-only mapping of a whole file. An empty file maps to size 0 with a null pointer.
class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { Close(); }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  FileMapping(FileMapping&& o) noexcept { *this = std::move(o); }
  FileMapping& operator=(FileMapping&& o) noexcept;

  bool Open(const std::string& path);  // false when the file cannot be opened or mapped
  void Close();
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool is_open() const { return open_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool open_ = false;
};

struct DirEntry {
  std::string name;     // file name without folder
  uint64_t size = 0;
  int64_t mtime = 0;    // last write, seconds since 1970 UTC
  bool is_dir = false;
};

// Entries of `folder` whose names match the shell wildcard `pattern` ("*.log"), in no
// particular order. "." and ".." are never listed.
std::vector<DirEntry> ListDir(const std::string& folder, const std::string& pattern = "*");

bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool MakeDirs(const std::string& path);             // like mkdir -p; true when it exists after
bool RemoveFile(const std::string& path);           // true when removed or already absent
bool RemoveTree(const std::string& path);           // rm -r; true when gone afterwards
bool MoveFile(const std::string& from, const std::string& to);  // rename, replacing `to`
bool CopyFile(const std::string& from, const std::string& to);  // replacing `to`; none left on failure
int64_t FileSize(const std::string& path);          // -1 when missing
bool ReadFile(const std::string& path, std::string& out);

// Durability. SyncFile flushes a stdio stream and its file to the device; SyncPath does the
// same for a named file or folder; SyncParent for the folder that holds `path`.
bool SyncFile(std::FILE* f);
bool SyncPath(const std::string& path);
bool SyncParent(const std::string& path);

// Writes `size` bytes to `path` so that a crash at any moment leaves either the old or
// the new content: a temporary file beside it is written, synced, renamed over `path`,
// and the folder is synced. False (errno set) when any step failed: the old content is
// then in place, except after a failed sync of the folder, when the new content is in place
// but may not survive a power cut.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);

// Low-level steps of every file write, each a place where FileFaults can inject a failure.
// OpenForWriting is open(2) with O_CLOEXEC added: a descriptor, or -1 with errno set.
int OpenForWriting(const std::string& path, int flags, unsigned mode = 0644);
// Writes all `n` bytes (retrying short writes and EINTR); 0 or the errno.
int WriteFully(int fd, const void* data, size_t n);
// fsync(2) retried on EINTR; 0 or the errno. The descriptor stays open.
int SyncDescriptor(int fd);

// A file written through a buffer, the program's replacement for writing with stdio: every
// open, write and sync goes through the steps above. The first failure sticks: later writes
// do nothing, Close reports it, and Error() holds its errno.
class OutputFile {
 public:
  enum class Mode {
    kTruncate,   // create, or empty an existing file ("w")
    kCreateNew,  // create; fail with EEXIST when the file exists ("wx")
    kAppend,     // create, or add at the end of an existing file ("a")
  };
  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path`, closing a file still open. False, with Error() set, when it cannot be opened.
  bool Open(const std::string& path, Mode mode = Mode::kTruncate);
  bool Write(const void* data, size_t n);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Hands the buffered bytes to the file system.
  bool Flush();
  // Flushes and makes the content durable (fsync).
  bool Sync();
  // Flushes and closes. False when any step since Open failed. True when no file was open.
  bool Close();

  // Takes writes again after a failure (the bytes that failed are lost), for a file such
  // as a log that goes on after a passing fault.
  void ClearError() { error_ = 0; }

  bool IsOpen() const { return fd_ >= 0; }
  bool Ok() const { return error_ == 0; }
  int Error() const { return error_; }
  int Descriptor() const { return fd_; }
  // Bytes written since Open; in kAppend mode counted from the end the file had at Open.
  int64_t Position() const { return position_; }
  // Buffer size; a larger one suits files written in big pieces.
  void SetBufferSize(size_t bytes) { capacity_ = bytes; }

 private:
  bool Fail(int error);
  int fd_ = -1;
  int error_ = 0;
  int64_t position_ = 0;
  size_t capacity_ = 64 * 1024;
  std::string buffer_;
};

// Writes `size` bytes (and `size2` more from `data2`) to `path`, replacing its content; no
// sync. False when any step failed (the file may then hold part of the bytes).
bool WriteWholeFile(const std::string& path, const void* data, size_t size, const void* data2 = nullptr,
                    size_t size2 = 0);

// Parent folder of a path ("a/b/c" -> "a/b", "c" -> ".").
std::string ParentDir(const std::string& path);
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace platform
