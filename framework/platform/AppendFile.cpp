#include "framework/platform/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "framework/platform/FileFaults.h"
#include "framework/platform/LargeBuffer.h"

namespace platform {

namespace {

// Copies into a buffer that goes to the disk by direct memory access: longer copies use
// non-temporal stores, which neither read the destination's cache lines first nor push
// the caller's working data out of the cache. Fenced before it returns, so that the bytes
// are seen by the writer thread (and the device) like any other stores.
void StreamCopy(uint8_t* to, const uint8_t* from, size_t n) {
#if defined(__SSE2__)
  if (n >= 1024) {
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(to) & 15)) & 15;
    std::memcpy(to, from, head);
    to += head;
    from += head;
    n -= head;
    for (; n >= 64; n -= 64, to += 64, from += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
    }
    std::memcpy(to, from, n);
    _mm_sfence();
    return;
  }
#endif
  std::memcpy(to, from, n);
}


size_t RoundUp(size_t n, size_t align) { return (n + align - 1) & ~(align - 1); }

bool PowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

int OpenFile(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Switches an open file from direct to buffered writes.
bool ClearDirect(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0;
}

}  // namespace

bool AppendFile::Open(const std::string& path, Mode mode) {
  Close();
  error_.store(0, std::memory_order_release);
  position_ = written_ = 0;
  used_ = 0;
  fill_ = next_ = queued_ = 0;
  stopping_ = false;
  firstWritten_ = false;
  current_ = nullptr;
  align_ = 4096;

  if (int e = FileFault(FileOp::kOpen)) {
    error_.store(e, std::memory_order_release);
    return false;
  }
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  bool direct = mode == Mode::kDirect;
  int fd = -1;
  if (direct) {
    fd = OpenFile(path, flags | O_DIRECT);
    if (fd < 0 && errno == EINVAL) direct = false;  // not on this file system
  }
  if (!direct) fd = OpenFile(path, flags);
  if (fd < 0) {
    error_.store(errno, std::memory_order_release);
    return false;
  }
#ifdef STATX_DIOALIGN
  if (direct) {
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &st) == 0 && (st.stx_mask & STATX_DIOALIGN)) {
      const size_t memory = st.stx_dio_mem_align, offset = st.stx_dio_offset_align;
      if (memory == 0 || offset == 0) {
        // The file system says this file takes no direct writes.
        direct = !ClearDirect(fd);
      } else if (PowerOfTwo(memory) && PowerOfTwo(offset) && offset <= kBufferBytes && memory <= kBufferBytes) {
        align_ = offset;
      }
    }
  }
#endif
  fd_ = fd;
  direct_.store(direct, std::memory_order_release);
  return true;
}

void AppendFile::Fail(int err) {
  int none = 0;
  error_.compare_exchange_strong(none, err != 0 ? err : EIO, std::memory_order_acq_rel);
}

void AppendFile::RegionDeleter::operator()(uint8_t* p) const { FreeLargeBuffer(p, kRegionBytes); }

bool AppendFile::TakeBuffer() {
  if (!region_) {
    // One region aligned to a huge page (which also meets any alignment direct writes ask
    // for, at most a buffer), kept for the next file when this one closes.
    static_assert(kBufferBytes <= kLargeBufferAlignment && kRegionBytes % kLargeBufferAlignment == 0);
    uint8_t* region = AllocateLargeBuffer(kRegionBytes, false);
    if (!region) {
      Fail(ENOMEM);
      return false;
    }
    region_.reset(region);
  }
  current_ = region_.get() + static_cast<size_t>(fill_) * kBufferBytes;
  used_ = 0;
  return true;
}

bool AppendFile::Append(const void* data, size_t n) {
  if (fd_ < 0 || Error() != 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    if (!current_ && !TakeBuffer()) return false;
    const size_t k = std::min(kBufferBytes - used_, n);
    StreamCopy(current_ + used_, p, k);
    used_ += k;
    position_ += static_cast<int64_t>(k);
    p += k;
    n -= k;
    if (used_ == kBufferBytes && !Submit()) return false;
  }
  return Error() == 0;
}

bool AppendFile::Submit() {
  if (!firstWritten_ || !writer_.Joinable()) {
    // The first buffer is written here: it settles whether direct writes work and makes a
    // file that takes no writes fail at once. The writer thread starts after it; without
    // one, every buffer is written here.
    const bool first = !firstWritten_;
    firstWritten_ = true;
    const bool ok = WriteChunk(current_, kBufferBytes);
    used_ = 0;
    if (ok && first) writer_.Start("BV-FileWrite", kDataStreamPriority, [this] { WriterLoop(); });
    return ok;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ++queued_;
    ready_.notify_one();
    fill_ = (fill_ + 1) % kBuffers;
    // The next buffer is free unless every buffer is queued.
    free_.wait(lock, [&] { return queued_ < kBuffers; });
  }
  current_ = nullptr;
  return Error() == 0;
}

void AppendFile::WriterLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return queued_ > 0 || stopping_; });
    if (queued_ == 0) return;  // stopping with nothing left
    const uint8_t* data = region_.get() + static_cast<size_t>(next_) * kBufferBytes;
    lock.unlock();
    // After a failure the file takes nothing more; its buffers are only released.
    if (Error() == 0) WriteChunk(data, kBufferBytes);
    lock.lock();
    next_ = (next_ + 1) % kBuffers;
    --queued_;
    free_.notify_one();
  }
}

bool AppendFile::WriteChunk(const uint8_t* data, size_t n) {
  const int64_t start = written_;
  size_t done = 0;
  while (done < n) {
    if (int e = FileFault(FileOp::kWrite)) {
      Fail(e);
      return false;
    }
    const ssize_t r = ::pwrite(fd_, data + done, n - done, written_);
    if (r < 0) {
      if (errno == EINTR) continue;
      // Direct writes refused after all (or a short write left an unaligned offset): the
      // same bytes go through the page cache.
      if (errno == EINVAL && Direct() && ClearDirect(fd_)) {
        direct_.store(false, std::memory_order_release);
        continue;
      }
      Fail(errno);
      return false;
    }
    if (r == 0) {
      Fail(ENOSPC);
      return false;
    }
    done += static_cast<size_t>(r);
    written_ += r;
  }
  // Buffered: start the disk writes now rather than at the volume flush. Best effort; a
  // failure shows at that flush.
  if (!Direct()) ::sync_file_range(fd_, start, written_ - start, SYNC_FILE_RANGE_WRITE);
  return true;
}

bool AppendFile::Close() {
  if (fd_ < 0) return true;
  if (writer_.Joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_one();
    writer_.Join();
  }
  bool ok = Error() == 0;
  if (ok && current_ && used_ > 0) {
    size_t n = used_;
    if (Direct()) {
      // Direct writes take whole blocks: the tail is padded with zeros, then cut off.
      n = RoundUp(used_, align_);
      std::memset(current_ + used_, 0, n - used_);
    }
    ok = WriteChunk(current_, n);
  }
  if (ok && written_ != position_ && ::ftruncate(fd_, position_) != 0) {
    Fail(errno);
    ok = false;
  }
  // A close that fails is not retried: on Linux the descriptor is gone either way.
  if (::close(fd_) != 0 && ok) {
    Fail(errno);
    ok = false;
  }
  fd_ = -1;
  current_ = nullptr;
  used_ = 0;
  region_.reset();
  return ok;
}

}  // namespace platform
