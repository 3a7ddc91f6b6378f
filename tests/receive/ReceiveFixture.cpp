/*
 * Test fixture shared by the receive tests. RipClient acts as the sender: it connects over
 * loopback, reads a 32-byte challenge, answers with the default key, then sends a header, plane
 * lines and an end. ReceiveTest::SetUp builds three volume folders under a temporary root, starts
 * the disk array, loads the queue and listens with a DataReceiver. An end hook collects each
 * conversation's outcome under a mutex, and WaitForEnds waits on it. TearDown waits for connection
 * threads before tearing everything down, and the remaining helpers read back stored jobs, job
 * files and log channels.
 */
#include "tests/receive/ReceiveFixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "framework/core/HVFlog.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "storage/PrintModeTable.h"
#include "storage/ReceivedJob.h"
#include "tests/support/TestPrintMode.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// RipClient

RipClient::RipClient(int port) {
  connected_ = socket_.Connect("rip", "127.0.0.1", port, 5, false);
  if (!connected_) return;
  socket_.SetReceiveTimeout(5000);
  // The server speaks first with a 32-byte challenge; a short read leaves connected_ false.
  connected_ = socket_.Receive(challenge_, 32, true) == 32;
  writer_ = std::make_unique<DataPortWriter>(DataPortWriter::SocketSink(socket_));
}

bool RipClient::Answer() {
  uint8_t key[DataReceiver::kKeySize];
  // The answer is computed from the stored challenge and the default key, so it only passes if the
  // receiver uses that same key.
  dataport::ParseKey(dataport::kDefaultKeyHex, key);
  return writer_->Answer(DataPortWriter::ChallengeAnswer(challenge_, key));
}

bool RipClient::Header(int width, int height, const char* name, int previewW, int previewH) {
  DataPortWriter& w = *writer_;
  const uint8_t levels[3] = {1, 2, 3};
  // The && chain stops at the first field that fails to send. Resolution, print mode, drop levels
  // 1, 2, 3 and copies 3 are fixed for every test.
  bool ok = w.JobName(name) && w.Profile("profile 1") && w.Size(width, height) && w.Resolution(360, 360) &&
            w.PrintMode(2, 1, 5) && w.DropLevels(levels, 3) && w.Copies(3);
  if (ok && previewW > 0) {
    std::vector<uint8_t> rgb(static_cast<size_t>(previewW) * previewH * 3);
    // Preview bytes follow i * 7 truncated to 8 bits, e.g. byte 40 is 280 & 255 = 24, and are sent
    // only when previewW > 0.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
    ok = w.Preview(previewW, previewH, rgb.data());
  }
  return ok;
}

bool RipClient::Line(const SentLine& line) {
  // Only planes marked as sent go out. EndOfLine is still sent when none are, giving an empty
  // line.
  for (int p = 0; p < 8; ++p)
    if (line.sent[p] && !writer_->PlaneData(p, line.planes[p].data(), static_cast<int>(line.planes[p].size())))
      return false;
  return writer_->EndOfLine();
}

