#pragma once
// The process-wide log: short time-stamped lines on named channels, kept in a ring of
// 8192 entries and written to "Logs/<opening time>.log" in batches by WriteLogThread.
// Write never touches the disk and only waits for a short mutex, so any thread may call
// it, including socket and print threads.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/SpinLock.h"
#include "framework/platform/Time.h"
#include "framework/platform/Sync.h"
#include "framework/platform/Thread.h"

class HVFlog {
 public:
  static constexpr int kRingEntries = 8192;
  static constexpr int kTextSize = 120;        // 119 characters and a terminator
  static constexpr int kChannels = 64;
  static constexpr int kChannelNameSize = 16;  // 15 characters and a terminator
  static constexpr int kWakeThreshold = 6144;  // pending lines that wake the writer
  static constexpr long kRollOverBytes = 10L * 1024 * 1024;
  static constexpr int64_t kCleanBudget = 100LL * 1024 * 1024;
  static constexpr int64_t kCleanBudgetSmall = 10LL * 1024 * 1024;

  struct Entry {
    uint32_t time;          // seconds since 1970, low 32 bits
    uint16_t milliseconds;  // 0..999
    uint8_t channel;
    char text[kTextSize];   // last byte always zero
  };
  static_assert(sizeof(Entry) == 128, "ring entries are 128 bytes");

  using LineHook = void (*)(void* context);

  // The one log of the process, created on first use (during static initialisation)
  // and never destroyed, so that late destructors can still write.
  static HVFlog& Instance();

  // A log of its own (tests). `startWriter` false leaves WriteLogThread unstarted until Open.
  explicit HVFlog(bool startWriter = true);
  ~HVFlog();
  HVFlog(const HVFlog&) = delete;
  HVFlog& operator=(const HVFlog&) = delete;

  // Returns the slot of `name` (first 15 characters) in 1..63, or 0 when the table is full
  // or the name is empty.
  int AddChannel(const char* name);
  // printf-style line of at most 119 characters; returns the stored text.
  const char* Write(int channel, const char* format, ...) __attribute__((format(printf, 3, 4)));
  const char* WriteV(int channel, const char* format, va_list args);
  // Wakes the writer; with `wait`, polls until it has written at least one batch.
  void Flush(bool wait);

  // --- the crash report (it may run while a thread is stopped inside the log) ---
  // Write of a finished text that gives up (null) when the ring's lock stays taken for
  // `kUrgentLockMs`; calls no line hook.
  const char* WriteUrgent(int channel, const char* text);
  // Wakes the writer and waits up to `timeoutMs` for every line stored before the call to
  // be in the file; false when no file is open or the time ran out.
  bool FlushUrgent(int timeoutMs);
  // Appends the lines to the open file with write(2), in the file's line format, past the
  // stream and its lock (for when the writer thread does not answer).
  void WriteDirect(int channel, const char* const* lines, int count);
  static constexpr int kUrgentLockMs = 200;
  // Opens "<folder>/20yy-mm-dd hh.mm.ss.log" unless a file is open. Lines in the ring that
  // no file has received yet are written to it. An existing file is never overwritten.
  void Open(bool continued);
  // Writes what is pending, stops the writer and closes the file.
  void Close();
  // Deletes the oldest "*.log" files beyond 100 MiB (10 MiB when `small`).
  void Clean(bool small);
  void SetLineHook(LineHook hook, void* context);

  // Folder of the log files, "Logs" (relative to the working directory) by default.
  void SetFolder(const std::string& folder) { folder_ = folder; }
  const std::string& folder() const { return folder_; }
  void SetRollOverBytes(long bytes) { rollOverBytes_ = bytes; }  // tests shrink it
  // Every line written to the log file is also written to `stream` as "<channel>: <text>"
  // (standard error, which the system journal keeps when a service manager runs the
  // program); nullptr stops it. The caller keeps the stream open while the log uses it.
  void SetEcho(std::FILE* stream);

  // Readers (the log window and tests).
  uint32_t WriteCount() const { return writeCount_.load(std::memory_order_acquire); }
  uint32_t ReadCount() const { return readCount_.load(std::memory_order_acquire); }
  const Entry& EntryAt(uint32_t n) const { return ring_[n % kRingEntries]; }
  const char* ChannelName(int channel) const;
  uint32_t ChannelChanges() const { return channelChanges_.load(std::memory_order_acquire); }
  int PartNumber() const { return partNumber_.load(); }
  bool IsOpen() const { return open_.load(std::memory_order_acquire); }
  // Name of the file opened last ("" before the first Open).
  const std::string& FileName() const { return fileName_; }

 private:
  // Puts a formatted line (`n` characters) into the next slot; returns the slot's text.
  const char* Store(int channel, platform::WallTime now, const char* text, size_t n);
  void WriterLoop();
  void WriteBatch();
  void WriteLinesUntil(uint32_t end);
  void StartWriter();
  // "20yy-mm-dd hh.mm.ss.log" for the local time of `seconds`.
  static std::string FileNameAt(int64_t seconds);
  static constexpr int kOpenAttempts = 3;  // names tried (one per second) before appending

  char channels_[kChannels][kChannelNameSize] = {};
  platform::OutputFile file_;              // guarded by fileMutex_
  std::atomic<int> fileFd_{-1};            // descriptor of file_ (WriteDirect reads it without the lock)
  bool writeFailed_ = false;               // a write of file_ failed (reported once); guarded by fileMutex_
  std::FILE* echo_ = nullptr;              // guarded by fileMutex_
  std::atomic<bool> open_{false};          // a file is open (read without the lock)
  std::atomic<bool> running_{false};
  std::atomic<bool> rolling_{false};       // the writer is between two files of a roll-over
  platform::SpinLock mutex_;               // guards ring slots being written, writeCount_, lastMs_
  int64_t lastMs_ = 0;                     // time of the newest line, milliseconds since 1970
  static constexpr int64_t kReorderMs = 100;  // smaller steps back are writers racing
  std::unique_ptr<platform::Semaphore> wake_;  // replaced under mutex_ (StartWriter)
  std::vector<std::unique_ptr<platform::Semaphore>> retiredWakes_;  // closed ones, kept for late releases
  platform::Thread writer_;
  std::atomic<uint32_t> writeCount_{0};    // lines ever put in the ring (wraps)
  std::atomic<uint32_t> readCount_{0};     // lines ever written to a file (wraps)
  std::atomic<int> partNumber_{1};         // written by Open (main or writer thread)
  std::atomic<uint32_t> channelChanges_{0};
  std::unique_ptr<Entry[]> ring_;
  std::atomic<LineHook> hook_{nullptr};
  std::atomic<void*> hookContext_{nullptr};
  std::string folder_ = "Logs";
  std::string fileName_;
  long rollOverBytes_ = kRollOverBytes;
  std::mutex fileMutex_;                   // serialises batches, Open and Close
};

// Shorthand for the process-wide log.
inline HVFlog& theLog() { return HVFlog::Instance(); }
