#include "framework/net/HVFsocket.h"
#include "framework/net/HVFsendGather.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/HVFlog.h"
#include "framework/platform/Sockets.h"
#include "framework/platform/Time.h"
#include "tests/support/WaitUntil.h"

namespace {

const char* kLoopback = "127.0.0.1";

// Lines written to `channel` of the process log since `since` (a WriteCount value).
std::vector<std::string> LogLines(int channel, uint32_t since) {
  std::vector<std::string> out;
  uint32_t end = theLog().WriteCount();
  for (uint32_t n = since; n != end; ++n) {
    const HVFlog::Entry& e = theLog().EntryAt(n);
    if (e.channel == channel) out.emplace_back(e.text);
  }
  return out;
}

// A port on 127.0.0.1 where nothing listens: connections to it are refused.
int RefusingPort() {
  HVFsocket probe;
  EXPECT_TRUE(probe.Listen("T-Probe", 0, true, false, kLoopback));
  int port = probe.LocalPort();
  probe.Close();
  return port;
}

// Shared record of what the test servers' connections did.
struct Record {
  std::mutex m;
  std::condition_variable cv;
  int active = 0;
  int maxActive = 0;
  int runs = 0;
  std::vector<std::string> received;
};

// Test server: each connection reads one line-less message of up to 64 bytes at a time
// until the peer closes, recording how many connections run at once.
class RecordingServer : public HVFsocket {
 public:
  explicit RecordingServer(Record* r) : record_(r) {}
  RecordingServer(const RecordingServer&) = default;
  RecordingServer* Clone() const override { return new RecordingServer(*this); }
  void Run() override {
    {
      std::lock_guard<std::mutex> lk(record_->m);
      ++record_->runs;
      record_->maxActive = std::max(record_->maxActive, ++record_->active);
      record_->cv.notify_all();
    }
    char buf[64];
    for (;;) {
      int n = Receive(buf, sizeof(buf), false);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lk(record_->m);
      record_->received.emplace_back(buf, static_cast<size_t>(n));
      record_->cv.notify_all();
    }
    std::lock_guard<std::mutex> lk(record_->m);
    --record_->active;
    record_->cv.notify_all();
  }

 private:
  Record* record_;
};

// A connected pair: `client` (an HVFsocket) and the server side handed to `onAccept`.
class Pair {
 public:
  // The server side runs `serve` with its socket; the pair waits until it has started.
  explicit Pair(std::function<void(HVFsocket&)> serve) : serve_(std::move(serve)) {
    server_ = std::make_unique<Server>(this);
    EXPECT_TRUE(server_->Listen("T-Pair", 0, true, false, kLoopback));
    EXPECT_TRUE(client.Connect("T-PairClient", kLoopback, server_->LocalPort(), 2, false));
  }
  ~Pair() {
    client.Close();
    WaitUntil([this] { return done_.load(); });
    server_->Close();
  }
  bool ServerDone() { return WaitUntil([this] { return done_.load(); }); }
  HVFsocket client;

 private:
  class Server : public HVFsocket {
   public:
    explicit Server(Pair* p) : pair_(p) {}
    Server(const Server&) = default;
    Server* Clone() const override { return new Server(*this); }
    void Run() override {
      pair_->serve_(*this);
      pair_->done_ = true;
    }
    Pair* pair_;
  };
  std::function<void(HVFsocket&)> serve_;
  std::atomic<bool> done_{false};
  std::unique_ptr<Server> server_;
};

}  // namespace

