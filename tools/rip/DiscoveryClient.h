#pragma once
// Network discovery: a 64-byte datagram with "DODever" at 0 and "WhoRU" at 8, sent to one
// address or broadcast; every answer with "DODever" at 0 and "HereIM" at 8 carries the
// data-port address text at 16. Replies are collected on the endpoint's handler thread.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/net/HVFsocket.h"

class DiscoveryClient : public HVFsocket {
 public:
  static constexpr int kDatagramBytes = 64;

  struct Reply {
    std::string from;      // "a.b.c.d:port"
    std::string address;   // the data-port address the responder hands out
  };

  DiscoveryClient();
  DiscoveryClient(const DiscoveryClient& other) = default;
  DiscoveryClient* Clone() const override { return new DiscoveryClient(*this); }
  void Run() override;

  // Sends the question to `host`:`port` (255.255.255.255 for a broadcast) and collects the
  // answers for `waitMs` (a unicast question ends at its first answer). False with
  // `error` set when the question could not be sent.
  bool Ask(const std::string& host, int port, bool broadcast, int waitMs, std::vector<Reply>& replies,
           int& ignored, std::string& error);

  // The question datagram, and the parse of an answer (false: not a "HereIM" answer).
  static void Question(uint8_t (&out)[kDatagramBytes]);
  static bool ParseAnswer(const uint8_t* data, int size, std::string& address);

 private:
  // Shared by the object and the copy that runs on the handler thread; guarded by `m`.
  struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Reply> replies;
    int ignored = 0;
  };
  std::shared_ptr<Inbox> inbox_;
};
