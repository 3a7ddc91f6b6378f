#pragma once
// Files: read-only mappings, durable writes, listings by wildcard and small helpers.
// Paths are native ('/'-separated); use Volumes.h to turn "X:\..." paths into native ones.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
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
bool CopyFile(const std::string& from, const std::string& to);
int64_t FileSize(const std::string& path);          // -1 when missing
bool ReadFile(const std::string& path, std::string& out);

// Durability. SyncFile flushes a stdio stream and its file to the device; SyncPath does the
// same for a named file or folder; SyncParent for the folder that holds `path`.
bool SyncFile(std::FILE* f);
bool SyncPath(const std::string& path);
bool SyncParent(const std::string& path);

// Writes `size` bytes to `path` so that a crash at any moment leaves either the old or
// the new content: a temporary file beside it is written, synced, renamed over `path`,
// and the folder is synced.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);

// Parent folder of a path ("a/b/c" -> "a/b", "c" -> ".").
std::string ParentDir(const std::string& path);
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace platform
