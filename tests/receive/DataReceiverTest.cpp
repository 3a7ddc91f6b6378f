// End-to-end reception over loopback: a RIP client sends images to a DataReceiver on
// 127.0.0.1, which stores them on three volumes with parity.
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <unistd.h>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Files.h"
#include "storage/JobFiles.h"
#include "storage/JobFormat.h"
#include "storage/PanelCommands.h"
#include "storage/ReceivedJob.h"
#include "tests/receive/ReceiveFixture.h"

namespace {

std::string Packet(char letter, const std::string& params) {
  std::string p = "X";
  p += letter;
  p += static_cast<char>(params.size());
  p += params.empty() ? std::string(1, '\0') : params;
  return p;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Lines of `bytes` per plane exercising absent planes, short and long counts, an empty
// plane and an empty line.
std::vector<SentLine> MixedLines(int count, int bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<SentLine> lines(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) {
    SentLine& l = lines[static_cast<size_t>(n)];
    if (n == 9) continue;  // nothing sent: an empty line record
    for (int p = 0; p < 8; ++p) {
      if (p == n % 8) continue;  // one plane absent in every line
      l.sent[p] = true;
      l.planes[p] = std::vector<uint8_t>(static_cast<size_t>(bytes), 0);
      std::vector<uint8_t> data;
      int len = bytes;
      if (n == 3 && p == 0) len = bytes / 3;      // short: the rest of the plane line is zero
      if (n == 5 && p == 1) len = bytes + 50;     // long: the extra bytes are not stored
      std::uniform_int_distribution<int> d(0, 255);
      data.resize(static_cast<size_t>(len));
      for (int i = 0; i < len; ++i) data[static_cast<size_t>(i)] = (i % 5 == 0) ? 0 : static_cast<uint8_t>(d(rng));
      if (n == 7 && p == 2) std::fill(data.begin(), data.end(), 0);  // sent but empty
      l.planes[p] = data;
    }
  }
  return lines;
}

}  // namespace

TEST_F(ReceiveTest, ImageLandsAsCompleteJobAndReadsBackExactly) {
  const int width = 1000, height = 20, bytes = 250;
  std::vector<SentLine> lines = MixedLines(height, bytes, 1);
  const uint32_t from = HVFlog::Instance().WriteCount();
  {
    RipClient rip(port_);
    ASSERT_TRUE(rip.connected());
    ASSERT_TRUE(rip.Answer());
    ASSERT_TRUE(rip.Header(width, height, "test image", 40, 30));
    ASSERT_TRUE(rip.writer().DropLevelCount(3));
    for (const SentLine& l : lines) ASSERT_TRUE(rip.Line(l));
    ASSERT_TRUE(rip.writer().End());
    ASSERT_TRUE(WaitForEnds(1));
  }
  const DataReceiver::Outcome o = Outcomes()[0];
  EXPECT_EQ(o.state, ReceivedJob::kComplete) << o.message;
  EXPECT_EQ(o.lines, height);
  const std::string id = o.id;
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(Contains(NetworkLogSince(from), "XE: end of data"));
  EXPECT_TRUE(Contains(NetworkLogSince(from), "XG: dpd=3 levels=1,2,3"));
  EXPECT_TRUE(Contains(NetworkLogSince(from), "XG: dpd=3"));  // the count alone keeps the levels

  // The record moved from the receiving list to recent, with header, mode, preview, size.
  queue_->Receiving().Lock();
  EXPECT_EQ(queue_->Receiving().Count(), 0);
  queue_->Receiving().Unlock();
  QueueDb& recent = queue_->Recent();
  recent.Lock();
  ASSERT_EQ(recent.Count(), 1);
  const QueueRecord r = *recent.Item(0);
  recent.Unlock();
  EXPECT_STREQ(r.id, id.c_str());
  EXPECT_STREQ(r.header.name, "test image");
  EXPECT_STREQ(r.header.profile, "profile 1");
  EXPECT_EQ(r.header.width, width);
  EXPECT_EQ(r.header.height, height);
  EXPECT_EQ(r.header.copies, 3);
  EXPECT_EQ(r.header.previewWidth, 40);
  EXPECT_EQ(r.printMode.letter, 'B');
  EXPECT_EQ(r.header.dropLevels[2], 3);
  EXPECT_GT(r.size, 0.0f);
  EXPECT_EQ(r.LiveJob(), nullptr);
  int previewNonZero = 0;
  for (size_t i = 0; i < kQueuePreviewBytes; ++i) previewNonZero += r.preview[i] != 0;
  EXPECT_GT(previewNonZero, 1000);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_GE(std::count(commands_.begin(), commands_.end(), kPanelSourcesChanged), 2);
  }

