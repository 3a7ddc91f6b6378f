/*
 * Parses the command line into the option fields, then checks them for the chosen command. The
 * default key is loaded first, so a later --key or --key-file replaces it. Words not starting with
 * a dash become the command and then its arguments. Other options take a value after '=' or from
 * the next word, and each number is range-checked. For send without --mode, ResolveDrops settles
 * the drop count and levels once all options are read; CommandPort picks the port afterwards from
 * the command.
 */
#include "tools/rip/RipOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

namespace {

// Accepts only a base-10 number that fills the whole text and lies within lo..hi; strtoll skips
// leading spaces and takes a sign, so " 7" and "-3" pass when in range, while "12x" and "" fail.
bool ToInt(const std::string& text, long long lo, long long hi, long long& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // errno catches values beyond long long; *end catches trailing characters.
  if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Narrows only after the range check, so every caller's range fits the target type and the cast
// keeps the value.
template <typename T>
bool ToInt(const std::string& text, long long lo, long long hi, T& out) {
  long long v = 0;
  if (!ToInt(text, lo, hi, v)) return false;
  out = static_cast<T>(v);
  return true;
}

// "a,b,c" into whole numbers within lo..hi; `counts` lists the accepted numbers of items.
bool ToList(const std::string& text, long long lo, long long hi, std::vector<long long>& out,
            const std::set<size_t>& counts) {
  out.clear();
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    long long v = 0;
    // Each piece between commas is parsed on its own, so an empty item as in "1,,2" or a trailing
    // comma fails the whole list.
    if (!ToInt(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), lo, hi, v)) {
      return false;
    }
    out.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // An empty set accepts any count; --place asks for exactly 2 and --repeat for 2 or 4.
  return counts.empty() || counts.count(out.size()) > 0;
}

const std::set<std::string> kFlags = {"--help", "-h", "--quiet", "-q", "--no-preview", "--broadcast"};
const std::set<std::string> kPatterns = {"gradient", "bars", "checker", "noise", "shapes"};

}  // namespace

bool RipOptions::SetKeyHex(const std::string& hex) { return dataport::ParseKey(hex, key); }

// Bits 0..3 of mask choose levels 1..4; the allowed levels fill the drops in order and the last
// one repeats: mask 6 with 4 drops gives 2, 3, 3, 3. A low byte of 0 or 15 allows all four.
void RipOptions::DefaultLevels(uint32_t mask) {
  std::vector<uint8_t> allowed;
  for (uint8_t v = 1; v <= 4; ++v) {
    if ((mask & 0xFF) == 0 || (mask & 0xFF) == 15 || (mask & (1u << (v - 1)))) allowed.push_back(v);
  }
  // A mask whose low byte names none of bits 0..3, such as 0x30, falls back to all four levels.
  if (allowed.empty()) allowed = {1, 2, 3, 4};
  levels.clear();
  for (int i = 0; i < drops; ++i) levels.push_back(allowed[std::min<size_t>(static_cast<size_t>(i), allowed.size() - 1)]);
}

bool RipOptions::ResolveDrops(std::string& error) {
  // An unset drop count becomes 4 with 4 bits and 3 otherwise; the checks then hold 2 bits to at
  // most 3 drops and 4 bits to at least 4.
  if (drops == 0) drops = bits == 4 ? 4 : 3;
  if (bits == 2 && drops > 3) {
    error = "2 bits per pixel hold at most 3 drop levels (--drops " + std::to_string(drops) + ")";
    return false;
  }
  if (bits == 4 && drops <= 3) {
    error = "4 bits per pixel need more than 3 drop levels (--drops " + std::to_string(drops) + ")";
    return false;
  }
  // Only missing levels are filled, by DefaultLevels(0): with 6 drops that gives 1, 2, 3, 4, 4, 4.
  // Levels from --levels must match the count exactly.
  if (levels.empty()) DefaultLevels(0);
  if (static_cast<int>(levels.size()) != drops) {
    error = "--levels must give one level per drop size (" + std::to_string(drops) + ")";
    return false;
  }
  return true;
}

