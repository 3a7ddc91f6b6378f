/*
 * Asks printers on the network for their data-port address. Ask opens a UDP endpoint, sends the
 * question, then waits on the Inbox condition variable. Meanwhile the handler thread's copy runs
 * Run, which parses each datagram and records it in the shared Inbox. Closing the endpoint ends
 * Run's loop, and Ask then copies the replies and the count of ignored datagrams out under the
 * mutex.
 */
#include "tools/rip/DiscoveryClient.h"

#include <chrono>
#include <cstring>

namespace {
constexpr char kSignature[] = "DODever";
constexpr char kQuestion[] = "WhoRU";
constexpr char kAnswer[] = "HereIM";
constexpr int kAddressOffset = 16;
}  // namespace

DiscoveryClient::DiscoveryClient() : inbox_(std::make_shared<Inbox>()) {}

void DiscoveryClient::Question(uint8_t (&out)[kDatagramBytes]) {
  std::memset(out, 0, sizeof(out));
  // sizeof includes the NUL, so each text keeps its terminator and the rest of the datagram stays
  // zero.
  std::memcpy(out, kSignature, sizeof(kSignature));
  std::memcpy(out + 8, kQuestion, sizeof(kQuestion));
}

bool DiscoveryClient::ParseAnswer(const uint8_t* data, int size, std::string& address) {
  if (size < kAddressOffset + 1) return false;
  const char* text = reinterpret_cast<const char*>(data);
  // Comparing 8 bytes against a 7-character constant also requires the NUL after the signature,
  // and a NUL right after "HereIM".
  if (strncmp(text, kSignature, 8) != 0 || strncmp(text + 8, kAnswer, 8) != 0) return false;
  // strnlen is bounded by the datagram's end, so an address without a NUL stops at the last
  // received byte.
  address.assign(text + kAddressOffset, strnlen(text + kAddressOffset, static_cast<size_t>(size - kAddressOffset)));
  return true;
}

void DiscoveryClient::Run() {
  uint8_t buf[kDatagramBytes + 1];
  for (;;) {
    HVFpeer peer;
    int n = ReceiveFrom(peer, buf, kDatagramBytes);
    if (n <= 0) break;  // closed (or an empty datagram, which no responder sends)
    std::string address;
    bool ok = ParseAnswer(buf, n, address);
    std::lock_guard<std::mutex> lk(inbox_->m);
    if (ok) {
      inbox_->replies.push_back({peer.Ip() + ":" + std::to_string(peer.Port()), address});
    } else {
      ++inbox_->ignored;
    }
    inbox_->cv.notify_all();
  }
}

bool DiscoveryClient::Ask(const std::string& host, int port, bool broadcast, int waitMs,
                          std::vector<Reply>& replies, int& ignored, std::string& error) {
  const std::string target = broadcast ? "255.255.255.255" : host;
  HVFpeer to;
  if (!to.Set(target.c_str(), port)) {
    error = "\"" + target + "\" is not an IPv4 address";
    return false;
  }
  if (!OpenUDP("brevant-rip", 0, false, "0.0.0.0")) {
    error = "no UDP endpoint could be opened";
    return false;
  }
  uint8_t question[kDatagramBytes];
  Question(question);
  if (SendTo(to, question, kDatagramBytes) != kDatagramBytes) {
    int err = LastError();
    error = "the question could not be sent to " + target + ":" + std::to_string(port);
    if (err != 0) error += std::string(": ") + std::strerror(err);
    Close();
    return false;
  }
  {
    std::unique_lock<std::mutex> lk(inbox_->m);
    // A broadcast's predicate is always false, so it waits the full `waitMs` to hear every
    // responder. A unicast question returns at its first reply.
    inbox_->cv.wait_for(lk, std::chrono::milliseconds(waitMs), [&] { return !broadcast && !inbox_->replies.empty(); });
  }
  Close();  // ends the handler thread
  std::lock_guard<std::mutex> lk(inbox_->m);
  replies = inbox_->replies;
  ignored = inbox_->ignored;
  return true;
}