  // Files: data and index on every member, job information in "source", nothing left in
  // "receiving"; the index holds one record per line, the parity index one per stripe.
  for (char c : {'e', 'f', 'g'}) {
    const std::string base = VolumeDir(c) + "/Brevant/";
    EXPECT_TRUE(platform::FileExists(base + "data/" + id + ".data")) << c;
    EXPECT_EQ(platform::FileSize(base + "data/" + id + ".index"), height * 16) << c;
    EXPECT_TRUE(platform::FileExists(base + "source/" + id + ".image")) << c;
    EXPECT_FALSE(platform::FileExists(base + "receiving/" + id + ".data")) << c;
  }
  std::string parityIndex;
  ASSERT_TRUE(platform::ReadFile(VolumeDir('g') + "/Brevant/data/" + id + ".index", parityIndex));
  const auto* pr = reinterpret_cast<const ParityIndexRecord*>(parityIndex.data());
  int64_t expectPos = 0;
  for (int s = 0; s < height; ++s) {
    if (s < height / 2) {
      EXPECT_EQ(pr[s].position, expectPos) << s;
      EXPECT_EQ(pr[s].length % 8, 0) << s;
      expectPos += pr[s].length;
    } else {
      EXPECT_EQ(pr[s].position, 0) << s;
      EXPECT_EQ(pr[s].length, 0) << s;
    }
  }
  EXPECT_EQ(platform::FileSize(VolumeDir('g') + "/Brevant/data/" + id + ".data"), expectPos);
  int64_t stored = 0;
  EXPECT_TRUE(JobFiles::Complete(id.c_str(), stored, *array_));
  EXPECT_EQ(platform::FileSize(VolumeDir('e') + "/Brevant/Source.db"), 40960);
  EXPECT_EQ(platform::FileSize(VolumeDir('f') + "/Brevant/Source.db"), 40960);

  ExpectStoredImage(id, lines, bytes);
  // Reading the data without the first member rebuilds its lines from parity.
  platform::RemoveFile(VolumeDir('e') + "/Brevant/data/" + id + ".data");
  ExpectStoredImage(id, lines, bytes);

  // The next start finds the record complete.
  SourceQ again(QueueContext{*array_});
  again.Load();
  again.Recent().Lock();
  EXPECT_EQ(again.Recent().Count(), 1);
  again.Recent().Unlock();
}

