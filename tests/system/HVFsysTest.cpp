/*
 * Tests for HVFsys against the real system: Exec's exit codes and its lack of a shell, AdapterId
 * checked against the kernel's own records and inside a fresh network namespace, ListFiles with
 * its patterns, sorting and drive-letter paths, and CheckVersion reading BREVANT_EMBEDDED. The
 * helpers in the anonymous namespace write files, set times and read the kernel's view of each
 * interface. Tests that change the volume root or the environment put it back themselves.
 */
#include "framework/system/HVFsys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "framework/platform/Process.h"
#include "framework/platform/Volumes.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/TempDir.h"
#include "tests/system/LogProbe.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

// Seconds since the Unix epoch go through sys_seconds to the file clock, so 0 gives 1970-01-01
// 00:00:00 UTC, which ListFiles must report as time 0.
void SetMtime(const std::string& path, int64_t seconds) {
  auto sys = std::chrono::sys_seconds(std::chrono::seconds(seconds));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

// A qsort-style comparator on name, which makes the order fixed: "a.log" before "b.txt" before
// "c.log".
int ByName(const void* a, const void* b) {
  return std::strcmp(static_cast<const HVFfileEntry*>(a)->name, static_cast<const HVFfileEntry*>(b)->name);
}

// The hardware address of an interface as the kernel shows it, as AdapterId reports it.
bool SysfsId(const std::string& ifname, uint32_t& id) {
  std::ifstream in("/sys/class/net/" + ifname + "/address");
  std::string text;
  // A missing or empty address file means no usable address, and the interface is skipped.
  if (!(in >> text)) return false;
  unsigned b[6];
  if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) return false;
  // The id is the last four of the six bytes: 02:00:11:22:33:44 gives 0x11223344.
  id = b[2] << 24 | b[3] << 16 | b[4] << 8 | b[5];
  return true;
}

bool HasIpv4(const std::string& ifname) {
  // /proc/net/route lists interfaces with IPv4 routes; "lo" has 127.0.0.1 on every Linux.
  if (ifname == "lo") return true;
  std::ifstream in("/proc/net/route");
  std::string line;
  // Each route line starts with the interface name and a tab; matching the tab too keeps "eth0"
  // from matching a line of "eth01".
  while (std::getline(in, line))
    if (line.compare(0, ifname.size() + 1, ifname + "\t") == 0) return true;
  return false;
}

}  // namespace

TEST(HVFsys, ExecReturnsExitCodeOrStartFailure) {
  LogProbe probe;
  // Exec returns an int, so it is cast to compare with kExecFailed; an unknown command and an
  // empty line both give it.
  EXPECT_EQ(static_cast<uint32_t>(HVFsys::Exec("brevant-no-such-command --flag", true)), HVFsys::kExecFailed);
  EXPECT_TRUE(probe.Has("System", "Cannot start brevant-no-such-command"));
  EXPECT_EQ(static_cast<uint32_t>(HVFsys::Exec("", true)), HVFsys::kExecFailed);
  EXPECT_EQ(HVFsys::Exec("sh -c \"exit 3\"", true), 3);
  // Without waiting, 0 comes back before the exit code 3 exists.
  EXPECT_EQ(HVFsys::Exec("sh -c \"exit 3\"", false), 0) << "without wait the result is 0 at once";
}

TEST(HVFsys, ExecNeverHandsTheLineToAShell) {
  TempDir dir;
  std::string marker = dir / "marker";
  // With a shell the second command would run; here "true" gets the rest as arguments.
  EXPECT_EQ(HVFsys::Exec(("true ; touch " + marker + " $(touch " + marker + ")").c_str(), true), 0);
  // The marker would exist if either ";" or "$(...)" had been interpreted.
  EXPECT_FALSE(fs::exists(marker));
}

TEST(HVFsys, AdapterIdFindsIpv4AdaptersByName) {
  std::wstring name = L"unchanged";
  // With or without a name pointer, an unknown adapter gives 0, and the string is not written.
  EXPECT_EQ(HVFsys::AdapterId("DataPort-10GbE", nullptr), 0u);
  EXPECT_EQ(HVFsys::AdapterId("DataPort-10GbE", &name), 0u);
  EXPECT_EQ(name, L"unchanged") << "no match leaves the name alone";

  // The loopback adapter matches but has no hardware address: 0, with its name.
  EXPECT_EQ(HVFsys::AdapterId("lo", &name), 0u);
  EXPECT_EQ(name, L"lo");
  name.clear();
  // Only the first letter is checked, as any adapter starting with "l" may be the one found.
  EXPECT_EQ(HVFsys::AdapterId("l*", &name), 0u);
  EXPECT_EQ(name.substr(0, 1), L"l");

  // A real adapter, checked against the kernel's own record of its address.
  for (const auto& dev : fs::directory_iterator("/sys/class/net")) {
    std::string ifname = dev.path().filename().string();
    uint32_t want;
    // An id of 0 is skipped because AdapterId also returns 0 for no match, so it could not be told
    // apart.
    if (ifname == "lo" || !HasIpv4(ifname) || !SysfsId(ifname, want) || want == 0) continue;
    name.clear();
    EXPECT_EQ(HVFsys::AdapterId(ifname.c_str(), &name), want) << ifname;
    EXPECT_EQ(name, std::wstring(ifname.begin(), ifname.end()));
    EXPECT_EQ(HVFsys::AdapterId((ifname + "-other").c_str(), nullptr), 0u);
    // One checked adapter is enough; returning also skips the info line below.
    return;
  }
  GTEST_LOG_(INFO) << "no IPv4 adapter with a hardware address here; checked lo only";
}