bool RipClient::SendRaw(const std::string& bytes) {
  // True only if the whole string went out in one Send call.
  return socket_.Send(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

// ---------------------------------------------------------------------------------------
// ReceiveTest

void ReceiveTest::InstallPrintModes() {
  InstallTestPrintMode(modes_);
}

// The volume root is set before MakeVolumes so that VolumeDir paths land under it. If a subclass's
// MakeVolumes fails fatally or skips, setup stops before the array is started.
void ReceiveTest::SetUp() {
  tmp_ = std::make_unique<TempDir>();
  root_ = *tmp_ / "volumes";
  platform::MakeDirs(root_);
  platform::SetVolumeRoot(root_);
  MakeVolumes();
  if (HasFatalFailure() || IsSkipped()) return;
  InstallPrintModes();
  array_ = std::make_unique<DiskArray>(host_);
  array_->Start();
  ASSERT_EQ(array_->state(), DiskArray::kReady);
  ASSERT_EQ(array_->memberCount(), 3);
  QueueContext context{*array_};
  context.dialogs = &dialogs_;
  // Records posted commands under the mutex, since connection threads may post them.
  context.postCommand = [this](uint32_t c) {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(c);
  };
  queue_ = std::make_unique<SourceQ>(context);
  queue_->Load();
  // Shortens the receiver's timeouts for the tests; TearDown restores the class defaults.
  DataReceiver::SetTimeouts(5000, 5000);
  // Appends each finished conversation's outcome and wakes WaitForEnds.
  DataReceiver::SetEndHook([this](const DataReceiver::Outcome& o) {
    std::lock_guard<std::mutex> lock(mutex_);
    outcomes_.push_back(o);
    cv_.notify_all();
  });
  server_ = std::make_unique<DataReceiver>(*queue_, *array_, modes_);
  // Port 0 lets the system pick a free port, which LocalPort then reports.
  ASSERT_TRUE(server_->Listen("BV-DataPort", 0, true, true, "127.0.0.1"));
  port_ = server_->LocalPort();
  ASSERT_GT(port_, 0);
}

void ReceiveTest::TearDown() {
  // Connections run on detached threads that use the queue and the array.
  for (int i = 0; i < 1000 && DataReceiver::ActiveCount() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Waits up to about 10 s (1000 × 10 ms) for connections to end. The server is then closed before
  // the hook is cleared and the queue and array are destroyed. mounted_ is cleared before tmp_, so
  // mounted volumes go before the directory that holds them.
  if (server_) server_->Close();
  server_.reset();
  DataReceiver::SetEndHook(nullptr);
  DataReceiver::SetTimeouts(DataReceiver::kHeaderTimeoutMs, DataReceiver::kDataTimeoutMs);
  queue_.reset();
  array_.reset();
  mounted_.clear();
  tmp_.reset();
}

void ReceiveTest::MakeVolumes() {
  for (char c : {'e', 'f', 'g'}) platform::MakeDirs(VolumeDir(c) + "/Brevant");
}

std::string ReceiveTest::VolumeDir(char letter) const { return root_ + "/" + std::string(1, letter); }

// Lists every entry in the receiving, data and source folders of all three members, skipping
// folders that are absent. Entries come in directory iteration order, not sorted.
std::vector<std::string> ReceiveTest::JobFilesOnDisk() const {
  std::vector<std::string> files;
  for (char c : {'e', 'f', 'g'})
    for (const char* folder : {"receiving", "data", "source"}) {
      fs::path dir = VolumeDir(c) + "/Brevant/" + folder;
      std::error_code ec;
      if (!fs::is_directory(dir, ec)) continue;
      for (const auto& entry : fs::directory_iterator(dir, ec)) files.push_back(entry.path().string());
    }
  return files;
}

// Collects texts of entries on the "Network" channel, from log write number `from` up to the
// current write count.
std::vector<std::string> ReceiveTest::NetworkLogSince(uint32_t from) const {
  HVFlog& log = HVFlog::Instance();
  const int channel = log.AddChannel("Network");
  std::vector<std::string> lines;
  for (uint32_t n = from; n != log.WriteCount(); ++n) {
    const HVFlog::Entry& e = log.EntryAt(n);
    if (e.channel == channel) lines.emplace_back(e.text);
  }
  return lines;
}

bool ReceiveTest::Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l == text) return true;
  return false;
}

// `n` counts all outcomes since setup, not new ones. Returns false if fewer than `n` have arrived
// within 10 s.
bool ReceiveTest::WaitForEnds(size_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return outcomes_.size() >= n; });
}

std::vector<DataReceiver::Outcome> ReceiveTest::Outcomes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return outcomes_;
}

// Zero gaps of 0 to 23 bytes alternate with runs of 1 to 8 non-zero bytes (1 to 255).
std::vector<uint8_t> ReceiveTest::HalftonePlane(std::mt19937& rng, int bytes) {
  std::vector<uint8_t> plane(static_cast<size_t>(bytes), 0);
  size_t i = 0;
  while (i < plane.size()) {
    i += rng() % 24;
    for (size_t n = 1 + rng() % 8; n && i < plane.size(); --n, ++i) plane[i] = static_cast<uint8_t>(1 + rng() % 255);
  }
  return plane;
}

void ReceiveTest::ExpectLine(const uint8_t* const* planes, const SentLine& sent, int bytesPerLine, int lineNo) {
  for (int p = 0; p < 8; ++p) {
    // The expected plane is the sent data cut or zero-padded to bytesPerLine, and all zeros for an
    // unsent plane. An all-zero expectation must read back with presence byte 0; anything else
    // needs presence 1 followed by the same bytes.
    std::vector<uint8_t> expected(static_cast<size_t>(bytesPerLine), 0);
    if (sent.sent[p])
      std::memcpy(expected.data(), sent.planes[p].data(),
                  std::min(expected.size(), sent.planes[p].size()));
    bool nonZero = false;
    for (uint8_t b : expected) nonZero |= b != 0;
    ASSERT_NE(planes[p], nullptr);
    if (!nonZero) {
      // Absent and empty planes read back as absent.
      EXPECT_EQ(planes[p][0], 0) << "line " << lineNo << " plane " << p;
      continue;
    }
    ASSERT_EQ(planes[p][0], 1) << "line " << lineNo << " plane " << p;
    EXPECT_EQ(0, std::memcmp(planes[p] + 1, expected.data(), expected.size())) << "line " << lineNo << " plane " << p;
  }
}

// Reopens the stored job by id, requires it to be complete and of the sent height, then checks
// every line. It stops at the first fatal failure and calls Finish afterwards.
void ReceiveTest::ExpectStoredImage(const std::string& id, const std::vector<SentLine>& lines, int bytesPerLine) {
  ReceivedJob job(*array_, &modes_);
  job.Init(id.c_str(), false);
  ASSERT_EQ(job.state, ReceivedJob::kComplete);
  ASSERT_TRUE(job.OpenForReading());
  ASSERT_EQ(job.header.height, static_cast<int>(lines.size()));
  for (size_t n = 0; n < lines.size(); ++n) {
    const uint8_t* const* planes = job.ReadLine(static_cast<int>(n), 0, 0);
    ASSERT_NE(planes, nullptr);
    ExpectLine(planes, lines[n], bytesPerLine, static_cast<int>(n));
    if (HasFatalFailure()) break;
  }
  job.Finish();
}