TEST(HVFsocket, ConnectRetriesWithAttemptLinesUntilTimeout) {
  int port = RefusingPort();
  HVFsocket s;
  uint32_t since = theLog().WriteCount();
  uint64_t t0 = platform::TickCount64();
  EXPECT_FALSE(s.Connect("T-Refused", kLoopback, port, 2, true));
  uint64_t spent = platform::TickCount64() - t0;
  EXPECT_FALSE(s.IsConnected());
  EXPECT_GE(spent, 1000u);  // a time-out of 2 s is not given up within the first second

  std::vector<std::string> lines = LogLines(s.LogChannel(), since);
  ASSERT_GE(lines.size(), 3u);  // at least two attempts and the failure
  std::string target = std::string(kLoopback) + ":" + std::to_string(port);
  EXPECT_EQ(lines.front(), "connecting to " + target);
  EXPECT_EQ(lines.back(), "connect " + target + " failed error code 111");  // ECONNREFUSED
  bool sawElapsed = false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    if (lines[i] == "connecting to " + target + " (elapsed time 1/2)") sawElapsed = true;
    else EXPECT_EQ(lines[i], "connecting to " + target) << i;
  }
  EXPECT_TRUE(sawElapsed);
}

TEST(HVFsocket, ConnectRejectsAddressTextAtOnce) {
  HVFsocket s;
  uint32_t since = theLog().WriteCount();
  EXPECT_FALSE(s.Connect("T-BadIp", "4.1.1", 9100, 0, true));  // time-out 0 would retry for ever
  std::vector<std::string> lines = LogLines(s.LogChannel(), since);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "connect 4.1.1:9100 failed error code 22");
}

TEST(HVFsocket, ListenerLogsAcceptedConnectionsAndClientLogsConnect) {
  Record rec;
  RecordingServer server(&rec);
  uint32_t since = theLog().WriteCount();
  ASSERT_TRUE(server.Listen("T-Logged", 0, true, true, kLoopback));
  HVFsocket client;
  ASSERT_TRUE(client.Connect("T-LoggedClient", kLoopback, server.LocalPort(), 0, true));
  EXPECT_TRUE(client.IsConnected());
  ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> lk(rec.m); return rec.runs == 1; }));
  client.Close();
  EXPECT_FALSE(client.IsConnected());
  ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> lk(rec.m); return rec.active == 0; }));
  server.Close();

  std::vector<std::string> sl = LogLines(server.LogChannel(), since);
  ASSERT_GE(sl.size(), 4u);
  EXPECT_EQ(sl[0], "waiting connection...");
  EXPECT_EQ(sl[1], "connection accepted  from 127.0.0.1");
  EXPECT_EQ(sl[2], "accept() failed");
  EXPECT_EQ(sl[3], "Disconnected");
  std::vector<std::string> cl = LogLines(client.LogChannel(), since);
  ASSERT_EQ(cl.size(), 3u);
  EXPECT_EQ(cl[0].rfind("connecting to 127.0.0.1:", 0), 0u);
  EXPECT_EQ(cl[1].rfind("connected to 127.0.0.1:", 0), 0u);
  EXPECT_EQ(cl[2], "Disconnected");
}

TEST(HVFsocket, ServesConnectionsOneAfterAnotherOrConcurrently) {
  for (bool perConnection : {false, true}) {
    SCOPED_TRACE(perConnection ? "thread per connection" : "serial");
    Record rec;
    RecordingServer server(&rec);
    ASSERT_TRUE(server.Listen("T-Serve", 0, perConnection, false, kLoopback));
    HVFsocket a, b;
    ASSERT_TRUE(a.Connect("T-A", kLoopback, server.LocalPort(), 2, false));
    ASSERT_TRUE(b.Connect("T-B", kLoopback, server.LocalPort(), 2, false));
    ASSERT_EQ(a.Send("first", 0), 5);
    ASSERT_EQ(b.Send("second", 0), 6);
    {
      std::unique_lock<std::mutex> lk(rec.m);
      if (perConnection) {
        ASSERT_TRUE(rec.cv.wait_for(lk, std::chrono::seconds(5), [&] { return rec.received.size() == 2; }));
        EXPECT_EQ(rec.maxActive, 2);
      } else {
        ASSERT_TRUE(rec.cv.wait_for(lk, std::chrono::seconds(5), [&] { return rec.received.size() == 1; }));
        lk.unlock();
        platform::SleepMs(100);  // the second client waits until the first Run returns
        lk.lock();
        EXPECT_EQ(rec.received.size(), 1u);
        EXPECT_EQ(rec.received[0], "first");
        lk.unlock();
        a.Close();
        lk.lock();
        ASSERT_TRUE(rec.cv.wait_for(lk, std::chrono::seconds(5), [&] { return rec.received.size() == 2; }));
        EXPECT_EQ(rec.received[1], "second");
        EXPECT_EQ(rec.maxActive, 1);
      }
    }
    a.Close();
    b.Close();
    ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> lk(rec.m); return rec.active == 0; }));
    server.Close();
  }
}