// An explicit --port wins; otherwise send and control each have their own port, and status,
// discover and any other command share the status port.
int RipOptions::CommandPort() const {
  if (port != 0) return port;
  if (command == "send") return kDataPort;
  if (command == "control") return kControlPort;
  return kStatusPort;
}

bool RipOptions::Parse(int argc, char** argv, std::string& error, bool& help) {
  help = false;
  SetKeyHex(dataport::kDefaultKeyHex);
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    // A lone "-" and any word not starting with '-' are positional: the first is the command, the
    // rest are its arguments, so options may come before or after the command.
    if (opt.size() < 2 || opt[0] != '-' || opt == "-") {
      if (command.empty()) command = opt;
      else arguments.push_back(opt);
      continue;
    }
    std::string value;
    // Only the listed flags take no value; any other option, known or not, takes one, so an
    // unknown option is reported only after its value has been consumed, and as missing a value
    // when it is last.
    if (!kFlags.count(opt)) {
      // --opt=value splits at the first '='; without '=' the next word is the value, even when it
      // starts with '-'.
      size_t eq = opt.find('=');
      if (eq != std::string::npos) {
        value = opt.substr(eq + 1);
        opt = opt.substr(0, eq);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        error = "option " + opt + " needs a value";
        return false;
      }
    }
    bool ok = true;
    std::vector<long long> list;
    if (opt == "--help" || opt == "-h") help = true;
    else if (opt == "--quiet" || opt == "-q") quiet = true;
    else if (opt == "--no-preview") preview = false;
    else if (opt == "--broadcast") broadcast = true;
    else if (opt == "--host") ok = !(host = value).empty();
    else if (opt == "--port") ok = ToInt(value, 1, 65535, port);
    else if (opt == "--status-port") ok = ToInt(value, 1, 65535, statusPort);
    else if (opt == "--connect-timeout") ok = ToInt(value, 1, 3600, connectTimeoutS);
    else if (opt == "--timeout") ok = ToInt(value, 1, 3600, timeoutS);
    else if (opt == "--key") ok = SetKeyHex(value);
    else if (opt == "--key-file") {
      std::ifstream f(value);
      std::string hex;
      // Only the first whitespace-separated word of the file is read; a file that cannot be opened
      // or holds nothing fails.
      ok = f && (f >> hex) && SetKeyHex(hex);
    } else if (opt == "--pattern") ok = kPatterns.count(pattern = value) > 0;
    else if (opt == "--width") ok = ToInt(value, 1, 1000000, width);
    else if (opt == "--height") ok = ToInt(value, 1, 0x7FFFFFFF, height);
    else if (opt == "--cell") ok = ToInt(value, 1, 1000000, cell);
    else if (opt == "--planes") ok = ToInt(value, 1, 8, planes) && (planes == 1 || planes == 4 || planes == 6 || planes == 8);
    else if (opt == "--bits") ok = ToInt(value, 2, 4, bits) && bits != 3;
    else if (opt == "--drops") ok = ToInt(value, 1, 15, drops);
    else if (opt == "--levels") {
      // Any number of levels is accepted here; ResolveDrops later checks the count against the
      // drops.
      ok = ToList(value, 1, 4, list, {});
      levels.assign(list.begin(), list.end());
    } else if (opt == "--mode") ok = !(mode = value).empty();
    else if (opt == "--resolution") {
      // Either one number for both axes, as "600", or horizontal and vertical split by x or X:
      // "1200X600" gives 1200 and 600.
      size_t x = value.find_first_of("xX");
      ok = x == std::string::npos ? ToInt(value, 1, 32767, resolutionX) && ToInt(value, 1, 32767, resolutionY)
                                  : ToInt(value.substr(0, x), 1, 32767, resolutionX) &&
                                        ToInt(value.substr(x + 1), 1, 32767, resolutionY);
    } else if (opt == "--mode-a") ok = ToInt(value, 0, 255, modeA);
    else if (opt == "--mode-b") ok = ToInt(value, 0, 255, modeB);
    else if (opt == "--direction") ok = ToInt(value, 0, 255, direction);
    else if (opt == "--name") name = value;
    else if (opt == "--profile") profile = value;
    else if (opt == "--user") userText = value;
    else if (opt == "--copies") {
      int c = 0;
      ok = ToInt(value, 0, 32767, c);
      copies = c;
    } else if (opt == "--place") {
      // Exactly two numbers, each within the int32 range.
      ok = ToList(value, INT32_MIN, INT32_MAX, list, {2});
      if (ok) placement = std::array<int32_t, 2>{static_cast<int32_t>(list[0]), static_cast<int32_t>(list[1])};
    } else if (opt == "--repeat") {
      ok = ToList(value, INT32_MIN, INT32_MAX, list, {2, 4});
      if (ok) {
        // Two values W,H get 0 for the other two fields; four values are taken as given.
        list.resize(4, 0);
        repeat = std::array<int32_t, 4>{static_cast<int32_t>(list[0]), static_cast<int32_t>(list[1]),
                                        static_cast<int32_t>(list[2]), static_cast<int32_t>(list[3])};
      }
    } else if (opt == "--preview-size") ok = ToInt(value, 1, 1000, previewSize);
    else if (opt == "--lines") ok = ToInt(value, 0, 0x7FFFFFFF, lines);
    else if (opt == "--rate") {
      // strtod must consume the whole text, and the rate must be above 0 and at most 1e6; "nan"
      // fails because every comparison with it is false.
      char* end = nullptr;
      rateMbps = std::strtod(value.c_str(), &end);
      ok = !value.empty() && *end == 0 && rateMbps > 0 && rateMbps <= 1e6;
    } else if (opt == "--out") ok = !(outFile = value).empty();
    else if (opt == "--wait") ok = ToInt(value, 1, 600000, waitMs);
    else if (opt == "--as") ok = !(remoteName = value).empty() && remoteName.size() <= 63;
    else {
      error = "unknown option " + opt + " (see --help)";
      return false;
    }
    if (!ok) {
      // A key is never echoed.
      error = "bad value for " + opt + (opt == "--key" || opt == "--key-file" ? "" : ": " + value);
      return false;
    }
  }
  // --help succeeds before the command checks, so it works even with no command.
  if (help) return true;

  if (command.empty()) {
    error = "no command given (send, status, discover or control; see --help)";
    return false;
  }
  if (command == "send") {
    // Exactly one source is allowed: pattern.empty() == arguments.empty() is true when both a
    // pattern and a file are given, or neither.
    if (pattern.empty() == arguments.empty() || arguments.size() > 1) {
      error = "send needs either one picture file or --pattern NAME";
      return false;
    }
    // A pattern has no size of its own, so both sides must be given.
    if (!pattern.empty() && (width == 0 || height == 0)) {
      error = "--pattern needs --width and --height";
      return false;
    }
    // With --mode the print mode fixes the drop levels once it has been read (JobSender).
    if (mode.empty() && !ResolveDrops(error)) return false;
  } else if (command == "status") {
    int n = 0;
    // Exactly one argument, a whole number in 1..255.
    if (arguments.size() != 1 || !ToInt(arguments[0], 1, 255, n)) {
      error = "status needs one request number (1..255)";
      return false;
    }
  } else if (command == "discover") {
    if (!arguments.empty()) {
      error = "discover takes no arguments";
      return false;
    }
  } else if (command == "control") {
    // The word, plus at most one further argument.
    if (arguments.empty() || arguments.size() > 2) {
      error = "control needs a command word and, for some words, a file";
      return false;
    }
    // The word must be 1 to 15 characters long.
    if (arguments[0].empty() || arguments[0].size() > 15) {
      error = "a control word has 1 to 15 characters";
      return false;
    }
  } else {
    error = "unknown command " + command + " (send, status, discover or control)";
    return false;
  }
  return true;
}

