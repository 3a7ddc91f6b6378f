#pragma once
// A scripted printer controller for tests of the printer link and the RIP channels: a
// status port answering numbered requests from a table, and a control port serving both
// the control link ("bv_connect": update records until the test drops the link) and
// relayed command words (recorded, answered with a reply byte). It listens on loopback,
// on three consecutive ports (data, status, control) found free at construction.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/net/HVFsocket.h"
#include "framework/platform/Sockets.h"

namespace fake {

// True when `port` can be bound on `ip` (TCP, and UDP when `udp`) just now.
inline bool PortFree(const char* ip, int port, bool udp) {
  for (int kind = 0; kind < (udp ? 2 : 1); ++kind) {
    platform::SocketHandle s = kind == 0 ? platform::CreateTcpSocket() : platform::CreateUdpSocket();
    if (s == platform::kNoSocket) return false;
    platform::Endpoint at;
    platform::ParseIPv4(ip, at.ip);
    at.port = static_cast<uint16_t>(port);
    bool ok = platform::BindSocket(s, at);
    platform::CloseSocket(s);
    if (!ok) return false;
  }
  return true;
}

// A base B such that B, B+1 and B+2 are free on `ip` (B+1 also for UDP).
inline int FreePortBase(const char* ip) {
  static std::atomic<int> next{20000 + static_cast<int>(::getpid() % 2000) * 10};
  for (int tries = 0; tries < 2000; ++tries) {
    int base = next.fetch_add(3);
    if (base > 60000) next.store(20000), base = next.fetch_add(3);
    if (PortFree(ip, base, false) && PortFree(ip, base + 1, true) && PortFree(ip, base + 2, false)) return base;
  }
  return 0;
}

// 52-byte print-mode records, as the printer's "XR_PRINTMODE_LIST" reply holds them.
inline std::vector<uint8_t> ModeList(const std::vector<std::pair<char, std::string>>& modes) {
  std::vector<uint8_t> out(modes.size() * 52, 0);
  for (size_t i = 0; i < modes.size(); ++i) {
    out[i * 52] = static_cast<uint8_t>(modes[i].first);
    std::memcpy(&out[i * 52 + 1], modes[i].second.data(), std::min<size_t>(modes[i].second.size(), 38));
    out[i * 52 + 40] = 0x58;  // 600 dpi
    out[i * 52 + 41] = 0x02;
    out[i * 52 + 44] = 3;
  }
  return out;
}

// A 256-byte "XR_BREVANT_INFO" reply.
inline std::vector<uint8_t> BrevantInfo(const char* ip, const char* mask, uint16_t maxWidth) {
  std::vector<uint8_t> out(256, 0);
  std::strncpy(reinterpret_cast<char*>(&out[0]), ip, 31);
  std::strncpy(reinterpret_cast<char*>(&out[32]), mask, 31);
  out[130] = static_cast<uint8_t>(maxWidth & 0xFF);
  out[131] = static_cast<uint8_t>(maxWidth >> 8);
  return out;
}

struct State {
  std::mutex m;  // guards everything below
  std::condition_variable cv;
  std::map<int, std::vector<uint8_t>> replies;  // request number -> reply body
  std::vector<int> requests;                    // every request number asked, in order
  std::vector<std::string> words;               // relayed command words
  std::vector<std::string> names;               // copyfile names received
  std::vector<uint8_t> data;                    // bytes of the last copyfile / fw_update
  std::string date;                             // last set_date text
  uint8_t reply = 1;                            // reply byte to relayed commands
  int links = 0;                                // control links announced so far
  int openLinks = 0;                            // control links open now
  std::string version;                          // version of the last announcement
  uint8_t linkState = 2;                        // sent in every update record
  std::string name = "Fake printer";
  int dropGeneration = 0;                       // raising it ends every open control link
  bool stop = false;

  template <class Pred>
  bool WaitFor(Pred pred, int seconds = 20) {
    std::unique_lock<std::mutex> lk(m);
    return cv.wait_for(lk, std::chrono::seconds(seconds), pred);
  }
  void Notify() { cv.notify_all(); }
};

inline bool ReceiveSome(HVFsocket& s, void* buffer, int length, State& st) {
  // Short time-outs let a served connection notice that the printer is stopping.
  auto* out = static_cast<uint8_t*>(buffer);
  int got = 0;
  while (got < length) {
    int r = s.Receive(out + got, length - got, false);
    if (r < 0) return false;
    if (r == 0) {
      std::lock_guard<std::mutex> lk(st.m);
      if (st.stop) return false;
      continue;
    }
    got += r;
  }
  return true;
}

class StatusPort : public HVFsocket {
 public:
  explicit StatusPort(std::shared_ptr<State> st) : st_(std::move(st)) {}
  StatusPort(const StatusPort&) = default;
  HVFsocket* Clone() const override { return new StatusPort(*this); }
  void Run() override {
    SetReceiveTimeout(50);
    for (;;) {
      uint8_t request;
      if (!ReceiveSome(*this, &request, 1, *st_)) return;
      std::vector<uint8_t> body;
      {
        std::lock_guard<std::mutex> lk(st_->m);
        st_->requests.push_back(request);
        auto it = st_->replies.find(request);
        if (it == st_->replies.end()) {
          st_->Notify();
          return;  // an unscripted request: the printer hangs up
        }
        body = it->second;
        st_->Notify();
      }
      int field = request == 3 ? 4 : 2;
      std::vector<uint8_t> out(static_cast<size_t>(field));
      for (int i = 0; i < field; ++i) out[i] = static_cast<uint8_t>(body.size() >> (8 * i));
      out.insert(out.end(), body.begin(), body.end());
      if (Send(out.data(), static_cast<int>(out.size())) != static_cast<int>(out.size())) return;
    }
  }

