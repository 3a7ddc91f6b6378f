// Reads of a mapping whose pages can no longer be read: a file cut short under its mapping
// raises SIGBUS on every access past its new end, as a pulled disk does for pages not in
// memory.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/CrashSignals.h"
#include "framework/platform/Files.h"
#include "framework/platform/MappedReads.h"
#include "tests/support/TempDir.h"

namespace {

// A mapping of a 64 KiB file of which only the first page is still there. The file and
// its folder go at once (the mapping keeps what is left), so that a process that dies on
// purpose leaves nothing behind.
class CutMapping {
 public:
  CutMapping() {
    TempDir tmp;
    const std::string path = tmp / "mapped";
    std::vector<uint8_t> bytes(64 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    EXPECT_TRUE(platform::WriteWholeFile(path, bytes.data(), bytes.size()));
    EXPECT_TRUE(map_.Open(path));
    EXPECT_EQ(::truncate(path.c_str(), 4096), 0);
  }
  const uint8_t* data() const { return map_.data(); }

 private:
  platform::FileMapping map_;
};

}  // namespace

TEST(MappedReadsTest, FaultEndsOnlyTheGuardedCallOnEveryThread) {
  CutMapping cut;
  const uint8_t* p = cut.data();
  uint8_t out[256];
  // The page still there reads; the lost ones fail the call, again and again (the signal
  // is not left blocked after the first), on several threads at once.
  auto readAt = [&](size_t offset) {
    auto copy = [&] { std::memcpy(out, p + offset, sizeof out); };
    return platform::GuardedRead(copy);
  };
  EXPECT_TRUE(readAt(100));
  EXPECT_EQ(out[0], static_cast<uint8_t>(100 * 7 + 1));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(readAt(8192 + 4096 * static_cast<size_t>(i)));
  std::vector<std::thread> threads;
  int failed[4] = {};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        uint8_t local[64];
        auto copy = [&] { std::memcpy(local, p + 20000 + 64 * static_cast<size_t>(i), sizeof local); };
        if (!platform::GuardedRead(copy)) ++failed[t];
      }
    });
  for (std::thread& t : threads) t.join();
  for (int f : failed) EXPECT_EQ(f, 50);
  EXPECT_TRUE(readAt(0));
}

// The handler that was there before (the default action here; a sanitizer's report in
// its builds) still gets a fault outside a guarded read.
TEST(MappedReadsDeathTest, FaultOutsideAGuardedReadStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CutMapping cut;
        volatile uint8_t v = cut.data()[30000];
        (void)v;
        _exit(0);
      },
      "");
}

// With the crash report installed (before or after the first mapping), guarded reads still
// come back, and any other bus error still reaches the report.
TEST(MappedReadsDeathTest, CrashReportGetsOnlyTheFaultsOutsideAGuardedRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto report = [](const platform::CrashInfo& info, void*) {
    platform::WriteText(2, info.signal == SIGBUS ? "crash report: SIGBUS\n" : "crash report: other\n");
  };
  EXPECT_DEATH(
      {
        CutMapping cut;
        platform::InstallCrashHandler(report, nullptr);
        uint8_t out[16];
        auto copy = [&] { std::memcpy(out, cut.data() + 20000, sizeof out); };
        if (platform::GuardedRead(copy)) _exit(0);
        platform::WriteText(2, "guarded read came back\n");
        volatile uint8_t v = cut.data()[30000];
        (void)v;
        _exit(0);
      },
      "guarded read came back.*crash report: SIGBUS");
}
