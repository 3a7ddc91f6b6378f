// The printer status channel, the status reporter, the control relay and the discovery
// responder against a scripted printer on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "channels/ChannelHost.h"
#include "channels/ControlChannel.h"
#include "channels/NetworkResponder.h"
#include "channels/PrinterStatusChannel.h"
#include "channels/StatusReporter.h"
#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/Sockets.h"
#include "framework/platform/Time.h"
#include "framework/platform/Volumes.h"
#include "tests/channels/FakePrinter.h"
#include "tests/support/FileFaultSweep.h"
#include "tests/support/TempDir.h"

namespace {

class FakeHost : public ChannelHost {
 public:
  PrinterStatusChannel& StatusChannel() override { return channel; }
  std::string PrinterAddress() override { return address; }
  int PrinterControlPort() override { return controlPort; }
  std::string ServerAddress() override { return server; }
  bool IsEmbedded() override { return false; }
  void EndForUpdate() override { ++updates; }
  bool SystemVolumeFree(uint64_t& bytes) override {
    if (systemFree < 0) return ChannelHost::SystemVolumeFree(bytes);
    bytes = static_cast<uint64_t>(systemFree);
    return true;
  }

  PrinterStatusChannel channel;
  std::string address = "127.0.0.2";
  int controlPort = 0;
  std::string server = "127.0.0.3";
  std::atomic<int> updates{0};
  int64_t systemFree = -1;  // free bytes the system volume reports; -1: the real figure
};

bool HasLine(uint32_t since, const std::string& text) {
  for (uint32_t n = since; n != theLog().WriteCount(); ++n)
    if (text == theLog().EntryAt(n).text) return true;
  return false;
}

// A RIP's connection to one of Brevant's ports.
struct Rip {
  HVFsocket s;
  explicit Rip(int port) { EXPECT_TRUE(s.Connect("Rip", "127.0.0.1", port, 5, false)); }
  int ReadLength(int size) {
    uint8_t b[4] = {};
    if (s.Receive(b, size, true) != size) return -1;
    return b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24;
  }
  std::vector<uint8_t> Read(int n) {
    std::vector<uint8_t> out(static_cast<size_t>(n));
    if (n > 0 && s.Receive(out.data(), n, true) != n) out.clear();
    return out;
  }
  int ReadByte() {
    uint8_t b = 0;
    return s.Receive(&b, 1, true) == 1 ? b : -1;
  }
  void Word(const char* w) {
    char word[16] = {};
    std::strncpy(word, w, 16);
    s.Send(word, 16);
  }
};

class Channels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(printer.open());
    host.controlPort = printer.controlPort();
  }
  void TearDown() override {
    reporter.Close();
    control.Close();
    responder.Close();
  }
  void ConnectChannel() {
    ASSERT_TRUE(host.channel.ConnectLocked("PrinterStatus", printer.ip(), printer.statusPort(), 5, false));
  }
  std::vector<int> Requests() {
    std::lock_guard<std::mutex> lk(printer.state->m);
    return printer.state->requests;
  }

  fake::Printer printer;
  FakeHost host;
  StatusReporter reporter{host};
  ControlChannel control{host};
  NetworkResponder responder{host};
};

