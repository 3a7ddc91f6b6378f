/*
 * Drives one control-port conversation over a RipLink. Run checks the word and the payload, sends
 * the NUL-padded word, then picks the exchange by KindOf. It interleaves sends and reply-byte
 * reads in the order the receiver expects. Each step chains through &&, so the first failed send
 * or receive stops the exchange with `error` set. `replies` keeps the bytes that arrived before
 * the failure.
 */
#include "tools/rip/ControlClient.h"

#include <algorithm>
#include <cstring>

namespace {

// rfind from position 0 can only match at the start, so this is a prefix test: "fw_update2" counts
// as an upload.
bool StartsWith(const std::string& word, const char* prefix) { return word.rfind(prefix, 0) == 0; }

bool ReplyByte(RipLink& link, std::vector<int>& replies, std::string& error) {
  uint8_t b = 0;
  if (!link.ReceiveExact(&b, 1, "reply byte", error)) return false;
  replies.push_back(b);
  return true;
}

bool SendLength(RipLink& link, size_t size, std::string& error) {
  uint8_t len[4];
  // Four bytes, least significant first; Run has already refused sizes that do not fit.
  for (int i = 0; i < 4; ++i) len[i] = static_cast<uint8_t>(size >> (8 * i));
  return link.SendAll(len, 4, "length", error);
}

}  // namespace

ControlClient::Kind ControlClient::KindOf(const std::string& word) {
  if (StartsWith(word, "fw_update") || StartsWith(word, "bv_update")) return Kind::Upload;
  if (StartsWith(word, "copyfile")) return Kind::CopyFile;
  if (StartsWith(word, "set_date")) return Kind::SetDate;
  return Kind::Plain;
}

bool ControlClient::Run(RipLink& link, const std::string& word, const std::vector<uint8_t>& payload,
                        const std::string& remoteName, std::vector<int>& replies, std::string& error) {
  // A word of 16 characters would leave no room for the terminating NUL in the 16-byte field.
  if (word.empty() || word.size() >= kWordBytes) {
    error = "a control word has 1 to 15 characters";
    return false;
  }
  if (payload.size() > 0xFFFFFFFFu) {
    error = "the file is larger than 4 GiB";
    return false;
  }
  uint8_t w[kWordBytes] = {};
  std::memcpy(w, word.data(), word.size());
  if (!link.SendAll(w, sizeof(w), "command word", error)) return false;
  switch (KindOf(word)) {
    case Kind::Upload:
      return SendLength(link, payload.size(), error) && link.SendAll(payload.data(), payload.size(), "file", error) &&
             ReplyByte(link, replies, error);
    case Kind::CopyFile: {
      if (remoteName.empty() || remoteName.size() >= kFileNameBytes) {
        error = "the copied file's name must have 1 to 63 characters";
        return false;
      }
      uint8_t name[kFileNameBytes] = {};
      std::memcpy(name, remoteName.data(), remoteName.size());
      return ReplyByte(link, replies, error) && link.SendAll(name, sizeof(name), "file name", error) &&
             SendLength(link, payload.size(), error) && link.SendAll(payload.data(), payload.size(), "file", error) &&
             ReplyByte(link, replies, error);
    }
    case Kind::SetDate: {
      uint8_t date[kDateBytes] = {};
      // Shorter date text is padded with zeros, and longer text is cut at 16 bytes.
      std::memcpy(date, payload.data(), std::min<size_t>(payload.size(), kDateBytes));
      return ReplyByte(link, replies, error) && link.SendAll(date, sizeof(date), "date", error) &&
             ReplyByte(link, replies, error);
    }
    case Kind::Plain:
      return ReplyByte(link, replies, error);
  }
  // Reached only by a Kind value outside the four enumerators.
  return false;
}