TEST(HVFsocket, CloseEndsListenerPromptlyEvenWhileServingAndFreesThePort) {
  Record rec;
  RecordingServer server(&rec);
  ASSERT_TRUE(server.Listen("T-Reopen", 0, false, false, kLoopback));
  int port = server.LocalPort();
  HVFsocket client;
  ASSERT_TRUE(client.Connect("T-Hold", kLoopback, port, 2, false));
  ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> lk(rec.m); return rec.active == 1; }));
  uint64_t t0 = platform::TickCount64();
  server.Close();  // the connection on the accept thread is ended with it
  EXPECT_LT(platform::TickCount64() - t0, static_cast<uint64_t>(HVFsocket::kStopWaitMs));
  EXPECT_EQ(rec.active, 0);
  EXPECT_FALSE(server.IsOpen());
  char c;
  EXPECT_EQ(client.Receive(&c, 1, true), -1);
  ASSERT_TRUE(server.Listen("T-Reopen", port, true, false, kLoopback));
  EXPECT_EQ(server.LocalPort(), port);
}

namespace {
// Closes its own listener from the connection it serves (as an update that ends the
// program does), then reports how long Close took.
class SelfClosingServer : public HVFsocket {
 public:
  SelfClosingServer() = default;
  SelfClosingServer(const SelfClosingServer&) = default;
  SelfClosingServer* Clone() const override { return new SelfClosingServer(*this); }
  void Run() override {
    uint64_t t0 = platform::TickCount64();
    owner->Close();
    closeMs = static_cast<int64_t>(platform::TickCount64() - t0);
  }
  static inline SelfClosingServer* owner = nullptr;
  static inline std::atomic<int64_t> closeMs{-1};
};
}  // namespace

TEST(HVFsocket, ListenerClosedFromItsServedConnectionDoesNotWaitForItself) {
  SelfClosingServer server;
  SelfClosingServer::owner = &server;
  ASSERT_TRUE(server.Listen("T-SelfClose", 0, false, false, kLoopback));
  HVFsocket client;
  ASSERT_TRUE(client.Connect("T-SelfCloseClient", kLoopback, server.LocalPort(), 2, false));
  ASSERT_TRUE(WaitUntil([] { return SelfClosingServer::closeMs.load() >= 0; }));
  EXPECT_LT(SelfClosingServer::closeMs.load(), static_cast<int64_t>(HVFsocket::kStopWaitMs));
  EXPECT_FALSE(server.IsOpen());
  client.Close();
  platform::SleepMs(20);  // the detached accept thread ends on its own
}

TEST(HVFsocket, ListenFailsOnAPortInUse) {
  HVFsocket first, second;
  ASSERT_TRUE(first.Listen("T-First", 0, true, false, kLoopback));
  uint32_t since = theLog().WriteCount();
  EXPECT_FALSE(second.Listen("T-Second", first.LocalPort(), true, true, kLoopback));
  std::vector<std::string> lines = LogLines(second.LogChannel(), since);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "bind() failed");
  EXPECT_FALSE(second.IsOpen());
}