// Every failure ends the conversation with its log line and job message; a job that had
// files keeps its record (state 4) until dismissed, and no file is left behind.
TEST_F(ReceiveTest, EveryFailureGivesItsMessageLogLineAndLeavesNoFile) {
  struct Case {
    const char* name;
    int lines;  // -2: nothing before the fault, -1: XA only, else XA, header and this many lines
    std::function<void(RipClient&)> fault;
    const char* log;
    const char* message;
    bool listed;
    int headerMs = 5000, dataMs = 5000;
    std::function<void()> setup = nullptr, restore = nullptr;
  };
  const std::string xd1000 = Packet('D', Bytes({0, 0, 0xE8, 0x03, 0})) + std::string(10, 'a');
  std::vector<Case> cases = {
      {"closed after lines", 2, [](RipClient& c) { c.Close(); }, "DataReceiver connection closed by RIP",
       "<Job aborted by RIP!>", true},
      {"closed in headers", -1, [](RipClient& c) { c.Close(); }, "DataReceiver connection closed by RIP",
       "<Job aborted by RIP!>", false},
      {"time-out before the first line", -1, [](RipClient&) {}, "DataReceiver read timeout",
       "<RIP connection timeout!>", false, 600, 5000},
      {"time-out after the first line", 2, [](RipClient&) {}, "DataReceiver read timeout",
       "<RIP connection timeout!>", true, 5000, 600},
      {"bad first byte", -1, [](RipClient& c) { c.SendRaw("YJ\x01z"); }, "DataReceiver command error",
       "<Command error!>", false},
      {"short parameters", -1, [](RipClient& c) { c.SendRaw("XJAabc"); c.Close(); },
       "DataReceiver read error (-1), command XJA", "<Parameter error!>", false},
      {"XA length", -2, [](RipClient& c) { c.SendRaw(Packet('A', std::string(15, 'k'))); },
       "DataReceiver authentication data len error", "<Parameter error!>", false},
      {"XA wrong answer", -2, [](RipClient& c) { c.SendRaw(Packet('A', std::string(16, 'k'))); },
       "DataReceiver authentication error", "<Authentication error!>", false},
      {"no XA", -2, [](RipClient& c) { c.writer().Size(10, 10); }, "DataReceiver command S before the challenge answer",
       "<Authentication error!>", false},
      {"XD compression", 2, [](RipClient& c) { c.SendRaw(Packet('D', Bytes({0, 1, 10, 0, 0}))); },
       "XD: invalid parameters", "<Invalid data compression!>", true},
      {"XD plane 8", 2, [](RipClient& c) { c.SendRaw(Packet('D', Bytes({8, 0, 10, 0, 0}))); },
       "XD: plane 8 with 10 bytes exceeds the plane buffers", "<Parameter error!>", true},
      {"XD count above the buffer", 0, [](RipClient& c) { c.SendRaw(Packet('D', Bytes({1, 0, 0, 0, 4}))); },
       "XD: plane 1 with 262144 bytes exceeds the plane buffers", "<Parameter error!>", false},
      {"XD data closed", 2, [&](RipClient& c) { c.SendRaw(xd1000); c.Close(); }, "DataPort read line error",
       "<Job aborted by RIP!>", true},
      {"XD data time-out", 2, [&](RipClient& c) { c.SendRaw(xd1000); }, "Dataport read line timeout",
       "<RIP connection timeout!>", true, 5000, 600},
      {"XG level 5", -1, [](RipClient& c) { c.SendRaw(Packet('G', Bytes({3, 1, 2, 5}))); }, "XG: invalid parameters",
       "<Parameter error!>", false},
      {"XI read error", -1,
       [](RipClient& c) { c.SendRaw(Packet('I', Bytes({10, 0, 10, 0})) + std::string(100, 'p')); c.Close(); },
       "XI: read error", "<Receiving preview error!>", false},
      {"XI larger than 8192", -1, [](RipClient& c) { c.SendRaw(Packet('I', Bytes({0x28, 0x23, 10, 0}))); },
       "XI: preview 9000 x 10 refused", "<Parameter error!>", false},
      {"print mode not found", 0, [](RipClient& c) { c.writer().EndOfLine(); }, "XL: create file error",
       "<Invalid print mode>", true, 5000, 5000,
       [this] { modes_.Replace(std::make_shared<PrintModeTable::Entries>()); },
       [this] { InstallPrintModes(); }},
      {"storage files not created", 0, [](RipClient& c) { c.writer().EndOfLine(); }, "XL: create file error",
       "<Cannot create storage file>", true, 5000, 5000,
       [this] {
         platform::RemoveTree(VolumeDir('f') + "/Brevant/receiving");
         platform::RemoveTree(VolumeDir('g') + "/Brevant/receiving");
       },
       [this] {
         platform::MakeDirs(VolumeDir('f') + "/Brevant/receiving");
         platform::MakeDirs(VolumeDir('g') + "/Brevant/receiving");
       }},
  };
  std::mt19937 rng(7);
  size_t ended = 0;
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    if (tc.setup) tc.setup();
    DataReceiver::SetTimeouts(tc.headerMs, tc.dataMs);
    const uint32_t from = HVFlog::Instance().WriteCount();
    {
      RipClient rip(port_);
      ASSERT_TRUE(rip.connected());
      if (tc.lines >= -1) {
        ASSERT_TRUE(rip.Answer());
      }
      if (tc.lines >= 0) {
        ASSERT_TRUE(rip.Header(400, 20));
        for (int n = 0; n < tc.lines; ++n) {
          SentLine l;
          l.sent[0] = true;
          l.planes[0] = HalftonePlane(rng, 100);
          ASSERT_TRUE(rip.Line(l));
        }
      }
      tc.fault(rip);
      ASSERT_TRUE(WaitForEnds(++ended));
    }
    const DataReceiver::Outcome o = Outcomes().back();
    EXPECT_EQ(o.state, ReceivedJob::kFailed);
    EXPECT_STREQ(o.message, tc.message);
    EXPECT_EQ(o.inReceivingList, tc.listed);
    const std::vector<std::string> log = NetworkLogSince(from);
    EXPECT_TRUE(Contains(log, tc.log)) << "missing log line: " << tc.log;
    EXPECT_TRUE(Contains(log, "DataReceiver ended"));
    if (tc.restore) tc.restore();

    QueueDb& receiving = queue_->Receiving();
    receiving.Lock();
    const int rows = receiving.Count();
    const ReceivedJob* live = rows ? receiving.Item(0)->LiveJob() : nullptr;
    if (live) {
      EXPECT_EQ(live->state, ReceivedJob::kFailed);
      EXPECT_STREQ(live->message, tc.message);
    }
    receiving.Unlock();
    EXPECT_EQ(rows, tc.listed ? 1 : 0);
    if (rows) {
      EXPECT_TRUE(queue_->DismissReceiving(0));
    }
    EXPECT_EQ(JobFilesOnDisk(), std::vector<std::string>{});
    queue_->Recent().Lock();
    EXPECT_EQ(queue_->Recent().Count(), 0);
    queue_->Recent().Unlock();
  }
  // The next start of the array finds nothing to clean either.
  DiskArray restarted(host_);
  restarted.Start();
  EXPECT_EQ(JobFilesOnDisk(), std::vector<std::string>{});
}