// Returns a string literal, so the pointer stays valid for the whole run.
const char* RipOptions::Usage() {
  return
      "brevant-rip: sends pictures to Brevant or a printer as a RIP does, and speaks its status,\n"
      "control and discovery ports.\n"
      "\n"
      "Usage:\n"
      "  brevant-rip send FILE [options]              a PNG, JPEG or TIFF picture\n"
      "  brevant-rip send --pattern NAME --width W --height H [options]\n"
      "                                               gradient, bars, checker, noise or shapes\n"
      "  brevant-rip status N [--out FILE]            status request N (1..7), decoded\n"
      "  brevant-rip discover [--broadcast]           asks \"WhoRU\", prints the \"HereIM\" replies\n"
      "  brevant-rip control WORD [FILE]              a control command word: local..., copyfile FILE,\n"
      "                                               fw_update FILE, bv_update FILE, set_date [TEXT]\n"
      "                                               (TEXT: at most 15 characters, default the local\n"
      "                                               time as YYYYMMDD hhmmss) or any other word\n"
      "\n"
      "Connection:\n"
      "  --host ADDR            receiver (default 127.0.0.1)\n"
      "  --port N               port of the command (default: send 9100, status and discover 9101,\n"
      "                         control 9102)\n"
      "  --status-port N        where send --mode asks for the print modes (default 9101)\n"
      "  --connect-timeout S    give up connecting after S seconds (default 2)\n"
      "  --timeout S            give up waiting for a reply or a send after S seconds (default 10)\n"
      "  --key HEX              data-port key, 44 hexadecimal digits (default: brevant-printer's\n"
      "                         default key)\n"
      "  --key-file FILE        read the key (44 hexadecimal digits) from FILE\n"
      "  --quiet                no progress lines\n"
      "\n"
      "send, the picture:\n"
      "  --width W, --height H  size in pixels (a picture is scaled; one given keeps the proportion)\n"
      "  --cell N               size of pattern features in pixels\n"
      "  --planes 1|4|6|8       inks: 1 black; 4 cyan, magenta, yellow, black; 6 adds light cyan and\n"
      "                         light magenta (planes 4, 5); 8 adds orange and green (6, 7). Default 4\n"
      "  --bits 2|4             bits per pixel (default 2; 4 needs more than 3 drop levels)\n"
      "  --drops D              drop-level count (default 3 with 2 bits, 4 with 4 bits)\n"
      "  --levels L,L,...       drop levels 1..4, one per drop size (default 1, 2, 3, 4, 4, ...)\n"
      "send, the print mode (XR, XP, XG):\n"
      "  --mode LETTER|NAME     take resolution, parameters and drop levels from the receiver's\n"
      "                         print-mode list (status request 5); overrides the four below\n"
      "                         and --drops\n"
      "  --resolution H[xV]     dots per inch (default 600x600)\n"
      "  --mode-a N, --direction N, --mode-b N   print-mode parameters (default 1, 0, 0)\n"
      "send, further packets:\n"
      "  --name TEXT            job name, XJ (default: the file name or the pattern)\n"
      "  --profile TEXT         XC    --user TEXT   XU    --copies N   XN\n"
      "  --place X,Y            XO    --repeat W,H[,A,B]  XT (millimetres)\n"
      "  --no-preview           no XI   --preview-size N  longer preview side (default 100)\n"
      "  --lines N              send only the first N lines, then XE 1\n"
      "  --rate MBPS            limit the sending to MBPS megabits per second\n"
      "status:   --out FILE     write the reply body to FILE\n"
      "discover: --broadcast    ask 255.255.255.255 instead of --host; --wait MS (default 1000)\n"
      "control:  --as NAME      name of the copied file on the printer (default: FILE's name)\n"
      "\n"
      "Exit status: 0 done, 1 failed (the reason is printed), 2 bad command line.\n";
}
