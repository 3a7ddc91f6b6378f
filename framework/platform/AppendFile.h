#pragma once
// AppendFile: a file written once, from its start to its end, around the page cache where
// the file system allows it.
//
// Appended bytes are copied into a few aligned buffers; each full buffer goes to a writer
// thread of the file, which writes it with O_DIRECT, so that the appending thread rarely
// waits for the disk and no page-cache copy is made. Where O_DIRECT is refused (at open or
// at the first write: tmpfs on older kernels, some FUSE file systems) the same bytes are
// written through the page cache instead, and the disk writes of each written buffer are
// started at once, so that a later flush finds little left. The file's content is the same
// either way.
//
// Nothing here makes the data durable: a flush of the file or its volume after Close does.
//
// Threads: Open, Append, Close and the accessors belong to one thread at a time (the
// caller orders them); the writer thread is the object's own.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "framework/platform/Thread.h"

namespace platform {

class AppendFile {
 public:
  static constexpr size_t kBufferBytes = 1 << 20;  // bytes handed to the writer at a time
  static constexpr int kBuffers = 4;               // one being filled, the rest being written

  enum class Mode {
    kDirect,    // O_DIRECT, or buffered where the file system refuses it
    kBuffered,  // through the page cache
  };

  AppendFile() = default;
  ~AppendFile() { Close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Creates `path` or truncates it, closing a file still open. False when it cannot be
  // opened; Error() then holds the errno.
  bool Open(const std::string& path, Mode mode = Mode::kDirect);
  // Appends `n` bytes. False once any write of the file has failed (the error sticks; the
  // bytes of a failed file go nowhere), or when no file is open.
  bool Append(const void* data, size_t n);
  // Writes what is left, waits for the writer, sets the file to exactly Position() bytes
  // and closes it. False when any write, the truncation or the close failed. True when no
  // file was open.
  bool Close();

  bool IsOpen() const { return fd_ >= 0; }
  // Bytes appended since Open.
  int64_t Position() const { return position_; }
  // errno of the first failure since Open (open, write, truncate, close); 0 when none.
  int Error() const { return error_.load(std::memory_order_acquire); }
  // True while writes go around the page cache (final once the first buffer is written).
  bool Direct() const { return direct_.load(std::memory_order_acquire); }
  // Offset and size granularity of direct writes (bytes, a power of two).
  size_t Alignment() const { return align_; }

 private:
  // The buffers lie back to back in one region aligned to a huge page and asked for huge
  // pages, so that a direct write pins one large page rather than 256 small ones.
  static constexpr size_t kRegionBytes = kBuffers * kBufferBytes;
  struct RegionDeleter {
    void operator()(uint8_t* p) const;
  };
  using Region = std::unique_ptr<uint8_t, RegionDeleter>;

  bool TakeBuffer();
  bool Submit();
  void WriterLoop();
  // Writes n bytes at the file's write offset; false (with the error kept) on failure.
  bool WriteChunk(const uint8_t* data, size_t n);
  void Fail(int err);

  int fd_ = -1;
  size_t align_ = 4096;
  std::atomic<bool> direct_{false};  // written by whichever thread writes
  std::atomic<int> error_{0};
  Region region_;                     // the buffers, allocated as first needed
  uint8_t* current_ = nullptr;        // buffer being filled (appending thread)
  int fill_ = 0;                      // its index
  size_t used_ = 0;                   // bytes in it
  int64_t position_ = 0;              // bytes appended (appending thread)
  int64_t written_ = 0;               // file offset of the next write (the writing thread)
  bool firstWritten_ = false;         // the first buffer went out (appending thread)
  std::mutex mutex_;                  // guards queued_, next_, stopping_
  std::condition_variable ready_;     // a buffer was queued, or stopping
  std::condition_variable free_;      // a buffer was written
  int queued_ = 0;                    // full buffers waiting for or being written
  int next_ = 0;                      // index of the oldest of them
  bool stopping_ = false;
  Thread writer_;
};

}  // namespace platform
