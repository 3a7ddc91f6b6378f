// The printer controller substitute (tools/printer), driven in-process over loopback.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/net/HVFsocket.h"
#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/Time.h"
#include "tests/support/TempDir.h"
#include "tools/printer/PrinterController.h"
#include "tools/printer/PrinterLog.h"
#include "tools/printer/PrinterModeList.h"
#include "tests/support/WaitUntil.h"

namespace {

// Every client in these tests connects to this address; the Printer constructor makes it the
// substitute's bind address.
const char* kPrinterIp = "127.0.0.2";

// The result of platform::ReadFile is ignored, so a file that cannot be read gives whatever `s`
// holds, which starts empty.
std::string ReadAll(const std::string& path) {
  std::string s;
  platform::ReadFile(path, s);
  return s;
}

// A running substitute on 127.0.0.2 with ports chosen by the system, writing into a
// temporary folder.
class Printer {
 public:
  // All four ports are 0 so the system picks them, and tests ask the controller for the real
  // numbers. Parse runs with only a program name so its defaults, the key among them, are filled
  // in. `adjust` runs after Parse, so Parse cannot overwrite its changes, and before the
  // controller is built from `options`. Start failing is only an EXPECT, so the test goes on with
  // that controller.
  explicit Printer(void (*adjust)(PrinterOptions&) = nullptr) {
    PrinterLog::SetQuiet(true);
    options.bindAddress = kPrinterIp;
    options.dataPort = options.statusPort = options.controlPort = options.webPort = 0;
    options.outputFolder = dir / "out";
    options.speed = 1e6;
    options.readyDelayMs = 0;
    std::string error;
    bool help;
    char* argv[] = {const_cast<char*>("brevant-printer")};
    EXPECT_TRUE(options.Parse(1, argv, error, help));  // sets the default key
    if (adjust) adjust(options);
    controller = std::make_unique<PrinterController>(options);
    EXPECT_TRUE(controller->Start());
  }
  // `outputFolder` is dir/"out" unless `adjust` changed it.
  std::string Out(const std::string& name) const { return options.outputFolder + "/" + name; }

