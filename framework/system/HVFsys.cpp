/*
 * Implements the system commands on top of the platform layer, each method calling one or two
 * platform functions and turning their results into the plain values and arrays the header
 * promises. Failures of Exec and Restart go to the log channel "System", which is looked up again
 * at every write, so lines reach a sink as soon as one is connected. CheckVersion sets the
 * embedded flag that IsEmbedded reads from any thread; until then it reads false.
 */
#include "framework/system/HVFsys.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/Volumes.h"
#include "framework/system/HVFlogsink.h"

namespace {
// Written by CheckVersion and read by IsEmbedded; the release store pairs with the acquire load.
std::atomic<bool> g_embedded{false};

// -1 while no sink is connected, and HVFlogsink::Write then drops the line.
int SystemChannel() { return HVFlogsink::Channel("System"); }

std::wstring Widen(const std::string& s) {
  // Interface names are ASCII; other bytes are taken as Latin-1 rather than dropped.
  std::wstring w;
  w.reserve(s.size());
  for (unsigned char c : s) w.push_back(static_cast<wchar_t>(c));
  return w;
}

constexpr int kListGrowth = 50;  // the file list grows by this many entries at a time
}  // namespace

int HVFsys::Exec(const char* commandLine, bool wait) {
  int rc = platform::Spawn(commandLine ? commandLine : "", wait);
  // Compared as unsigned because kExecFailed lies above the largest positive int, so as an int it
  // is negative.
  if (static_cast<uint32_t>(rc) == kExecFailed) {
    // Only the program name: the rest of a command line may carry addresses or names
    // that do not belong in the log.
    std::vector<std::string> words = platform::SplitCommandLine(commandLine ? commandLine : "");
    HVFlogsink::Write(SystemChannel(), "Cannot start %s", words.empty() ? "(empty command)" : words[0].c_str());
  }
  return rc;
}

bool HVFsys::Restart() {
  int rc = platform::Spawn("systemctl reboot", true);
  if (rc != 0) HVFlogsink::Write(SystemChannel(), "Restart failed: %d", rc);
  return rc == 0;
}

uint32_t HVFsys::AdapterId(const char* name, std::wstring* nameOut) {
  std::string want = name ? name : "";
  // A trailing '*' turns the rest into a prefix, so "eth*" matches "eth0"; a lone "*" leaves an
  // empty prefix that matches the first enabled adapter.
  bool prefix = !want.empty() && want.back() == '*';
  if (prefix) want.pop_back();
  for (const platform::Adapter& a : platform::ListAdapters()) {
    if (!a.ipv4_enabled) continue;
    bool match = prefix ? a.name.compare(0, want.size(), want) == 0 : a.name == want;
    if (!match) continue;
    if (nameOut) *nameOut = Widen(a.name);
    // Bytes 2..5 of the hardware address, first byte highest: 00:11:22:33:44:55 gives 0x22334455.
    return static_cast<uint32_t>(a.mac[2]) << 24 | static_cast<uint32_t>(a.mac[3]) << 16 |
           static_cast<uint32_t>(a.mac[4]) << 8 | static_cast<uint32_t>(a.mac[5]);
  }
  return 0;
}

HVFfileEntry* HVFsys::ListFiles(const char* patterns, int* countOut,
                                int (*compare)(const void*, const void*)) {
  HVFfileEntry* list = nullptr;
  int count = 0, capacity = 0;
  std::string all = patterns ? patterns : "";
  size_t start = 0;
  // Using <= also takes the text after the last '|' (the whole string when there is none); empty
  // pieces, as in "a||b" or an empty string, are skipped below.
  while (start <= all.size()) {
    size_t bar = all.find('|', start);
    if (bar == std::string::npos) bar = all.size();
    std::string pattern = platform::NativePath(all.substr(start, bar - start));
    start = bar + 1;
    if (pattern.empty()) continue;
    size_t slash = pattern.find_last_of('/');
    // No slash means the current folder; a slash at index 0, as in "/x.log", means the root.
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
    std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (mask == "*.*") mask = "*";  // "every file", names without a dot included
    for (const platform::DirEntry& e : platform::ListDir(folder, mask)) {
      if (e.is_dir || e.name.empty() || e.name[0] == '.') continue;
      // The list grows 50 entries at a time; HVFfileEntry is plain data, so memcpy moves the old
      // entries.
      if (count == capacity) {
        auto* grown = new HVFfileEntry[capacity + kListGrowth];
        if (count) std::memcpy(grown, list, sizeof(HVFfileEntry) * count);
        delete[] list;
        list = grown;
        capacity += kListGrowth;
      }
      HVFfileEntry& f = list[count++];
      // Zeroed first, so strncpy, which copies at most 255 bytes, always leaves a terminated name;
      // longer names are cut.
      std::memset(&f, 0, sizeof f);
      std::strncpy(f.name, e.name.c_str(), sizeof f.name - 1);
      f.size = static_cast<int64_t>(e.size);
      f.time = static_cast<uint32_t>(e.mtime);  // modulo 2^32, as the 32-bit field holds it
    }
  }
  // With no match the list stays nullptr and the count 0.
  if (compare && count > 1) std::qsort(list, static_cast<size_t>(count), sizeof(HVFfileEntry), compare);
  if (countOut) *countOut = count;
  return list;
}

bool HVFsys::IsEmbedded() { return g_embedded.load(std::memory_order_acquire); }

void HVFsys::CheckVersion() {
  g_embedded.store(platform::DetectEmbeddedEdition(), std::memory_order_release);
  // Registers "System" early so the channel exists before the first failure; while no sink is
  // connected this gives -1 and registers nothing.
  SystemChannel();
}
