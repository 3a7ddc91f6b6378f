// Runs the built brevant-rip against the printer substitute (brevant-printer, when it has
// been built) and against small misbehaving receivers in this process, all on loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "framework/net/HVFsocket.h"
#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr int kPollMs = 20;
constexpr int kPollLimit = 1500;  // 30 s: only a hung program takes this long
constexpr const char* kPrinterAddress = "127.0.0.61";

std::string Bin(const char* name) { return std::string(BREVANT_BIN_DIR) + "/" + name; }

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& out,
            const std::string& err) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Exit status of `pid`, or -1000 when it did not end in time (it is then killed).
int WaitExit(pid_t pid) {
  for (int i = 0; i < kPollLimit; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    platform::SleepMs(kPollMs);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1000;
}

std::string Read(const std::string& path) {
  std::string s;
  platform::ReadFile(path, s);
  return s;
}

struct RipResult {
  int code = -1;
  std::string out;
  std::string err;
};

RipResult RunRip(const TempDir& dir, const std::vector<std::string>& args) {
  RipResult r;
  pid_t pid = Spawn(Bin("brevant-rip"), args, dir / "rip.out", dir / "rip.err");
  if (pid <= 0) return r;
  r.code = WaitExit(pid);
  r.out = Read(dir / "rip.out");
  r.err = Read(dir / "rip.err");
  return r;
}

// The printer substitute on its own loopback address, on ports the system chooses (read
// from its log), writing its prints to a folder of the test.
class PrinterProcess {
 public:
  ~PrinterProcess() { Stop(); }

  bool Start(const TempDir& dir) {
    output_ = dir / "printer-output";
    log_ = dir / "printer.log";
    pid_ = Spawn(Bin("brevant-printer"),
                 {"--bind", kPrinterAddress, "--data-port", "0", "--status-port", "0", "--control-port", "0",
                  "--web-port", "-1", "--output", output_, "--ready-delay", "0", "--speed", "1000000"},
                 log_, dir / "printer.err");
    if (pid_ <= 0) return false;
    const std::regex line(R"(PRN-(DataPort|StatusPort|ControlPort) listening on [0-9.]+:([0-9]+))");
    for (int i = 0; i < kPollLimit; ++i) {
      std::string text = Read(log_);
      for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        ports_[(*it)[1]] = (*it)[2];
      }
      if (ports_.size() == 3) return true;
      platform::SleepMs(kPollMs);
    }
    return false;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    WaitExit(pid_);
    pid_ = -1;
  }

  std::string Port(const char* which) { return ports_[which]; }
  const std::string& output() const { return output_; }
  std::string Log() const { return Read(log_); }

  // Waits for the summary of print `n` and returns it ("" when it never came).
  std::string Summary(int n) {
    char name[32];
    std::snprintf(name, sizeof(name), "/print-%04d.txt", n);
    for (int i = 0; i < kPollLimit; ++i) {
      if (platform::FileExists(output_ + name)) return Read(output_ + name);
      platform::SleepMs(kPollMs);
    }
    return "";
  }
  std::string Planes(int n) {
    char name[32];
    std::snprintf(name, sizeof(name), "/print-%04d.planes", n);
    return Read(output_ + name);
  }

 private:
  pid_t pid_ = -1;
  std::string output_;
  std::string log_;
  std::map<std::string, std::string> ports_;
};

class RipWithPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::FileExists(Bin("brevant-printer"))) GTEST_SKIP() << "brevant-printer has not been built";
    ASSERT_TRUE(printer.Start(dir)) << printer.Log();
  }
  std::vector<std::string> To(const char* port, std::vector<std::string> args) {
    args.insert(args.end(), {"--host", kPrinterAddress, "--port", printer.Port(port)});
    return args;
  }

  TempDir dir;
  PrinterProcess printer;
};

// Expected plane bytes: for every line the eight planes of `lineBytes` bytes, absent planes
// zero, each pixel `bits` wide from the most significant bits.
std::string ExpectedPlanes(int width, int height, int bits, const std::function<int(int x, int y, int plane)>& value) {
  const int lineBytes = (width * bits + 7) / 8;
  const int perByte = 8 / bits;
  std::string out(static_cast<size_t>(height) * 8 * static_cast<size_t>(lineBytes), '\0');
  for (int y = 0; y < height; ++y) {
    for (int p = 0; p < 8; ++p) {
      for (int x = 0; x < width; ++x) {
        const size_t at = (static_cast<size_t>(y) * 8 + static_cast<size_t>(p)) * static_cast<size_t>(lineBytes) +
                          static_cast<size_t>(x / perByte);
        out[at] = static_cast<char>(static_cast<uint8_t>(out[at]) | (value(x, y, p) << (8 - bits * (x % perByte + 1))));
      }
    }
  }
  return out;
}

