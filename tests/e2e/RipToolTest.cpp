// Runs the built brevant-rip against the printer substitute (brevant-printer, when it has
// been built) and against small misbehaving receivers in this process, all on loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/net/HVFsocket.h"
#include "framework/platform/Files.h"
#include "framework/platform/Time.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testprocess;

constexpr const char* kPrinterAddress = "127.0.0.61";

// The code stays -1 when the program could not be spawned, so a failed start is told apart from
// any real exit status.
struct RipResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Both streams go to rip.out and rip.err in `dir`, which every call overwrites, so each result
// must be taken before the next run; the call blocks until the program exits.
RipResult RunRip(const TempDir& dir, const std::vector<std::string>& args) {
  RipResult r;
  pid_t pid = Spawn(Bin("brevant-rip"), args, dir / "rip.out", dir / "rip.err");
  if (pid <= 0) return r;
  r.code = WaitExit(pid);
  r.out = Read(dir / "rip.out");
  r.err = Read(dir / "rip.err");
  return r;
}

// Each test gets its own printer substitute in a fresh directory and is skipped rather than failed
// when that program is absent; the large --speed value is passed so sending is not held back.
class RipWithPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::FileExists(Bin("brevant-printer"))) GTEST_SKIP() << "brevant-printer has not been built";
    ASSERT_TRUE(printer.Start(dir, kPrinterAddress, {"--speed", "1000000"})) << printer.Log();
  }
  // `args` is taken by value, so each call returns the caller's list with --host and the port
  // number the substitute reports for `port` appended, leaving the case tables untouched.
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
  // Bytes per plane line round up to whole bytes: 37 pixels at 2 bits are 74 bits, so 10 bytes,
  // which is the "line bytes: 10" the checker case expects. `bits` must divide 8 for perByte to be
  // exact.
  const int lineBytes = (width * bits + 7) / 8;
  const int perByte = 8 / bits;
  // Starts all zero so that planes `value` never marks stay zero; every line holds all eight
  // planes back to back.
  std::string out(static_cast<size_t>(height) * 8 * static_cast<size_t>(lineBytes), '\0');
  for (int y = 0; y < height; ++y) {
    for (int p = 0; p < 8; ++p) {
      for (int x = 0; x < width; ++x) {
        // Pixel x of plane p on line y lies in byte x / perByte of that plane's slot; the shift
        // puts the first pixel of a byte in its top bits, for example at 2 bits x % 4 == 0 shifts
        // by 6, x % 4 == 3 by 0. `value` is not masked, so it must fit in `bits`.
        const size_t at = (static_cast<size_t>(y) * 8 + static_cast<size_t>(p)) * static_cast<size_t>(lineBytes) +
                          static_cast<size_t>(x / perByte);
        out[at] = static_cast<char>(static_cast<uint8_t>(out[at]) | (value(x, y, p) << (8 - bits * (x % perByte + 1))));
      }
    }
  }
  return out;
}

// A PNG of RGBA pixels with stored (uncompressed) deflate blocks: enough for a loader.
std::string Png(int width, int height, const std::vector<uint8_t>& rgba) {
  // The CRC-32 that PNG requires on every chunk, computed bit by bit with the reflected polynomial
  // and final inversion.
  auto crc = [](const std::string& data) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The length field counts only the data, while the CRC covers the four type letters plus the
  // data, as PNG lays out a chunk.
  auto chunk = [&](const char* type, const std::string& data) {
    std::string body = std::string(type, 4) + data;
    return be32(static_cast<uint32_t>(data.size())) + body + be32(crc(body));
  };
  std::string raw;
  // Every scanline starts with a filter-type byte of zero, so the decoder takes the RGBA bytes as
  // they are.
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(rgba.data()) + static_cast<size_t>(y) * static_cast<size_t>(width) * 4,
               static_cast<size_t>(width) * 4);
  }
  // Adler-32 of the uncompressed scanlines, written big-endian after the block as the zlib
  // trailer.
  uint32_t a = 1, b = 0;
  for (unsigned char v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  // A stored deflate block holds at most 65535 bytes: the 8 x 2 picture needs 2 x (1 + 32) = 66
  // bytes and the 64 x 32 one 32 x (1 + 256) = 8224, both within the limit.
  const uint16_t len = static_cast<uint16_t>(raw.size());  // one stored block: small pictures only
  std::string z = "\x78\x01";
  // A single final stored block: header byte, then LEN and its one's complement NLEN, each
  // little-endian.
  z += '\x01';
  z += static_cast<char>(len & 0xFF);
  z += static_cast<char>(len >> 8);
  z += static_cast<char>(~len & 0xFF);
  z += static_cast<char>((~len >> 8) & 0xFF);
  z += raw + be32((b << 16) | a);
  // IHDR: big-endian width and height, bit depth 8, colour type 6 (RGBA), default compression and
  // filter, no interlace.
  std::string ihdr = be32(static_cast<uint32_t>(width)) + be32(static_cast<uint32_t>(height)) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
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
  // The checker sets value 3 on plane 3 only, in cells of 4 x 4 pixels whose column plus row index
  // is even; the bars case sets 4 on each plane named for the bar under x.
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
         // 64 pixels make eight bars of 8 pixels, so x / 8 is the bar index 0 to 7 into barInks.
         for (int ink : barInks[static_cast<size_t>(x / 8)]) {
           if (ink == p) return 4;
         }
         return 0;
       },
       {"name: pattern bars 64x3", "bits per pixel: 4", "drop levels: 4", "copies: 3", "user text: operator note",
        "planes: 0 1 2 3\n", "lines: 3"}},
  };
  // The substitute numbers its prints from 1 in the order they arrive, so each case reads the next
  // number.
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