TEST(HVFsocket, ReceiveGivesZeroOnTimeOutAndMinusOneOnClose) {
  std::atomic<int> step{0};
  Pair pair([&](HVFsocket& s) {
    s.SetReceiveTimeout(50);
    char buf[4];
    int first = s.Receive(buf, 4, true);   // nothing arrives: time-out
    step = first == 0 ? 1 : -100;          // before the send: the peer checks it once "ab" arrives
    s.Send("ab", 0);
    int second = s.Receive(buf, 4, true);  // the peer closes
    step = second == -1 ? 2 : -200;
  });
  char buf[2];
  ASSERT_EQ(pair.client.Receive(buf, 2, true), 2);
  EXPECT_EQ(step.load(), 1);
  uint32_t since = theLog().WriteCount();
  pair.client.Close();
  ASSERT_TRUE(pair.ServerDone());
  EXPECT_EQ(step.load(), 2);
  EXPECT_TRUE(LogLines(0, since).size() <= 1u);  // only the client's "Disconnected", no error line
}

TEST(HVFsocket, ReceiveAfterAResetGivesMinusOneWithoutAnErrorLine) {
  // The server side closes with data it never read: its system answers with a reset.
  std::atomic<bool> clientSent{false};
  Pair pair([&](HVFsocket&) { WaitUntil([&] { return clientSent.load(); }); platform::SleepMs(50); });
  ASSERT_EQ(pair.client.Send("unread", 0), 6);
  uint32_t since = theLog().WriteCount();
  clientSent = true;
  pair.client.SetReceiveTimeout(5000);
  char c;
  EXPECT_EQ(pair.client.Receive(&c, 1, true), -1);
  for (const std::string& line : LogLines(0, since)) EXPECT_EQ(line.find("error code"), std::string::npos) << line;
}

TEST(HVFsocket, ReadAheadHandsOutFieldsAcrossBufferBoundaries) {
  // 40 bytes 0..39 arrive in one piece; the reader takes fields of 3, 5, 10, 17 and 5
  // bytes through an 8-byte read-ahead buffer, then a time-out with part of a field.
  std::atomic<bool> sent{false};
  std::atomic<bool> release{false};
  Pair pair([&](HVFsocket& s) {
    uint8_t data[40];
    for (int i = 0; i < 40; ++i) data[i] = static_cast<uint8_t>(i);
    s.Send(data, 40);
    sent = true;
    WaitUntil([&] { return release.load(); });
    s.Send("tail", 0);
  });
  HVFsocket& c = pair.client;
  c.SetReceiveBuffer(8);
  ASSERT_TRUE(WaitUntil([&] { return sent.load(); }));
  uint8_t buf[64];
  int next = 0;
  for (int len : {3, 5, 10, 17}) {
    ASSERT_EQ(c.Receive(buf, len, false), len) << len;  // completed in full even without wait-for-all
    for (int i = 0; i < len; ++i) ASSERT_EQ(buf[i], next + i) << len << " " << i;
    next += len;
  }
  c.SetReceiveTimeout(100);
  EXPECT_EQ(c.Receive(buf, 10, true), 0);  // 5 bytes were there: time-out, and they are consumed
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buf[i], 35 + i);
  release = true;
  ASSERT_EQ(c.Receive(buf, 4, true), 4);
  EXPECT_EQ(std::memcmp(buf, "tail", 4), 0);
  c.SetReceiveBuffer(0);
}

TEST(HVFsocket, BufferedSendFlushesOnRequestAndOnClose) {
  std::mutex m;
  std::string got;
  std::atomic<bool> flushedSeen{false};
  Pair pair([&](HVFsocket& s) {
    char buf[256];
    for (;;) {
      int n = s.Receive(buf, sizeof(buf), false);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lk(m);
      got.append(buf, static_cast<size_t>(n));
      if (got == "hello") flushedSeen = true;
    }
  });
  HVFsocket& c = pair.client;
  c.EnableBufferedSend(16);
  c.EnableBufferedSend(4);  // later calls do nothing
  ASSERT_EQ(c.Send("hello", 0), 5);
  platform::SleepMs(50);
  {
    std::lock_guard<std::mutex> lk(m);
    EXPECT_EQ(got, "");  // held in the buffer
  }
  EXPECT_EQ(c.Send(nullptr, 0), 0);  // pushes out the partly filled buffer
  ASSERT_TRUE(WaitUntil([&] { return flushedSeen.load(); }));

  // Pieces that fill and switch buffers, one larger than a buffer, and a tail left for Close.
  std::string expect = "hello";
  std::string big(40, 'B');
  for (const std::string& piece : {std::string(10, 'a'), std::string(10, 'b'), big, std::string(3, 'c')}) {
    ASSERT_EQ(c.Send(piece.data(), static_cast<int>(piece.size())), static_cast<int>(piece.size()));
    expect += piece;
  }
  ASSERT_EQ(c.SendInt(0x04030201, 3), 3);
  expect += std::string("\x01\x02\x03", 3);
  c.Close();
  ASSERT_TRUE(pair.ServerDone());
  std::lock_guard<std::mutex> lk(m);
  EXPECT_EQ(got, expect);
}

