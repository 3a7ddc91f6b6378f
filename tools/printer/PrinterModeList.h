#pragma once
// The print modes the controller offers (reply to status request 5).
#include <string>
#include <vector>

#include "tools/printer/PrinterRecords.h"

class PrinterModeList {
 public:
  static constexpr size_t kMaxModes = 64;

  // The built-in list: "A" (three drop levels), "B" (four levels, 4 bits per pixel) and a
  // draft mode whose name has "s" as second character.
  static std::vector<PrinterModeRecord> Defaults();
  // Reads a list, one mode a line: letter|name|hres|vres|levels|paramA|paramB|direction|mask.
  // Blank lines and lines starting with '#' are skipped; a malformed line is logged and
  // skipped. False (and `out` untouched) when the file cannot be read or holds no mode.
  static bool Load(const std::string& path, std::vector<PrinterModeRecord>& out);
  // Parses one line; false with `error` set when it is malformed.
  static bool ParseLine(const std::string& line, PrinterModeRecord& out, std::string& error);
};