TEST_F(RipWithPrinter, PictureFileArrivesWithTransparencyAsPaper) {
  // Line 0: the eight bar colours; line 1: black, then transparent pixels (paper, no ink),
  // then half-transparent black (half ink: screened to a mix of drops).
  const uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                              {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  // Row 0 holds the eight opaque bar colours, row 1 the black pixels with varying alpha, laid out
  // row after row as Png expects.
  std::vector<uint8_t> rgba;
  for (const auto& c : bars) rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
  for (int x = 0; x < 8; ++x) {
    // Pixel 0 fully opaque, pixels 1 to 3 fully transparent, pixels 4 to 7 at alpha 128.
    const uint8_t alpha = x == 0 ? 255 : x < 4 ? 0 : 128;
    rgba.insert(rgba.end(), {0, 0, 0, alpha});
  }
  const std::string png = Png(8, 2, rgba);
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "bars.png", png.data(), png.size()));
  RipResult r = RunRip(dir, To("DataPort", {"send", dir / "bars.png"}));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(printer.Summary(1).find("name: bars.png"), std::string::npos);
  const std::string planes = printer.Planes(1);
  // Two lines of eight planes, each 2 bytes because 8 pixels at 2 bits are 16 bits.
  ASSERT_EQ(planes.size(), 2u * 8 * 2);
  const std::vector<std::vector<int>> inks = {{}, {2}, {0}, {0, 2}, {1}, {1, 2}, {0, 1}, {3}};
  const std::string line0 = ExpectedPlanes(8, 1, 2, [&](int x, int, int p) {
    for (int ink : inks[static_cast<size_t>(x)]) {
      if (ink == p) return 3;
    }
    return 0;
  });
  EXPECT_EQ(planes.substr(0, 16), line0);
  // Line 1, black plane: pixel 0 full, pixels 1..3 empty, pixels 4..7 carry ink but not all full.
  const auto px = [&](int x) { return (static_cast<uint8_t>(planes[16 + 3 * 2 + x / 4]) >> (6 - 2 * (x % 4))) & 3; };
  EXPECT_EQ(px(0), 3);
  for (int x = 1; x < 4; ++x) EXPECT_EQ(px(x), 0) << x;
  int ink = 0;
  for (int x = 4; x < 8; ++x) ink += px(x);
  EXPECT_GT(ink, 0);
  // Four pixels of at most 3 each reach 12 only if all are full, so this shows the
  // half-transparent black was screened.
  EXPECT_LT(ink, 12);

  // A uniform half grey (black at alpha 128 over paper: 127 of 255) keeps its density once
  // screened: the mean drop size over the area is 0.502 x 3 drop sizes.
  rgba.clear();
  // 64 x 32 black pixels at alpha 128, one uniform area for measuring screened density.
  for (int i = 0; i < 64 * 32; ++i) rgba.insert(rgba.end(), {0, 0, 0, 128});
  const std::string grey = Png(64, 32, rgba);
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "grey.png", grey.data(), grey.size()));
  r = RunRip(dir, To("DataPort", {"send", dir / "grey.png"}));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_NE(printer.Summary(2), "");
  const std::string greyPlanes = printer.Planes(2);
  // 32 lines of eight planes, each 16 bytes because 64 pixels at 2 bits are 128 bits.
  ASSERT_EQ(greyPlanes.size(), 32u * 8 * 16);
  int total = 0;
  for (int y = 0; y < 32; ++y) {
    for (int b = 0; b < 16; ++b) {
      // Plane 3 of line y starts at (y x 8 + 3) x 16; the four 2-bit fields of each byte are
      // summed as drop sizes.
      const uint8_t v = static_cast<uint8_t>(greyPlanes[static_cast<size_t>((y * 8 + 3) * 16 + b)]);
      total += (v >> 6) + ((v >> 4) & 3) + ((v >> 2) & 3) + (v & 3);
    }
  }
  // The mean drop per pixel must lie within 0.03 of 3 x (1 - 127 / 255), about 1.506.
  EXPECT_NEAR(total / (64.0 * 32.0), 3 * (1.0 - 127.0 / 255.0), 0.03);
}