TEST(HVFsocket, BufferedSendKeepsLargePiecesAtAnyOffsetByteForByte) {
  // Plane-line sized pieces are copied into the buffer differently from small ones: they
  // must arrive intact whatever their length and the buffer offset they start at, also
  // when a piece fills a buffer and the next one starts the other.
  std::mutex m;
  std::string got;
  Pair pair([&](HVFsocket& s) {
    char buf[65536];
    for (;;) {
      int n = s.Receive(buf, sizeof(buf), false);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lk(m);
      got.append(buf, static_cast<size_t>(n));
    }
  });
  HVFsocket& c = pair.client;
  c.EnableBufferedSend(65536);
  std::string expect;
  uint32_t x = 12345;
  for (int length : {3, 4095, 4096, 1, 4097, 10501, 7, 10500, 20000, 63, 65536, 5, 40000, 30000}) {
    std::string piece(static_cast<size_t>(length), '\0');
    for (char& ch : piece) {
      x = x * 1103515245u + 12345u;
      ch = static_cast<char>(x >> 24);
    }
    ASSERT_EQ(c.Send(piece.data(), length), length);
    expect += piece;
  }
  c.Close();
  ASSERT_TRUE(pair.ServerDone());
  std::lock_guard<std::mutex> lk(m);
  ASSERT_EQ(got.size(), expect.size());
  EXPECT_TRUE(got == expect);
}

TEST(HVFsocket, PlainSendOfTextLeavesTheTerminatorOut) {
  std::string got;
  Pair pair([&](HVFsocket& s) {
    char buf[64];
    for (;;) {
      int n = s.Receive(buf, sizeof(buf), false);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  });
  EXPECT_EQ(pair.client.Send("bv_connect", 0), 10);
  EXPECT_EQ(pair.client.SendInt(-2, 2), 2);
  EXPECT_EQ(pair.client.Send(nullptr, 0), 0);  // plain mode: nothing to push
  pair.client.Close();
  ASSERT_TRUE(pair.ServerDone());
  EXPECT_EQ(got, std::string("bv_connect\xFE\xFF", 12));
}

TEST(HVFsocket, SendAfterPeerWentAwayFailsWithoutSignal) {
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "buffered" : "plain");
    Pair pair([](HVFsocket&) {});  // the server side closes at once
    ASSERT_TRUE(pair.ServerDone());
    if (buffered) pair.client.EnableBufferedSend(100000);
    std::string block(65536, 'x');
    int r = 0;
    for (int i = 0; i < 200 && r >= 0; ++i) r = pair.client.Send(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(r, -1);  // EPIPE / ECONNRESET, never SIGPIPE
    pair.client.Close();  // does not wait for a transfer that cannot end
  }
}

