#pragma once
// Shared set-up of the reception tests: three volumes with parity on a temporary volume
// root, the source queue on that array, a DataReceiver listening on 127.0.0.1 (port
// chosen by the system), a RIP-side client, and helpers to send images and read them back.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "channels/DataPortWriter.h"
#include "framework/core/HVFdialogs.h"
#include "framework/net/HVFsocket.h"
#include "queues/SourceQ.h"
#include "receive/DataReceiver.h"
#include "storage/ArrayHost.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"
#include "tests/support/AnsweringDialogs.h"
#include "tests/support/LoopVolume.h"
#include "tests/support/QuietArrayHost.h"
#include "tests/support/TempDir.h"

// The planes of one sent line: for each plane either not sent (empty) or the bytes of its
// XD (any length up to the plane buffer).
struct SentLine {
  std::vector<uint8_t> planes[8];
  bool sent[8] = {};
};

// A client speaking the RIP's side of the data port.
class RipClient {
 public:
  explicit RipClient(int port);
  bool connected() const { return connected_; }
  const uint8_t* challenge() const { return challenge_; }
  HVFsocket& socket() { return socket_; }
  DataPortWriter& writer() { return *writer_; }
  // XA with the answer for the default data-port key.
  bool Answer();
  // The header packets of an image matching the installed print mode.
  bool Header(int width, int height, const char* name = "test image", int previewW = 0, int previewH = 0);
  bool Line(const SentLine& line);
  bool SendRaw(const std::string& bytes);
  void Close() { socket_.Close(); }

 private:
  HVFsocket socket_;
  std::unique_ptr<DataPortWriter> writer_;
  uint8_t challenge_[32] = {};
  bool connected_ = false;
};

class ReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the volumes E, F and G as folders (before the array starts); a test may mount
  // file systems for them instead (in mounted_).
  virtual void MakeVolumes();
  std::string VolumeDir(char letter) const;
  // Every file below the volumes' "receiving", "data" and "source" folders.
  std::vector<std::string> JobFilesOnDisk() const;
  // Log lines of channel "Network" written since `from`.
  std::vector<std::string> NetworkLogSince(uint32_t from) const;
  static bool Contains(const std::vector<std::string>& lines, const std::string& text);

  // Waits until `n` conversations have ended since SetUp (false after 10 s).
  bool WaitForEnds(size_t n);
  std::vector<DataReceiver::Outcome> Outcomes();

  // A halftone-like plane line of `bytes` bytes (about 70 % zero, in runs).
  static std::vector<uint8_t> HalftonePlane(std::mt19937& rng, int bytes);
  // Compares a stored image line with what was sent (plane line `bytesPerLine` bytes).
  static void ExpectLine(const uint8_t* const* planes, const SentLine& sent, int bytesPerLine, int lineNo);
  // Reads job `id` back and compares every line.
  void ExpectStoredImage(const std::string& id, const std::vector<SentLine>& lines, int bytesPerLine);

  void InstallPrintModes();

  std::unique_ptr<TempDir> tmp_;
  std::vector<std::unique_ptr<LoopVolume>> mounted_;  // unmounted before tmp_ goes
  std::string root_;
  PrintModeTable modes_;  // the printer's print modes the receiver matches jobs against
  QuietArrayHost host_;
  std::unique_ptr<DiskArray> array_;
  std::unique_ptr<SourceQ> queue_;
  std::unique_ptr<DataReceiver> server_;
  AnsweringDialogs dialogs_;
  int port_ = 0;

  std::mutex mutex_;  // guards outcomes_, commands_
  std::condition_variable cv_;
  std::vector<DataReceiver::Outcome> outcomes_;
  std::vector<uint32_t> commands_;
};
