#pragma once
// Named threads with a priority. Priorities follow the framework's scale; on Linux they
// map to nice values for the thread, applied best effort (raising needs privileges and
// is skipped silently without them).
#include <functional>
#include <string>
#include <thread>

namespace platform {

enum class Priority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

// The threads that move print data run above the panel, the web pages and maintenance;
// neither the reception nor the print runs above the other, so that the two share the
// cores when they run together. A thread that carries a stream alone, whose work cannot
// be shared out (a reception's connection once its lines flow and the writer of each of
// its files; the print engine and its sending thread), runs one step above the pools that
// share work out (line coders; prefetch threads), so that it is never what waits for a
// core while a pool of several threads has work queued.
constexpr Priority kDataPathPriority = Priority::AboveNormal;
constexpr Priority kDataStreamPriority = Priority::Highest;

class Thread {
 public:
  Thread() = default;
  ~Thread();  // joins a thread that is still joinable
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `body` on a new thread named `name` (at most 15 characters are kept).
  bool Start(const char* name, Priority priority, std::function<void()> body);
  void Join();
  void Detach();
  bool Joinable() const { return t_.joinable(); }

 private:
  std::thread t_;
};

// Names and prioritises the calling thread.
void SetCurrentThreadName(const char* name);
void SetCurrentThreadPriority(Priority priority);
// Starts a detached thread.
bool StartDetached(const char* name, Priority priority, std::function<void()> body);

}  // namespace platform