// Heads copied into the arena and lines sent from where they lie arrive as one stream, in
// order, across the flushes the gather makes by itself (more than 1024 pieces, more heads
// than its arena holds), through a send buffer far smaller than one system call's pieces.
TEST(HVFsendGather, PiecesArriveWholeAndInOrder) {
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "buffered" : "plain");
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> pieces;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
      const size_t size = i % 3 == 0 ? 257 + rng() % 8000 : 1 + rng() % HVFsendGather::kCopyUpTo;
      std::vector<uint8_t> piece(size);
      for (uint8_t& b : piece) b = static_cast<uint8_t>(rng());
      expected.append(piece.begin(), piece.end());
      pieces.push_back(std::move(piece));
    }
    std::string got;
    Pair pair([&got](HVFsocket& s) {
      char buf[4096];
      int r;
      while ((r = s.Receive(buf, sizeof buf, false)) > 0) got.append(buf, static_cast<size_t>(r));
    });
    ASSERT_TRUE(platform::SetSendBufferBytes(pair.client.NativeHandle(), 16384));
    if (buffered) pair.client.EnableBufferedSend(30000);
    auto gather = std::make_unique<HVFsendGather>(pair.client);
    size_t pending = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      ASSERT_TRUE(gather->Add(pieces[i].data(), pieces[i].size())) << i;
      ASSERT_TRUE(gather->Add(pieces[i].data(), 0));
      pending += pieces[i].size();
      if (gather->PendingBytes() < pending) pending = gather->PendingBytes();  // it flushed
      EXPECT_EQ(gather->PendingBytes(), pending);
      if (i % 500 == 499) {
        ASSERT_TRUE(gather->Flush());
        EXPECT_EQ(gather->PendingBytes(), 0u);
        pending = 0;
      }
    }
    ASSERT_TRUE(gather->Flush());
    ASSERT_TRUE(gather->Flush());  // nothing left: nothing sent
    pair.client.Close();
    ASSERT_TRUE(pair.ServerDone());
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";
  }
}

TEST(HVFsendGather, AfterAFailedSendNothingMoreIsTaken) {
  Pair pair([](HVFsocket&) {});  // the server side closes at once
  ASSERT_TRUE(pair.ServerDone());
  const std::vector<uint8_t> line(65536, 0x5A);
  auto gather = std::make_unique<HVFsendGather>(pair.client);
  bool sent = true;
  for (int i = 0; i < 200 && sent; ++i) sent = gather->Add(line.data(), line.size()) && gather->Flush();
  EXPECT_FALSE(sent);  // EPIPE / ECONNRESET, never SIGPIPE
  EXPECT_TRUE(gather->Failed());
  EXPECT_FALSE(gather->Add("x", 1));
  EXPECT_FALSE(gather->Flush());
  HVFsocket unconnected;
  HVFsendGather none(unconnected);
  EXPECT_TRUE(none.Add("x", 1));
  EXPECT_FALSE(none.Flush());
}

TEST(HVFsocket, CongestionControlIsSetOnTheConnectionOrRefused) {
  HVFsocket unconnected;
  EXPECT_FALSE(unconnected.SetCongestionControl("cubic"));
  Pair pair([](HVFsocket& s) {
    char c;
    s.Receive(&c, 1, true);
  });
  ASSERT_TRUE(pair.client.SetCongestionControl("cubic"));
  char name[16] = {};
  socklen_t length = sizeof name;
  ASSERT_EQ(getsockopt(pair.client.NativeHandle(), IPPROTO_TCP, TCP_CONGESTION, name, &length), 0);
  EXPECT_STREQ(name, "cubic");
  EXPECT_FALSE(pair.client.SetCongestionControl("no-such-control"));
  EXPECT_FALSE(pair.client.SetCongestionControl(nullptr));
  EXPECT_EQ(pair.client.Send("x", 1), 1);  // the connection still works
  pair.client.Close();
  ASSERT_TRUE(pair.ServerDone());
}

