/*
 * Keeps every registered parameter in ".par" text files, one file for each run of neighbouring
 * parameters whose FilePart matches, and saves them from a background thread. Load builds a
 * name-sorted index from r.ids and r.list once, groups it into File records (first index, count),
 * may start the save thread, then reads each file outside r.mutex and applies its name=value
 * lines. SaveAll snapshots the modified files under r.mutex and writes them after releasing it,
 * while saveMutex keeps whole saves from overlapping. The save thread repeats SaveStep until a
 * wait is abandoned or a stop is requested. Reset closes the event and semaphore that end the
 * thread, then clears the registry so the next Load rebuilds it.
 */
#include "framework/core/HVFparm.h"

#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparmRegistry.h"
#include "framework/platform/Files.h"
#include "framework/platform/Thread.h"
#include "framework/system/HVFfbwf.h"

using hvfparm::CompareNames;
using hvfparm::FilePart;
using hvfparm::Reg;

namespace {

constexpr size_t kMaxLineLength = 254;   // longer lines of a ".par" file are cut
constexpr int kFilePartSize = HVFparm::kFileNameSize - 5;  // room for ".par" and a terminator

// One round of the save thread: waits up to periodMs for a change signal and returns the wait
// result, so the loop stops only on Abandoned.
platform::WaitResult SaveStep(HVFparmRegistry& r, platform::AutoResetEvent* event, platform::Semaphore* stop) {
  platform::WaitResult w = event->Wait(r.periodMs.load(std::memory_order_relaxed));
  // Abandoned means Reset closed the event: the thread ends without a final save.
  if (w == platform::WaitResult::Abandoned) return w;
  if (w == platform::WaitResult::Signaled) {
    // Changes come in bursts (a page of fields, a dialog): let them settle, save once.
    uint32_t delay = r.delayMs.load(std::memory_order_relaxed);
    // Any result other than Timeout, whether a signal or a close, means stop: it is reported as
    // Abandoned and nothing is saved. A delay of 0 saves at once.
    if (delay > 0 && stop->Wait(delay) != platform::WaitResult::Timeout) return platform::WaitResult::Abandoned;
    // A signal saves only files already counted as modified and does not scan variables.
    HVFparm::SaveAll(false);
  } else {
    // On timeout the periodic scan picks up variables the program wrote without going through the
    // parameter.
    HVFparm::SaveAll(true);
  }
  return w;
}

}  // namespace

// --- the store ---

int HVFparm::PendingChanges() const {
  HVFparmRegistry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  // fileIndex_ is -1 before Load and after Reset, so those cases give 0.
  if (fileIndex_ >= 0 && static_cast<size_t>(fileIndex_) < r.files.size()) return r.files[fileIndex_].modified;
  return 0;
}

bool HVFparm::IsLoaded() { return Reg().loaded.load(std::memory_order_acquire); }
bool HVFparm::IsLoading() { return Reg().loading.load(std::memory_order_acquire); }

void HVFparm::SetFolder(const std::string& folder) {
  HVFparmRegistry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.folder = folder;
}

std::string HVFparm::Folder() {
  HVFparmRegistry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.folder;
}

