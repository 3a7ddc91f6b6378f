#pragma once
// Texts the service tools print for stored fields, shared so that every tool shows a
// record the same way.
#include <cstdint>
#include <cstdio>
#include <string>

#include "queues/QueueRecord.h"

namespace tooltext {

// A fixed-size text field as one quoted token: control characters, quotes and
// backslashes escaped, so that every printed line keeps its columns.
inline std::string Quoted(const char* text, size_t size) {
  std::string out = "\"";
  for (size_t i = 0; i < size && text[i]; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Name of a job record's state byte.
inline const char* StateName(uint8_t s) {
  switch (s) {
    case JOB_IDLE: return "idle";
    case JOB_PLAY: return "play";
    case JOB_PAUSE: return "pause";
    case JOB_SKIP: return "skip";
    case JOB_STOPPED: return "stopped";
    case JOB_COMPLETED: return "completed";
    case JOB_ABORTED: return "aborted";
    default: return "?";
  }
}

}  // namespace tooltext