TEST_F(RipWithPrinter, PatternsArriveAsExactPlanesWithTheirHeader) {
  // Bars: white, yellow, cyan, green, magenta, red, blue, black; their inks per plane.
  const std::vector<std::vector<int>> barInks = {{}, {2}, {0}, {0, 2}, {1}, {1, 2}, {0, 1}, {3}};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int width, height, bits;
    std::function<int(int, int, int)> value;
    std::vector<std::string> summary;
  };
  const std::vector<Case> cases = {
      {"checker, 2 bits, default print mode",
       {"send", "--pattern", "checker", "--width", "37", "--height", "9", "--cell", "4", "--name", "e2e checker"},
       37, 9, 2,
       [](int x, int y, int p) { return p == 3 && ((x / 4) + (y / 4)) % 2 == 0 ? 3 : 0; },
       {"name: e2e checker", "width: 37 pixels", "line bytes: 10", "drop levels: 3", "resolution: 600 x 600 dpi",
        "print mode: A 1, direction 0, B 0", "lines: 9", "planes: 3\n", "end: XE (all lines sent)"}},
      {"bars, 4 bits, optional packets",
       {"send", "--pattern", "bars", "--width", "64", "--height", "3", "--bits", "4", "--copies", "3", "--user",
        "operator note", "--profile", "glossy", "--place", "5,6", "--repeat", "100,200"},
       64, 3, 4,
       [&](int x, int, int p) {
         for (int ink : barInks[static_cast<size_t>(x / 8)]) {
           if (ink == p) return 4;
         }
         return 0;
       },
       {"name: pattern bars 64x3", "bits per pixel: 4", "drop levels: 4", "copies: 3", "user text: operator note",
        "planes: 0 1 2 3\n", "lines: 3"}},
  };
  int print = 0;
  for (const Case& c : cases) {
    RipResult r = RunRip(dir, To("DataPort", c.args));
    ASSERT_EQ(r.code, 0) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("sent \""), std::string::npos) << c.what << "\n" << r.out;
    ++print;
    std::string summary = printer.Summary(print);
    for (const std::string& s : c.summary) EXPECT_NE(summary.find(s), std::string::npos) << c.what << ": " << s << "\n" << summary;
    EXPECT_EQ(printer.Planes(print), ExpectedPlanes(c.width, c.height, c.bits, c.value)) << c.what;
  }
}

TEST_F(RipWithPrinter, PrintModeComesFromTheStatusPortAndLinesCanBeCut) {
  RipResult r = RunRip(dir, To("DataPort", {"send", "--pattern", "gradient", "--width", "50", "--height", "40",
                                            "--planes", "6", "--mode", "D", "--status-port",
                                            printer.Port("StatusPort"), "--lines", "10"}));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  std::string summary = printer.Summary(1);
  for (const char* s : {"resolution: 600 x 300 dpi", "print mode: A 3, direction 1, B 0", "drop levels: 2",
                        "lines: 10\n", "lines announced: 40", "end: XE (sending cut short)"}) {
    EXPECT_NE(summary.find(s), std::string::npos) << s << "\n" << summary;
  }
  // The first ten lines are the cyan band: its light end goes to light cyan (plane 4).
  EXPECT_NE(summary.find("planes: 0 4\n"), std::string::npos) << summary;

  r = RunRip(dir, To("DataPort", {"send", "--pattern", "bars", "--width", "8", "--height", "1", "--mode", "Z",
                                  "--status-port", printer.Port("StatusPort")}));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("print mode \"Z\" is not in the list"), std::string::npos) << r.err;
}

