#include "framework/platform/StackSymbols.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#define BACKWARD_HAS_DW 1
#include <backward.hpp>

#include "framework/platform/CrashSignals.h"

namespace platform {

namespace {

// The child's answer: one record per named frame, "function\tline\n". Static: the caller
// may not allocate.
constexpr size_t kAnswerSize = 64 * 1024;
char g_answer[kAnswerSize];

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Record(std::string& out, const std::string& function, unsigned line) {
  if (function.empty()) return;
  for (char c : function) out += (c == '\t' || c == '\n') ? ' ' : c;
  out += '\t';
  out += std::to_string(line);
  out += '\n';
}

// In the child: names every frame and writes the records to `fd`.
void Resolve(const uintptr_t* frames, int count, int fd) {
  backward::TraceResolver resolver;
  std::string out;
  for (int i = 0; i < count; ++i) {
    // A return address points after its call: the call itself is one byte before it.
    uintptr_t address = i > 0 ? frames[i] - 1 : frames[i];
    backward::ResolvedTrace t =
        resolver.resolve(backward::ResolvedTrace(backward::Trace(reinterpret_cast<void*>(address), i)));
    // The symbol's full name where the symbol table has it, else the debug information's.
    const std::string& outer = t.object_function.empty() ? t.source.function : t.object_function;
    // Inlined calls come outermost first with the line of their call; the address's own line
    // belongs to the innermost one.
    size_t n = t.inliners.size();
    if (n == 0) {
      Record(out, outer, t.source.line);
      continue;
    }
    Record(out, t.inliners[n - 1].function, t.source.line);
    for (size_t k = n - 1; k > 0; --k) Record(out, t.inliners[k - 1].function, t.inliners[k].line);
    Record(out, outer, t.inliners[0].line);
  }
  WriteAll(fd, out.data(), out.size());
}

}  // namespace

int NameFrames(const uintptr_t* frames, int count, int timeoutMs, StackLineSink sink, void* context) {
  if (count <= 0) return 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  // _Fork runs no fork handlers, so it takes none of the locks a fault may have left held.
  pid_t pid = _Fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    // The child must not report its own faults as the process's crash.
    signal(SIGSEGV, SIG_DFL);
    signal(SIGILL, SIG_DFL);
    signal(SIGFPE, SIG_DFL);
    signal(SIGBUS, SIG_DFL);
    signal(SIGABRT, SIG_DFL);
    signal(SIGALRM, SIG_DFL);
    close(fds[0]);
    Resolve(frames, count, fds[1]);
    _exit(0);
  }
  close(fds[1]);
  size_t got = 0;
  bool complete = false;
  int64_t deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    int64_t left = deadline - MonotonicMs();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ssize_t n = read(fds[0], g_answer + got, kAnswerSize - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      complete = n == 0;
      break;
    }
    got += static_cast<size_t>(n);
    if (got == kAnswerSize - 1) {
      complete = true;  // more than a report can use: the rest is dropped
      break;
    }
  }
  close(fds[0]);
  if (!complete) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete && got == 0) return -1;
  g_answer[got] = 0;
  int lines = 0;
  char* p = g_answer;
  while (char* end = std::strchr(p, '\n')) {
    *end = 0;
    char* tab = std::strchr(p, '\t');
    if (tab) {
      *tab = 0;
      int line = 0;
      for (const char* d = tab + 1; *d >= '0' && *d <= '9'; ++d) line = line * 10 + (*d - '0');
      sink(p, line, context);
      ++lines;
    }
    p = end + 1;
  }
  return lines;
}

}  // namespace platform