 private:
  std::shared_ptr<State> st_;
};

class ControlPort : public HVFsocket {
 public:
  explicit ControlPort(std::shared_ptr<State> st) : st_(std::move(st)) {}
  ControlPort(const ControlPort&) = default;
  HVFsocket* Clone() const override { return new ControlPort(*this); }
  void Run() override {
    SetReceiveTimeout(50);
    char word[17] = {};
    if (!ReceiveSome(*this, word, 16, *st_)) return;
    if (std::strncmp(word, "bv_connect", 16) == 0) return Link();
    do {
      if (!Command(word)) return;
      std::memset(word, 0, sizeof word);
    } while (ReceiveSome(*this, word, 16, *st_));
  }

 private:
  void Link() {
    char version[17] = {};
    if (!ReceiveSome(*this, version, 16, *st_)) return;
    uint8_t record[256] = {};
    int generation;
    {
      std::lock_guard<std::mutex> lk(st_->m);
      st_->version = version;
      ++st_->links;
      ++st_->openLinks;
      generation = st_->dropGeneration;
      record[128] = st_->linkState;
      std::strncpy(reinterpret_cast<char*>(record + 96), st_->name.c_str(), 32);
      st_->Notify();
    }
    Send(record, 256);
    std::unique_lock<std::mutex> lk(st_->m);
    st_->cv.wait(lk, [&] { return st_->stop || st_->dropGeneration != generation; });
    --st_->openLinks;
    st_->Notify();
  }

  bool Command(const char* word) {
    uint8_t reply;
    {
      std::lock_guard<std::mutex> lk(st_->m);
      st_->words.emplace_back(word, strnlen(word, 16));
      reply = st_->reply;
      st_->Notify();
    }
    auto takeData = [&](uint32_t length) {
      std::vector<uint8_t> d(length);
      if (length && !ReceiveSome(*this, d.data(), static_cast<int>(length), *st_)) return false;
      std::lock_guard<std::mutex> lk(st_->m);
      st_->data = d;
      st_->Notify();
      return true;
    };
    if (std::strncmp(word, "fw_update", 9) == 0) {
      uint32_t length;
      if (!ReceiveSome(*this, &length, 4, *st_) || !takeData(length)) return false;
      Send(&reply, 1);
      return false;
    }
    if (std::strncmp(word, "bv_update", 9) == 0) return Send(&reply, 1) == 1;
    if (std::strncmp(word, "copyfile", 8) == 0) {
      if (Send(&reply, 1) != 1) return false;
      char name[65] = {};
      uint32_t length;
      if (!ReceiveSome(*this, name, 64, *st_) || !ReceiveSome(*this, &length, 4, *st_)) return false;
      {
        std::lock_guard<std::mutex> lk(st_->m);
        st_->names.push_back(name);
      }
      if (!takeData(length)) return false;
      return Send(&reply, 1) == 1;
    }
    if (std::strncmp(word, "set_date", 8) == 0) {
      if (Send(&reply, 1) != 1) return false;
      char date[17] = {};
      if (!ReceiveSome(*this, date, 16, *st_)) return false;
      {
        std::lock_guard<std::mutex> lk(st_->m);
        st_->date = date;
      }
      return Send(&reply, 1) == 1;
    }
    return Send(&reply, 1) == 1;
  }

  std::shared_ptr<State> st_;
};

// The scripted printer: listens at `ip` on base, base + 1 and base + 2.
class Printer {
 public:
  explicit Printer(const char* ip = "127.0.0.2") : ip_(ip), state(std::make_shared<State>()) {
    state->replies[1] = std::vector<uint8_t>(64, 0);
    state->replies[1][0] = 5;  // not ready
    state->replies[5] = ModeList({{'A', "Mode A"}, {'B', "Mode B"}, {'D', "Ds draft"}});
    state->replies[6] = {'U', 'Y', 'O'};
    state->replies[7] = BrevantInfo("127.0.0.3", "255.0.0.0", 1600);
    status_ = std::make_unique<StatusPort>(state);
    control_ = std::make_unique<ControlPort>(state);
    for (int tries = 0; tries < 20 && !open_; ++tries) {
      base = FreePortBase(ip);
      open_ = status_->Listen("FakeStatus", base + 1, true, false, ip) &&
              control_->Listen("FakeControl", base + 2, true, false, ip);
    }
  }
  ~Printer() { Stop(); }
  void Stop() {
    {
      std::lock_guard<std::mutex> lk(state->m);
      state->stop = true;
      state->Notify();
    }
    status_->Close();
    control_->Close();
  }
  bool open() const { return open_; }
  // Ends every control link that is open now.
  void DropLinks() {
    std::lock_guard<std::mutex> lk(state->m);
    ++state->dropGeneration;
    state->Notify();
  }
  const char* ip() const { return ip_; }
  int statusPort() const { return base + 1; }
  int controlPort() const { return base + 2; }

  int base = 0;

 private:
  const char* ip_;
  bool open_ = false;

 public:
  std::shared_ptr<State> state;

 private:
  std::unique_ptr<StatusPort> status_;
  std::unique_ptr<ControlPort> control_;
};

}  // namespace fake