// The index and files are built only while loaded is false, so later calls just read the files
// again. Returns false when any file could not be opened.
bool HVFparm::Load() {
  HVFparmRegistry& r = Reg();
  // While loading is set, SaveAll's scan does not count variable changes as modifications.
  r.loading.store(true, std::memory_order_release);
  int channel = r.Channel();

  struct ToRead {
    std::string path;
    int file;
  };
  std::vector<ToRead> toRead;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.loaded.load(std::memory_order_acquire)) {
      r.index.clear();
      for (HVFparm* p : r.ids)
        if (p && p->HasName()) r.index.push_back(p);
      for (HVFparm* p : r.list)
        if (p->HasName()) r.index.push_back(p);
      // The grouping below merges only neighbouring entries with an equal file part; stable_sort
      // keeps equal names in registration order, ids first.
      std::stable_sort(r.index.begin(), r.index.end(),
                       [](const HVFparm* a, const HVFparm* b) { return CompareNames(a->name_, b->name_) < 0; });

      // Duplicates are neighbours after the sort, so one pass finds them. Both are kept; the
      // duplicate is only logged.
      for (size_t i = 1; i < r.index.size(); i++)
        if (strcmp(r.index[i - 1]->name_, r.index[i]->name_) == 0)
          theLog().Write(channel, "parameter '%s' registered twice", r.index[i]->name_);

      r.files.clear();
      for (size_t i = 0; i < r.index.size(); i++) {
        HVFparm* p = r.index[i];
        std::string_view part = FilePart(p->name_);
        // The part is cut to kFilePartSize so that ".par" and the terminator still fit in
        // File::name.
        if (part.size() > static_cast<size_t>(kFilePartSize)) part = part.substr(0, kFilePartSize);
        // A new File starts whenever the part changes: for parts a, a, b it makes "a" (first 0,
        // count 2) and "b" (first 2, count 1).
        if (r.files.empty() || part != std::string_view(r.files.back().name)) {
          HVFparmRegistry::File f;
          memcpy(f.name, part.data(), part.size());
          f.first = static_cast<int>(i);
          r.files.push_back(f);
        }
        r.files.back().count++;
        // The parameter's link back to its File, used to count modifications.
        p->fileIndex_ = static_cast<int>(r.files.size() - 1);
      }
      if (r.threadEnabled) {
        platform::AutoResetEvent* event = r.event.get();
        platform::Semaphore* stop = r.stop.get();
        // The thread holds r by reference and the event and semaphore by raw pointer; Reset closes
        // both and joins the thread before replacing them.
        bool started = r.thread.Start("HVFparmSave", platform::Priority::Lowest, [&r, event, stop] {
          while (SaveStep(r, event, stop) != platform::WaitResult::Abandoned) {
          }
        });
        if (!started) theLog().Write(channel, "cannot start the save thread");
      }
      r.loaded.store(true, std::memory_order_release);
    }
    for (size_t f = 0; f < r.files.size(); f++) {
      HVFparmRegistry::File& file = r.files[f];
      // Appended only when missing, so a repeated Load does not add ".par" twice.
      if (!strstr(file.name, ".par")) strncat(file.name, ".par", sizeof(file.name) - strlen(file.name) - 1);
      // Paths are collected under the lock so the file reading below runs without holding r.mutex.
      toRead.push_back({r.PathOf(file.name), static_cast<int>(f)});
    }
  }

  bool ok = true;
  for (const ToRead& t : toRead) {
    std::ifstream in(t.path, std::ios::binary);
    if (!in) {
      theLog().Write(channel, "cannot open %s, defaults kept", t.path.c_str());
      std::lock_guard<std::mutex> lock(r.mutex);
      // A missing file marks all count parameters of that file modified, so the next SaveAll
      // writes it with its defaults.
      r.files[t.file].modified = r.files[t.file].count;
      ok = false;
      continue;
    }
    std::string line;
    while (std::getline(in, line)) {
      // Cut before splitting, so an over-long line keeps at most kMaxLineLength characters of name
      // and value together.
      if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
      size_t eq = line.find('=');
      // Lines without '=' are skipped.
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq);
      std::string value = line.substr(eq + 1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
      HVFparm* p = ByName(key.c_str());
      p->SetText(value.c_str());
      // The value just read also becomes the backup value and backup text.
      p->backup_ = p->value_.load(std::memory_order_relaxed);
      memcpy(p->backupText_, p->text_, sizeof(p->backupText_));
    }
  }
  // loading is cleared only after every file has been read.
  r.loading.store(false, std::memory_order_release);
  return ok;
}

