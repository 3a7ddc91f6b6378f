/*
 * Tests ReceivedJob and JobFiles on an array started by the fixture: a job is stored through Init,
 * CreateFiles, WriteLine and Finish, and read back through Init, OpenForReading and ReadLine. The
 * helpers build test lines and the exact bytes expected on disk (line-index and parity records,
 * XOR of blocks, 8-byte padding), so stored data, index and information files can be compared byte
 * for byte. Other cases remove, cut or damage member files, cap file sizes, or swap the print-mode
 * table, and check the state, message and log line each job ends with, and that a failed job
 * leaves no file behind.
 */
#include "storage/ReceivedJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "storage/JobFiles.h"
#include "tests/storage/StorageFixture.h"
#include "tests/support/FileSizeLimit.h"

namespace {

// A present plane: the presence byte 1, then `bytes`.
std::vector<uint8_t> Plane(std::initializer_list<uint8_t> bytes) {
  // Plane({1, 2, 3}) gives {1, 1, 2, 3}: the presence byte first, then the data.
  std::vector<uint8_t> p{1};
  p.insert(p.end(), bytes);
  return p;
}

// Planes not listed stay empty vectors, which ExpectLinesRead expects to read back with presence
// byte 0.
TestLine LineOf(std::initializer_list<std::pair<int, std::vector<uint8_t>>> planes) {
  TestLine l;
  l.planes.resize(8);
  for (auto& [index, bytes] : planes) l.planes[index] = bytes;
  return l;
}

// Each int keeps only its low 8 bits, so hand-coded values such as 0x83 become single bytes.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

template <typename T>
std::string Record(const T& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// One line-index record: where the line starts in its member's data file, how many bytes it takes,
// and a bit per present plane. IndexRecord(8, 12, 0x81) is a line of 12 bytes at offset 8 with
// planes 0 and 7.
std::string IndexRecord(int64_t position, int32_t length, uint8_t mask) {
  LineIndexRecord r{};
  r.position = position;
  r.length = length;
  r.mask = mask;
  return Record(r);
}

std::string ParityRecord(int64_t position, int32_t length) {
  ParityIndexRecord r{};
  r.position = position;
  r.length = length;
  return Record(r);
}

// `a` is first zero-extended to b's length, then XORed byte by byte; a longer `a` keeps its tail
// unchanged.
std::string Xor(std::string a, const std::string& b) {
  if (a.size() < b.size()) a.resize(b.size(), '\0');
  for (size_t i = 0; i < b.size(); ++i) a[i] = static_cast<char>(a[i] ^ b[i]);
  return a;
}

// Sizes `s` to `longest` rounded up to a multiple of 8: 6 gives 8, 8 stays 8, 12 gives 16; extra
// room is zero-filled.
std::string Pad8(std::string s, size_t longest) {
  s.resize((longest + 7) & ~size_t(7), '\0');
  return s;
}

}  // namespace

class ReceivedJobTest : public StorageTest {
 protected:
  // Reads every line back and compares it with what was written.
  void ExpectLinesRead(ReceivedJob& job, std::vector<TestLine>& lines, int slot = 0) {
    // One presence byte plus bytesPerPlaneLine data bytes are compared, so each expected plane
    // must be at least that long.
    const size_t planeBytes = static_cast<size_t>(job.bytesPerPlaneLine) + 1;
    for (size_t n = 0; n < lines.size(); ++n) {
      // The slot argument lets several readers of one job each use their own slot, as the
      // four-thread case does.
      const uint8_t* const* planes = job.ReadLine(static_cast<int>(n), slot, static_cast<int>(n % 3));
      for (int p = 0; p < 8; ++p) {
        const std::vector<uint8_t>& want = lines[n].planes[p];
        bool stored = !want.empty() && want[0] &&
                      std::any_of(want.begin() + 1, want.end(), [](uint8_t b) { return b != 0; });
        if (!stored) {
          ASSERT_EQ(planes[p][0], 0) << "line " << n << " plane " << p;
        } else {
          ASSERT_EQ(0, std::memcmp(planes[p], want.data(), planeBytes)) << "line " << n << " plane " << p;
        }
      }
    }
  }
};

TEST_F(ReceivedJobTest, FiveLinesOnThreeMembersAreByteExact) {
  auto array = StartArray();
  // Width 20 at 4 pixels per byte: 5 bytes per plane line.
  std::vector<TestLine> lines = {
      LineOf({{0, Plane({0, 0, 0, 0, 7})}}),                           // line 0 -> E
      LineOf({{1, Plane({0, 0, 5, 0, 0})}, {3, Plane({0, 0, 0, 0, 0})}}),  // line 1 -> F, plane 3 empty
      LineOf({}),                                                      // line 2 -> E, no plane
      LineOf({{0, Plane({9, 9, 9, 9, 9})}, {7, Plane({1, 2, 3, 4, 5})}}),  // line 3 -> F
      LineOf({{2, Plane({0, 0, 0, 0, 1})}}),                           // line 4 -> E
  };
  // Width 20 at four pixels per byte gives the 5-byte planes built above.
  std::string id = StoreJob(*array, lines, 20);
  ASSERT_FALSE(id.empty());

  // Coded planes, worked out by hand.
  const std::string r0 = Bytes({0x00, 1, 0x83, 0, 0x00, 7});
  const std::string r1 = Bytes({0x00, 1, 0x81, 0, 0x00, 5, 0x81, 0});
  const std::string r3 = Bytes({0x00, 1, 0x84, 9}) + Bytes({0x81, 1, 0x02, 2, 3, 4, 0x00, 5});
  const std::string r4 = Bytes({0x00, 1, 0x83, 0, 0x00, 1});
  EXPECT_EQ(ReadBytes(File('e', "data/" + id + ".data")), r0 + r4);
  EXPECT_EQ(ReadBytes(File('f', "data/" + id + ".data")), r1 + r3);
  const std::string index = IndexRecord(0, 6, 0x01) + IndexRecord(0, 8, 0x02) + IndexRecord(6, 0, 0) +
                            IndexRecord(8, 12, 0x81) + IndexRecord(6, 6, 0x04);
  EXPECT_EQ(ReadBytes(File('e', "data/" + id + ".index")), index);
  EXPECT_EQ(ReadBytes(File('f', "data/" + id + ".index")), index);

  // Parity: stripes (0, 1), (2, 3), (4, -); blocks padded to 8 bytes; two zero records.
  const std::string p0 = Xor(Pad8(r0, 8), Pad8(r1, 8));
  const std::string p1 = Pad8(r3, 12);
  const std::string p2 = Pad8(r4, 6);
  EXPECT_EQ(ReadBytes(File('g', "data/" + id + ".data")), p0 + p1 + p2);
  EXPECT_EQ(ReadBytes(File('g', "data/" + id + ".index")),
            ParityRecord(0, 8) + ParityRecord(8, 16) + ParityRecord(24, 8) + std::string(32, '\0'));

  // Job information: id, state 3, header, generated preview; the same on every member.
  std::string info = ReadBytes(File('e', "source/" + id + ".image"));
  // The information file is the JobInfoHeader followed by the preview, 3 bytes per pixel.
  ASSERT_GE(info.size(), sizeof(JobInfoHeader));
  JobInfoHeader h;
  std::memcpy(&h, info.data(), sizeof h);
  EXPECT_STREQ(h.id, id.c_str());
  EXPECT_EQ(h.state, ReceivedJob::kComplete);
  const int height = h.header.height;  // a packed field: compared through a copy
  EXPECT_EQ(height, 5);
  EXPECT_EQ(info.size(), sizeof h + size_t(h.header.previewWidth) * h.header.previewHeight * 3);
  EXPECT_EQ(ReadBytes(File('g', "source/" + id + ".image")), info);
  for (char c : {'e', 'f', 'g'}) {
    // Finish has moved every file out of "receiving" on all three members.
    EXPECT_TRUE(platform::ListDir(File(c, "receiving"), "*").empty());
  }

  // Reading gives the planes back.
  ReceivedJob job(*array, &modes_);
  job.Init(id.c_str(), false);
  EXPECT_EQ(job.state, ReceivedJob::kComplete);
  ASSERT_TRUE(job.OpenForReading());
  ExpectLinesRead(job, lines);
  job.Finish();
}

// Ids are "seconds-counter": two ids made one after the other have counters one apart modulo 256
// (255 is followed by 0) and seconds at most one apart.
TEST_F(ReceivedJobTest, JobIdsAreSecondsAndACounter) {
  char a[kJobIdSize], b[kJobIdSize];
  FormatJobId(a, 1765584000u, 255);
  EXPECT_STREQ(a, "1765584000-255");
  MakeJobId(a);
  MakeJobId(b);
  unsigned sa, ca, sb, cb;
  ASSERT_EQ(std::sscanf(a, "%u-%u", &sa, &ca), 2);
  ASSERT_EQ(std::sscanf(b, "%u-%u", &sb, &cb), 2);
  EXPECT_EQ(cb, (ca + 1) % 256);
  EXPECT_LE(sb - sa, 1u);
}

// One and two volumes make arrays without parity; three and five have a parity member, so each
// layout is read back.
TEST_F(ReceivedJobTest, WideLinesRoundTripThroughEveryMemberLayout) {
  struct Case {
    const char* volumes;
  } cases[] = {{"e"}, {"ef"}, {"efg"}, {"efghi"}};
  for (const Case& c : cases) {
    SetUp();
    for (const char* v = c.volumes; *v; ++v) AddVolume(*v);
    DiskArray array(host_);
    array.Start();
    std::mt19937 rng(7);
    std::vector<TestLine> lines;
    for (int i = 0; i < 23; ++i) lines.push_back(RandomLine(rng, 2500, 1 + i % 8));
    // One line that needs 4 bytes per 3 in every plane: more than 8 x plane + 10000.
    TestLine worst;
    worst.planes.resize(8);
    for (auto& p : worst.planes) {
      p.push_back(1);
      for (int i = 0; i < 2500 / 3; ++i) p.insert(p.end(), {static_cast<uint8_t>(2 * i + 1), 0, 0});
      p.resize(2501, 0);
    }
    lines.push_back(worst);
    // Width 10000 at four pixels per byte matches the 2500-byte planes.
    std::string id = StoreJob(array, lines, 10000);
    ASSERT_FALSE(id.empty()) << c.volumes;
    ReceivedJob job(array, &modes_);
    job.Init(id.c_str(), false);
    ASSERT_TRUE(job.OpenForReading()) << c.volumes;
    ExpectLinesRead(job, lines, 31);
    job.Finish();
  }
}

// The header announces 20 lines but only 10 are written, so Finish fails the job and removes its
// files from every folder.
TEST_F(ReceivedJobTest, IncompleteJobIsDeleted) {
  auto array = StartArray();
  std::mt19937 rng(3);
  std::vector<TestLine> lines;
  for (int i = 0; i < 10; ++i) lines.push_back(RandomLine(rng, 100));
  ReceivedJob job(*array, &modes_);
  job.Init(nullptr, false);
  MakeHeader(job.header, 400, 20);
  ASSERT_TRUE(job.CreateFiles());
  // After CreateFiles the job is receiving and each member holds its data and information files
  // under "receiving".
  EXPECT_EQ(job.state, ReceivedJob::kReceiving);
  std::string id = job.id;
  for (char c : {'e', 'f', 'g'}) {
    EXPECT_TRUE(platform::FileExists(File(c, "receiving/" + id + ".data")));
    EXPECT_TRUE(platform::FileExists(File(c, "receiving/" + id + ".image")));
  }
  for (TestLine& l : lines) job.WriteLine(l.Pointers());
  job.Finish();
  EXPECT_EQ(job.state, ReceivedJob::kFailed);
  EXPECT_STREQ(job.message, "<Incomplete job!>");
  for (char c : {'e', 'f', 'g'})
    for (const char* dir : {"receiving", "data", "source"}) EXPECT_TRUE(platform::ListDir(File(c, dir), "*").empty());
  int64_t bytes = 0;
  EXPECT_FALSE(JobFiles::Complete(id.c_str(), bytes, *array));
}

TEST_F(ReceivedJobTest, PrintModeMatching) {
  auto table = std::make_shared<PrintModeTable::Entries>();
  auto entry = [](char letter, uint8_t levels, uint8_t mask) {
    PrintModeEntry e{};
    e.letter = letter;
    e.resolutionX = 360;
    e.resolutionY = 720;
    e.dropLevelCount = levels;
    e.modeA = 1;
    e.modeB = 2;
    e.dropLevelMask = mask;
    return e;
  };
  // A mask selects which drop levels an entry accepts; a zero mask, as on 'C', accepts any levels.
  table->push_back(entry('A', 3, 0x03));  // levels 1 and 2 only
  table->push_back(entry('B', 3, 0x0C));  // levels 3 and 4 only
  table->push_back(entry('C', 2, 0));     // any set
  modes_.Replace(table);
  struct Case {
    uint8_t count, l0, l1, l2;
    char letter;  // 0 = no match
  } cases[] = {{3, 1, 2, 0, 'A'}, {3, 3, 4, 0, 'B'}, {3, 2, 3, 0, 0}, {3, 0, 0, 0, 0}, {2, 0, 0, 0, 'C'},
               {2, 4, 1, 0, 'C'}, {4, 1, 0, 0, 0}};
  auto array = StartArray();
  for (const Case& c : cases) {
    ReceivedJob job(*array, &modes_);
    job.Init(nullptr, false);
    job.header.resolutionX = 360;
    job.header.resolutionY = 720;
    job.header.modeA = 1;
    job.header.modeB = 2;
    job.header.dropLevelCount = c.count;
    job.header.dropLevels[0] = c.l0;
    job.header.dropLevels[1] = c.l1;
    job.header.dropLevels[2] = c.l2;
    bool found = job.CheckPrintMode();
    EXPECT_EQ(found, c.letter != 0) << int(c.count) << " " << int(c.l0) << int(c.l1);
    EXPECT_EQ(job.printMode.letter, c.letter);
    if (!found) {
      EXPECT_EQ(job.state, ReceivedJob::kFailed);
      EXPECT_STREQ(job.message, "<Invalid print mode!>");
    }
  }
  // A job without a matching mode is refused at its first line.
  uint32_t from = HVFlog::Instance().WriteCount();
  ReceivedJob job(*array, &modes_);
  job.Init(nullptr, false);
  MakeHeader(job.header, 100, 1);
  EXPECT_FALSE(job.CreateFiles());
  // The CreateFiles message has no "!", unlike CheckPrintMode's, and Finish keeps it.
  EXPECT_STREQ(job.message, "<Invalid print mode>");
  EXPECT_TRUE(Contains(LogSince(from), "CreateFiles: invalid print mode"));
  job.Finish();
  EXPECT_EQ(job.state, ReceivedJob::kFailed);
  EXPECT_STREQ(job.message, "<Invalid print mode>");
}

TEST_F(ReceivedJobTest, PreviewWithoutPixelsIsOneColour) {
  auto array = StartArray();
  ReceivedJob job(*array, &modes_);
  job.Init(nullptr, false);
  MakeHeader(job.header, 20000, 50000);
  job.MakePreview();
  // A header of 20000 by 50000 gets a preview of 1000 by 2500.
  EXPECT_EQ(job.header.previewWidth, 1000);
  EXPECT_EQ(job.header.previewHeight, 2500);
  ASSERT_EQ(job.previewPixels.size(), 1000u * 2500 * 3);
  ASSERT_EQ(job.previewBitmap.size(), 1000u * 2500 * 4);
  for (size_t i = 0; i < job.previewPixels.size(); i += 3)
    ASSERT_EQ(0, std::memcmp(&job.previewPixels[i], &job.previewPixels[0], 3));
  // The bitmap has 4 bytes per pixel: the first and third colour bytes swapped and 255 as the
  // fourth, so {1, 2, 3} becomes {3, 2, 1, 255}.
  EXPECT_EQ(job.previewBitmap[0], job.previewPixels[2]);
  EXPECT_EQ(job.previewBitmap[2], job.previewPixels[0]);
  EXPECT_EQ(job.previewBitmap[3], 255);

  // Received pixels are kept.
  ReceivedJob sent(*array, &modes_);
  sent.Init(nullptr, false);
  MakeHeader(sent.header, 100, 100);
  sent.header.previewWidth = 2;
  sent.header.previewHeight = 1;
  sent.previewPixels = {1, 2, 3, 4, 5, 6};
  sent.MakePreview();
  EXPECT_EQ(sent.previewPixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(sent.previewBitmap, (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST_F(ReceivedJobTest, DamagedInformationFileIsRefused) {
  auto array = StartArray();
  std::vector<TestLine> lines = {LineOf({{0, Plane({1, 2, 3})}})};
  std::string id = StoreJob(*array, lines, 12);
  ASSERT_FALSE(id.empty());
  std::string info = ReadBytes(File('e', "source/" + id + ".image"));
  // A height far beyond the index is refused when the job is opened, before anything
  // of that size is allocated.
  JobInfoHeader h;
  std::memcpy(&h, info.data(), sizeof h);
  // 2^30 lines is far more than the index holds; Init still accepts the job and only
  // OpenForReading refuses it.
  h.header.height = 1 << 30;
  std::string tall = Record(h) + info.substr(sizeof h);
  for (char v : {'e', 'f', 'g'})
    ASSERT_TRUE(platform::WriteFileAtomic(File(v, "source/" + id + ".image"), tall.data(), tall.size()));
  {
    ReceivedJob job(*array, &modes_);
    job.Init(id.c_str(), true);
    EXPECT_EQ(job.state, ReceivedJob::kComplete);
    EXPECT_FALSE(job.OpenForReading());
    EXPECT_STREQ(job.message, "<Cannot read index file!>");
  }
  JobInfoHeader wide = h;
  wide.header.height = 1;
  // A width of 0x7FFFFFFF with one line is refused already by Init, as are a file cut to 300 bytes
  // and one missing the last preview byte.
  wide.header.width = 0x7FFFFFFF;
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {{"short", info.substr(0, 300)},
               {"preview cut", info.substr(0, info.size() - 1)},
               {"too wide", Record(wide) + info.substr(sizeof h)}};
  for (const Case& c : cases) {
    for (char v : {'e', 'f', 'g'})
      ASSERT_TRUE(platform::WriteFileAtomic(File(v, "source/" + id + ".image"), c.content.data(), c.content.size()));
    ReceivedJob job(*array, &modes_);
    job.Init(id.c_str(), false);
    EXPECT_EQ(job.state, ReceivedJob::kFailed) << c.name;
    EXPECT_STREQ(job.message, "<Cannot read job info!>") << c.name;
  }
}

TEST_F(ReceivedJobTest, CompleteChecksEveryMembersFiles) {
  auto array = StartArray();
  std::mt19937 rng(5);
  std::vector<TestLine> lines;
  for (int i = 0; i < 9; ++i) lines.push_back(RandomLine(rng, 300));
  std::string id = StoreJob(*array, lines, 1200);
  ASSERT_FALSE(id.empty());
  int64_t bytes = 0;
  // bytes counts the line index and information file once, from E, plus the data file of each of
  // the three members.
  ASSERT_TRUE(JobFiles::Complete(id.c_str(), bytes, *array));
  int64_t expected = platform::FileSize(File('e', "data/" + id + ".index")) +
                     platform::FileSize(File('e', "source/" + id + ".image"));
  for (char c : {'e', 'f', 'g'}) expected += platform::FileSize(File(c, "data/" + id + ".data"));
  EXPECT_EQ(bytes, expected);

  // A data file cut short is not complete.
  std::string data = ReadBytes(File('f', "data/" + id + ".data"));
  // The file is rewritten one byte shorter, enough for Complete to refuse the job.
  platform::WriteFileAtomic(File('f', "data/" + id + ".data"), data.data(), data.size() - 1);
  EXPECT_FALSE(JobFiles::Complete(id.c_str(), bytes, *array));

  // Delete removes the job's data and source files on every member.
  JobFiles::Delete(id.c_str(), *array);
  for (char c : {'e', 'f', 'g'})
    for (const char* dir : {"data", "source"}) EXPECT_TRUE(platform::ListDir(File(c, dir), "*").empty());
}

TEST_F(ReceivedJobTest, CompleteRefusesIndexRecordsNoFileCanHold) {
  auto array = StartArray();
  std::mt19937 rng(6);
  std::vector<TestLine> lines;
  for (int i = 0; i < 4; ++i) lines.push_back(RandomLine(rng, 100));
  std::string id = StoreJob(*array, lines, 400);
  ASSERT_FALSE(id.empty());
  const std::string lineIndex = ReadBytes(File('e', "data/" + id + ".index"));
  const std::string parityIndex = ReadBytes(File('g', "data/" + id + ".index"));
  struct Case {
    const char* name;
    char volume;            // e: the line index (read from the shared slot), g: the parity index
    int64_t position;       // of the first record
  };
  const Case cases[] = {
      {"negative line position", 'e', -1},
      {"line end past the largest size", 'e', INT64_MAX - 4},
      {"negative parity position", 'g', -8},
      {"parity end past the largest size", 'g', INT64_MAX - 4},
  };
  for (const Case& c : cases) {
    std::string index = c.volume == 'e' ? lineIndex : parityIndex;
    // The first 8 bytes of the index are overwritten, the test treating them as the position of
    // the first record; INT64_MAX - 4 plus any length runs past the largest file size.
    std::memcpy(&index[0], &c.position, sizeof c.position);
    ASSERT_TRUE(platform::WriteFileAtomic(File(c.volume, "data/" + id + ".index"), index.data(), index.size()));
    int64_t bytes = 0;
    EXPECT_FALSE(JobFiles::Complete(id.c_str(), bytes, *array)) << c.name;
    // Both indexes are restored after each case, so the cases do not add up and the final Complete
    // succeeds again.
    platform::WriteFileAtomic(File('e', "data/" + id + ".index"), lineIndex.data(), lineIndex.size());
    platform::WriteFileAtomic(File('g', "data/" + id + ".index"), parityIndex.data(), parityIndex.size());
  }
  int64_t bytes = 0;
  EXPECT_TRUE(JobFiles::Complete(id.c_str(), bytes, *array));
}

TEST_F(ReceivedJobTest, VanishedVolumeBeforeReceptionLeavesAParityJob) {
  auto array = StartArray();
  // F is removed after the array started, so F is still member 2 when the job is stored.
  RemoveVolume('f');
  std::mt19937 rng(9);
  std::vector<TestLine> lines;
  for (int i = 0; i < 11; ++i) lines.push_back(RandomLine(rng, 400));
  uint32_t from = HVFlog::Instance().WriteCount();
  std::string id = StoreJob(*array, lines, 1600);
  ASSERT_FALSE(id.empty());
  // Error 2 is logged for F, yet the job is stored from E and the parity on G.
  EXPECT_TRUE(Contains(LogSince(from), "CreateFiles: fopen error (2)"));
  // Member 2's lines come back from member 1 and the parity.
  ReceivedJob job(*array, &modes_);
  job.Init(id.c_str(), false);
  ASSERT_TRUE(job.OpenForReading());
  // missingMember is the slot of the lost member: F is slot 1.
  EXPECT_EQ(job.missingMember, 1);
  ExpectLinesRead(job, lines);
  job.Finish();

  // With a second volume gone nothing can be stored.
  RemoveVolume('g');
  ReceivedJob second(*array, &modes_);
  second.Init(nullptr, false);
  MakeHeader(second.header, 100, 1);
  from = HVFlog::Instance().WriteCount();
  EXPECT_FALSE(second.CreateFiles());
  EXPECT_STREQ(second.message, "<Cannot create storage file>");
  EXPECT_TRUE(Contains(LogSince(from), "CreateFiles: cannot create storage file"));
  EXPECT_TRUE(platform::ListDir(File('e', "receiving"), "*").empty());
}

TEST_F(ReceivedJobTest, FailingWriteFailsTheJobAndKeepsNothing) {
  auto array = StartArray();
  std::mt19937 rng(11);
  std::vector<TestLine> lines;
  for (int i = 0; i < 200; ++i) lines.push_back(RandomLine(rng, 5000));
  ReceivedJob job(*array, &modes_);
  bool allWritten = true;
  {
    // Files may not grow beyond 64 KiB for a while: the member files hit the limit.
    FileSizeLimit limit(64 * 1024);
    job.Init(nullptr, false);
    MakeHeader(job.header, 20000, 200);
    ASSERT_TRUE(job.CreateFiles());
    // WriteLine is called before && so every line is still written after the first failure, and
    // allWritten remembers any failure.
    for (TestLine& l : lines) allWritten = job.WriteLine(l.Pointers()) && allWritten;
    job.Finish();
  }
  EXPECT_FALSE(allWritten);
  EXPECT_EQ(job.state, ReceivedJob::kFailed);
  EXPECT_STREQ(job.message, "<Cannot create storage file>");
  for (char c : {'e', 'f', 'g'})
    for (const char* dir : {"receiving", "data", "source"}) EXPECT_TRUE(platform::ListDir(File(c, dir), "*").empty());
}

TEST_F(ReceivedJobTest, DamagedRecordReadsAsEmptyLine) {
  auto array = StartArray();
  std::vector<TestLine> lines = {LineOf({{0, Plane({1, 2, 3, 4})}}), LineOf({{1, Plane({5, 5, 5, 5})}})};
  std::string id = StoreJob(*array, lines, 16);
  ASSERT_FALSE(id.empty());
  // Line 0's record claims more bytes than its file holds.
  std::string index = ReadBytes(File('e', "data/" + id + ".index"));
  std::string bad = IndexRecord(0, 4000, 1) + index.substr(16);
  // The damaged index goes to both data members, E and F, since each holds a copy.
  for (char c : {'e', 'f'}) platform::WriteFileAtomic(File(c, "data/" + id + ".index"), bad.data(), bad.size());
  ReceivedJob job(*array, &modes_);
  job.Init(id.c_str(), false);
  ASSERT_TRUE(job.OpenForReading());
  const uint8_t* const* planes = job.ReadLine(0, 0, 0);
  for (int p = 0; p < 8; ++p) EXPECT_EQ(planes[p][0], 0);
  planes = job.ReadLine(1, 0, 0);
  EXPECT_EQ(planes[1][0], 1);
  EXPECT_EQ(planes[1][4], 5);
  // A line past the height reads as empty planes instead of failing.
  planes = job.ReadLine(99, 0, 0);  // beyond the image
  EXPECT_EQ(planes[0][0], 0);
  job.Finish();
}

TEST_F(ReceivedJobTest, InformationAndIndexWriteFailures) {
  auto array = StartArray();
  {
    // The information file does not fit: the job fails at its first line.
    FileSizeLimit limit(100);
    ReceivedJob job(*array, &modes_);
    job.Init(nullptr, false);
    MakeHeader(job.header, 100, 1);
    EXPECT_FALSE(job.CreateFiles());
    EXPECT_EQ(job.state, ReceivedJob::kFailed);
    EXPECT_STREQ(job.message, "<Cannot write job info!>");
    job.Finish();
    EXPECT_STREQ(job.message, "<Cannot write job info!>");
  }
  {
    // 10000 empty lines: empty data files, but an index of 160,000 bytes.
    FileSizeLimit limit(64 * 1024);
    ReceivedJob job(*array, &modes_);
    job.Init(nullptr, false);
    // 10000 lines of 16-byte index records make 160,000 bytes, beyond the 64 KiB limit, while the
    // data files stay empty.
    MakeHeader(job.header, 4, 10000);
    ASSERT_TRUE(job.CreateFiles());
    TestLine empty = LineOf({});
    for (int i = 0; i < 10000; ++i) job.WriteLine(empty.Pointers());
    job.Finish();
    EXPECT_EQ(job.state, ReceivedJob::kFailed);
    EXPECT_STREQ(job.message, "<Error writing index file!>");
  }
  for (char c : {'e', 'f', 'g'})
    for (const char* dir : {"receiving", "data", "source"}) EXPECT_TRUE(platform::ListDir(File(c, dir), "*").empty());
}

TEST_F(ReceivedJobTest, OpenForReadingFailures) {
  struct Case {
    const char* name;
    // "g/data/.data" is volume g, folder "data/" and extension ".data" of the job's file on G.
    std::vector<std::string> remove;  // files of the job, as "<volume>/<folder>/<ext>"
    bool opens;
    const char* message;
  } cases[] = {
      {"intact", {}, true, ""},
      {"parity gone, data intact", {"g/data/.data"}, true, ""},
      {"one data file gone", {"f/data/.data"}, true, ""},
      {"line index gone everywhere", {"e/data/.index", "f/data/.index"}, false, "<Cannot read index file!>"},
      {"line index gone on slot 0", {"e/data/.index"}, true, ""},
      {"two data files gone", {"e/data/.data", "f/data/.data"}, false, "<Cannot open data file>"},
      {"data and parity gone", {"f/data/.data", "g/data/.data"}, false, "<Cannot open parity file>"},
      {"data and parity index gone", {"f/data/.data", "g/data/.index"}, false, "<Cannot read index file!>"},
  };
  for (const Case& c : cases) {
    SetUp();
    auto array = StartArray();
    std::mt19937 rng(2);
    std::vector<TestLine> lines;
    for (int i = 0; i < 6; ++i) lines.push_back(RandomLine(rng, 100));
    std::string id = StoreJob(*array, lines, 400);
    ASSERT_FALSE(id.empty());
    for (const std::string& f : c.remove) {
      size_t cut = f.rfind('/');
      // For "g/data/.data" the last '/' is at 6: substr(2, 5) gives "data/", then the id, then
      // ".data".
      ASSERT_TRUE(platform::RemoveFile(File(f[0], f.substr(2, cut - 1) + id + f.substr(cut + 1))));
      ASSERT_FALSE(platform::FileExists(File(f[0], f.substr(2, cut - 1) + id + f.substr(cut + 1)))) << f;
    }
    ReceivedJob job(*array, &modes_);
    job.Init(id.c_str(), false);
    EXPECT_EQ(job.OpenForReading(), c.opens) << c.name;
    EXPECT_STREQ(job.message, c.message) << c.name;
    if (c.opens) {
      ExpectLinesRead(job, lines);
    } else {
      EXPECT_EQ(job.state, ReceivedJob::kFailed) << c.name;
    }
    job.Finish();
  }
}

// A member's disk fails while a job is read: its mapped file can no longer be read (here
// cut short under the mapping, which faults like a pulled disk). With one member lost the
// job reads on exactly from the parity, also with several threads reading at once; with
// two lost the lines read as empty lines, and the process goes on.
TEST_F(ReceivedJobTest, DiskLostWhileReadingGoesOnFromParity) {
  struct Case {
    const char* name;
    std::vector<char> lost;
    bool exact;
    const char* log;
  } cases[] = {
      {"first data member", {'e'}, true, "ReadLine: disk of member 1 lost"},
      {"second data member", {'f'}, true, "ReadLine: disk of member 2 lost"},
      {"parity member", {'g'}, true, nullptr},
      {"two members", {'e', 'f'}, false, "ReadLine: damaged line"},
  };
  auto array = StartArray();
  std::mt19937 rng(23);
  std::vector<TestLine> lines;
  for (int i = 0; i < 60; ++i) lines.push_back(RandomLine(rng, 3000));
  const std::string id = StoreJob(*array, lines, 12000);
  ASSERT_FALSE(id.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh copies of the member files for every case.
    std::string kept[3];
    for (int k = 0; k < 3; ++k) kept[k] = ReadBytes(File(static_cast<char>('e' + k), "data/" + id + ".data"));
    ReceivedJob job(*array, &modes_);
    job.Init(id.c_str(), false);
    ASSERT_TRUE(job.OpenForReading());
    // Ten lines are read before the files are cut, so reading is under way when the member's file
    // shrinks.
    for (int n = 0; n < 10; ++n) job.ReadLine(n, 0, 0);
    const uint32_t from = HVFlog::Instance().WriteCount();
    // Cutting the file to 0 bytes under the open job stands for a lost disk.
    for (char v : c.lost) ASSERT_EQ(::truncate(File(v, "data/" + id + ".data").c_str(), 0), 0);
    if (c.exact) {
      std::vector<std::thread> readers;
      // Four threads read the whole job at once, each through its own slot t.
      for (int t = 0; t < 4; ++t) readers.emplace_back([&, t] { ExpectLinesRead(job, lines, t); });
      for (std::thread& t : readers) t.join();
    } else {
      for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
        const uint8_t* const* planes = job.ReadLine(n, 0, 0);
        for (int p = 0; p < 8; ++p) ASSERT_EQ(planes[p][0], 0) << n;
      }
    }
    job.Finish();
    const std::vector<std::string> log = LogSince(from);
    if (c.log) {
      // The loss is logged exactly once, not once per line or thread.
      EXPECT_EQ(std::count_if(log.begin(), log.end(),
                              [&](const std::string& l) { return l.find(c.log) != std::string::npos; }),
                1);
    } else {
      // Losing only the parity member logs nothing, since every line still comes from the data
      // members.
      EXPECT_TRUE(log.empty()) << log[0];
    }
    // The saved copies are written back so the next case reads the job whole.
    for (int k = 0; k < 3; ++k)
      platform::WriteWholeFile(File(static_cast<char>('e' + k), "data/" + id + ".data"), kept[k].data(),
                               kept[k].size());
  }
}
