/*
 * Wraps the Linux IPv4 socket calls. Endpoint is converted to and from sockaddr_in at each call,
 * and interrupted calls (EINTR) are repeated in place. RecvSome, SendSome and SendPieces report
 * EWOULDBLOCK as EAGAIN, so a time-out compares equal to SocketErrorTimedOut. Sends pass
 * MSG_NOSIGNAL, and descriptors are created close-on-exec. ConnectWithin bounds a connect with
 * non-blocking mode and poll, SendPieces gathers buffers into sendmsg, and RandomBytes draws from
 * getrandom.
 */
#include "framework/platform/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/platform/Time.h"

namespace platform {

namespace {

sockaddr_in ToSockaddr(const Endpoint& e) {
  sockaddr_in a;
  // Clears sin_zero and any padding before the fields are set.
  std::memset(&a, 0, sizeof(a));
  a.sin_family = AF_INET;
  a.sin_port = htons(e.port);
  // The address bytes are already in network order and are copied as they stand; only the port is
  // swapped.
  std::memcpy(&a.sin_addr.s_addr, e.ip, 4);
  return a;
}

Endpoint FromSockaddr(const sockaddr_in& a) {
  Endpoint e;
  std::memcpy(e.ip, &a.sin_addr.s_addr, 4);
  e.port = ntohs(a.sin_port);
  return e;
}

bool SetTimeout(SocketHandle s, int option, int ms) {
  timeval tv;
  // A non-positive ms leaves both fields zero, which the socket takes as no limit; e.g. 2500 gives
  // 2 s and 500000 µs.
  tv.tv_sec = ms > 0 ? ms / 1000 : 0;
  tv.tv_usec = ms > 0 ? (ms % 1000) * 1000 : 0;
  return setsockopt(s, SOL_SOCKET, option, &tv, sizeof(tv)) == 0;
}

bool SetBlocking(SocketHandle s, bool blocking) {
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) return false;
  // Only O_NONBLOCK changes; the other status flags are written back as read.
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(s, F_SETFL, flags) == 0;
}

}  // namespace

int SocketErrorTimedOut() { return EAGAIN; }
int SocketErrorReset() { return ECONNRESET; }
int SocketErrorInvalid() { return EINVAL; }
int LastSocketError() { return errno; }

bool ParseIPv4(const char* text, uint8_t out[4]) {
  if (!text || !*text) {
    std::memset(out, 0, 4);
    return true;
  }
  in_addr a;
  if (inet_pton(AF_INET, text, &a) != 1) return false;
  std::memcpy(out, &a.s_addr, 4);
  return true;
}

std::string FormatIPv4(const uint8_t ip[4]) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
  return buf;
}

SocketHandle CreateTcpSocket() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  return s < 0 ? kNoSocket : s;
}

SocketHandle CreateUdpSocket() {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return s < 0 ? kNoSocket : s;
}

void CloseSocket(SocketHandle s) {
  if (s == kNoSocket) return;
  // close() is not retried on EINTR: on Linux the descriptor is released either way.
  int saved = errno;
  ::close(s);
  errno = saved;
}

void ShutdownSocket(SocketHandle s) {
  if (s == kNoSocket) return;
  int saved = errno;
  ::shutdown(s, SHUT_RDWR);  // ENOTCONN on unconnected UDP sockets still wakes readers
  errno = saved;
}

int ConnectWithin(SocketHandle s, const Endpoint& to, uint32_t limitMs) {
  sockaddr_in a = ToSockaddr(to);
  // Non-blocking mode lets connect return at once, so the wait can be bounded by poll.
  if (!SetBlocking(s, false)) return errno;
  int r = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  int err = r == 0 ? 0 : errno;
  // On EINTR the attempt also goes on in the background, so it is waited for like EINPROGRESS.
  if (err == EINPROGRESS || err == EINTR) {
    // Millisecond ticks, e.g. limitMs 3000 at tick 10000 gives deadline 13000.
    uint64_t deadline = TickCount64() + limitMs;
    for (;;) {
      uint64_t now = TickCount64();
      if (now >= deadline) {
        err = ETIMEDOUT;
        break;
      }
      pollfd p{s, POLLOUT, 0};
      int n = ::poll(&p, 1, static_cast<int>(deadline - now));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = errno;
        break;
      }
      if (n == 0) continue;  // deadline check above ends the wait
      socklen_t len = sizeof(err);
      // Writable means the attempt has ended; SO_ERROR holds its result, 0 when connected.
      if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      break;
    }
  }
  // Blocking mode is restored whatever the outcome, and errno is set last so that LastSocketError
  // matches the return value.
  SetBlocking(s, true);
  errno = err;
  return err;
}

bool BindSocket(SocketHandle s, const Endpoint& at) {
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a = ToSockaddr(at);
  return ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
}

bool ListenSocket(SocketHandle s, int backlog) { return ::listen(s, backlog) == 0; }

