#pragma once
// DataReceiver: the data port served to RIPs ("BV-DataPort", TCP 9100). One connection
// carries one image: the server sends a 32-byte challenge, the RIP answers with XA and
// then sends header packets, plane lines (XD) closed by XL, and XE at the end. Packets
// are "X", a letter, a parameter length n and max(n, 1) parameter bytes; only XD and XI
// are followed by further bytes. The server never answers.
//
// The image is stored through ReceivedJob as it arrives: files at the first XL, one line
// record per XL, index and moves at XE once the source column holds no swipe or selection. From the first XL on, plane data are received
// straight into the line writer's ring, whose threads code and store the lines while the
// connection reads on (LineWriter). The receiving list of the source queue shows the
// job from its first XL; a failed job (also one whose lines all arrived but whose files
// could not be finished) stays there in state 4 until the operator dismisses it, with its
// files already removed.
//
// Header commands belong before the first XL; a size (XS) or drop-level set (XG) arriving
// later is ignored with a log line, because the stored lines keep the geometry they were
// created with.
//
// The answer to the challenge is checked: XA must come first and carry the MD5 of the
// challenge followed by the 22-byte data-port key ("Settings.Printer.DataPortKey", 44
// hexadecimal digits; layouts and key in DataPortFormat), unless "Settings.DataPort.AcceptAnyAnswer" is on for RIPs that
// cannot compute it.
//
// Threads: the listener clones one DataReceiver per connection and runs Run on a thread
// of its own; each connection owns its job until the job is finished or handed to the
// receiving list.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "channels/DataPortFormat.h"
#include "framework/net/HVFsocket.h"
#include "receive/LineWriter.h"
#include "storage/JobHeader.h"
#include "storage/ReceivedJob.h"

class DiskArray;
class PrintModeTable;
class SourceQ;

class DataReceiver : public HVFsocket {
 public:
  static constexpr int kPlanes = dataport::kPlanes;
  static constexpr int kMaxPlaneBytes = dataport::kMaxPlaneBytes;
  static constexpr int kPlaneBufferSize = kMaxPlaneBytes + 1;  // presence byte + at most 262,143 bytes
  static constexpr int kReadAhead = 524288;
  static constexpr int kChallengeSize = dataport::kChallengeSize;
  static constexpr int kAnswerSize = dataport::kAnswerSize;
  static constexpr int kKeySize = dataport::kKeySize;
  static constexpr int kMaxPreviewSide = 8192;     // pixels, either side of an XI preview
  static constexpr int kHeaderTimeoutMs = 120000;  // per packet before the first XL
  static constexpr int kDataTimeoutMs = 10000;     // per packet from the first XL on
  static constexpr const char* kAcceptAnySetting = "Settings.DataPort.AcceptAnyAnswer";

  // How one conversation ended; the end hook gets it once the connection's thread is
  // done with the job.
  struct Outcome {
    uint8_t state = 0;                       // ReceivedJob state: 3 complete, 4 failed, 0 nothing stored
    char message[ReceivedJob::kMessageSize] = {};
    char id[kJobIdSize] = {};
    int lines = 0;                           // lines written
    bool inReceivingList = false;            // the failed job stays in the receiving list
  };
  using EndHook = std::function<void(const Outcome&)>;

  // A receiver storing into `queue` and `array`, matching jobs against the print modes of
  // `modes`; all three must outlive every connection.
  DataReceiver(SourceQ& queue, DiskArray& array, const PrintModeTable& modes);
  DataReceiver(const DataReceiver& other);
  ~DataReceiver() override;

  HVFsocket* Clone() const override;
  void Run() override;

  // Time-outs of later conversations, in milliseconds (tests shorten them).
  static void SetTimeouts(int headerMs, int dataMs);
  // Called at the end of every conversation (any connection thread). Null: none.
  static void SetEndHook(EndHook hook);
  // Conversations running now, and ended since the start. Any thread.
  static int ActiveCount();
  static uint64_t EndedCount();

  // The expected XA answer: MD5 of the challenge followed by the key.
  static std::array<uint8_t, kAnswerSize> ExpectedAnswer(const uint8_t* challenge, const uint8_t* key);

 private:
  enum class End { kContinue, kStop };

  End Conversation();
  End Command(char letter, int n);
  // Logs the line, fails the job with `message` and ends the conversation.
  End Fail(const char* message, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool ReceiveAll(void* buffer, int length, int& result);
  End OnXD(int n);
  End OnXG(int n);
  End OnXI();
  End OnXL();
  End OnXE();
  // Gives the socket its own read-ahead back, then waits for the writer to store what it has.
  void StopWriter();
  bool CheckAnswer(int n);
  // Notes how the conversation ended while the job is still this connection's; the end
  // hook gets it when the conversation is over.
  void Report(bool inList);
  SourceQ& Queue() const;
  DiskArray& Array() const;

  SourceQ& queue_;
  DiskArray& array_;
  const PrintModeTable& modes_;
  void* spare_ = nullptr;                   // copied by the clone, not otherwise used
  std::unique_ptr<ReceivedJob> job_;        // the connection's job
  std::unique_ptr<uint8_t[]> planes_;       // kPlanes x kPlaneBufferSize, zeroed
  LineWriter writer_;                       // stores the lines from the first XL on
  uint8_t params_[256] = {};              // parameters of the command, zero beyond them
  int paramsUsed_ = 0;                      // bytes of params_ the last command filled
  uint8_t challenge_[kChallengeSize] = {};
  int channel_ = 0;                         // "Network"
  int planeLineLength_ = -1;                // from the first XD
  bool authenticated_ = false;
  bool listed_ = false;                     // the job has a record in the receiving list
  bool reported_ = false;
  Outcome outcome_;
};
