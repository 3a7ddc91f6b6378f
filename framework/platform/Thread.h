#pragma once
// Named threads with a priority. Priorities follow the framework's scale; on Linux they
// map to nice values for the thread, applied best effort (raising needs privileges and
// is skipped silently without them).
#include <functional>
#include <string>
#include <thread>

namespace platform {

enum class Priority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

// The threads that move print data run above the panel, the web pages and maintenance,
// and a reception and a print that run together get about the same share of the cores.
// The kernel shares a core among runnable threads by weight, and each step of this scale
// (five nice steps) triples a thread's weight, so a path's share is the sum of its threads'
// weights. A print has eight prefetch threads and one thread that carries its stream alone
// (the engine, which also sends); a reception has two line coders and one connection.
// Each of the reception's threads therefore runs one step above its counterpart in the
// print, and the two paths weigh about the same (nice weights 3121, 9548 and 29154 at -5,
// -10 and -15):
//   print:     8 prefetch threads at kDataPathPriority, the engine at kDataStreamPriority:
//              8 x 3121 + 9548
//   reception: 2 line coders at kDataStreamPriority, the connection (once its lines flow)
//              at kDataConnectionPriority: 2 x 9548 + 29154
// The writer of each of a reception's files, which mostly waits for the disk, runs at
// kDataStreamPriority. (With both pools at one step, the eight prefetch threads outweighed
// the two coders four to one, and a reception got what a print left.)
constexpr Priority kDataPathPriority = Priority::AboveNormal;
constexpr Priority kDataStreamPriority = Priority::Highest;
constexpr Priority kDataConnectionPriority = Priority::TimeCritical;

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