TEST_F(Channels, RequestsReadTheirLengthFieldAndBody) {
  printer.state->replies[3] = std::vector<uint8_t>(70000, 0x5A);  // beyond a 16-bit length
  printer.state->replies[2] = {};                                  // an empty reply
  ConnectChannel();
  struct Case {
    int request;
    int length;
  };
  const Case cases[] = {{5, 3 * 52}, {6, 3}, {7, 256}, {2, 0}, {3, 70000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    int length = -1;
    std::unique_ptr<uint8_t[]> reply = host.channel.Request(c.request, length);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(std::vector<uint8_t>(reply.get(), reply.get() + length), printer.state->replies[c.request]);
  }
  EXPECT_EQ(Requests(), (std::vector<int>{5, 6, 7, 2, 3}));
}

TEST_F(Channels, BrokenReplyClosesTheChannel) {
  ConnectChannel();
  int length = -1;
  // The scripted printer hangs up on a request it has no reply for.
  EXPECT_EQ(host.channel.Request(4, length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(host.channel.IsConnected());
  EXPECT_EQ(host.channel.Request(5, length), nullptr);  // nothing is sent on a closed channel
}

TEST_F(Channels, OfflineRepliesComeFromFilesInTheWorkingDirectory) {
  TempDir dir;
  std::string before = platform::WorkingDirectory();
  ASSERT_TRUE(platform::SetWorkingDirectory(dir.path()));
  ASSERT_TRUE(platform::WriteFileAtomic("XR_STATUS", "\x05status", 7));
  ASSERT_TRUE(platform::WriteFileAtomic("XR_EXTENDED_COMMANDS", "", 0));
  std::string big(70000, 'x');
  ASSERT_TRUE(platform::WriteFileAtomic("XR_PRINTERINFO", big.data(), big.size()));
  host.channel.SetOffline();
  struct Case {
    int request;
    int length;  // -1: no reply
  };
  const Case cases[] = {{1, 7}, {6, 0}, {5, -1}, {3, -1}, {0, -1}, {200, -1}, {4, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    int length = -1;
    std::unique_ptr<uint8_t[]> reply = host.channel.Request(c.request, length);
    EXPECT_EQ(reply != nullptr, c.length >= 0);
    EXPECT_EQ(length, std::max(c.length, 0));
  }
  EXPECT_TRUE(Requests().empty());  // the printer is never asked
  platform::SetWorkingDirectory(before);
}

TEST_F(Channels, RequestsFromManyThreadsNeverInterleave) {
  for (int r = 1; r <= 7; ++r) printer.state->replies[r] = std::vector<uint8_t>(static_cast<size_t>(r * 300), static_cast<uint8_t>(r));
  ConnectChannel();
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        int request = 1 + (t + i) % 7;
        int length = 0;
        std::unique_ptr<uint8_t[]> reply = host.channel.Request(request, length);
        if (!reply || length != request * 300 || reply[0] != request || reply[length - 1] != request) ++bad;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(Channels, StatusPortRelaysRequestsAndAnswersItsOwn) {
  printer.state->replies[3] = {9, 8, 7};
  ConnectChannel();
  ASSERT_TRUE(reporter.Listen("BV-StatusPort", 0, true, false, "127.0.0.1"));
  Rip rip(reporter.LocalPort());
  uint32_t since = theLog().WriteCount();

  // The printer reports 5 (not ready); the RIP always reads 8.
  rip.s.Send("\x01", 1);
  ASSERT_EQ(rip.ReadLength(2), 64);
  std::vector<uint8_t> status = rip.Read(64);
  ASSERT_EQ(status.size(), 64u);
  EXPECT_EQ(status[0], 8);
  // Request 6 is Brevant's own, answered without the printer.
  rip.s.Send("\x06", 1);
  ASSERT_EQ(rip.ReadLength(2), 5);
  std::vector<uint8_t> letters = rip.Read(5);
  EXPECT_EQ(std::string(letters.begin(), letters.end()), "NUOCI");
  // Request 3 carries a 32-bit length both ways.
  rip.s.Send("\x03", 1);
  ASSERT_EQ(rip.ReadLength(4), 3);
  EXPECT_EQ(rip.Read(3), (std::vector<uint8_t>{9, 8, 7}));
  // No reply from the printer: an empty one to the RIP (the printer hangs up on 4).
  rip.s.Send("\x04", 1);
  EXPECT_EQ(rip.ReadLength(2), 0);
  rip.s.Send("\x07", 1);
  EXPECT_EQ(rip.ReadLength(2), 0);  // the channel is down since the failure

  EXPECT_EQ(Requests(), (std::vector<int>{1, 3, 4}));
  EXPECT_TRUE(HasLine(since, "StatusPort: xrq=1, reply_len=64"));
  EXPECT_TRUE(HasLine(since, "StatusPort: xrq=4, reply_len=0"));
  rip.s.Close();
  for (int i = 0; i < 1000 && !HasLine(since, "StatusPort connection closed"); ++i) platform::SleepMs(10);
  EXPECT_TRUE(HasLine(since, "StatusPort connection closed"));
}

TEST_F(Channels, StatusRequestsGetTheEmptyReplyAtOnceWhileThePrinterIsAway) {
  ConnectChannel();
  ASSERT_TRUE(reporter.Listen("BV-StatusPort", 0, true, false, "127.0.0.1"));
  Rip rip(reporter.LocalPort());
  rip.s.SetReceiveTimeout(5000);  // a hung reply fails the test instead of holding it
  rip.s.Send("\x06", 1);
  ASSERT_EQ(rip.ReadLength(2), 5);
  ASSERT_EQ(rip.Read(5).size(), 5u);

  // The printer is away: its port refuses connections (bound, not listening), and the
  // printer link reconnects the channel without a time limit, as the boot loop does.
  platform::SocketHandle away = platform::CreateTcpSocket();
  platform::Endpoint at;
  platform::ParseIPv4("127.0.0.1", at.ip);
  ASSERT_TRUE(platform::BindSocket(away, at));
  platform::Endpoint bound;
  ASSERT_TRUE(platform::LocalEndpoint(away, bound));
  std::atomic<bool> connected{false};
  std::thread link([&] {
    connected = host.channel.ConnectLocked("PrinterStatus", "127.0.0.1", bound.port, 0, false);
  });
  for (int i = 0; i < 500 && host.channel.IsConnected(); ++i) platform::SleepMs(10);
  ASSERT_FALSE(host.channel.IsConnected());

  for (int request : {1, 5, 7}) {
    SCOPED_TRACE(request);
    uint8_t number = static_cast<uint8_t>(request);
    rip.s.Send(&number, 1);
    EXPECT_EQ(rip.ReadLength(2), 0);
  }
  if (!HasFailure()) {
    int length = -1;
    EXPECT_EQ(host.channel.Request(1, length), nullptr);  // the boot thread's requests too
  }

  // The printer is back: the connect succeeds and the channel carries requests again.
  ASSERT_TRUE(platform::ListenSocket(away, 1));
  link.join();
  EXPECT_TRUE(connected.load());
  EXPECT_TRUE(host.channel.IsConnected());
  platform::CloseSocket(away);
}

TEST_F(Channels, ControlPortRelaysWordsAndExchanges) {
  ASSERT_TRUE(control.Listen("BV-ControlPort", 0, false, false, "127.0.0.1"));
  {
    std::lock_guard<std::mutex> lk(printer.state->m);
    printer.state->reply = 7;
  }
  Rip rip(control.LocalPort());
  // A word that only begins with "local" is forwarded as it is; one reply byte returns.
  rip.Word("localXYZ");
  EXPECT_EQ(rip.ReadByte(), 7);
  // copyfile: reply, name, length and bytes on to the printer, then the final reply.
  rip.Word("copyfile");
  EXPECT_EQ(rip.ReadByte(), 7);
  char name[64] = "fonts/Logo.ttf";
  rip.s.Send(name, 64);
  rip.s.SendInt(5, 4);
  rip.s.Send("hello", 5);
  EXPECT_EQ(rip.ReadByte(), 7);
  // set_date: off the embedded edition the clock stays; the printer gets the date.
  rip.Word("set_date");
  EXPECT_EQ(rip.ReadByte(), 7);
  rip.s.Send("2026121301020300", 16);
  EXPECT_EQ(rip.ReadByte(), 7);
  // fw_update: length and bytes to the printer, its reply back, and the connection ends.
  rip.Word("fw_update");
  rip.s.SendInt(100000, 4);
  std::vector<uint8_t> firmware(100000);
  for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<uint8_t>(i * 7);
  rip.s.Send(firmware.data(), static_cast<int>(firmware.size()));
  EXPECT_EQ(rip.ReadByte(), 7);
  EXPECT_EQ(rip.ReadByte(), -1);

  std::lock_guard<std::mutex> lk(printer.state->m);
  EXPECT_EQ(printer.state->words, (std::vector<std::string>{"localXYZ", "copyfile", "set_date", "fw_update"}));
  EXPECT_EQ(printer.state->names, (std::vector<std::string>{"fonts/Logo.ttf"}));
  EXPECT_EQ(printer.state->date, "2026121301020300");
  EXPECT_EQ(printer.state->data, firmware);
}

TEST_F(Channels, ControlPortRefusesFileNamesThatLeaveTheirFolder) {
  ASSERT_TRUE(control.Listen("BV-ControlPort", 0, false, false, "127.0.0.1"));
  Rip rip(control.LocalPort());
  rip.Word("copyfile");
  EXPECT_EQ(rip.ReadByte(), 1);
  char name[64] = "../../etc/passwd";
  rip.s.Send(name, 64);
  EXPECT_EQ(rip.ReadByte(), -1);  // the connection ends at once
  std::lock_guard<std::mutex> lk(printer.state->m);
  EXPECT_TRUE(printer.state->names.empty());
}

TEST(ControlChannelNames, OnlyRelativeNamesInsideTheFolderAreSafe) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"Logo.ttf", true},        {"fonts/Logo.ttf", true},  {"a\\b.txt", true},    {"..x", true},
      {"", false},               {"../x", false},           {"a/../../x", false},  {"..", false},
      {"a\\..\\x", false},       {"/etc/passwd", false},    {"\\Windows", false},  {"C:x", false},
      {"C:/Windows/x", false},   {"a\nb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ControlChannel::IsSafeFileName(c.name, 64), c.safe) << c.name;
  char full[64];
  std::memset(full, 'a', sizeof full);  // no terminator within the field
  EXPECT_TRUE(ControlChannel::IsSafeFileName(full, sizeof full));
}

TEST(ControlChannelDates, DateTextsAreReadAsLocalTime) {
  int64_t s = 0;
  EXPECT_TRUE(ControlChannel::ParseDate("20261213010203", 16, s));
  std::tm t{};
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 13, t.tm_hour = 1, t.tm_min = 2, t.tm_sec = 3, t.tm_isdst = -1;
  EXPECT_EQ(s, static_cast<int64_t>(std::mktime(&t)));
  EXPECT_TRUE(ControlChannel::ParseDate("2026-12-13 01:02", 16, s));
  for (const char* bad : {"", "2026", "20261313010203", "2026121325000000", "; rm -rf /"})
    EXPECT_FALSE(ControlChannel::ParseDate(bad, 16, s)) << bad;
}

class Update : public Channels {
 protected:
  void SetUp() override {
    Channels::SetUp();
    platform::SetVolumeRoot(dir / "volumes");
    ASSERT_TRUE(control.Listen("BV-ControlPort", 0, false, false, "127.0.0.1"));
  }
  std::string Package() { return dir / "volumes/c/Updates/fw_update.pkg"; }
  TempDir dir;
};

TEST_F(Update, PackageIsStoredAnsweredWithOneAndEndsTheRun) {
  Rip rip(control.LocalPort());
  rip.Word("bv_update");
  std::vector<uint8_t> package(1000);
  for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<uint8_t>(i);
  rip.s.SendInt(1000, 4);
  rip.s.Send(package.data(), 1000);
  EXPECT_EQ(rip.ReadByte(), 1);
  EXPECT_EQ(rip.ReadByte(), -1);  // the connection ends
  std::string stored;
  ASSERT_TRUE(platform::ReadFile(Package(), stored));
  EXPECT_EQ(stored, std::string(package.begin(), package.end()));
  EXPECT_FALSE(platform::FileExists(Package() + ".part"));
  EXPECT_EQ(host.updates.load(), 1);
  // The printer's side reads the relayed word on a thread of its own.
  EXPECT_TRUE(printer.state->WaitFor([&] { return !printer.state->words.empty(); }, 5));
  std::lock_guard<std::mutex> lk(printer.state->m);
  EXPECT_EQ(printer.state->words, (std::vector<std::string>{"bv_update"}));
}

TEST_F(Update, BrokenTransferStoresNothingAndTheRunGoesOn) {
  ASSERT_TRUE(platform::MakeDirs(dir / "volumes/c/Updates"));
  ASSERT_TRUE(platform::WriteFileAtomic(Package(), "old", 3));
  {
    Rip rip(control.LocalPort());
    rip.Word("bv_update");
    rip.s.SendInt(1000, 4);
    rip.s.Send(std::string(400, 'x').data(), 400);
  }
  // The relay takes the next connection only once the broken one is dealt with.
  Rip next(control.LocalPort());
  next.Word("local");
  EXPECT_EQ(next.ReadByte(), 1);
  std::string stored;
  ASSERT_TRUE(platform::ReadFile(Package(), stored));
  EXPECT_EQ(stored, "old");
  EXPECT_FALSE(platform::FileExists(Package() + ".part"));
  EXPECT_EQ(host.updates.load(), 0);
}

// The first open, write, fsync or rename of the package failing: the RIP is answered 0,
// the stored package stays as it was, no partial file is left, and the failure is logged.
TEST_F(Update, FileFaultKeepsTheOldPackage) {
  ASSERT_TRUE(platform::MakeDirs(dir / "volumes/c/Updates"));
  ASSERT_TRUE(platform::WriteFileAtomic(Package(), "old", 3));
  for (platform::FileOp op : {platform::FileOp::kOpen, platform::FileOp::kWrite, platform::FileOp::kSync,
                              platform::FileOp::kRename}) {
    SCOPED_TRACE(platform::FileOpName(op));
    const uint32_t from = theLog().WriteCount();
    {
      platform::FileFaultScope failing(op, 1, ENOSPC);
      Rip rip(control.LocalPort());
      rip.Word("bv_update");
      rip.s.SendInt(1000, 4);
      rip.s.Send(std::string(1000, 'n').data(), 1000);
      EXPECT_EQ(rip.ReadByte(), 0);
      EXPECT_TRUE(platform::FileFaults::Fired());
    }
    std::string stored;
    ASSERT_TRUE(platform::ReadFile(Package(), stored));
    EXPECT_EQ(stored, "old");
    EXPECT_FALSE(platform::FileExists(Package() + ".part"));
    EXPECT_EQ(host.updates.load(), 0);
    EXPECT_TRUE(LoggedSince(from, "ControlPort: cannot store the update package"));
  }
}

TEST_F(Update, PackageLargerThanTheFreeSpaceIsRefused) {
  ASSERT_TRUE(platform::MakeDirs(dir / "volumes/c/Updates"));
  ASSERT_TRUE(platform::WriteFileAtomic(Package(), "old", 3));
  host.systemFree = 999;
  {
    Rip rip(control.LocalPort());
    rip.Word("bv_update");
    rip.s.SendInt(1000, 4);
    rip.s.Send(std::string(1000, 'x').data(), 1000);
    EXPECT_EQ(rip.ReadByte(), 0);
    EXPECT_EQ(rip.ReadByte(), -1);  // the connection ends
  }
  std::string stored;
  ASSERT_TRUE(platform::ReadFile(Package(), stored));
  EXPECT_EQ(stored, "old");
  EXPECT_FALSE(platform::FileExists(Package() + ".part"));
  EXPECT_EQ(host.updates.load(), 0);
  // The relay goes on with the next RIP, and a package that fits is stored.
  host.systemFree = 1000;
  Rip next(control.LocalPort());
  next.Word("bv_update");
  next.s.SendInt(1000, 4);
  next.s.Send(std::string(1000, 'y').data(), 1000);
  EXPECT_EQ(next.ReadByte(), 1);
  ASSERT_TRUE(platform::ReadFile(Package(), stored));
  EXPECT_EQ(stored, std::string(1000, 'y'));
}

TEST_F(Channels, ControlPortAnswersZeroWhilePrinterIsDown) {
  host.channel.SetOffline();  // no printer to connect to
  ASSERT_TRUE(control.Listen("BV-ControlPort", 0, false, false, "127.0.0.1"));
  Rip rip(control.LocalPort());
  rip.Word("local");
  EXPECT_EQ(rip.ReadByte(), 0);
  rip.Word("set_date");
  EXPECT_EQ(rip.ReadByte(), 0);
  std::lock_guard<std::mutex> lk(printer.state->m);
  EXPECT_TRUE(printer.state->words.empty());
}

TEST(NetworkResponderReply, OnlyDiscoveryRequestsAreAnswered) {
  struct Case {
    const char* signature;
    const char* question;
    int received;
    bool answered;
  };
  const Case cases[] = {
      {"DODever", "WhoRU", 64, true},  {"DODever", "WhoRU", 16, true}, {"DODever", "WhoRU", 15, false},
      {"DODeveX", "WhoRU", 64, false}, {"DODever", "WhoRu", 64, false}, {"DODever", "WhoRUx", 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signature) + " " + c.question + " " + std::to_string(c.received));
    DiscoveryDatagram d;
    std::memset(&d, 0x77, sizeof d);
    std::strcpy(d.signature, c.signature);
    std::strcpy(d.question, c.question);
    DiscoveryDatagram before = d;
    EXPECT_EQ(NetworkResponder::MakeReply(d, c.received, "10.1.2.3"), c.answered);
    if (!c.answered) {
      EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0);
      continue;
    }
    EXPECT_STREQ(d.signature, "DODever");
    EXPECT_STREQ(d.question, "HereIM");
    EXPECT_EQ(static_cast<uint8_t>(d.question[7]), 0x77);  // byte 15 unchanged
    EXPECT_STREQ(d.address, "10.1.2.3");
    EXPECT_EQ(static_cast<uint8_t>(d.address[9]), 0x77);   // the bytes after the text unchanged
  }
}

TEST_F(Channels, ResponderAnswersTheSenderAndIgnoresOtherDatagrams) {
  ASSERT_TRUE(responder.OpenUDP("BV-Responder", 0, false, "127.0.0.1"));
  // The RIP's side is a plain endpoint, so that the test itself receives the answers.
  platform::SocketHandle s = platform::CreateUdpSocket();
  platform::Endpoint at;
  platform::ParseIPv4("127.0.0.1", at.ip);
  ASSERT_TRUE(platform::BindSocket(s, at));
  ASSERT_TRUE(platform::SetRecvTimeoutMs(s, 10000));
  platform::Endpoint to = at;
  to.port = static_cast<uint16_t>(responder.LocalPort());

  DiscoveryDatagram wrong{}, right{};
  std::strcpy(wrong.signature, "NotMe");
  std::strcpy(wrong.question, "WhoRU");
  wrong.address[40] = 'A';
  std::strcpy(right.signature, "DODever");
  std::strcpy(right.question, "WhoRU");
  right.address[40] = 'B';
  ASSERT_EQ(platform::SendToSome(s, &wrong, sizeof wrong, to), 64);
  ASSERT_EQ(platform::SendToSome(s, &right, sizeof right, to), 64);
  DiscoveryDatagram reply{};
  platform::Endpoint from;
  ASSERT_EQ(platform::RecvFromSome(s, &reply, sizeof reply, from), 64);
  // The first answer is the one to the discovery request: the other one had none.
  EXPECT_EQ(reply.address[40], 'B');
  EXPECT_STREQ(reply.question, "HereIM");
  EXPECT_STREQ(reply.address, "127.0.0.3");
  EXPECT_EQ(from.port, to.port);
  platform::CloseSocket(s);
}

TEST_F(Channels, ResponderEndsOnlyWhenClosed) {
  ASSERT_TRUE(responder.OpenUDP("BV-Responder", 0, false, "127.0.0.1"));
  platform::SocketHandle s = platform::CreateUdpSocket();
  platform::Endpoint at;
  platform::ParseIPv4("127.0.0.1", at.ip);
  ASSERT_TRUE(platform::BindSocket(s, at));
  ASSERT_TRUE(platform::SetRecvTimeoutMs(s, 5000));
  platform::Endpoint to = at;
  to.port = static_cast<uint16_t>(responder.LocalPort());
  uint32_t since = theLog().WriteCount();

  // Empty and short datagrams are ignored like any other that is no request.
  ASSERT_EQ(platform::SendToSome(s, "", 0, to), 0);
  ASSERT_EQ(platform::SendToSome(s, "DODever", 8, to), 8);
  ASSERT_EQ(platform::SendToSome(s, "", 0, to), 0);
  DiscoveryDatagram right{};
  std::strcpy(right.signature, "DODever");
  std::strcpy(right.question, "WhoRU");
  ASSERT_EQ(platform::SendToSome(s, &right, sizeof right, to), 64);
  DiscoveryDatagram reply{};
  platform::Endpoint from;
  ASSERT_EQ(platform::RecvFromSome(s, &reply, sizeof reply, from), 64);
  EXPECT_STREQ(reply.question, "HereIM");
  EXPECT_FALSE(HasLine(since, "Responder terminated."));

  // Closing the endpoint ends the loop.
  responder.Close();
  for (int i = 0; i < 500 && !HasLine(since, "Responder terminated."); ++i) platform::SleepMs(10);
  EXPECT_TRUE(HasLine(since, "Responder terminated."));
  EXPECT_FALSE(HasLine(since, "Responder error 0"));
  platform::CloseSocket(s);
}

}  // namespace
