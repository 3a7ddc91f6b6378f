#include "tools/printer/PrinterLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>

#include "framework/platform/Time.h"

namespace {
// Both live to the end of the process (never destroyed): a connection's thread may still
// write a line while the process exits.
std::mutex& Mutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::deque<std::string>& Kept() {  // guarded by Mutex()
  static auto* lines = new std::deque<std::string>;
  return *lines;
}
bool quietLog = false;  // guarded by Mutex()
}  // namespace

void PrinterLog::Write(const char* area, const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof(text), format, ap);
  va_end(ap);
  // Text from clients may hold anything: what is not printable ASCII is shown as '?'.
  for (char* p = text; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c > 0x7E) *p = '?';
  }
  platform::WallTime now = platform::Now();
  std::tm tm;
  platform::BreakDown(now.seconds, false, tm);
  std::string line = std::string(area) + ": " + text;
  std::lock_guard<std::mutex> lk(Mutex());
  Kept().push_back(line);
  while (Kept().size() > kKeptLines) Kept().pop_front();
  if (!quietLog) {
    std::printf("%02d:%02d:%02d.%03d %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, now.milliseconds, line.c_str());
    std::fflush(stdout);
  }
}

void PrinterLog::SetQuiet(bool quiet) {
  std::lock_guard<std::mutex> lk(Mutex());
  quietLog = quiet;
}

std::vector<std::string> PrinterLog::Lines() {
  std::lock_guard<std::mutex> lk(Mutex());
  return {Kept().begin(), Kept().end()};
}

bool PrinterLog::Contains(const std::string& text) {
  std::lock_guard<std::mutex> lk(Mutex());
  for (const std::string& l : Kept()) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}
