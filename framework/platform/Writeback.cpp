#include "framework/platform/Writeback.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool StartWriteback(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // Offset 0 with length 0 covers the whole file; pages already being written are left be.
  int r;
  do {
    r = ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  } while (r != 0 && errno == EINTR);
  ::close(fd);
  return r == 0;
}

}  // namespace platform