bool HVFparm::SaveAll(bool scan) {
  HVFparmRegistry& r = Reg();
  // Serialises whole saves, from the thread or another caller, so no two snapshots or writes of
  // one file interleave.
  std::lock_guard<std::mutex> saveLock(r.saveMutex);
  int channel = r.Channel();

  struct ToWrite {
    std::string name;
    std::string path;
    int modified;
    std::string content;
    size_t file;  // index in r.files
  };
  std::vector<ToWrite> toWrite;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    bool loading = r.loading.load(std::memory_order_acquire);
    if (scan) {
      // Variables the program changed directly. A held parameter is skipped: its
      // variable still has the old value on purpose.
      for (HVFparm* p : r.index) {
        // Skips parameters without a variable, held ones and those whose variable still matches.
        if (!p->var_ || p->held() || !p->VariableDiffers()) continue;
        p->TakeFromVariable();
        // modified counts changes rather than distinct parameters; the count is logged and added
        // back when a write fails.
        if (!loading && p->fileIndex_ >= 0) r.files[p->fileIndex_].modified++;
      }
    }
    char text[kTextSize];
    for (size_t k = 0; k < r.files.size(); ++k) {
      HVFparmRegistry::File& f = r.files[k];
      // Only files with pending changes are written, each one whole, with every parameter of its
      // index range.
      if (f.modified <= 0) continue;
      ToWrite w{f.name, r.PathOf(f.name), f.modified, {}, k};
      // Zeroed at snapshot time so that changes made during the write count toward the next save.
      f.modified = 0;
      for (int i = f.first; i < f.first + f.count; i++) {
        HVFparm* p = r.index[i];
        // Non-text, unheld parameters take their variable's value first, so the file shows what
        // the program holds now.
        if (p->type_ != TYPE_TEXT && !p->held()) p->TakeFromVariable();
        p->FormatFileText(text, sizeof(text));
        w.content += p->name_;
        w.content += '=';
        w.content += text;
        w.content += '\n';
      }
      toWrite.push_back(std::move(w));
    }
  }

  bool ok = true;
  for (const ToWrite& w : toWrite) {
    // The count logged is the one taken at snapshot time.
    theLog().Write(channel, "saving %s (%d items modified)", w.name.c_str(), w.modified);
    // A crash or power cut while the file is rewritten leaves the old or the new file,
    // never a truncated one.
    if (!platform::WriteFileAtomic(w.path, w.content.data(), w.content.size())) {
      theLog().Write(channel, "cannot write %s", w.path.c_str());
      // The changes stay pending, so that the next save writes the file again.
      std::lock_guard<std::mutex> lock(r.mutex);
      if (w.file < r.files.size()) r.files[w.file].modified += w.modified;
      ok = false;
      continue;
    }
    // Runs only after a successful atomic write.
    HVFfbwf::CommitFile(w.path.c_str());
  }
  return ok;
}

// --- test hooks ---

void HVFparm::Reset() {
  HVFparmRegistry& r = Reg();
  // Closing stop and event makes the thread's pending waits return, so the join below ends.
  r.stop->Close();
  r.event->Close();
  if (r.thread.Joinable()) r.thread.Join();
  // Same lock order as SaveAll, saveMutex then mutex, so Reset waits for a running save.
  std::lock_guard<std::mutex> saveLock(r.saveMutex);
  std::lock_guard<std::mutex> lock(r.mutex);
  // With fileIndex_ at -1, PendingChanges of old parameters returns 0.
  for (HVFparm* p : r.index) p->fileIndex_ = -1;
  // Registered parameters are never deleted: a widget or a thread of an earlier start may
  // still read one.
  for (HVFparm* p : r.list) r.retired.push_back(p);
  for (HVFparm* p : r.ids)
    if (p) r.retired.push_back(p);
  r.list.clear();
  r.ids.clear();
  r.index.clear();
  r.files.clear();
  // With loaded false, the next Load rebuilds the index and may start a new thread.
  r.loaded.store(false, std::memory_order_release);
  r.loading.store(false, std::memory_order_release);
  r.folder.clear();
  r.delayMs.store(kSaveDelayMs);
  r.periodMs.store(kScanPeriodMs);
  r.threadEnabled = true;
  // Fresh objects replace the closed ones, which a new thread would otherwise find closed at once.
  r.event = std::make_unique<platform::AutoResetEvent>();
  r.stop = std::make_unique<platform::Semaphore>(0, 1);
}

// SaveStep reads both values again at each wait, so the new timing applies from the next round.
void HVFparm::SetSaveTiming(uint32_t delayMs, uint32_t periodMs) {
  Reg().delayMs.store(delayMs);
  Reg().periodMs.store(periodMs);
}

void HVFparm::EnableSaveThread(bool enable) {
  HVFparmRegistry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Read only when Load builds the index, so it must be set before that Load.
  r.threadEnabled = enable;
}

// Runs one save round on the caller's thread; the pointers are fetched under the mutex because
// Reset replaces the objects.
platform::WaitResult HVFparm::SaveThreadStep() {
  HVFparmRegistry& r = Reg();
  platform::AutoResetEvent* event;
  platform::Semaphore* stop;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    event = r.event.get();
    stop = r.stop.get();
  }
  return SaveStep(r, event, stop);
}
