#pragma once
// Where the system services (write filter, system commands) write their log lines. They sit
// beside the log but below it (framework/core links this library, never the reverse), so
// the process-wide log connects itself here when it is created (HVFlog::Instance). Lines
// written while no sink is connected are dropped.
#include <atomic>
#include <cstdarg>

class HVFlogsink {
 public:
  virtual ~HVFlogsink() = default;
  // The channel named `name` (first 15 characters), registered on first use.
  virtual int AddChannel(const char* name) = 0;
  // One printf-style line on `channel`.
  virtual void WriteV(int channel, const char* format, va_list args) = 0;

  // --- for the crash report, which may run while the log itself is broken (the fault
  // happened inside it, or inside its writer thread); none of these waits without end ---
  // Stores `text` as one line of `channel` and returns the stored text; null when the
  // log's lock stays taken (the faulting thread holds it). Calls no line hook.
  virtual const char* WriteUrgent(int channel, const char* text) { return nullptr; }
  // Wakes the writer and waits up to `timeoutMs` until every stored line is in the file;
  // false when no file is open or the writer did not get there in time.
  virtual bool FlushUrgent(int timeoutMs) { return false; }
  // Appends the lines to the open log file with write(2), past the writer thread (for
  // when it does not answer). Nothing without a file.
  virtual void WriteDirect(int channel, const char* const* lines, int count) {}

  // Connects `sink` (null disconnects); it must live as long as it is connected. Any thread.
  static void Connect(HVFlogsink* sink) { slot().store(sink, std::memory_order_release); }
  static HVFlogsink* Connected() { return slot().load(std::memory_order_acquire); }
  // The channel named `name` of the connected sink; -1 while none is connected.
  static int Channel(const char* name);
  // Writes a line through the connected sink; nothing while none is connected.
  static void Write(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  static std::atomic<HVFlogsink*>& slot() {
    static std::atomic<HVFlogsink*> connected{nullptr};
    return connected;
  }
};