TEST(HVFsys, AdapterIdFindsAdaptersWithIpv4EnabledBeforeTheyHaveAnAddress) {
  std::string why, skip;
  // Run gives false with a reason when no namespace can be made. Failed ASSERTs only leave the
  // lambda, so a skip reason is carried out in `skip` and the skip is raised in the test body.
  bool ran = netns::Run([&] {
    // A fresh namespace: "lo" is down, without an address, IPv4 enabled.
    ASSERT_TRUE(netns::Inspect("lo").exists);
    ASSERT_TRUE(netns::Inspect("lo").addresses.empty());
    std::wstring name;
    EXPECT_EQ(HVFsys::AdapterId("lo", &name), 0u);
    EXPECT_EQ(name, L"lo");
    // A link MTU below the 68 bytes IPv4 needs switches IPv4 off: no longer found.
    if (platform::Spawn("ip link set dev lo mtu 60", true) == 0) {
      name = L"unchanged";
      EXPECT_EQ(HVFsys::AdapterId("lo", &name), 0u);
      EXPECT_EQ(name, L"unchanged");
    }
    // An unconfigured adapter with a hardware address.
    if (platform::Spawn("ip tuntap add dev DataPort-1GbE mode tap", true) != 0 ||
        platform::Spawn("ip link set dev DataPort-1GbE address 02:00:11:22:33:44", true) != 0) {
      skip = "no tap adapters in a network namespace here";
      return;
    }
    // The tap adapter has no address yet and must still be found by its hardware address.
    ASSERT_TRUE(netns::Inspect("DataPort-1GbE").addresses.empty());
    name.clear();
    EXPECT_EQ(HVFsys::AdapterId("DataPort-1GbE", &name), 0x11223344u);
    EXPECT_EQ(name, L"DataPort-1GbE");
    EXPECT_EQ(HVFsys::AdapterId("DataPort*", nullptr), 0x11223344u);
    EXPECT_EQ(HVFsys::AdapterId("DataPort-10GbE", nullptr), 0u);
    platform::Spawn("ip link del dev DataPort-1GbE", true);
  }, why);
  if (!ran) GTEST_SKIP() << why;
  if (!skip.empty()) GTEST_SKIP() << skip;
}

TEST(HVFsys, ListFilesMatchesEveryPatternAndSkipsDotsAndFolders) {
  TempDir dir;
  WriteText(dir / "a.log", "12345");
  WriteText(dir / "b.txt", "1");
  WriteText(dir / "c.log", "");
  WriteText(dir / ".hidden.log", "x");
  WriteText(dir / "note.md", "x");
  fs::create_directories(dir / "folder.log");
  SetMtime(dir / "c.log", 0);                    // 1970-01-01 00:00:00 UTC
  SetMtime(dir / "a.log", 1700000000);

  int count = -1;
  // Patterns are joined with '|'; the string is (dir/"*.log") + "|" + (dir/"*.txt").
  std::string patterns = dir / "*.log" + "|" + dir / "*.txt";
  HVFfileEntry* list = HVFsys::ListFiles(patterns.c_str(), &count, ByName);
  // note.md matches neither pattern, .hidden.log starts with a dot and folder.log is a folder, so
  // three remain.
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(list[0].name, "a.log");
  EXPECT_EQ(list[0].size, 5);
  EXPECT_EQ(list[0].time, 1700000000u);
  EXPECT_STREQ(list[1].name, "b.txt");
  EXPECT_STREQ(list[2].name, "c.log");
  EXPECT_EQ(list[2].time, 0u);
  // The caller owns the returned array.
  delete[] list;

  list = HVFsys::ListFiles((dir / "*.none").c_str(), &count);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  // The four entries are a.log, b.txt, c.log and note.md.
  list = HVFsys::ListFiles((dir / "*.*").c_str(), &count);  // "every file", as "*"
  EXPECT_EQ(count, 4);
  delete[] list;
}

TEST(HVFsys, ListFilesGrowsPastManyEntriesAndResolvesDriveLetters) {
  TempDir root;
  std::string oldRoot = platform::VolumeRoot();
  platform::SetVolumeRoot(root.path());
  std::set<std::string> want;
  // With no comparator the order is not fixed, so the names are compared as sets.
  for (int i = 0; i < 123; ++i) {
    std::string n = "1700000000-" + std::to_string(i) + ".data";
    WriteText(root / ("d/Brevant/data/" + n), "x");
    want.insert(n);
  }
  int count = 0;
  // "D:\" maps to <root>/d through the volume root.
  HVFfileEntry* list = HVFsys::ListFiles("D:\\Brevant\\data\\*.data", &count);
  // The root is restored before any ASSERT can return early, so no later test sees a removed
  // folder.
  platform::SetVolumeRoot(oldRoot);
  ASSERT_EQ(count, 123);
  std::set<std::string> got;
  for (int i = 0; i < count; ++i) got.insert(list[i].name);
  EXPECT_EQ(got, want);
  delete[] list;
}

TEST(HVFsys, CheckVersionFollowsTheEditionAndRegistersSystem) {
  setenv("BREVANT_EMBEDDED", "1", 1);
  HVFsys::CheckVersion();
  EXPECT_TRUE(HVFsys::IsEmbedded());
  setenv("BREVANT_EMBEDDED", "0", 1);
  HVFsys::CheckVersion();
  EXPECT_FALSE(HVFsys::IsEmbedded());
  unsetenv("BREVANT_EMBEDDED");
  bool registered = false;
  // Channel 0 is left out; some later channel must be named "System".
  for (int ch = 1; ch < HVFlog::kChannels; ++ch) registered |= std::strcmp(theLog().ChannelName(ch), "System") == 0;
  EXPECT_TRUE(registered);
}
