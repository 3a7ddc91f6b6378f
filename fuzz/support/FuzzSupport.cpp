/*
 * Implements the shared fuzz helpers: a per-process scratch folder, input files, a loopback client
 * and a scripted TCP peer. Exchange connects, sends the whole input, half-closes and collects the
 * reply up to a byte limit. ScriptedPeer binds a system-chosen loopback port and serves accepted
 * connections one at a time on its own thread. Serve may run while that thread works, so the
 * script is guarded by a mutex. The destructor stops the loop by shutting the listener down before
 * joining.
 */
#include "fuzz/support/FuzzSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {

namespace {

void SetTimeouts(int fd, int ms) {
  // Milliseconds split into seconds and microseconds, e.g. 2500 gives 2 s and 500000 us; applied
  // to receive and send, so a silent peer ends a blocked call.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; partial sends advance the
    // pointer.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/brevant-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::string path = made;
    static std::string removeAtExit;
    removeAtExit = path;
    // atexit takes a plain function with no captures, which is why the path sits in a static.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return path;
  }();
  return folder;
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty input skips fwrite and leaves an empty file; a failing fclose also counts as failure.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

std::string Exchange(int port, const uint8_t* data, size_t size, int timeoutMs, size_t keep) {
  std::string reply;
  sockaddr_in a = Loopback(port);
  // A busy machine may refuse a connection for a moment (loopback ports in use by others).
  int fd = -1;
  bool connected = false;
  // Up to 20 attempts 100 ms apart, each on a fresh socket after closing the failed one.
  for (int attempt = 0; attempt < 20 && !connected; ++attempt) {
    if (fd >= 0) {
      close(fd);
      usleep(100000);
    }
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return reply;
    SetTimeouts(fd, timeoutMs);
    connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  if (connected) {
    SendAll(fd, reinterpret_cast<const char*>(data), size);
    shutdown(fd, SHUT_WR);
    char buffer[4096];
    for (;;) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      // Bytes past `keep` are still read and dropped, so the server never blocks on sending.
      if (reply.size() < keep) reply.append(buffer, std::min(static_cast<size_t>(n), keep - reply.size()));
    }
  }
  close(fd);
  return reply;
}

ScriptedPeer::ScriptedPeer(bool afterHead) : afterHead_(afterHead) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = Loopback(0);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0) {
    std::perror("ScriptedPeer");
    std::abort();
  }
  socklen_t len = sizeof a;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  // Port 0 makes the system choose; getsockname reads back the chosen port.
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Loop(); });
}

ScriptedPeer::~ScriptedPeer() {
  stop_ = true;
  // Shutting the listener makes the blocked accept4 fail, and Loop then sees stop_.
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

void ScriptedPeer::Serve(const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.assign(reinterpret_cast<const char*>(data), size);
}

void ScriptedPeer::Loop() {
  while (!stop_) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stop_) break;
      continue;
    }
    SetTimeouts(fd, 5000);
    std::string script;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Copied under the lock, so a Serve during a connection affects only later connections.
      script = script_;
    }
    char buffer[4096];
    if (afterHead_) {
      std::string head;
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
    }
    SendAll(fd, script.data(), script.size());
    shutdown(fd, SHUT_WR);
    // Drains until the other side closes, so the peer's remaining sends are consumed.
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    close(fd);
  }
}

}  // namespace fuzz