  // Declaration order matters: `dir` is built before the constructor derives the output folder
  // from it. `controller` is declared last, so it is destroyed first, before the temporary folder.
  TempDir dir;
  PrinterOptions options;
  std::unique_ptr<PrinterController> controller;
};

// Builds a 16-byte command word: the text without its terminator, zero-padded, and cut at 16
// bytes. For example, "set_date" gives 8 letters and 8 zero bytes.
std::string Word(const char* text) {
  std::string w(16, '\0');
  std::memcpy(w.data(), text, std::min<size_t>(16, std::strlen(text)));
  return w;
}

// Appends low byte first: Put32(s, 10) appends 0A 00 00 00.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
// Low byte first: 600 (0x0258) appends 58 02.
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

// One data-port packet: "X", letter, n, max(n, 1) parameter bytes.
std::string Packet(char letter, const std::string& params) {
  // The count byte is params.size() cast to char, so callers keep params under 256 bytes. Empty
  // params give count 0 plus one zero byte, "XL\x00\x00". Packet('L', one zero byte) instead gives
  // count 1, "XL\x01\x00".
  std::string p = {'X', letter, static_cast<char>(params.size())};
  p += params.empty() ? std::string(1, '\0') : params;
  return p;
}

// Reads a status reply: 16-bit length (32-bit for request 3) and the body.
bool Request(HVFsocket& s, int request, std::string& body) {
  // The request code goes out as a single byte. The length is read little-endian, so a length of
  // 64 arrives as 40 00. An empty body makes no second Receive call, so requests 9 and 0 return at
  // once.
  uint8_t r = static_cast<uint8_t>(request);
  if (s.Send(&r, 1) != 1) return false;
  int lengthBytes = request == 3 ? 4 : 2;
  uint8_t len[4] = {};
  if (s.Receive(len, lengthBytes, true) != lengthBytes) return false;
  uint32_t n = len[0] | len[1] << 8 | uint32_t{len[2]} << 16 | uint32_t{len[3]} << 24;
  body.assign(n, '\0');
  return n == 0 || s.Receive(body.data(), static_cast<int>(n), true) == static_cast<int>(n);
}

// The record is zeroed first, so a body of the wrong size gives a zero record; the EXPECTs report
// that failure.
PrinterStatusRecord Status(HVFsocket& s) {
  PrinterStatusRecord r;
  std::memset(&r, 0, sizeof(r));
  std::string body;
  EXPECT_TRUE(Request(s, 1, body));
  EXPECT_EQ(body.size(), sizeof(r));
  if (body.size() == sizeof(r)) std::memcpy(&r, body.data(), sizeof(r));
  return r;
}

// Connects to the data port, answers the challenge with `key` and returns the socket.
bool OpenData(HVFsocket& s, const Printer& p, const uint8_t* key) {
  // Answers the challenge: 32 bytes from the substitute, the 22-byte key appended, and the MD5 of
  // all 54 bytes. The 16 digest bytes go back in an XA packet. `key` must point to at least 22
  // bytes. The time-out is set before the challenge, so a silent port gives 0 from Receive and
  // false here. True means the answer was sent, not accepted; DataPortRefusesAWrongAnswer relies
  // on that.
  if (!s.Connect("T-Data", kPrinterIp, p.controller->DataPort(), 2, false)) return false;
  s.SetReceiveTimeout(5000);
  uint8_t input[32 + 22];
  if (s.Receive(input, 32, true) != 32) return false;
  std::memcpy(input + 32, key, 22);
  uint8_t md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(input, sizeof(input), md, &len, EVP_md5(), nullptr);
  std::string xa = Packet('A', std::string(reinterpret_cast<char*>(md), 16));
  return s.Send(xa.data(), static_cast<int>(xa.size())) == static_cast<int>(xa.size());
}

// True only when Send reports every byte; the size is cast to int.
bool SendAll(HVFsocket& s, const std::string& data) {
  return s.Send(data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
}

}  // namespace

// Every request here goes over one connection, so the status port answers several requests in turn
// on the same socket.
TEST(PrinterSubstitute, StatusRequestsAnswerWithTheirRecords) {
  Printer p;
  HVFsocket s;
  ASSERT_TRUE(s.Connect("T-Status", kPrinterIp, p.controller->StatusPort(), 2, false));
  s.SetReceiveTimeout(5000);
  std::string body;

  ASSERT_TRUE(Request(s, 1, body));
  ASSERT_EQ(body.size(), 64u);
  EXPECT_EQ(body[0], 8);   // ready
  EXPECT_EQ(body[39], 0);  // progress

  // Request 5 gives three mode records, and the check of body[2 * 52 + 2] below reads the third of
  // them. Requests 9 and 0 give a zero length and no body.
  struct { int request; size_t size; } sizes[] = {{2, 9}, {3, 64}, {4, 64}, {5, 3 * 52}, {6, 3}, {7, 256}, {9, 0}, {0, 0}};
  for (auto& c : sizes) {
    ASSERT_TRUE(Request(s, c.request, body)) << c.request;
    EXPECT_EQ(body.size(), c.size) << c.request;
  }

  ASSERT_TRUE(Request(s, 5, body));
  const auto* modes = reinterpret_cast<const PrinterModeRecord*>(body.data());
  EXPECT_EQ(modes[0].letter, 'A');
  EXPECT_EQ(modes[0].dropLevelCount, 3);
  EXPECT_GT(modes[1].dropLevelCount, 3);  // a 4-bit mode
  EXPECT_EQ(body[2 * 52 + 2], 's');       // third byte "s": Brevant lists it in lower case

  ASSERT_TRUE(Request(s, 6, body));
  EXPECT_EQ(body, "UYO");

  ASSERT_TRUE(Request(s, 7, body));
  // Request 7 holds two zero-terminated texts at offsets 0 and 32 and a little-endian 16-bit value
  // at byte 130.
  EXPECT_STREQ(body.data(), "127.0.0.1");
  EXPECT_STREQ(body.data() + 32, "255.0.0.0");
  EXPECT_EQ(static_cast<uint8_t>(body[130]) | static_cast<uint8_t>(body[131]) << 8, 1600);
  s.Close();
}

TEST(PrinterSubstitute, PrintModesComeFromAFileAndBadLinesAreSkipped) {
  TempDir d;
  // `adjust` is a plain function pointer, so the lambda below cannot capture; a static variable
  // lets it still reach the path.
  static std::string file;
  file = d / "modes.txt";
  std::ofstream(file) << "# letter|name|hres|vres|levels|A|B|dir|mask\n"
                         "A|A Fast|600|300|3|1|0|0|0\n"
                         "Z|broken line\n"
                         "q|qs Quality|1200|1200|4|5|6|1|0x0F\n";
  Printer p([](PrinterOptions& o) {
    o.modesFile = file;
    // These letters replace the defaults, so request 6 returns exactly "UO" rather than "UYO".
    o.extendedLetters = "UO";
  });
  HVFsocket s;
  ASSERT_TRUE(s.Connect("T-Status", kPrinterIp, p.controller->StatusPort(), 2, false));
  std::string body;
  ASSERT_TRUE(Request(s, 5, body));
  ASSERT_EQ(body.size(), 2 * 52u);
  const auto* modes = reinterpret_cast<const PrinterModeRecord*>(body.data());
  EXPECT_STREQ(modes[0].name, "A Fast");
  EXPECT_EQ(modes[1].letter, 'q');
  EXPECT_EQ(modes[1].resolutionY, 1200);
  EXPECT_EQ(modes[1].modeB, 6);
  EXPECT_EQ(modes[1].dropLevelMask, 15u);
  EXPECT_TRUE(PrinterLog::Contains("line 3 skipped"));
  ASSERT_TRUE(Request(s, 6, body));
  EXPECT_EQ(body, "UO");
}

TEST(PrinterSubstitute, ExampleModeFileHoldsTheBuiltInModes) {
  std::vector<PrinterModeRecord> loaded;
  // The records are compared as raw bytes, so the file loader and Defaults() must fill every byte
  // the same way, including the bytes after each name's terminator.
  ASSERT_TRUE(PrinterModeList::Load(std::string(BREVANT_SOURCE_DIR) + "/tools/printer/print-modes.example.txt", loaded));
  std::vector<PrinterModeRecord> defaults = PrinterModeList::Defaults();
  ASSERT_EQ(loaded.size(), defaults.size());
  EXPECT_EQ(std::memcmp(loaded.data(), defaults.data(), loaded.size() * sizeof(PrinterModeRecord)), 0);
}

TEST(PrinterSubstitute, ControlLinkSendsUpdateRecordsTurningReadyAfterTheDelay) {
  // A 200 ms ready delay makes the first record show the starting state; the second record shows
  // `linkState` once ready. The link opens with two 16-byte words: the command, then a version
  // text.
  Printer p([](PrinterOptions& o) {
    o.readyDelayMs = 200;
    o.linkState = 3;
    o.printerName = "Test printer";
  });
  HVFsocket s;
  ASSERT_TRUE(s.Connect("T-Link", kPrinterIp, p.controller->ControlPort(), 2, false));
  s.SetReceiveTimeout(5000);
  ASSERT_TRUE(SendAll(s, Word("bv_connect") + Word("2.24")));
  PrinterUpdateRecord r;
  ASSERT_EQ(s.Receive(&r, sizeof(r), true), static_cast<int>(sizeof(r)));
  EXPECT_STREQ(r.printerName, "Test printer");
  EXPECT_EQ(r.linkState, 1);  // starting
  ASSERT_EQ(s.Receive(&r, sizeof(r), true), static_cast<int>(sizeof(r)));
  EXPECT_EQ(r.linkState, 3);  // ready
  EXPECT_EQ(r.printerState, 8);
  s.Close();
  // The substitute writes this line on its own thread after the client closes, so the test polls
  // for it.
  EXPECT_TRUE(WaitUntil([] { return PrinterLog::Contains("closed after 2 records"); }));
}

TEST(PrinterSubstitute, ControlCommandsGetReplyBytesAndTheirExchanges) {
  Printer p;
  HVFsocket s;
  ASSERT_TRUE(s.Connect("T-Control", kPrinterIp, p.controller->ControlPort(), 2, false));
  s.SetReceiveTimeout(5000);
  uint8_t reply = 9;
  // `reply` is reset to 9 before each read, and -1 means no byte came within the 5 s time-out. A
  // missing reply is therefore never read as the previous one.
  auto replyByte = [&] { reply = 9; return s.Receive(&reply, 1, true) == 1 ? reply : -1; };

  ASSERT_TRUE(SendAll(s, Word("local_cleaning")));
  EXPECT_EQ(replyByte(), 1);
  ASSERT_TRUE(SendAll(s, Word("no_such_thing")));
  EXPECT_EQ(replyByte(), 0);

  // set_date takes two steps: the command word gets a reply byte, then the 16-byte text gets a
  // second one.
  ASSERT_TRUE(SendAll(s, Word("set_date")));
  EXPECT_EQ(replyByte(), 1);
  ASSERT_TRUE(SendAll(s, Word("2026-12-13 01:02")));
  EXPECT_EQ(replyByte(), 1);

  // A file name from the network never leaves the files folder.
  ASSERT_TRUE(SendAll(s, Word("copyfile")));
  EXPECT_EQ(replyByte(), 1);
  // Copyfile payload: a 64-byte zero-padded name, a 32-bit little-endian length, then the content.
  // The expected file shows the "../" parts are dropped and the space becomes an underscore.
  std::string name(64, '\0');
  std::memcpy(name.data(), "../../evil name.txt", 19);
  std::string msg = name;
  Put32(msg, 5);
  msg += "hello";
  ASSERT_TRUE(SendAll(s, msg));
  EXPECT_EQ(replyByte(), 1);
  EXPECT_EQ(ReadAll(p.Out("files/evil_name.txt")), "hello");

  // Unlike copyfile, the length and data follow the command word with no reply in between; a
  // single reply byte comes after them.
  ASSERT_TRUE(SendAll(s, Word("fw_update")));
  std::string fw;
  Put32(fw, 10);
  fw += "0123456789";
  ASSERT_TRUE(SendAll(s, fw));
  EXPECT_EQ(replyByte(), 1);
  char c;
  EXPECT_EQ(s.Receive(&c, 1, true), -1);  // the exchange ends the connection
  std::vector<platform::DirEntry> files = platform::ListDir(p.Out("firmware"), "fw_update-*.bin");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].size, 10u);
}