SocketHandle AcceptSocket(SocketHandle s, Endpoint& peer) {
  for (;;) {
    sockaddr_in a;
    socklen_t len = sizeof(a);
    int c = ::accept4(s, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
    if (c >= 0) {
      peer = FromSockaddr(a);
      return c;
    }
    // Only interruptions are retried; any other error stays in errno for IsTransientAcceptError to
    // judge.
    if (errno != EINTR) return kNoSocket;
  }
}

bool IsTransientAcceptError(int error) {
  // Linux hands pending network errors of the new connection to accept (accept(2)).
  switch (error) {
    case ECONNABORTED: case EPROTO: case ENETDOWN: case ENOPROTOOPT: case EHOSTDOWN:
    case ENONET: case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH: case EPERM:
      return true;
    default:
      // Shortages of descriptors, buffers or memory also count as transient.
      return IsResourceAcceptError(error);
  }
}

bool IsResourceAcceptError(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

long RecvSome(SocketHandle s, void* buffer, size_t length) {
  for (;;) {
    long r = ::recv(s, buffer, length, 0);
    if (r < 0 && errno == EINTR) continue;
    // EWOULDBLOCK is reported as EAGAIN, the value SocketErrorTimedOut returns.
    if (r < 0 && errno == EWOULDBLOCK) errno = EAGAIN;
    return r;
  }
}

long SendSome(SocketHandle s, const void* data, size_t length) {
  for (;;) {
    long r = ::send(s, data, length, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == EWOULDBLOCK) errno = EAGAIN;
    return r;
  }
}

bool SendPieces(SocketHandle s, const SendPiece* pieces, size_t count) {
  // iov holds up to kMaxSendPieces non-empty pieces at a time; empty pieces are skipped.
  iovec iov[kMaxSendPieces];
  size_t next = 0;          // the first piece not yet in iov
  size_t first = 0, n = 0;  // iov[first..n) is still to go
  for (;;) {
    // When a batch is used up, the next is loaded; e.g. 1500 non-empty pieces go as 1024 and then
    // 476.
    if (first == n) {
      if (next == count) return true;
      first = 0;
      n = 0;
      for (; next < count && n < kMaxSendPieces; ++next)
        if (pieces[next].size > 0) iov[n++] = {const_cast<void*>(pieces[next].data), pieces[next].size};
      // A batch of only empty pieces is not sent; the loop loads the next batch or returns true.
      if (n == 0) continue;
    }
    msghdr m{};
    m.msg_iov = iov + first;
    m.msg_iovlen = n - first;
    ssize_t sent = ::sendmsg(s, &m, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // Zero bytes sent is taken as failure, so the loop cannot spin without progress.
    if (sent <= 0) {
      if (sent < 0 && errno == EWOULDBLOCK) errno = EAGAIN;
      return false;
    }
    // Fully sent pieces are dropped and the first partly sent one is advanced: with pieces of 100
    // and 200 bytes and 150 sent, the second starts 50 bytes in with 150 left.
    for (; first < n && static_cast<size_t>(sent) >= iov[first].iov_len; ++first)
      sent -= static_cast<ssize_t>(iov[first].iov_len);
    if (first < n) {
      iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + sent;
      iov[first].iov_len -= static_cast<size_t>(sent);
    }
  }
}

long RecvFromSome(SocketHandle s, void* buffer, size_t length, Endpoint& from) {
  for (;;) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    socklen_t len = sizeof(a);
    long r = ::recvfrom(s, buffer, length, 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (r < 0 && errno == EINTR) continue;
    // from changes only when a datagram arrived; on error it keeps its old value.
    if (r >= 0) from = FromSockaddr(a);
    return r;
  }
}

long SendToSome(SocketHandle s, const void* data, size_t length, const Endpoint& to) {
  sockaddr_in a = ToSockaddr(to);
  for (;;) {
    long r = ::sendto(s, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

bool SetBroadcast(SocketHandle s, bool on) {
  int v = on ? 1 : 0;
  return setsockopt(s, SOL_SOCKET, SO_BROADCAST, &v, sizeof(v)) == 0;
}

bool SetRecvTimeoutMs(SocketHandle s, int ms) { return SetTimeout(s, SO_RCVTIMEO, ms); }
bool SetSendTimeoutMs(SocketHandle s, int ms) { return SetTimeout(s, SO_SNDTIMEO, ms); }

bool SetSendBufferBytes(SocketHandle s, int bytes) {
  return setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes)) == 0;
}

bool SetCongestionControl(SocketHandle s, const char* name) {
  // A null name fails without a system call; the length passed excludes the NUL.
  return name && setsockopt(s, IPPROTO_TCP, TCP_CONGESTION, name, static_cast<socklen_t>(std::strlen(name))) == 0;
}

bool LocalEndpoint(SocketHandle s, Endpoint& out) {
  sockaddr_in a;
  socklen_t len = sizeof(a);
  // kNoSocket is refused before any system call.
  if (s == kNoSocket || getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return false;
  out = FromSockaddr(a);
  return true;
}

bool PeerEndpoint(SocketHandle s, Endpoint& out) {
  sockaddr_in a;
  socklen_t len = sizeof(a);
  if (s == kNoSocket || getpeername(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return false;
  out = FromSockaddr(a);
  return true;
}

bool RandomBytes(void* out, size_t size) {
  auto* p = static_cast<uint8_t*>(out);
  while (size > 0) {
    // getrandom may return fewer bytes than asked, so the loop goes on from where it stopped.
    ssize_t r = getrandom(p, size, 0);
    if (r < 0 && errno == EINTR) continue;
    // Zero is treated as failure too, so the loop always ends.
    if (r <= 0) return false;
    p += r;
    size -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace platform
