#pragma once
// The soak run's clients of brevant's ports (bench_soak): a keep-alive browser
// connection, discovery questions and status requests, over plain sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace soak {

inline int ConnectTcp(const std::string& address, int port, int timeoutMs) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool SendAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

inline bool ReceiveExact(int fd, void* data, size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t k = recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// One keep-alive browser connection: GET `path`, the head, then Content-Length bytes of
// body. True for a 200 whose body holds `expect`; `closed` when the server ended the
// connection (or the reply could not be read).
inline bool HttpGet(int fd, const std::string& host, const std::string& path, const std::string& expect, bool& closed,
             std::string& pending) {
  closed = false;
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
  if (!SendAll(fd, request.data(), request.size())) {
    closed = true;
    return false;
  }
  std::string& reply = pending;
  size_t head = std::string::npos, length = 0;
  char buffer[8192];
  for (;;) {
    if (head == std::string::npos && (head = reply.find("\r\n\r\n")) != std::string::npos) {
      std::string fields = reply.substr(0, head);
      for (char& c : fields) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const size_t at = fields.find("\r\ncontent-length:");
      length = at == std::string::npos ? 0 : std::strtoul(fields.c_str() + at + 17, nullptr, 10);
      if (fields.find("\r\nconnection: close") != std::string::npos) closed = true;
    }
    if (head != std::string::npos && reply.size() >= head + 4 + length) break;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed = true;
      reply.clear();
      return false;
    }
    reply.append(buffer, static_cast<size_t>(n));
  }
  const bool ok = reply.compare(0, 12, "HTTP/1.1 200") == 0 &&
                  reply.find(expect, head + 4) < head + 4 + length;
  reply.erase(0, head + 4 + length);  // whatever follows belongs to the next reply
  return ok;
}

// A discovery question to the status port (UDP); true when "HereIM" came back.
inline bool AskDiscovery(const std::string& address, int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  uint8_t question[64] = {};
  std::memcpy(question, "DODever", 8);
  std::memcpy(question + 8, "WhoRU", 6);
  bool ok = sendto(fd, question, sizeof question, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
            static_cast<ssize_t>(sizeof question);
  if (ok) {
    pollfd p{fd, POLLIN, 0};
    uint8_t answer[256];
    ok = poll(&p, 1, 5000) == 1 && recv(fd, answer, sizeof answer, 0) >= 16 &&
         std::memcmp(answer, "DODever", 8) == 0 && std::memcmp(answer + 8, "HereIM", 7) == 0;
  }
  close(fd);
  return ok;
}

// Status request `request` (one with a two-byte length) on a connection of its own; true
// for a non-empty reply of the announced length.
inline bool AskStatus(const std::string& address, int port, uint8_t request) {
  const int fd = ConnectTcp(address, port, 10000);
  if (fd < 0) return false;
  uint8_t length[2] = {};
  bool ok = SendAll(fd, &request, 1) && ReceiveExact(fd, length, 2);
  const size_t n = ok ? static_cast<size_t>(length[0] | length[1] << 8) : 0;
  std::vector<uint8_t> body(n);
  ok = ok && n > 0 && ReceiveExact(fd, body.data(), n);
  close(fd);
  return ok;
}

}  // namespace soak