TEST(PrinterSubstitute, DataPortPrintsATwoPlaneImageToPictureAndPlanes) {
  // The stream opens with S (width, lines, start time, copies), then R, P, G and J. Each line's XD
  // packets end with XL, and XE ends the print. A D packet carries the plane in byte 0,
  // compression 0 in byte 1 and the data length in byte 2.
  Printer p([](PrinterOptions& o) { o.speed = 1000; });
  HVFsocket d;
  ASSERT_TRUE(OpenData(d, p, p.options.key));

  // 10 pixels at 2 bits: 3 bytes a plane line. Line 0 has planes 0 and 3, line 1 a short
  // plane 3, line 2 a plane 0 that is too long (its surplus is dropped).
  std::string s;
  std::string xs;
  Put32(xs, 10);  // width
  Put32(xs, 3);   // total lines
  Put32(xs, 0);   // start time
  Put16(xs, 1);   // copies
  std::string xr;
  Put16(xr, 600);
  Put16(xr, 600);
  s += Packet('S', xs) + Packet('R', xr) + Packet('P', std::string("\x01\x00\x00\x00", 4)) +
       Packet('G', std::string("\x03\x01\x02\x03", 4)) + Packet('J', std::string("two planes", 11));
  auto xd = [](int plane, const std::string& data) {
    std::string params = {static_cast<char>(plane), 0, static_cast<char>(data.size()), 0, 0};
    return Packet('D', params) + data;
  };
  std::string l0p0("\xC0\x1B\x40", 3), l0p3("\x55\xAA\x00", 3), l1p3("\xFF", 1), l2p0("\x12\x34\x56\x78\x9A", 5);
  s += xd(0, l0p0) + xd(3, l0p3) + Packet('L', std::string(1, '\0'));
  s += xd(3, l1p3) + Packet('L', std::string(1, '\0'));
  s += xd(0, l2p0) + Packet('L', std::string(1, '\0'));
  s += Packet('E', std::string(1, '\0'));
  ASSERT_TRUE(SendAll(d, s));
  // The summary file appearing is the sign that the print is done, so the data connection is
  // closed only after it.
  ASSERT_TRUE(WaitUntil([&] { return platform::FileExists(p.Out("print-0001.txt")); }));
  d.Close();

  // In the expected planes file, each line has 8 plane slots of 3 bytes in plane order, and
  // missing planes are zero. Short data is padded (FF becomes FF 00 00) and long data is cut to 3
  // bytes, giving 3 × 24 = 72 bytes. The summary's 12 data bytes are 3 + 3 + 1 + 5 as sent.
  std::string zero(3, '\0');
  auto line = [&](const std::string planes[8]) {
    std::string l;
    for (int i = 0; i < 8; ++i) l += planes[i].empty() ? zero : planes[i];
    return l;
  };
  std::string line0[8] = {l0p0, "", "", l0p3};
  std::string line1[8] = {"", "", "", std::string("\xFF\x00\x00", 3)};
  std::string line2[8] = {l2p0.substr(0, 3)};
  EXPECT_EQ(ReadAll(p.Out("print-0001.planes")), line(line0) + line(line1) + line(line2));

  std::string png = ReadAll(p.Out("print-0001.png"));
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Reads big-endian values; offsets 16 and 20 follow the 8-byte signature and the first chunk's
  // length and type.
  auto be32 = [&](size_t at) {
    return uint32_t{static_cast<uint8_t>(png[at])} << 24 | uint32_t{static_cast<uint8_t>(png[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(png[at + 2])} << 8 | static_cast<uint8_t>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 10u);  // width
  EXPECT_EQ(be32(20), 3u);   // height

  std::string summary = ReadAll(p.Out("print-0001.txt"));
  for (const char* expect : {"name: two planes\n", "lines: 3\n", "planes: 0 3\n", "line bytes: 3\n", "copies: 1\n",
                             "data bytes: 12\n", "end: XE (all lines sent)\n", "picture: 10 x 3 pixels\n"}) {
    EXPECT_NE(summary.find(expect), std::string::npos) << expect << "\n" << summary;
  }

  HVFsocket st;
  ASSERT_TRUE(st.Connect("T-Status", kPrinterIp, p.controller->StatusPort(), 2, false));
  PrinterStatusRecord r = Status(st);
  EXPECT_EQ(r.state, 8);
  EXPECT_EQ(r.progress, 100);
  EXPECT_EQ(r.linesPrinted, 3u);
  EXPECT_EQ(r.printedMm, 1u);  // 3 lines at 600 dpi, rounded up
}

TEST(PrinterSubstitute, PrintProgressFollowsTheHeadAndCopiesChanges) {
  // This test uses a lower speed than the others, so status polls can catch the print while it is
  // still running.
  Printer p([](PrinterOptions& o) { o.speed = 400; });
  HVFsocket d, st;
  ASSERT_TRUE(OpenData(d, p, p.options.key));
  ASSERT_TRUE(st.Connect("T-Status", kPrinterIp, p.controller->StatusPort(), 2, false));
  st.SetReceiveTimeout(5000);
  std::string xs;
  Put32(xs, 8);
  Put32(xs, 100);  // 100 lines announced, then XY raises it to 200
  // Four drop levels: 4 bits per pixel, so 8 pixels make 4-byte plane lines (the 2-byte
  // planes sent are padded with zeros).
  std::string s = Packet('S', xs) + Packet('G', std::string(1, '\x04'));
  // This XD is plane 0 with 2 data bytes, AB CD. At 4 bits per pixel, 8 pixels need 4 bytes a
  // plane line, so the planes file holds 200 × 8 × 4 = 6400 bytes.
  std::string xd = Packet('D', std::string("\x00\x00\x02\x00\x00", 5)) + "\xAB\xCD";
  for (int i = 0; i < 200; ++i) {
    s += xd + Packet('L', std::string(1, '\0'));
    // XY comes after line index 50 and raises the total to 200, and the summary counts it once.
    if (i == 50) {
      std::string xy;
      Put32(xy, 200);
      s += Packet('Y', xy);
    }
  }
  s += Packet('E', std::string(1, '\0'));
  ASSERT_TRUE(SendAll(d, s));

  // The head never runs ahead of the lines, progress never goes back, and the print ends
  // with every line printed.
  int lastProgress = 0;
  PrinterStatusRecord r;
  // Each poll fetches a fresh record, and the EXPECTs run on every poll, so one record out of
  // order fails the test. Polling stops once all 200 lines are received and the state is 8.
  ASSERT_TRUE(WaitUntil([&] {
    r = Status(st);
    EXPECT_LE(r.linesPrinted, r.linesReceived);
    EXPECT_GE(r.progress, lastProgress);
    lastProgress = r.progress;
    return r.linesReceived == 200 && r.state == 8;
  }));
  EXPECT_EQ(r.totalLines, 200u);
  EXPECT_EQ(r.linesPrinted, 200u);
  EXPECT_EQ(r.progress, 100);
  EXPECT_EQ(r.printedMm, 9u);  // 200 lines at 600 dpi = 8.47 mm, rounded up
  ASSERT_TRUE(WaitUntil([&] { return platform::FileExists(p.Out("print-0001.txt")); }));
  std::string summary = ReadAll(p.Out("print-0001.txt"));
  for (const char* expect : {"copies changes (XY): 1\n", "bits per pixel: 4\n", "line bytes: 4\n", "lines: 200\n"}) {
    EXPECT_NE(summary.find(expect), std::string::npos) << expect << "\n" << summary;
  }
  EXPECT_EQ(platform::FileSize(p.Out("print-0001.planes")), 200 * 8 * 4);
}

TEST(PrinterSubstitute, DataPortRefusesAWrongAnswer) {
  Printer p;
  HVFsocket d;
  // OpenData still returns true because it only sends the answer. The refusal shows as a closed
  // connection, a log line, and no print files.
  uint8_t wrongKey[22] = {1};
  ASSERT_TRUE(OpenData(d, p, wrongKey));
  char c;
  EXPECT_EQ(d.Receive(&c, 1, true), -1);
  EXPECT_TRUE(WaitUntil([] { return PrinterLog::Contains("XA answer does not match the data-port key"); }));
  EXPECT_TRUE(platform::ListDir(p.options.outputFolder, "print-*").empty());
}

TEST(PrinterSubstitute, BadStreamsEndThePrintWithALogLineAndTheNextPrintWorks) {
  Printer p;
  // Each case opens a fresh, authenticated connection, sends one malformed stream and waits for
  // its log line. "cut in data" announces 16 data bytes but sends 3, so the client closes to end
  // the stream mid-data.
  struct Case {
    const char* name;
    std::string stream;
    const char* logged;
  } cases[] = {
      {"no X", std::string("YD\x05\x00", 4), "does not start with X (0x59)"},
      {"plane 9", Packet('D', std::string("\x09\x00\x01\x00\x00", 5)) + "x", "XD plane 9 outside 0..7"},
      {"compressed", Packet('D', std::string("\x00\x01\x01\x00\x00", 5)) + "x", "XD compression 1"},
      {"short XD", Packet('D', std::string("\x00\x00\x01", 3)), "XD with 3 parameter bytes"},
      {"huge width", Packet('S', std::string("\xFF\xFF\xFF\x7F\x01\x00\x00\x00", 8)), "is too large"},
      {"cut in data", Packet('D', std::string("\x00\x00\x10\x00\x00", 5)) + "abc", "inside XD data"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    HVFsocket d;
    ASSERT_TRUE(OpenData(d, p, p.options.key));
    ASSERT_TRUE(SendAll(d, c.stream));
    if (std::string(c.name) == "cut in data") d.Close();
    EXPECT_TRUE(WaitUntil([&] { return PrinterLog::Contains(c.logged); })) << c.logged;
    d.Close();
  }
  // A valid one-line print after the failures shows the data port still works. Summaries are
  // searched for "end: XE" because the failed prints may have left files of their own.
  HVFsocket d;
  ASSERT_TRUE(OpenData(d, p, p.options.key));
  std::string xs;
  Put32(xs, 4);
  Put32(xs, 1);
  ASSERT_TRUE(SendAll(d, Packet('S', xs) + Packet('D', std::string("\x01\x00\x01\x00\x00", 5)) + "\x0F" +
                            Packet('L', std::string(1, '\0')) + Packet('E', std::string(1, '\0'))));
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& e : platform::ListDir(p.options.outputFolder, "print-*.txt")) {
      if (ReadAll(p.options.outputFolder + "/" + e.name).find("end: XE") != std::string::npos) return true;
    }
    return false;
  }));
}