TEST_F(ReceiveTest, TimeOutDropsAfterTheFirstLine) {
  DataReceiver::SetTimeouts(2000, 300);
  RipClient rip(port_);
  ASSERT_TRUE(rip.Answer());
  ASSERT_TRUE(rip.Header(400, 3));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // within the header time-out
  SentLine l;
  ASSERT_TRUE(rip.Line(l));
  ASSERT_TRUE(WaitForEnds(1));  // the data time-out ends it
  const DataReceiver::Outcome o = Outcomes()[0];
  EXPECT_STREQ(o.message, "<RIP connection timeout!>");
  EXPECT_EQ(o.lines, 1);
  EXPECT_TRUE(o.inReceivingList);
}

TEST_F(ReceiveTest, LineBeforeSizeAndLongNameAndEarlyEnd) {
  // XJ of 200 characters keeps 120; an XL before any XS stores an image of width and
  // height 0, which is incomplete once a line arrived.
  {
    RipClient rip(port_);
    ASSERT_TRUE(rip.Answer());
    const std::string name(200, 'n');
    ASSERT_TRUE(rip.writer().Packet('J', name.data(), 200));
    ASSERT_TRUE(rip.writer().Resolution(360, 360));
    ASSERT_TRUE(rip.writer().PrintMode(2, 0, 5));
    const uint8_t levels[3] = {1, 2, 3};
    ASSERT_TRUE(rip.writer().DropLevels(levels, 3));
    ASSERT_TRUE(rip.writer().EndOfLine());
    // While receiving, the record carries the cut name and the live job.
    for (int i = 0; i < 500; ++i) {
      queue_->Receiving().Lock();
      const int n = queue_->Receiving().Count();
      if (n) {
        const QueueRecord& r = *queue_->Receiving().Item(0);
        EXPECT_EQ(std::strlen(r.header.name), 120u);
        EXPECT_NE(r.LiveJob(), nullptr);
        EXPECT_EQ(r.header.width, 0);
      }
      queue_->Receiving().Unlock();
      if (n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(rip.writer().End());
    ASSERT_TRUE(WaitForEnds(1));
  }
  EXPECT_STREQ(Outcomes()[0].message, "<Incomplete job!>");
  EXPECT_FALSE(Outcomes()[0].inReceivingList);
  // An XE before any XL stores nothing.
  {
    RipClient rip(port_);
    ASSERT_TRUE(rip.Answer());
    ASSERT_TRUE(rip.Header(400, 5));
    ASSERT_TRUE(rip.writer().End());
    ASSERT_TRUE(WaitForEnds(2));
  }
  EXPECT_EQ(Outcomes()[1].state, ReceivedJob::kNew);
  queue_->Receiving().Lock();
  EXPECT_EQ(queue_->Receiving().Count(), 0);
  queue_->Receiving().Unlock();
  EXPECT_EQ(JobFilesOnDisk(), std::vector<std::string>{});
}

TEST_F(ReceiveTest, InterruptedJobIsRemovedAsIncomplete) {
  std::mt19937 rng(3);
  RipClient rip(port_);
  ASSERT_TRUE(rip.Answer());
  ASSERT_TRUE(rip.Header(400, 20));
  for (int n = 0; n < 10; ++n) {
    SentLine l;
    l.sent[n % 8] = true;
    l.planes[n % 8] = HalftonePlane(rng, 100);
    ASSERT_TRUE(rip.Line(l));
  }
  // A size sent after the first line cannot make the 10 lines a whole image.
  const uint32_t from = HVFlog::Instance().WriteCount();
  ASSERT_TRUE(rip.writer().Size(400, 10));
  ASSERT_TRUE(rip.writer().End());
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_TRUE(Contains(NetworkLogSince(from), "XS after the first line ignored"));
  const DataReceiver::Outcome o = Outcomes()[0];
  EXPECT_EQ(o.state, ReceivedJob::kFailed);
  EXPECT_STREQ(o.message, "<Incomplete job!>");
  EXPECT_EQ(o.lines, 10);
  queue_->Receiving().Lock();
  EXPECT_EQ(queue_->Receiving().Count(), 0);
  queue_->Receiving().Unlock();
  queue_->Recent().Lock();
  EXPECT_EQ(queue_->Recent().Count(), 0);
  queue_->Recent().Unlock();
  EXPECT_EQ(JobFilesOnDisk(), std::vector<std::string>{});
}

TEST_F(ReceiveTest, FinishWaitsWhileTheColumnHasASwipeOpen) {
  // A record in recent with its swipe open: the finished job must wait.
  QueueRecord dummy{};
  std::strcpy(dummy.id, "1-1");
  queue_->Recent().Append(dummy, false);
  queue_->SetSwipedRow(1);
  ASSERT_TRUE(queue_->Busy());
  RipClient rip(port_);
  ASSERT_TRUE(rip.Answer());
  ASSERT_TRUE(rip.Header(400, 1));
  SentLine l;
  ASSERT_TRUE(rip.Line(l));
  ASSERT_TRUE(rip.writer().End());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(Outcomes().empty());
  queue_->Receiving().Lock();
  EXPECT_EQ(queue_->Receiving().Count(), 1);
  queue_->Receiving().Unlock();
  // Nothing is finished during the wait: a process ending now leaves only files in
  // "receiving", which the next start clears, and none that no list holds.
  for (const std::string& file : JobFilesOnDisk())
    EXPECT_NE(file.find("/Brevant/receiving/"), std::string::npos) << file;
  EXPECT_EQ(JobFilesOnDisk().size(), 6u);  // ".data" and ".image" on each member
  queue_->SetSwipedRow(0);
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_EQ(Outcomes()[0].state, ReceivedJob::kComplete);
  queue_->Recent().Lock();
  EXPECT_EQ(queue_->Recent().Count(), 2);
  queue_->Recent().Unlock();
}

TEST_F(ReceiveTest, FourRipsSendingAtOnce) {
  const int width = 800, height = 30, bytes = 200;
  std::vector<std::vector<SentLine>> images;
  for (int k = 0; k < 4; ++k) images.push_back(MixedLines(height, bytes, 100 + k));
  std::vector<std::thread> rips;
  std::atomic<int> sent{0};
  for (int k = 0; k < 4; ++k) {
    rips.emplace_back([&, k] {
      RipClient rip(port_);
      const std::string name = "rip " + std::to_string(k);
      bool ok = rip.connected() && rip.Answer() && rip.Header(width, height, name.c_str(), 16, 16);
      for (const SentLine& l : images[static_cast<size_t>(k)]) ok = ok && rip.Line(l);
      if (ok && rip.writer().End()) ++sent;
    });
  }
  for (std::thread& t : rips) t.join();
  ASSERT_EQ(sent.load(), 4);
  ASSERT_TRUE(WaitForEnds(4));
  for (const DataReceiver::Outcome& o : Outcomes()) EXPECT_EQ(o.state, ReceivedJob::kComplete) << o.message;
  std::vector<std::pair<std::string, std::string>> stored;  // name, id
  queue_->Recent().Lock();
  ASSERT_EQ(queue_->Recent().Count(), 4);
  for (int i = 0; i < 4; ++i) stored.emplace_back(queue_->Recent().Item(i)->header.name, queue_->Recent().Item(i)->id);
  queue_->Recent().Unlock();
  for (const auto& [name, id] : stored) {
    const int k = name.back() - '0';
    SCOPED_TRACE(name);
    ExpectStoredImage(id, images[static_cast<size_t>(k)], bytes);
  }
}

TEST_F(ReceiveTest, RestartMarksRecordsWithMissingFilesFailed) {
  std::vector<std::string> ids;
  for (int k = 0; k < 3; ++k) {
    RipClient rip(port_);
    ASSERT_TRUE(rip.Answer());
    ASSERT_TRUE(rip.Header(800, 10));
    for (const SentLine& l : MixedLines(10, 200, 50 + k)) ASSERT_TRUE(rip.Line(l));
    ASSERT_TRUE(rip.writer().End());
    ASSERT_TRUE(WaitForEnds(static_cast<size_t>(k + 1)));
    ids.push_back(Outcomes().back().id);
  }
  // Two members' data of the second job are gone, and the information of the third.
  platform::RemoveFile(VolumeDir('e') + "/Brevant/data/" + ids[1] + ".data");
  platform::RemoveFile(VolumeDir('f') + "/Brevant/data/" + ids[1] + ".data");
  platform::RemoveFile(VolumeDir('e') + "/Brevant/source/" + ids[2] + ".image");
  const uint32_t from = HVFlog::Instance().WriteCount();
  SourceQ again(QueueContext{*array_});
  again.Load();
  QueueDb& recent = again.Recent();
  recent.Lock();
  ASSERT_EQ(recent.Count(), 3);
  float purgeable = 0, total = 0;
  for (int i = 0; i < 3; ++i) {
    const QueueRecord& r = *recent.Item(i);
    EXPECT_EQ(r.failed, std::string(r.id) == ids[0] ? 0 : 1) << r.id;
    total += r.size;
    if (r.failed) purgeable += r.size;
  }
  EXPECT_FLOAT_EQ(recent.Purgeable(), purgeable);
  EXPECT_FLOAT_EQ(recent.SizeTotal(), total);
  recent.Unlock();
  HVFlog& log = HVFlog::Instance();
  const int brevant = log.AddChannel("Brevant");
  bool sawFailed = false, sawEnd = false;
  for (uint32_t n = from; n != log.WriteCount(); ++n) {
    const HVFlog::Entry& e = log.EntryAt(n);
    if (e.channel != brevant) continue;
    sawFailed |= std::strncmp(e.text, "2 entries failed (", 18) == 0;
    sawEnd |= std::strcmp(e.text, "SourceQ_Load: end (3 items)") == 0;
  }
  EXPECT_TRUE(sawFailed);
  EXPECT_TRUE(sawEnd);
}

TEST_F(ReceiveTest, AnswerIsCheckedAgainstTheKeySettingUnlessAnyIsAccepted) {
  uint8_t key[DataReceiver::kKeySize];
  ASSERT_TRUE(dataport::ParseKey(dataport::kDefaultKeyHex, key));
  EXPECT_FALSE(dataport::ParseKey("00", key));
  EXPECT_FALSE(dataport::ParseKey("zz4669022ccbd123e897616804111b4fe1d43374cc3e", key));
  const char* otherKey = "00112233445566778899aabbccddeeff0011223344ff";
  HVFparm::Reset();
  HVFparm::SetFolder(*tmp_ / "");
  HVFparm::EnableSaveThread(false);
  char keyText[HVFparm::kTextSize] = {};
  int acceptAny = 0;
  auto keyParm = std::make_unique<HVFparm>(dataport::kKeySetting, otherKey, keyText);
  auto anyParm = std::make_unique<HVFparm>(DataReceiver::kAcceptAnySetting, 0, 0, 1, &acceptAny);
  HVFparm::Load();
  uint8_t other[DataReceiver::kKeySize];
  ASSERT_TRUE(dataport::ParseKey(otherKey, other));

  // Sends one complete line of a one-line image after `answer`; the outcome's message.
  size_t ended = 0;
  auto attempt = [&](const std::function<bool(RipClient&)>& answer) -> std::string {
    RipClient rip(port_);
    EXPECT_TRUE(rip.connected());
    answer(rip);
    rip.Header(400, 1);
    SentLine l;
    rip.Line(l);
    rip.writer().End();
    EXPECT_TRUE(WaitForEnds(++ended));
    return Outcomes().back().message;
  };
  auto withKey = [](const uint8_t* k) {
    return [k](RipClient& c) { return c.writer().Answer(DataPortWriter::ChallengeAnswer(c.challenge(), k)); };
  };
  EXPECT_EQ(attempt(withKey(key)), "<Authentication error!>");  // the default key no longer fits
  EXPECT_EQ(attempt(withKey(other)), "");
  anyParm->Set(1);
  EXPECT_EQ(attempt([](RipClient& c) { return c.SendRaw(Packet('A', std::string(16, 'x'))); }), "");
  EXPECT_EQ(attempt([](RipClient&) { return true; }), "");  // no answer at all
  anyParm->Set(0);
  EXPECT_EQ(attempt([](RipClient&) { return true; }), "<Authentication error!>");
  keyParm->SetText("not a key");
  EXPECT_EQ(attempt(withKey(other)), "<Authentication error!>");

  // Two connections get different challenges.
  RipClient a(port_), b(port_);
  ASSERT_TRUE(a.connected() && b.connected());
  EXPECT_NE(0, std::memcmp(a.challenge(), b.challenge(), 32));
  a.Close();
  b.Close();
  ASSERT_TRUE(WaitForEnds(ended + 2));
  HVFparm::Reset();
}

// Planes normally stay in the read-ahead buffers the writer lends, in turn: an image of
// many such buffers (planes across their ends, short and long planes, absent and empty
// ones) reads back exactly, and so does one whose second line sends one plane over and
// over, far more than all the buffers hold, so that the buffer wanted next is still the
// line's own.
TEST_F(ReceiveTest, PlanesKeptInLentBuffersReadBackExactly) {
  const int width = 40000, bytes = 10000;
  struct Case {
    int height;
    int repeats;  // XD packets of plane 0 in line 1 before its real one
  };
  const Case cases[] = {{150, 0}, {12, 40}};
  int ended = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeats);
    std::vector<SentLine> lines = MixedLines(c.height, bytes, 7 + static_cast<uint32_t>(c.repeats));
    {
      RipClient rip(port_);
      ASSERT_TRUE(rip.connected());
      ASSERT_TRUE(rip.Answer());
      ASSERT_TRUE(rip.Header(width, c.height, "large image", 16, 16));
      const std::vector<uint8_t> junk(262143, 0x5A);
      for (int n = 0; n < c.height; ++n) {
        if (n == 1) {
          for (int k = 0; k < c.repeats; ++k) {
            ASSERT_TRUE(rip.writer().PlaneData(0, junk.data(), 262143));
          }
        }
        ASSERT_TRUE(rip.Line(lines[static_cast<size_t>(n)]));
      }
      ASSERT_TRUE(rip.writer().End());
      ASSERT_TRUE(WaitForEnds(++ended));
    }
    const DataReceiver::Outcome o = Outcomes().back();
    ASSERT_EQ(o.state, ReceivedJob::kComplete) << o.message;
    ExpectStoredImage(o.id, lines, bytes);
  }
}

