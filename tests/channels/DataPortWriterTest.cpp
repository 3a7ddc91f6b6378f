// Byte-exact data-port packets: every command against bytes built by hand from the framing
// ("X", letter, n, parameters, one filler byte when n is 0; little-endian numbers).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channels/DataPortWriter.h"
#include "framework/net/HVFsocket.h"
#include "framework/platform/Time.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The sink records the bytes it accepts and counts every call. Setting accept to false makes later
// calls return false without recording anything, which is how RefusingSinkBreaksTheStream breaks a
// writer.
struct Capture {
  Bytes bytes;
  int calls = 0;
  bool accept = true;
  // The lambda captures this, so the Capture must outlive any writer holding the sink. In each
  // test here, both live in the same scope.
  DataPortWriter::Sink Sink() {
    return [this](const uint8_t* data, size_t size) {
      ++calls;
      if (!accept) return false;
      bytes.insert(bytes.end(), data, data + size);
      return true;
    };
  }
};

// Renders bytes as lowercase two-digit hex, each followed by a space, so a failed comparison
// prints readable dumps. For example, {0x58, 0x0A} gives "58 0a ".
std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) {
    s += digits[v >> 4];
    s += digits[v & 15];
    s += ' ';
  }
  return s;
}

// A label, a call to run on a fresh writer, and the exact bytes the sink must receive.
struct Case {
  const char* what;
  std::function<bool(DataPortWriter&)> write;
  Bytes expected;
};

