/*
 * Builds the print-mode records the controller offers, either the three built-in modes or those
 * read from a text file. Load reads the file line by line, trims each line, skips blanks and '#'
 * lines, and hands the rest to ParseLine. ParseLine splits a line on '|', range-checks each number
 * with Number and fills a zeroed record through Make. Problems are logged to PrinterLog instead of
 * stopping the load, so a bad line loses only its own mode.
 */
#include "tools/printer/PrinterModeList.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tools/printer/PrinterLog.h"

namespace {

// Zeroes the whole record first, so every byte Make does not set goes out as zero. strncpy with
// sizeof - 1 always leaves the last byte of name as the terminator, which cuts a longer name at 38
// characters.
PrinterModeRecord Make(char letter, const char* name, int hres, int vres, int levels, int a, int b, int dir,
                       uint32_t mask) {
  PrinterModeRecord m;
  std::memset(&m, 0, sizeof(m));
  m.letter = letter;
  std::strncpy(m.name, name, sizeof(m.name) - 1);
  m.resolutionX = static_cast<uint16_t>(hres);
  m.resolutionY = static_cast<uint16_t>(vres);
  m.dropLevelCount = static_cast<uint8_t>(levels);
  m.modeA = static_cast<uint8_t>(a);
  m.modeB = static_cast<uint8_t>(b);
  m.direction = static_cast<uint8_t>(dir);
  m.dropLevelMask = mask;
  return m;
}

// Returns the text between the first and the last character that is not a space, tab, CR or LF;
// text made only of those characters gives an empty string.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Base 0 lets strtol read decimal, 0x hexadecimal or leading-0 octal, so " 0x0F " trims to "0x0F"
// and yields 15. Trailing characters or a value outside lo..hi reject the field and leave out
// unchanged.
bool Number(const std::string& text, long lo, long hi, long& out) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 0);
  if (*end != 0 || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

std::vector<PrinterModeRecord> PrinterModeList::Defaults() {
  return {
      Make('A', "A Standard 600x600", 600, 600, 3, 1, 0, 0, 0),
      Make('B', "B Quality 600x1200", 600, 1200, 4, 2, 1, 0, 15),
      Make('D', "Ds Draft 600x300", 600, 300, 2, 3, 0, 1, 3),
  };
}

bool PrinterModeList::ParseLine(const std::string& line, PrinterModeRecord& out, std::string& error) {
  std::vector<std::string> f;
  size_t start = 0;
  // Splits on every '|' and keeps empty fields: "a||b" gives three fields and a line without '|'
  // gives one, so the count check below catches both missing and extra separators.
  for (;;) {
    size_t bar = line.find('|', start);
    f.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (f.size() != 9) {
    error = "expected 9 fields separated by '|', found " + std::to_string(f.size());
    return false;
  }
  std::string letter = Trim(f[0]);
  std::string name = Trim(f[1]);
  // Whether char is signed or not, a byte above 0x7E fails one of these two tests, and a space or
  // control character fails the first.
  if (letter.size() != 1 || letter[0] <= ' ' || static_cast<unsigned char>(letter[0]) > 0x7E) {
    error = "the letter must be one printable character";
    return false;
  }
  // 38 is the most that name[39] holds beside its NUL.
  if (name.size() > 38) {
    error = "the name is longer than 38 characters";
    return false;
  }
  long v[7];
  // One lo/hi pair per numeric field, in file order from field 2 on; the byte-sized ranges match
  // the record's uint8_t fields.
  const long limits[7][2] = {{1, 65535}, {1, 65535}, {1, 15}, {0, 255}, {0, 255}, {0, 255}, {0, 0xFFFFFFFFL}};
  const char* names[7] = {"hres", "vres", "levels", "paramA", "paramB", "direction", "mask"};
  for (int i = 0; i < 7; ++i) {
    if (!Number(f[2 + i], limits[i][0], limits[i][1], v[i])) {
      error = std::string("bad ") + names[i] + " \"" + Trim(f[2 + i]) + "\"";
      return false;
    }
  }
  out = Make(letter[0], name.c_str(), static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
             static_cast<int>(v[3]), static_cast<int>(v[4]), static_cast<int>(v[5]), static_cast<uint32_t>(v[6]));
  return true;
}

bool PrinterModeList::Load(const std::string& path, std::vector<PrinterModeRecord>& out) {
  std::ifstream f(path);
  if (!f) {
    PrinterLog::Write("modes", "cannot read print-mode file %s", path.c_str());
    return false;
  }
  std::vector<PrinterModeRecord> modes;
  std::string line;
  int number = 0;
  while (std::getline(f, line)) {
    ++number;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    PrinterModeRecord m;
    std::string error;
    if (!ParseLine(t, m, error)) {
      PrinterLog::Write("modes", "%s line %d skipped: %s", path.c_str(), number, error.c_str());
      continue;
    }
    // Checked after parsing, so only valid lines count towards kMaxModes; a 65th valid mode ends
    // the read.
    if (modes.size() == kMaxModes) {
      PrinterLog::Write("modes", "%s: more than %zu modes, the rest is ignored", path.c_str(), kMaxModes);
      break;
    }
    modes.push_back(m);
  }
  // out is assigned only here, so a list the caller already holds, such as Defaults, stays as it
  // is when the file yields nothing.
  if (modes.empty()) {
    PrinterLog::Write("modes", "%s holds no print mode", path.c_str());
    return false;
  }
  out = modes;
  return true;
}