// A job whose lines all arrived but whose files could not be finished keeps its record in
// the receiving list, failed with the reason, until the operator dismisses it; nothing of
// it is left on the disks.
TEST_F(ReceiveTest, FinishingFailureStaysInTheReceivingListWithItsMessage) {
  struct Case {
    const char* name;
    char volume;
    const char* folder;  // taken away after the last line, before XE
    const char* message;
  } cases[] = {
      {"line index", 'f', "data", "<Error writing index file!>"},
      {"job information", 'e', "receiving", "<Error writing info file!>"},
      {"move to source", 'g', "source", "<Error writing info file!>"},
  };
  std::mt19937 rng(21);
  size_t ended = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = VolumeDir(c.volume) + "/Brevant/" + c.folder;
    {
      RipClient rip(port_);
      ASSERT_TRUE(rip.Answer());
      ASSERT_TRUE(rip.Header(400, 6));
      for (int n = 0; n < 6; ++n) {
        SentLine l;
        l.sent[n % 3] = true;
        l.planes[n % 3] = HalftonePlane(rng, 100);
        ASSERT_TRUE(rip.Line(l));
      }
      // The lines are stored while the connection reads on: all of them are in "receiving"
      // before the folder goes.
      for (int i = 0; i < 500 && JobFilesOnDisk().size() < 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(platform::RemoveTree(folder));
      ASSERT_TRUE(rip.writer().End());
      ASSERT_TRUE(WaitForEnds(++ended));
    }
    ASSERT_TRUE(platform::MakeDirs(folder));
    const DataReceiver::Outcome o = Outcomes().back();
    EXPECT_EQ(o.state, ReceivedJob::kFailed);
    EXPECT_STREQ(o.message, c.message);
    EXPECT_EQ(o.lines, 6);
    EXPECT_TRUE(o.inReceivingList);

    QueueDb& receiving = queue_->Receiving();
    receiving.Lock();
    ASSERT_EQ(receiving.Count(), 1);
    const ReceivedJob* live = receiving.Item(0)->LiveJob();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->state, ReceivedJob::kFailed);
    EXPECT_STREQ(live->message, c.message);
    receiving.Unlock();
    queue_->Recent().Lock();
    EXPECT_EQ(queue_->Recent().Count(), 0);
    queue_->Recent().Unlock();
    EXPECT_EQ(JobFilesOnDisk(), std::vector<std::string>{});
    EXPECT_TRUE(queue_->DismissReceiving(0));
  }
}

