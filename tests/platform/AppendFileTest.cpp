#include "framework/platform/AppendFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

using platform::AppendFile;
constexpr size_t kBuffer = AppendFile::kBufferBytes;

// Bytes that differ from one position to the next, so a chunk out of place shows.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace

TEST(AppendFile, ContentAndSizeAroundAlignmentAndBufferBoundaries) {
  TempDir dir;
  const std::string path = dir / "member.data";
  AppendFile file;  // one object for every case: reopening starts afresh
  for (AppendFile::Mode mode : {AppendFile::Mode::kDirect, AppendFile::Mode::kBuffered}) {
    ASSERT_TRUE(file.Open(path, mode));
    const size_t align = file.Alignment();
    ASSERT_TRUE(file.Close());
    const size_t lengths[] = {0,
                              1,
                              align - 1,
                              align,
                              align + 1,
                              kBuffer - 1,
                              kBuffer,
                              kBuffer + 1,
                              3 * kBuffer + 12345,
                              // more buffers than the writer holds: appending waits for it
                              (AppendFile::kBuffers + 3) * kBuffer + align + 7};
    // Whole appends, and appends of odd small sizes that straddle every boundary.
    for (size_t piece : {size_t(0), size_t(4093)}) {
      for (size_t length : lengths) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", length " + std::to_string(length) +
                     ", piece " + std::to_string(piece));
        const std::string content = Pattern(length);
        ASSERT_TRUE(file.Open(path, mode));
        for (size_t at = 0; at < length;) {
          const size_t n = piece ? std::min(piece, length - at) : length;
          ASSERT_TRUE(file.Append(content.data() + at, n));
          at += n;
        }
        EXPECT_EQ(file.Position(), static_cast<int64_t>(length));
        ASSERT_TRUE(file.Close());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Error(), 0);
        if (mode == AppendFile::Mode::kBuffered) {
          EXPECT_FALSE(file.Direct());
        }
        std::string out;
        ASSERT_TRUE(platform::ReadFile(path, out));
        EXPECT_EQ(out.size(), length);
        EXPECT_TRUE(out == content) << "content differs";
      }
    }
  }
}

TEST(AppendFile, OpenFailureKeepsTheErrorAndTakesNothing) {
  TempDir dir;
  AppendFile file;
  EXPECT_FALSE(file.Open(dir / "missing/member.data"));
  EXPECT_EQ(file.Error(), ENOENT);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Append("x", 1));
  EXPECT_TRUE(file.Close()) << "nothing was open";
}

TEST(AppendFile, WriteFailureSticksAndFailsTheClose) {
  struct Case {
    const char* name;
    AppendFile::Mode mode;
    size_t limit;   // bytes a file may grow to
    size_t length;  // bytes appended
    bool appendFails;
  } cases[] = {
      // The first buffer is written by Append itself: the failure shows at once.
      {"direct, first buffer", AppendFile::Mode::kDirect, 64 * 1024, 2 * kBuffer, true},
      {"buffered, first buffer", AppendFile::Mode::kBuffered, 64 * 1024, 2 * kBuffer, true},
      // Later buffers fail on the writer thread; appending sees it by the time the
      // writer's buffers are all taken.
      {"direct, writer thread", AppendFile::Mode::kDirect, kBuffer + kBuffer / 2,
       (AppendFile::kBuffers + 4) * kBuffer, true},
      {"buffered, writer thread", AppendFile::Mode::kBuffered, kBuffer + kBuffer / 2,
       (AppendFile::kBuffers + 4) * kBuffer, true},
      // Only the tail written at Close goes beyond the limit.
      {"direct, tail", AppendFile::Mode::kDirect, kBuffer + 100, kBuffer + 5000, false},
  };
  TempDir dir;
  const std::string content = Pattern((AppendFile::kBuffers + 4) * kBuffer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppendFile file;
    bool appended = true;
    bool closed;
    {
      FileSizeLimit limit(c.limit);
      ASSERT_TRUE(file.Open(dir / "member.data", c.mode));
      for (size_t at = 0; at < c.length; at += 100000)
        appended = file.Append(content.data() + at, std::min<size_t>(100000, c.length - at)) && appended;
      closed = file.Close();
    }
    EXPECT_EQ(appended, !c.appendFails);
    EXPECT_FALSE(closed);
    EXPECT_EQ(file.Error(), EFBIG);
    EXPECT_FALSE(file.Append("x", 1)) << "closed";
  }
}