TEST(PrinterSubstitute, WebServerAnswersWithAPageOfItsOwn) {
  Printer p;
  struct Case {
    std::string request;
    const char* status;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK\r\n"},
      {"GET /nothing HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
      {"POST / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n"},
      {"garbage\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
  };
  // Each request gets its own connection. The answer is read until Receive returns 0 or less,
  // either at the server's close or at the 5 s time-out.
  for (auto& c : cases) {
    SCOPED_TRACE(c.request);
    HVFsocket w;
    ASSERT_TRUE(w.Connect("T-Web", kPrinterIp, p.controller->WebPort(), 2, false));
    w.SetReceiveTimeout(5000);
    ASSERT_TRUE(SendAll(w, c.request));
    std::string answer;
    char buf[4096];
    int n;
    while ((n = w.Receive(buf, sizeof(buf), false)) > 0) answer.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer.substr(0, 60);
    size_t cl = answer.find("Content-Length: ");
    size_t body = answer.find("\r\n\r\n");
    ASSERT_NE(cl, std::string::npos);
    ASSERT_NE(body, std::string::npos);
    // 16 is the length of "Content-Length: ", and the body is everything after the blank line.
    // status[9] is the first digit of the status code.
    EXPECT_EQ(std::stoul(answer.substr(cl + 16)), answer.size() - body - 4);
    if (c.status[9] == '2') {
      EXPECT_NE(answer.find(p.options.printerName), std::string::npos);
    }
  }
}

TEST(PrinterSubstitute, ProgramListsItsOptionsAndRefusesBadOnes) {
  // The test is skipped when the program was not built. Exit code 0 follows --help, and 2 follows
  // a rejected option.
  std::string program = std::string(BREVANT_BIN_DIR) + "/brevant-printer";
  if (!platform::FileExists(program)) GTEST_SKIP() << "brevant-printer is not built";
  EXPECT_EQ(platform::SpawnArgs({program, "--help"}, true), 0);
  EXPECT_EQ(platform::SpawnArgs({program, "--key", "1234"}, true), 2);
  EXPECT_EQ(platform::SpawnArgs({program, "--no-such-option"}, true), 2);

  // The program itself, on ports chosen by the system, answers a status request.
  TempDir d;
  // The program writes "name port" pairs to this file, which the loop below reads to find the
  // status port. Web port -1 is passed instead of 0.
  std::string ports = d / "ports";
  ASSERT_EQ(platform::SpawnArgs({program, "--data-port", "0", "--status-port", "0", "--control-port", "0",
                                 "--web-port", "-1", "--output", d / "out", "--ports-file", ports,
                                 "--extended", "UYOX", "--exit-after", "10", "--quiet"},
                                false),
            0);
  // The ports file appears only once the program has started, so the test polls for it.
  ASSERT_TRUE(WaitUntil([&] { return platform::FileExists(ports); }));
  std::istringstream in(ReadAll(ports));
  std::string key;
  int port = 0, statusPort = 0;
  while (in >> key >> port) {
    if (key == "status") statusPort = port;
  }
  ASSERT_NE(statusPort, 0);
  HVFsocket s;
  ASSERT_TRUE(s.Connect("T-Program", kPrinterIp, statusPort, 2, false));
  s.SetReceiveTimeout(5000);
  std::string body;
  // Request 6 echoes the --extended letters given on the command line.
  ASSERT_TRUE(Request(s, 6, body));
  EXPECT_EQ(body, "UYOX");
}