// A failed reception waiting in the receiving list keeps only its record: the job's
// preview (up to 1000 x 5000 pixels made up when the RIP sends none) is not held, so a
// RIP whose connection keeps breaking mid-job leaves the memory flat.
TEST_F(ReceiveTest, FailedReceptionsInARowKeepTheMemoryFlat) {
  auto resident = [] {
    std::string statm;
    EXPECT_TRUE(platform::ReadFile("/proc/self/statm", statm));
    long pages = 0, rss = 0;
    std::sscanf(statm.c_str(), "%ld %ld", &pages, &rss);
    return static_cast<double>(rss) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
  };
  std::mt19937 rng(6);
  size_t ended = 0;
  // Each job's made-up preview is 1000 x 1000 pixels: 3 MB of pixels and 4 MB of bitmap.
  auto breakOne = [&] {
    RipClient rip(port_);
    ASSERT_TRUE(rip.Answer());
    ASSERT_TRUE(rip.Header(2000, 2000));
    for (int n = 0; n < 2; ++n) {
      SentLine l;
      l.sent[0] = true;
      l.planes[0] = HalftonePlane(rng, 500);
      ASSERT_TRUE(rip.Line(l));
    }
    rip.Close();
    ASSERT_TRUE(WaitForEnds(++ended));
    EXPECT_STREQ(Outcomes().back().message, "<Job aborted by RIP!>");
  };
  for (int i = 0; i < 3; ++i) breakOne();
  const double before = resident();
  for (int i = 0; i < 16; ++i) breakOne();
  const double grown = resident() - before;

  QueueDb& receiving = queue_->Receiving();
  receiving.Lock();
  EXPECT_EQ(receiving.Count(), 19);
  for (int i = 0; i < receiving.Count(); ++i) {
    const ReceivedJob* live = receiving.Item(i)->LiveJob();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->state, ReceivedJob::kFailed);
    EXPECT_EQ(live->previewPixels.capacity(), 0u) << i;
    EXPECT_EQ(live->previewBitmap.capacity(), 0u) << i;
  }
  receiving.Unlock();
  // 16 records of 40 KB each, against 7 MB a job when the previews were kept. The address
  // checker holds freed blocks back for a while, so there only the capacities above count.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(grown, 24.0) << "resident memory grew by " << grown << " MB";
