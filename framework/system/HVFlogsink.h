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
