#pragma once
// A browser stand-in for the HTTP tests: one loopback connection that sends raw request
// bytes and reads replies (head and Content-Length body), plus a fake web server standing
// in for the printer's.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "framework/net/HVFsocket.h"

struct WebReply {
  bool ok = false;        // a whole reply arrived
  std::string head;       // status line and headers, with the blank line
  std::string body;
  int status = 0;

  std::string Header(const char* name) const {
    std::string key = std::string("\r\n") + name + ": ";
    size_t at = head.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return head.substr(at, head.find("\r\n", at) - at);
  }
};

class WebClient {
 public:
  explicit WebClient(int port, int timeoutMs = 10000) {
    socket_.SetReceiveTimeout(timeoutMs);
    connected_ = socket_.Connect("WebClient", "127.0.0.1", port, 2, false);
  }
  bool connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return socket_.Send(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  }
  // One reply: the head up to the blank line, then Content-Length bytes (none for the
  // reply to a HEAD request, `headOnly`).
  WebReply Read(bool headOnly = false) {
    WebReply r;
    while (r.head.size() < 4 || r.head.compare(r.head.size() - 4, 4, "\r\n\r\n") != 0) {
      char c;
      if (socket_.Receive(&c, 1, true) != 1) return r;
      r.head += c;
      if (r.head.size() > 100000) return r;
    }
    if (r.head.size() > 9) r.status = std::atoi(r.head.c_str() + 9);
    std::string length = r.Header("Content-Length");
    size_t n = length.empty() || headOnly ? 0 : std::strtoul(length.c_str(), nullptr, 10);
    r.body.resize(n);
    if (n > 0 && socket_.Receive(r.body.data(), static_cast<int>(n), true) != static_cast<int>(n)) return r;
    r.ok = true;
    return r;
  }
  WebReply Get(const std::string& path, const std::string& extraHeaders = "") {
    if (!Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n")) return WebReply();
    return Read();
  }
  // True when the server has closed the connection (nothing more arrives).
  bool Closed() {
    char c;
    return socket_.Receive(&c, 1, true) < 0;
  }

 private:
  HVFsocket socket_;
  bool connected_ = false;
};

// A web server that answers every request with a fixed reply and records what it got.
class FakeWebServer : public HVFsocket {
 public:
  struct Shared {
    std::mutex m;
    std::vector<std::string> requests;  // guarded by m
    std::atomic<int> connections{0};
    std::string reply;
    std::string headReply;         // the reply to HEAD requests, when not empty (guarded by m)
    bool closeAfterReply = false;  // like a server that does not keep connections
    bool silent = false;           // reads requests and never answers
  };
  explicit FakeWebServer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  FakeWebServer(const FakeWebServer& o) : HVFsocket(o), shared_(o.shared_) {}
  HVFsocket* Clone() const override { return new FakeWebServer(*this); }
  void Run() override {
    ++shared_->connections;
    for (;;) {
      std::string request;
      while (request.size() < 4 || request.compare(request.size() - 4, 4, "\r\n\r\n") != 0) {
        char c;
        if (Receive(&c, 1, true) != 1) return;
        request += c;
      }
      std::string reply;
      {
        std::lock_guard<std::mutex> lk(shared_->m);
        shared_->requests.push_back(request);
        bool head = request.compare(0, 5, "HEAD ") == 0 && !shared_->headReply.empty();
        reply = head ? shared_->headReply : shared_->reply;
      }
      if (shared_->silent) continue;
      if (Send(reply.data(), static_cast<int>(reply.size())) < 0) return;
      if (shared_->closeAfterReply) return;
    }
  }

 private:
  std::shared_ptr<Shared> shared_;
};
