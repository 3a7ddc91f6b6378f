#pragma once
// The registry behind HVFparm, shared by its two sources (HVFparm.cpp: the values,
// HVFparmStore.cpp: the ".par" files and the save thread). Not for use elsewhere.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Files.h"
#include "framework/platform/Sync.h"
#include "framework/platform/Thread.h"

namespace hvfparm {

// Copies at most size - 1 bytes and always terminates.
inline void CopyBounded(char* dst, const char* src, size_t size) {
  if (!src) src = "";
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
}

// The file part of a name: the text before its first '.'.
inline std::string_view FilePart(const char* name) {
  std::string_view n(name);
  size_t dot = n.find('.');
  return dot == std::string_view::npos ? n : n.substr(0, dot);
}

// Name order: by file part first, then by the whole name, both byte-wise. For ordinary
// names ('.' sorts below letters and digits) this is plain byte-wise order; it also keeps
// the parameters of one file together when a file part holds characters below '.'.
inline int CompareNames(const char* a, const char* b) {
  std::string_view fa = FilePart(a), fb = FilePart(b);
  int c = fa.compare(fb);
  if (c != 0) return c;
  return strcmp(a, b);
}

}  // namespace hvfparm

// The process-wide registry. Created on first use and never destroyed, so parameters that
// live in static objects may register during static initialisation and leave at exit.
struct HVFparmRegistry {
  struct File {
    char name[HVFparm::kFileNameSize] = {};
    int modified = 0;  // parameters changed since the last save
    int first = 0;     // index of its first parameter in the name index
    int count = 0;     // number of its parameters
  };

  std::mutex mutex;                   // guards the containers below and the modified counts
  std::vector<HVFparm*> list;         // parameters without id, in order of registration
  std::vector<HVFparm*> ids;          // slot n: the parameter with id n
  std::vector<HVFparm*> index;        // named parameters in name order (after the first Load)
  std::vector<File> files;            // in name order
  std::vector<HVFparm*> retired;      // forgotten by Reset: still reachable, as they live for the process
  HVFparm dummy{HVFparm::DummyTag{}};
  std::atomic<bool> loaded{false};
  std::atomic<bool> loading{false};
  std::string folder;                 // "" = working directory
  std::unique_ptr<platform::AutoResetEvent> event = std::make_unique<platform::AutoResetEvent>();
  std::unique_ptr<platform::Semaphore> stop = std::make_unique<platform::Semaphore>(0, 1);
  platform::Thread thread;
  std::atomic<uint32_t> delayMs{HVFparm::kSaveDelayMs};
  std::atomic<uint32_t> periodMs{HVFparm::kScanPeriodMs};
  bool threadEnabled = true;
  std::atomic<int> channel{0};
  std::mutex saveMutex;               // one SaveAll at a time (the files share temporary names)

  static HVFparmRegistry& Get() {
    static HVFparmRegistry* registry = new HVFparmRegistry;
    return *registry;
  }

  int Channel() {
    int c = channel.load(std::memory_order_acquire);
    if (c == 0) {
      c = theLog().AddChannel("Parms");
      channel.store(c, std::memory_order_release);
    }
    return c;
  }

  // Binary search in the name index; null when absent. Caller holds the mutex.
  HVFparm* FindLocked(const char* name) const {
    auto it = std::lower_bound(index.begin(), index.end(), name, [](const HVFparm* p, const char* key) {
      return hvfparm::CompareNames(p->name_, key) < 0;
    });
    if (it != index.end() && strcmp((*it)->name_, name) == 0) return *it;
    return nullptr;
  }

  std::string PathOf(const char* fileName) const { return platform::JoinPath(folder, fileName); }
};

namespace hvfparm {
inline HVFparmRegistry& Reg() { return HVFparmRegistry::Get(); }
}  // namespace hvfparm