#else
  (void)grown;
#endif
  EXPECT_EQ(JobFilesOnDisk(), std::vector<std::string>{});
}

// An image of width 0 has plane lines of no bytes: its planes (XD with a count of 0) are
// received line after line and the image is stored whole.
TEST_F(ReceiveTest, ImageOfWidthZeroReceivesItsEmptyPlanes) {
  RipClient rip(port_);
  ASSERT_TRUE(rip.Answer());
  ASSERT_TRUE(rip.Header(0, 5));
  for (int n = 0; n < 5; ++n) {
    SentLine l;
    for (int p = 0; p < 4; ++p) l.sent[p] = true;  // each plane an XD of 0 bytes
    ASSERT_TRUE(rip.Line(l));
  }
  ASSERT_TRUE(rip.writer().End());
  ASSERT_TRUE(WaitForEnds(1));
  const DataReceiver::Outcome o = Outcomes()[0];
  EXPECT_EQ(o.state, ReceivedJob::kComplete) << o.message;
  EXPECT_EQ(o.lines, 5);
  queue_->Recent().Lock();
  EXPECT_EQ(queue_->Recent().Count(), 1);
  queue_->Recent().Unlock();
  int64_t bytes = 0;
  EXPECT_TRUE(JobFiles::Complete(o.id, bytes, *array_));
}
