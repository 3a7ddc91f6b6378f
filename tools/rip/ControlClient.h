#pragma once
// Control port conversations: a 16-byte command word (NUL-terminated, NUL-padded), then by
// word (compared as prefixes, as the receiver does):
//   fw_update, bv_update  32-bit length and the file, then one reply byte (the receiver
//                         ends the connection afterwards)
//   copyfile              a reply byte; the 64-byte file name, 32-bit length and the file;
//                         a reply byte
//   set_date              a reply byte; 16 bytes of date text; a reply byte
//   any other word        one reply byte
#include <cstdint>
#include <string>
#include <vector>

#include "tools/rip/RipLink.h"

class ControlClient {
 public:
  static constexpr int kWordBytes = 16;
  static constexpr int kFileNameBytes = 64;
  static constexpr int kDateBytes = 16;

  // What the word needs besides itself.
  enum class Kind { Plain, Upload, CopyFile, SetDate };
  static Kind KindOf(const std::string& word);

  // Runs the conversation for `word`. `payload` is the file (Upload, CopyFile) or the
  // date text (SetDate); `remoteName` the copied file's name. The reply bytes received
  // are appended to `replies`. False with `error` set on any failure.
  static bool Run(RipLink& link, const std::string& word, const std::vector<uint8_t>& payload,
                  const std::string& remoteName, std::vector<int>& replies, std::string& error);
};
