#pragma once
// The send command: turns a picture into screened ink planes and sends it as one image on
// the data port, as a RIP does:
//   connect, receive the 32-byte challenge, answer with XA (MD5 of challenge and key),
//   header packets XJ, XC, XS, XR, XP, XG, XN, XO, XT, XU (the optional ones when asked),
//   the preview (XI), then per line one XD for every plane that has a drop and XL, then XE.
// Progress goes to standard output; the reason of a failure comes back in `error`.
#include <cstdint>
#include <memory>
#include <string>

#include "tools/rip/ImageSource.h"
#include "tools/rip/RipOptions.h"

class JobSender {
 public:
  static constexpr int kChallengeWaitForCloseMs = 300;  // a refused answer closes at once
  static constexpr int kSendBufferBytes = 1 << 20;

  explicit JobSender(RipOptions options) : o_(std::move(options)) {}

  // The whole send; false with `error` set.
  bool Run(std::string& error);

 private:
  bool OpenSource(std::string& error);
  bool LookUpMode(std::string& error);
  bool Converse(std::string& error);
  void Progress(int64_t line, int64_t lines, uint64_t bytes, bool last);
  void Pace(uint64_t bytes);

  RipOptions o_;
  std::unique_ptr<ImageSource> source_;
  uint64_t startTick_ = 0;
  uint64_t lastProgressTick_ = 0;
};
