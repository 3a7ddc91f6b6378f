#pragma once
// Named threads with a priority. Priorities follow the framework's scale; on Linux they
// map to nice values for the thread, applied best effort (raising needs privileges and
// is skipped silently without them).
#include <functional>
#include <string>
#include <thread>

namespace platform {

enum class Priority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

// The threads that move print data: a reception's connection (once its lines flow), its
// line coders and file writers; the print engine, its prefetch threads and its sending
// thread. Both paths run above the panel, the web pages and maintenance, and neither above
// the other, so that a reception and a print running together share the cores.
constexpr Priority kDataPathPriority = Priority::AboveNormal;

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
