#include "framework/platform/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "framework/platform/Thread.h"

namespace platform {

namespace {
// The handler only writes the signal number into this pipe (write is async-signal-safe);
// SignalThread reads it and calls the installed handler.
int g_pipe[2] = {-1, -1};
std::atomic<EndSignalHandler> g_handler{nullptr};
std::atomic<void*> g_context{nullptr};

void OnSignal(int signal) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(signal);
  ssize_t r = write(g_pipe[1], &b, 1);
  (void)r;  // a full pipe already holds a pending end request
  errno = saved;
}

void SignalLoop() {
  for (;;) {
    unsigned char b;
    ssize_t r = read(g_pipe[0], &b, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if (EndSignalHandler h = g_handler.load(std::memory_order_acquire)) h(b, g_context.load());
  }
}
}  // namespace

bool InstallEndSignals(EndSignalHandler handler, void* context) {
  g_context.store(context);
  g_handler.store(handler, std::memory_order_release);
  if (g_pipe[0] >= 0) return true;
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return false;
  fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  if (!StartDetached("SignalThread", Priority::Normal, SignalLoop)) return false;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &sa, nullptr) == 0 && sigaction(SIGINT, &sa, nullptr) == 0;
}

int StartNetworking() {
  struct sigaction sa = {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  return sigaction(SIGPIPE, &sa, nullptr) == 0 ? 0 : errno;
}

}  // namespace platform