TEST_F(RipWithPrinter, PrintModeComesFromTheStatusPortAndLinesCanBeCut) {
  RipResult r = RunRip(dir, To("DataPort", {"send", "--pattern", "gradient", "--width", "50", "--height", "40",
                                            "--planes", "6", "--mode", "D", "--status-port",
                                            printer.Port("StatusPort"), "--lines", "10"}));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  std::string summary = printer.Summary(1);
  // Only 10 of the 40 announced lines arrive, and the summary must show both counts and an end
  // marked as cut short.
  for (const char* s : {"resolution: 600 x 300 dpi", "print mode: A 3, direction 1, B 0", "drop levels: 2",
                        "lines: 10\n", "lines announced: 40", "end: XE (sending cut short)"}) {
    EXPECT_NE(summary.find(s), std::string::npos) << s << "\n" << summary;
  }
  // The first ten lines are the cyan band: its light end goes to light cyan (plane 4).
  EXPECT_NE(summary.find("planes: 0 4\n"), std::string::npos) << summary;

  // A mode letter missing from the list the status port returns ends the run with status 1 and
  // names the letter.
  r = RunRip(dir, To("DataPort", {"send", "--pattern", "bars", "--width", "8", "--height", "1", "--mode", "Z",
                                  "--status-port", printer.Port("StatusPort")}));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("print mode \"Z\" is not in the list"), std::string::npos) << r.err;
}

