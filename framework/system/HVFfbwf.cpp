#include "framework/system/HVFfbwf.h"

#include <atomic>

#include "framework/platform/Durability.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "framework/system/HVFlogsink.h"

namespace {
std::atomic<int> g_channel{-1};

int Channel() {
  int ch = g_channel.load(std::memory_order_acquire);
  if (ch < 0) {
    ch = HVFlogsink::Channel("Fbwf");  // -1 (not kept) while no log is connected
    if (ch >= 0) g_channel.store(ch, std::memory_order_release);
  }
  return ch;
}
}  // namespace

void HVFfbwf::Init() {
  int ch = Channel();
  HVFlogsink::Write(ch, "Loading library...");
  // The overlay library of the embedded Windows edition does not exist here, so its
  // familiar line is kept (support staff search logs for it); the second half says what
  // a commit does instead. Every commit is a real sync, never a silent no-op.
  HVFlogsink::Write(ch, "Write Filter not available! Commits sync files to disk.");
}

std::string HVFfbwf::ResolvePath(const char* path) {
  std::string p = path ? path : "";
  // "\Firmware": a path from the root of the protected volume, which is always C:.
  // "\\.\X:" (a raw volume) is left to NativePath.
  if (!p.empty() && p[0] == '\\' && p.compare(0, 4, "\\\\.\\") != 0) p = "C:" + p;
  return platform::NativePath(p);
}

int HVFfbwf::CommitFile(const char* path, bool restore) {
  (void)restore;  // there is no overlay copy to discard
  std::string native = ResolvePath(path);
  int err = platform::SyncWithParent(native);  // an empty path fails as missing
  if (err) HVFlogsink::Write(Channel(), "%s Commit failed: %d", path ? path : "", err);
  return err;
}

int HVFfbwf::CommitFolder(const char* folder) {
  std::string native = ResolvePath(folder);
  if (native.empty() || !platform::FileExists(native)) return 0;
  int ch = Channel();
  return platform::SyncTree(native, [ch](const std::string& p, int err) {
    HVFlogsink::Write(ch, "%s Commit failed: %d", p.c_str(), err);
  });
}