TEST(HVFsocket, CloneCopiesNameConnectionFlagAndChannelOnly) {
  Record rec;
  RecordingServer server(&rec);
  ASSERT_TRUE(server.Listen("T-CloneSrv", 0, true, false, kLoopback));
  HVFsocket client;
  ASSERT_TRUE(client.Connect("T-CloneSource", kLoopback, server.LocalPort(), 2, true));
  client.SetReceiveBuffer(64);
  client.EnableBufferedSend(64);
  std::unique_ptr<HVFsocket> copy(client.Clone());
  EXPECT_STREQ(copy->Name(), "T-CloneSource");
  EXPECT_TRUE(copy->IsConnected());
  EXPECT_EQ(copy->LogChannel(), client.LogChannel());
  EXPECT_NE(copy->LogChannel(), 0);
  EXPECT_FALSE(copy->IsOpen());
  char c;
  EXPECT_EQ(copy->Receive(&c, 1, true), -1);
  EXPECT_EQ(copy->Send("x", 1), -1);
  // A derived class's Clone gives its own class.
  std::unique_ptr<HVFsocket> derived(server.Clone());
  EXPECT_NE(dynamic_cast<RecordingServer*>(derived.get()), nullptr);
  client.Close();
  // The connection's copy runs on its own thread and reports to `rec`: let it finish.
  ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> lk(rec.m); return rec.runs == 1 && rec.active == 0; }));
  server.Close();
}

namespace {
// Echoes every datagram back to its sender with its first byte raised by one.
class EchoResponder : public HVFsocket {
 public:
  EchoResponder() = default;
  EchoResponder(const EchoResponder&) = default;
  EchoResponder* Clone() const override { return new EchoResponder(*this); }
  void Run() override {
    uint8_t buf[64];
    for (;;) {
      HVFpeer peer;
      int n = ReceiveFrom(peer, buf, sizeof(buf));
      if (n <= 0) break;
      buf[0]++;
      SendTo(peer, buf, n);
    }
    ended = true;
  }
  static inline std::atomic<bool> ended{false};
};
}  // namespace

TEST(HVFsocket, UdpEndpointAnswersDatagramsAndStopsOnClose) {
  EchoResponder responder;
  uint32_t since = theLog().WriteCount();
  ASSERT_TRUE(responder.OpenUDP("T-Udp", 0, true, kLoopback));
  int port = responder.LocalPort();
  ASSERT_NE(port, 0);

  platform::SocketHandle s = platform::CreateUdpSocket();
  ASSERT_NE(s, platform::kNoSocket);
  platform::Endpoint local{{127, 0, 0, 1}, 0};
  ASSERT_TRUE(platform::BindSocket(s, local));
  platform::SetRecvTimeoutMs(s, 5000);
  platform::Endpoint to{{127, 0, 0, 1}, static_cast<uint16_t>(port)};
  uint8_t msg[64] = {'A', 'b', 'c'};
  ASSERT_EQ(platform::SendToSome(s, msg, 64, to), 64);
  uint8_t reply[64];
  platform::Endpoint from;
  ASSERT_EQ(platform::RecvFromSome(s, reply, 64, from), 64);
  EXPECT_EQ(reply[0], 'B');
  EXPECT_EQ(std::memcmp(reply + 1, msg + 1, 63), 0);
  EXPECT_EQ(from.port, port);
  platform::Endpoint mine;
  ASSERT_TRUE(platform::LocalEndpoint(s, mine));
  platform::CloseSocket(s);

  responder.Close();
  EXPECT_TRUE(EchoResponder::ended.load());
  std::vector<std::string> lines = LogLines(responder.LogChannel(), since);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "UDP from 127.0.0.1:" + std::to_string(mine.port));
  EXPECT_EQ(lines.back(), "Disconnected");
}

TEST(HVFsocket, DefaultBindAddressAppliesToListeners) {
  HVFsocket::SetDefaultBindAddress("127.0.0.3");
  HVFsocket server;
  bool ok = server.Listen("T-Bound", 0, true, false);
  HVFsocket::SetDefaultBindAddress("");
  ASSERT_TRUE(ok);
  HVFsocket other;
  EXPECT_FALSE(other.Connect("T-Other", "127.0.0.1", server.LocalPort(), 1, false));
  HVFsocket right;
  EXPECT_TRUE(right.Connect("T-Right", "127.0.0.3", server.LocalPort(), 1, false));
  right.Close();
  server.Close();
}