TEST_F(RipWithPrinter, WrongKeyIsReportedAsRefusedAnswer) {
  // The key passed here is refused by the substitute; the test also checks that its text never
  // appears in stderr.
  RipResult r = RunRip(dir, To("DataPort", {"send", "--pattern", "noise", "--width", "16", "--height", "4", "--key",
                                            std::string(44, '0')}));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("refused the challenge answer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(std::string(44, '0')), std::string::npos) << "the key is never shown";
}

TEST_F(RipWithPrinter, StatusAndControlSpeakThePrinterPorts) {
  // Status request 5 writes the raw print-mode records: three modes of 52 bytes each make 156
  // bytes.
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

  // The file is sent over the control port under a new name and must land unchanged in the
  // substitute's files directory.
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "note.txt", "twelve bytes", 12));
  r = RunRip(dir, To("ControlPort", {"control", "copyfile", dir / "note.txt", "--as", "copied.txt"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Read(printer.output() + "/files/copied.txt"), "twelve bytes");
}

// A receiver in this process that does one thing with each connection.
class FakeServer : public HVFsocket {
 public:
  using Behaviour = std::function<void(HVFsocket&)>;
  // The behaviour is held by value, so a copy made through Clone runs the same function with any
  // captured state, such as the shared Stream below.
  explicit FakeServer(Behaviour b) : behaviour_(std::move(b)) {}
  FakeServer(const FakeServer&) = default;
  FakeServer* Clone() const override { return new FakeServer(*this); }
  void Run() override { behaviour_(*this); }

 private:
  Behaviour behaviour_;
};

// Reads and discards until Receive returns zero or less, so the fake server keeps the connection
// open without ever sending.
void WaitForClose(HVFsocket& s) {
  uint8_t b[64];
  while (s.Receive(b, sizeof(b), false) > 0) {
  }
}

TEST(RipTool, FailuresAreReportedWithTheirReason) {
  TempDir dir;
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "broken.png", "not a picture", 13));
  // Listening on port 0 gets a free port, which is closed again at once, so a later connect to it
  // is refused.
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
  // One-second time-outs keep the cases whose server stays silent short.
  const std::vector<std::string> send = {"send", "--pattern", "checker", "--width", "8", "--height", "2",
                                         "--timeout", "1", "--connect-timeout", "1"};
  auto with = [](std::vector<std::string> a, std::vector<std::string> more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  // Argument errors are expected to end with status 2, and failures met while running with status
  // 1.
  const std::vector<Case> cases = {
      {"connection refused", nullptr, with(send, {"--port", std::to_string(closedPort)}), 1, "Connection refused"},
      {"no challenge", [](HVFsocket& s) { WaitForClose(s); }, send, 1, "time-out: no challenge"},
      {"short challenge",
       [](HVFsocket& s) {
         // Ten bytes, shorter than the 32-byte challenge ReceiveStream sends, so the client
         // reports a short challenge.
         uint8_t c[10] = {};
         s.Send(c, sizeof(c));
       },
       send, 1, "short challenge from 127.0.0.1:"},
      {"answer refused",
       [](HVFsocket& s) {
         // A full challenge is sent and 19 bytes are read before the connection is dropped, which
         // the client must report as a refused answer.
         uint8_t c[32] = {};
         s.Send(c, sizeof(c));
         uint8_t head[19];
         s.Receive(head, sizeof(head), true);
       },
       send, 1, "refused the challenge answer"},
      {"short status reply",
       [](HVFsocket& s) {
         // Reads the one-byte request and answers with only five bytes.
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
    // Only cases with a fake server get its --port appended; the refused case already names the
    // closed port, and the rest fail before connecting.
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

// What a data-port receiver in this process saw: each packet's letter and parameters.
struct Stream {
  // Shared through a shared_ptr by the receiver and the test; `done` is also written under `m`.
  std::mutex m;
  std::vector<std::pair<char, std::vector<uint8_t>>> packets;  // guarded by m
  std::vector<uint8_t> preview;                                 // bytes after XI
  bool done = false;
};

// Sends a 32-byte challenge, then holds the lock for the whole stream, so the test can only see
// the packets once the receiver has stopped.
void ReceiveStream(HVFsocket& s, Stream& st) {
  uint8_t challenge[32] = {1, 2, 3};
  s.Send(challenge, sizeof(challenge));
  std::lock_guard<std::mutex> lk(st.m);
  for (;;) {
    uint8_t head[4];
    // Every packet has a four-byte head: 'X', its letter, its parameter count, and the first
    // parameter, which is still read when the count is zero; anything else stops the loop.
    if (s.Receive(head, 4, true) != 4 || head[0] != 'X') break;
    std::vector<uint8_t> p(head[2] > 0 ? head[2] : 0);
    if (!p.empty()) p[0] = head[3];
    if (p.size() > 1 && s.Receive(p.data() + 1, static_cast<int>(p.size()) - 1, true) != static_cast<int>(p.size()) - 1) break;
    st.packets.emplace_back(static_cast<char>(head[1]), p);
    size_t extra = 0;
    if (head[1] == 'D' && p.size() == 5) extra = p[2] | p[3] << 8 | p[4] << 16;
    if (head[1] == 'I' && p.size() == 4) extra = static_cast<size_t>((p[0] | p[1] << 8) * (p[2] | p[3] << 8) * 3);
    std::vector<uint8_t> data(extra);
    if (extra > 0 && s.Receive(data.data(), static_cast<int>(extra), true) != static_cast<int>(extra)) break;
    if (head[1] == 'I') st.preview = data;
    // E ends the stream, and so does any short read.
    if (head[1] == 'E') break;
  }
  st.done = true;
}

TEST(RipTool, HeaderPacketsPrecedeTheLinesWithAPreview) {
  TempDir dir;
  auto stream = std::make_shared<Stream>();
  FakeServer server([stream](HVFsocket& s) { ReceiveStream(s, *stream); });
  ASSERT_TRUE(server.Listen("fake-data", 0, true, false, "127.0.0.1"));
  RipResult r = RunRip(dir, {"send", "--pattern", "shapes", "--width", "400", "--height", "200", "--port",
                             std::to_string(server.LocalPort()), "--name", "packets", "--profile", "matte",
                             "--copies", "2", "--place", "-1,7", "--repeat", "10,20,3,4", "--user", "note",
                             "--resolution", "720x360", "--mode-a", "5", "--direction", "2", "--mode-b", "6",
                             "--timeout", "2"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // Waits at most kPollLimit polls of kPollMs each for the receiver to set done.
  for (int i = 0; i < kPollLimit; ++i) {
    std::lock_guard<std::mutex> lk(stream->m);
    if (stream->done) break;
    platform::SleepMs(kPollMs);
  }
  std::lock_guard<std::mutex> lk(stream->m);
  ASSERT_TRUE(stream->done);
  std::string letters;
  // Runs of repeated D or L packets fold to one letter, while every other packet adds its letter,
  // so D D L L D gives "DLD".
  for (const auto& [letter, p] : stream->packets) {
    if (letters.empty() || letters.back() != letter || (letter != 'D' && letter != 'L')) letters += letter;
  }
  // Header, preview, then lines of plane data and line ends (runs folded), then the end.
  EXPECT_EQ(letters.substr(0, 12), "AJCSRPGNOTUI");
  EXPECT_EQ(letters.back(), 'E');
  // emplace keeps the first packet of each letter, whose parameters are compared below.
  std::map<char, std::vector<uint8_t>> first;
  int lineEnds = 0;
  for (const auto& [letter, p] : stream->packets) {
    first.emplace(letter, p);
    lineEnds += letter == 'L';
  }
  // One line end for each of the 200 lines of the pattern.
  EXPECT_EQ(lineEnds, 200);
  // Multi-byte numbers are little-endian: S carries 400 (0x190) and 200 as 32-bit, R 720 (0x2D0)
  // and 360 (0x168) as 16-bit, O the place -1 as 32-bit two's complement then 7; J and C end with
  // a zero byte, U does not.
  const std::map<char, std::vector<uint8_t>> expected = {
      {'J', {'p', 'a', 'c', 'k', 'e', 't', 's', 0}},
      {'C', {'m', 'a', 't', 't', 'e', 0}},
      {'S', {0x90, 1, 0, 0, 200, 0, 0, 0}},
      {'R', {0xD0, 2, 0x68, 1}},
      {'P', {5, 2, 0, 6}},
      {'G', {3, 1, 2, 3}},
      {'N', {2, 0}},
      {'O', {0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}},
      {'T', {10, 0, 0, 0, 20, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}},
      {'U', {'n', 'o', 't', 'e'}},
      {'I', {100, 0, 50, 0}},
      {'E', {0}},
  };
  for (const auto& [letter, params] : expected) EXPECT_EQ(first[letter], params) << "X" << letter;
  // The preview is 100 x 50, a quarter of the 400 x 200 pattern each way.
  ASSERT_EQ(stream->preview.size(), 100u * 50 * 3);
  // The preview's top-right pixel is paper, the disc's centre (100, 100) red.
  EXPECT_EQ(stream->preview[99 * 3], 255);
  EXPECT_EQ(stream->preview[99 * 3 + 1], 255);
  // Preview pixel (25, 25) matches pattern pixel (100, 100) at that quarter scale; red means a
  // high first byte and a low second.
  const size_t centre = (25 * 100 + 25) * 3;
  EXPECT_GT(stream->preview[centre], 200);
  EXPECT_LT(stream->preview[centre + 1], 60);
  server.Close();
}

// Answers "DODever"/"WhoRU" with "HereIM" and a fixed address, as a discovery responder does.
class FakeResponder : public HVFsocket {
 public:
  FakeResponder* Clone() const override { return new FakeResponder(*this); }
  // Serves until ReceiveFrom returns zero or less; anything but a 64-byte request carrying
  // "DODever" at 0 and "WhoRU" at 8 is ignored.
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
      // The request buffer is reused: the copies include each string's terminator, and the reply
      // goes back to the sender's address.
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

  // With the responder closed and a 200 ms wait, no reply comes, and the run must end with status
  // 1.
  r = RunRip(dir, {"discover", "--host", "127.0.0.1", "--port", port, "--wait", "200"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no \"HereIM\" reply"), std::string::npos) << r.err;
}

}  // namespace
