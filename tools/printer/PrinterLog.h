#pragma once
// What the controller does, one line each, to stdout ("hh:mm:ss.mmm area: text"). The
// last lines are also kept in memory so that tests can read them. Any thread may write.
#include <string>
#include <vector>

class PrinterLog {
 public:
  static constexpr size_t kKeptLines = 512;

  static void Write(const char* area, const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Lines are kept in memory only (tests).
  static void SetQuiet(bool quiet);
  // Kept lines, oldest first, as "area: text".
  static std::vector<std::string> Lines();
  // True when a kept line contains `text`.
  static bool Contains(const std::string& text);
};