// Numbers are little-endian after the three header bytes. For example, Size(1000, 2) gives n = 8,
// then 1000 as E8 03 00 00 and 2 as 02 00 00 00.
TEST(DataPortWriter, CommandsProduceExactPackets) {
  const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
  const uint8_t plane[3] = {0xAA, 0xBB, 0xCC};
  const uint8_t levels[3] = {1, 2, 3};
  std::array<uint8_t, 16> answer;
  for (int i = 0; i < 16; ++i) answer[i] = static_cast<uint8_t>(0xF0 + i);

  // Text commands differ: JobName and Profile send a NUL counted in n, while UserText does not.
  // For PlaneData, n = 5 counts only a 16-bit plane number and a 24-bit length, and the line bytes
  // follow outside n. Preview likewise counts 16-bit width and height, then sends width × height ×
  // 3 pixel bytes.
  const std::vector<Case> cases = {
      {"XA answer", [&](DataPortWriter& w) { return w.Answer(answer); },
       {0x58, 0x41, 0x10, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE,
        0xFF}},
      {"XJ name with NUL", [](DataPortWriter& w) { return w.JobName("ab"); }, {0x58, 0x4A, 0x03, 'a', 'b', 0x00}},
      {"XJ empty name is the NUL alone", [](DataPortWriter& w) { return w.JobName(""); }, {0x58, 0x4A, 0x01, 0x00}},
      {"XJ name ends at an embedded NUL", [](DataPortWriter& w) { return w.JobName(std::string("a\0b", 3)); },
       {0x58, 0x4A, 0x02, 'a', 0x00}},
      {"XC profile with NUL", [](DataPortWriter& w) { return w.Profile("p"); }, {0x58, 0x43, 0x02, 'p', 0x00}},
      {"XU text without NUL", [](DataPortWriter& w) { return w.UserText("hi"); }, {0x58, 0x55, 0x02, 'h', 'i'}},
      {"XU empty text has the filler", [](DataPortWriter& w) { return w.UserText(""); }, {0x58, 0x55, 0x00, 0x00}},
      {"XS width and height", [](DataPortWriter& w) { return w.Size(1000, 2); },
       {0x58, 0x53, 0x08, 0xE8, 0x03, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {"XS print form", [](DataPortWriter& w) { return w.PrintSize(100, 300, 0x01020304, 3); },
       {0x58, 0x53, 0x0E, 0x64, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x03, 0x00}},
      {"XR resolutions", [](DataPortWriter& w) { return w.Resolution(600, 1200); },
       {0x58, 0x52, 0x04, 0x58, 0x02, 0xB0, 0x04}},
      {"XP A, direction, 0, B", [](DataPortWriter& w) { return w.PrintMode(2, 1, 3); },
       {0x58, 0x50, 0x04, 0x02, 0x01, 0x00, 0x03}},
      {"XG levels", [&](DataPortWriter& w) { return w.DropLevels(levels, 3); },
       {0x58, 0x47, 0x04, 0x03, 0x01, 0x02, 0x03}},
      {"XG count alone", [](DataPortWriter& w) { return w.DropLevelCount(4); }, {0x58, 0x47, 0x01, 0x04}},
      {"XN copies", [](DataPortWriter& w) { return w.Copies(5); }, {0x58, 0x4E, 0x02, 0x05, 0x00}},
      {"XO negative placement", [](DataPortWriter& w) { return w.Placement(-1, 16); },
       {0x58, 0x4F, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x00, 0x00, 0x00}},
      {"XT repeat", [](DataPortWriter& w) { return w.Repeat(100, 200, -1, 7); },
       {0x58, 0x54, 0x10, 0x64, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x00,
        0x00}},
      {"XI preview and pixels", [&](DataPortWriter& w) { return w.Preview(2, 1, rgb); },
       {0x58, 0x49, 0x04, 0x02, 0x00, 0x01, 0x00, 1, 2, 3, 4, 5, 6}},
      {"XD plane line", [&](DataPortWriter& w) { return w.PlaneData(3, plane, 3); },
       {0x58, 0x44, 0x05, 0x03, 0x00, 0x03, 0x00, 0x00, 0xAA, 0xBB, 0xCC}},
      {"XD empty plane line", [&](DataPortWriter& w) { return w.PlaneData(7, nullptr, 0); },
       {0x58, 0x44, 0x05, 0x07, 0x00, 0x00, 0x00, 0x00}},
      {"XL", [](DataPortWriter& w) { return w.EndOfLine(); }, {0x58, 0x4C, 0x01, 0x00}},
      {"XY total lines", [](DataPortWriter& w) { return w.TotalLines(300); },
       {0x58, 0x59, 0x04, 0x2C, 0x01, 0x00, 0x00}},
      {"XE complete", [](DataPortWriter& w) { return w.End(false); }, {0x58, 0x45, 0x01, 0x00}},
      {"XE cut short", [](DataPortWriter& w) { return w.End(true); }, {0x58, 0x45, 0x01, 0x01}},
      {"unknown letter without parameters has the filler",
       [](DataPortWriter& w) { return w.Packet('B', nullptr, 0); }, {0x58, 0x42, 0x00, 0x00}},
  };
  // A new Capture and writer per case make BytesWritten count that one packet alone, so it must
  // equal the expected size.
  for (const Case& c : cases) {
    Capture cap;
    DataPortWriter w(cap.Sink());
    EXPECT_TRUE(c.write(w)) << c.what;
    EXPECT_EQ(Hex(cap.bytes), Hex(c.expected)) << c.what;
    EXPECT_EQ(w.BytesWritten(), c.expected.size()) << c.what;
  }
}

// Each writer cuts a 300-character text to fit its limit. JobName keeps 120 characters plus the
// NUL (n = 121). Profile keeps 254 plus the NUL (n = 255). UserText keeps 39 with no NUL.
TEST(DataPortWriter, TextsAreCutToWhatTheHeaderKeeps) {
  struct TextCase {
    std::function<bool(DataPortWriter&, const std::string&)> write;
    size_t expectedN;
    bool terminated;
  };
  const std::string longText(300, 'n');
  const std::vector<TextCase> cases = {
      {[](DataPortWriter& w, const std::string& t) { return w.JobName(t); }, 121, true},
      {[](DataPortWriter& w, const std::string& t) { return w.Profile(t); }, 255, true},
      {[](DataPortWriter& w, const std::string& t) { return w.UserText(t); }, 39, false},
  };
  for (const TextCase& c : cases) {
    Capture cap;
    DataPortWriter w(cap.Sink());
    ASSERT_TRUE(c.write(w, longText));
    // The packet is the three header bytes ('X', letter, n) followed by n parameter bytes.
    ASSERT_EQ(cap.bytes.size(), 3 + c.expectedN);
    EXPECT_EQ(cap.bytes[2], c.expectedN);
    // A terminated text ends in its NUL; UserText ends in its last kept character.
    EXPECT_EQ(cap.bytes.back(), c.terminated ? 0 : 'n');
  }
}

// A line of 0x012345 bytes needs the third length byte: 45 23 01, low byte first. n stays 5
// because the line bytes are outside it.
TEST(DataPortWriter, LargePlaneCountIsTwentyFourBits) {
  Capture cap;
  DataPortWriter w(cap.Sink());
  Bytes line(0x012345, 0x11);
  ASSERT_TRUE(w.PlaneData(0, line.data(), static_cast<int>(line.size())));
  // Eight header bytes: 'X', 'D', n, two plane bytes and three length bytes.
  ASSERT_EQ(cap.bytes.size(), 8 + line.size());
  EXPECT_EQ(Hex(Bytes(cap.bytes.begin(), cap.bytes.begin() + 8)),
            Hex({0x58, 0x44, 0x05, 0x00, 0x00, 0x45, 0x23, 0x01}));
}

// Each of these calls must return false, send nothing and leave Failed() false. The refused
// arguments are plane numbers 8 and -1, a line one byte over kMaxPlaneBytes, drop levels of 5 or
// 0, an empty level list, a preview width of 0 or beyond int16, and 256 parameter bytes, which the
// one-byte n cannot hold.
TEST(DataPortWriter, UnframeableArgumentsWriteNothing) {
  const uint8_t data[4] = {};
  const uint8_t badLevel[3] = {1, 5, 2};
  const uint8_t zeroLevel[1] = {0};
  const uint8_t rgb[3] = {};
  // One byte over the plane limit; its first 256 bytes also feed the oversized Packet call.
  Bytes big(DataPortWriter::kMaxPlaneBytes + 1);
  const std::vector<std::pair<const char*, std::function<bool(DataPortWriter&)>>> cases = {
      {"plane 8", [&](DataPortWriter& w) { return w.PlaneData(8, data, 4); }},
      {"plane -1", [&](DataPortWriter& w) { return w.PlaneData(-1, data, 4); }},
      {"plane line beyond the buffer",
       [&](DataPortWriter& w) { return w.PlaneData(0, big.data(), static_cast<int>(big.size())); }},
      {"drop level 5", [&](DataPortWriter& w) { return w.DropLevels(badLevel, 3); }},
      {"drop level 0", [&](DataPortWriter& w) { return w.DropLevels(zeroLevel, 1); }},
      {"no drop levels", [&](DataPortWriter& w) { return w.DropLevels(badLevel, 0); }},
      {"preview of width 0", [&](DataPortWriter& w) { return w.Preview(0, 1, rgb); }},
      {"preview wider than int16", [&](DataPortWriter& w) { return w.Preview(40000, 1, rgb); }},
      {"256 parameter bytes", [&](DataPortWriter& w) { return w.Packet('Q', big.data(), 256); }},
  };
  for (const auto& [what, write] : cases) {
    Capture cap;
    DataPortWriter w(cap.Sink());
    EXPECT_FALSE(write(w)) << what;
    EXPECT_TRUE(cap.bytes.empty()) << what;
    EXPECT_FALSE(w.Failed()) << what;
    // A refused call leaves the stream usable.
    EXPECT_TRUE(w.EndOfLine()) << what;
    // An EndOfLine packet is four bytes ('X', 'L', 1, 0), so exactly four bytes proves the refused
    // call sent none.
    EXPECT_EQ(cap.bytes.size(), 4u) << what;
  }
}

// After an 11-byte Size packet, a refused EndOfLine sets Failed(). From then on, writes return
// false without calling the sink, and BytesWritten keeps counting only the 11 accepted bytes.
TEST(DataPortWriter, RefusingSinkBreaksTheStream) {
  Capture cap;
  DataPortWriter w(cap.Sink());
  ASSERT_TRUE(w.Size(10, 10));
  cap.accept = false;
  EXPECT_FALSE(w.EndOfLine());
  EXPECT_TRUE(w.Failed());
  // Taken after the failure, so any later sink call would show as a difference.
  int calls = cap.calls;
  cap.accept = true;
  EXPECT_FALSE(w.End());
  EXPECT_EQ(cap.calls, calls);  // nothing more reaches the sink
  EXPECT_EQ(w.BytesWritten(), 11u);
}

// The challenge holds bytes 0 to 31, and the key is 22 bytes, giving the 54 digested bytes.
TEST(DataPortWriter, ChallengeAnswerIsMd5OfChallengeAndKey) {
  uint8_t challenge[DataPortWriter::kChallengeSize];
  for (int i = 0; i < DataPortWriter::kChallengeSize; ++i) challenge[i] = static_cast<uint8_t>(i);
  const uint8_t key[DataPortWriter::kKeySize] = {0x9c, 0x46, 0x69, 0x02, 0x2c, 0xcb, 0xd1, 0x23, 0xe8, 0x97, 0x61,
                                                 0x68, 0x04, 0x11, 0x1b, 0x4f, 0xe1, 0xd4, 0x33, 0x74, 0xcc, 0x3e};
  // Reference digest computed independently (Python hashlib.md5 over the 54 bytes).
  const Bytes expected = {0xc6, 0x9c, 0xfd, 0x0d, 0xf1, 0xab, 0x60, 0x7c,
                          0x50, 0x6a, 0x5b, 0x79, 0x22, 0xf1, 0x97, 0xee};
  auto answer = DataPortWriter::ChallengeAnswer(challenge, key);
  EXPECT_EQ(Hex(Bytes(answer.begin(), answer.end())), Hex(expected));
  // Flipping one bit of the last challenge byte must change the answer, so that byte feeds the
  // digest.
  challenge[31] ^= 1;
  auto other = DataPortWriter::ChallengeAnswer(challenge, key);
  EXPECT_NE(Hex(Bytes(other.begin(), other.end())), Hex(expected));
}

// Collects everything a connection sends until the peer closes it.
class Collector : public HVFsocket {
 public:
  // The Inbox is shared by the test thread and the thread serving the connection. It is reached
  // through shared_ptr, so it outlives whichever side ends first.
  struct Inbox {
    std::mutex m;
    Bytes bytes;  // guarded by m
    bool closed = false;
  };
  explicit Collector(std::shared_ptr<Inbox> inbox) : inbox_(std::move(inbox)) {}
  Collector(const Collector&) = default;
  // The copy shares inbox_, so any copy that serves a connection fills the same Inbox.
  Collector* Clone() const override { return new Collector(*this); }
  void Run() override {
    uint8_t buf[65536];
    for (;;) {
      // The lock is taken only after Receive returns, so the test thread can poll while this
      // thread waits for data. A result of 0 or less marks the connection closed.
      int n = Receive(buf, sizeof(buf), false);
      std::lock_guard<std::mutex> lk(inbox_->m);
      if (n <= 0) {
        inbox_->closed = true;
        return;
      }
      inbox_->bytes.insert(inbox_->bytes.end(), buf, buf + n);
    }
  }

 private:
  std::shared_ptr<Inbox> inbox_;
};

// The same command script, sent through a socket unbuffered and then buffered, must arrive
// byte-identical to the bytes a Capture sink recorded.
TEST(DataPortWriter, SocketSinkDeliversTheSameBytes) {
  auto inbox = std::make_shared<Collector::Inbox>();
  Collector server(inbox);
  ASSERT_TRUE(server.Listen("collector", 0, true, false, "127.0.0.1"));

  // A line of the largest size PlaneData accepts. i × 7 taken to 8 bits varies the bytes, so a
  // shifted or dropped chunk shows.
  Bytes line(DataPortWriter::kMaxPlaneBytes);
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(i * 7);
  auto script = [&](DataPortWriter& w) {
    return w.JobName("over a socket") && w.Size(1048572, 1) && w.DropLevelCount(3) &&
           w.PlaneData(2, line.data(), static_cast<int>(line.size())) && w.EndOfLine() && w.End();
  };
  // The reference run defines the expected bytes; both socket passes are compared against it.
  Capture expected;
  DataPortWriter reference(expected.Sink());
  ASSERT_TRUE(script(reference));

  for (bool buffered : {false, true}) {
    {
      std::lock_guard<std::mutex> lk(inbox->m);
      inbox->bytes.clear();
      inbox->closed = false;
    }
    HVFsocket client;
    ASSERT_TRUE(client.Connect("writer", "127.0.0.1", server.LocalPort(), 2, false));
    // The buffer is smaller than the plane line, so the line must pass through the buffer in
    // several parts.
    if (buffered) client.EnableBufferedSend(4096);  // smaller than the plane line
    DataPortWriter w(DataPortWriter::SocketSink(client));
    ASSERT_TRUE(script(w));
    client.Close();
    bool closed = false;
    // Polls up to 500 × 10 ms, about five seconds, for the server to see the close, so every byte
    // has arrived before the comparison.
    for (int i = 0; i < 500 && !closed; ++i) {
      platform::SleepMs(10);
      std::lock_guard<std::mutex> lk(inbox->m);
      closed = inbox->closed;
    }
    std::lock_guard<std::mutex> lk(inbox->m);
    ASSERT_TRUE(closed);
    // On failure, prints the byte counts rather than two dumps of a line-sized buffer.
    EXPECT_TRUE(inbox->bytes == expected.bytes) << "buffered " << buffered << ": " << inbox->bytes.size() << " of "
                                                << expected.bytes.size() << " bytes";
  }
  server.Close();
}

}  // namespace