TEST_F(RipWithPrinter, WrongKeyIsReportedAsRefusedAnswer) {
  RipResult r = RunRip(dir, To("DataPort", {"send", "--pattern", "noise", "--width", "16", "--height", "4", "--key",
                                            std::string(44, '0')}));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("refused the challenge answer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(std::string(44, '0')), std::string::npos) << "the key is never shown";
}

TEST_F(RipWithPrinter, StatusAndControlSpeakThePrinterPorts) {
  RipResult r = RunRip(dir, To("StatusPort", {"status", "5", "--out", dir / "modes.bin"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("3 print modes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("A \"A Standard 600x600\": 600x600 dpi, 3 drop levels, A 1, B 0"), std::string::npos) << r.out;
  EXPECT_EQ(platform::FileSize(dir / "modes.bin"), 3 * 52);

  r = RunRip(dir, To("StatusPort", {"status", "1"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("printer state: 8 (ready for a job)"), std::string::npos) << r.out;

  r = RunRip(dir, To("ControlPort", {"control", "local_check"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("local_check: reply 1"), std::string::npos) << r.out;

  ASSERT_TRUE(platform::WriteFileAtomic(dir / "note.txt", "twelve bytes", 12));
  r = RunRip(dir, To("ControlPort", {"control", "copyfile", dir / "note.txt", "--as", "copied.txt"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Read(printer.output() + "/files/copied.txt"), "twelve bytes");
}

// A receiver in this process that does one thing with each connection.
class FakeServer : public HVFsocket {
 public:
  using Behaviour = std::function<void(HVFsocket&)>;
  explicit FakeServer(Behaviour b) : behaviour_(std::move(b)) {}
  FakeServer(const FakeServer&) = default;
  FakeServer* Clone() const override { return new FakeServer(*this); }
  void Run() override { behaviour_(*this); }

 private:
  Behaviour behaviour_;
};

void WaitForClose(HVFsocket& s) {
  uint8_t b[64];
  while (s.Receive(b, sizeof(b), false) > 0) {
  }
}

TEST(RipTool, FailuresAreReportedWithTheirReason) {
  TempDir dir;
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "broken.png", "not a picture", 13));
  int closedPort = 0;
  {
    HVFsocket probe;
    ASSERT_TRUE(probe.Listen("probe", 0, true, false, "127.0.0.1"));
    closedPort = probe.LocalPort();
    probe.Close();
  }
  struct Case {
    const char* what;
    FakeServer::Behaviour server;  // nullptr: no server
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const std::vector<std::string> send = {"send", "--pattern", "checker", "--width", "8", "--height", "2",
                                         "--timeout", "1", "--connect-timeout", "1"};
  auto with = [](std::vector<std::string> a, std::vector<std::string> more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const std::vector<Case> cases = {
      {"connection refused", nullptr, with(send, {"--port", std::to_string(closedPort)}), 1, "Connection refused"},
      {"no challenge", [](HVFsocket& s) { WaitForClose(s); }, send, 1, "time-out: no challenge"},
      {"short challenge",
       [](HVFsocket& s) {
         uint8_t c[10] = {};
         s.Send(c, sizeof(c));
       },
       send, 1, "short challenge from 127.0.0.1:"},
      {"answer refused",
       [](HVFsocket& s) {
         uint8_t c[32] = {};
         s.Send(c, sizeof(c));
         uint8_t head[19];
         s.Receive(head, sizeof(head), true);
       },
       send, 1, "refused the challenge answer"},
      {"short status reply",
       [](HVFsocket& s) {
         uint8_t request;
         s.Receive(&request, 1, true);
         const uint8_t reply[5] = {100, 0, 1, 2, 3};
         s.Send(reply, sizeof(reply));
       },
       {"status", "1", "--timeout", "1"}, 1, "short reply from 127.0.0.1:"},
      {"picture not decodable", nullptr, {"send", dir / "broken.png"}, 1, "cannot decode"},
      {"drop levels beyond 2 bits", nullptr, {"send", "--pattern", "bars", "--width", "8", "--height", "1", "--bits",
                                              "2", "--drops", "5"}, 2, "at most 3 drop levels"},
      {"status request out of range", nullptr, {"status", "0"}, 2, "request number"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<FakeServer> server;
    std::vector<std::string> args = c.args;
    if (c.server) {
      server = std::make_unique<FakeServer>(c.server);
      ASSERT_TRUE(server->Listen("fake", 0, true, false, "127.0.0.1")) << c.what;
      args.insert(args.end(), {"--port", std::to_string(server->LocalPort())});
    }
    RipResult r = RunRip(dir, args);
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    if (server) server->Close();
  }
}

// Answers "DODever"/"WhoRU" with "HereIM" and a fixed address, as a discovery responder does.
class FakeResponder : public HVFsocket {
 public:
  FakeResponder* Clone() const override { return new FakeResponder(*this); }
  void Run() override {
    uint8_t d[64];
    for (;;) {
      HVFpeer peer;
      int n = ReceiveFrom(peer, d, sizeof(d));
      if (n <= 0) return;
      if (n != 64 || std::strcmp(reinterpret_cast<char*>(d), "DODever") != 0 ||
          std::strcmp(reinterpret_cast<char*>(d + 8), "WhoRU") != 0) {
        continue;
      }
      std::memcpy(d + 8, "HereIM", 7);
      std::memcpy(d + 16, "10.1.2.3", 9);
      SendTo(peer, d, 64);
    }
  }
};

TEST(RipTool, DiscoveryPrintsHereImReplies) {
  TempDir dir;
  FakeResponder responder;
  ASSERT_TRUE(responder.OpenUDP("responder", 0, false, "127.0.0.1"));
  const std::string port = std::to_string(responder.LocalPort());
  RipResult r = RunRip(dir, {"discover", "--host", "127.0.0.1", "--port", port, "--wait", "5000"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("HereIM from 127.0.0.1:" + port + ": data-port address 10.1.2.3"), std::string::npos) << r.out;
  responder.Close();

  r = RunRip(dir, {"discover", "--host", "127.0.0.1", "--port", port, "--wait", "200"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no \"HereIM\" reply"), std::string::npos) << r.err;
}

}  // namespace
