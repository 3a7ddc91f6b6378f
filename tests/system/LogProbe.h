#pragma once
// Looks for lines in the process-wide log written since the probe was made.
#include <cstring>
#include <string>

#include "framework/core/HVFlog.h"

class LogProbe {
 public:
  LogProbe() : start_(theLog().WriteCount()) {}
  // True when a line written since construction on channel `channel` equals `text`.
  bool Has(const char* channel, const std::string& text) const {
    HVFlog& log = theLog();
    for (uint32_t n = start_; n != log.WriteCount(); ++n) {
      const HVFlog::Entry& e = log.EntryAt(n);
      if (text == e.text && std::strcmp(log.ChannelName(e.channel), channel) == 0) return true;
    }
    return false;
  }
  uint32_t Lines() const { return theLog().WriteCount() - start_; }

 private:
  uint32_t start_;
};
