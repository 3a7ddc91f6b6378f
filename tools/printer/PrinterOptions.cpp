/*
 * Fills PrinterOptions from the command line. Parse loads the built-in key, then walks argv and
 * accepts each valued option as "--opt=value" or as "--opt value". It converts each value with a
 * range check: ToInt for integers, strtod or strtoll for speed and upload size, and length limits
 * for texts. The first bad option or value stops parsing with a message in error, and fields set
 * before it keep their new values. Usage returns the help text for the same options and defaults.
 */
#include "tools/printer/PrinterOptions.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Decimal only, unlike the mode file's numbers: "0x10" or "12abc" leave end on a non-NUL character
// and fail. A value outside lo..hi fails too, and out is then left unchanged.
bool ToInt(const std::string& text, int lo, int hi, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != 0 || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

// Returns ParseKey's verdict directly; the 44-digit format is handled there.
bool PrinterOptions::SetKeyHex(const std::string& hex) { return dataport::ParseKey(hex, key); }

const char* PrinterOptions::Usage() {
  return
      "brevant-printer: stands in for the printer controller so that Brevant runs without a printer.\n"
      "\n"
      "Usage: brevant-printer [options]\n"
      "  --bind ADDR            address to listen on (default 127.0.0.2)\n"
      "  --data-port N          data port (default 9100; 0 = chosen by the system)\n"
      "  --status-port N        status port (default 9101)\n"
      "  --control-port N       control port (default 9102)\n"
      "  --web-port N           web server port (default 80; -1 = no web server)\n"
      "  --key HEX              data-port key, 44 hexadecimal digits (default: the key Brevant's\n"
      "                         setting Settings.Printer.DataPortKey holds by default)\n"
      "  --key-file FILE        read the key (44 hexadecimal digits) from FILE\n"
      "  --speed N              printed lines per second (default 600)\n"
      "  --output DIR           folder for the prints and received files (default printer-output)\n"
      "  --modes FILE           print-mode list, one mode a line:\n"
      "                         letter|name|hres|vres|levels|paramA|paramB|direction|mask\n"
      "                         ('#' starts a comment; default: A, B and a draft mode 'Ds')\n"
      "  --extended LETTERS     extended-command letters of request 6 (default UYO)\n"
      "  --name TEXT            printer name in the control link's records\n"
      "  --ready-delay MS       control link: time before the printer reports ready (default 2000)\n"
      "  --link-state N         control link state once ready, 2..255 (default 2)\n"
      "  --update-interval S    control link: a record at least every S seconds (default 10)\n"
      "  --server-ip ADDR       request 7: address for Brevant's data-port adapter (default 127.0.0.1)\n"
      "  --server-mask MASK     request 7: network mask (default 255.0.0.0)\n"
      "  --media-width MM       request 7: maximum media width (default 1600)\n"
      "  --png-max-width N      prints wider than N pixels are drawn N pixels wide (default 4096)\n"
      "  --receive-timeout S    data port: silence that ends a print (default 120)\n"
      "  --max-upload BYTES     control port: largest file accepted (default 268435456)\n"
      "  --ports-file FILE      after start, write the ports in use to FILE, one a line\n"
      "                         (\"data N\", \"status N\", \"control N\", \"web N\"; useful with port 0)\n"
      "  --exit-after S         stop by itself after S seconds\n"
      "  --verbose              log every status request\n"
      "  --quiet                log nothing to stdout\n"
      "  --help                 this text\n"
      "\n"
      "Each print is written to the output folder as print-NNNN.png (planes drawn in ink colours:\n"
      "0 cyan, 1 magenta, 2 yellow, 3 black, 4 light cyan, 5 light magenta, 6 orange, 7 green;\n"
      "drop sizes as tones; scaled by averaging, in the print's proportions, as Brevant's proofs),\n"
      "print-NNNN.planes (per line, planes 0..7 of the line's byte length, absent planes zero)\n"
      "and print-NNNN.txt (a summary).\n";
}

bool PrinterOptions::Parse(int argc, char** argv, std::string& error, bool& help) {
  help = false;
  // Loading the default key first means a later --key or --key-file replaces it, and a command
  // line with neither still leaves a key in place.
  if (!SetKeyHex(dataport::kDefaultKeyHex)) {
    error = "built-in key is malformed";
    return false;
  }
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    std::string value;
    size_t eq = opt.find('=');
    // Flags take no value; every other recognised option needs one.
    bool flag = opt == "--help" || opt == "-h" || opt == "--verbose" || opt == "--quiet";
    static const char* const kValued[] = {
        "--bind", "--data-port", "--status-port", "--control-port", "--web-port", "--key", "--key-file",
        "--speed", "--output", "--modes", "--extended", "--name", "--ready-delay", "--link-state",
        "--update-interval", "--server-ip", "--server-mask", "--media-width", "--png-max-width",
        "--receive-timeout", "--max-upload", "--ports-file", "--exit-after"};
    // The name up to '=' is matched against the valued options, so "--speed=5" is taken as
    // --speed. Flags are compared on the whole argument, so "--verbose=1" is reported as unknown.
    std::string bare = opt.substr(0, opt.find('='));
    bool valued = false;
    for (const char* v : kValued) valued = valued || bare == v;
    if (!flag && !valued) {
      error = "unknown option " + bare + " (see --help)";
      return false;
    }
    if (!flag) {
      // With '=' the value is the rest of the argument, possibly empty. Otherwise the next
      // argument is consumed even when it starts with "--", so "--name --quiet" names the printer
      // "--quiet".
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
    if (opt == "--help" || opt == "-h") help = true;
    else if (opt == "--verbose") verbose = true;
    else if (opt == "--quiet") quiet = true;
    else if (opt == "--bind") bindAddress = value;
    else if (opt == "--data-port") ok = ToInt(value, 0, 65535, dataPort);
    else if (opt == "--status-port") ok = ToInt(value, 0, 65535, statusPort);
    else if (opt == "--control-port") ok = ToInt(value, 0, 65535, controlPort);
    else if (opt == "--web-port") ok = ToInt(value, -1, 65535, webPort);
    else if (opt == "--key") ok = SetKeyHex(value);
    else if (opt == "--key-file") {
      std::ifstream f(value);
      std::string hex;
      // Only the first whitespace-separated word of the file is read, so a trailing newline or
      // further text does not matter; an unreadable or empty file fails.
      ok = f && (f >> hex) && SetKeyHex(hex);
    } else if (opt == "--speed") {
      char* end = nullptr;
      speed = std::strtod(value.c_str(), &end);
      // Fractional rates are accepted, such as "0.5" for one line every two seconds; zero,
      // negative, empty or partly numeric text is refused.
      ok = !value.empty() && *end == 0 && speed > 0 && speed <= 1e9;
    } else if (opt == "--output") ok = !(outputFolder = value).empty();
    else if (opt == "--modes") modesFile = value;
    else if (opt == "--ports-file") ok = !(portsFile = value).empty();
    else if (opt == "--exit-after") ok = ToInt(value, 1, 86400 * 365, exitAfterS);
    else if (opt == "--extended") ok = (extendedLetters = value).size() <= 10;
    else if (opt == "--name") ok = (printerName = value).size() <= 31;
    else if (opt == "--ready-delay") ok = ToInt(value, 0, 3600000, readyDelayMs);
    else if (opt == "--link-state") ok = ToInt(value, 2, 255, linkState);
    else if (opt == "--update-interval") ok = ToInt(value, 1, 3600, updateIntervalS);
    else if (opt == "--server-ip") ok = (serverIp = value).size() <= 31;
    else if (opt == "--server-mask") ok = (serverMask = value).size() <= 31;
    else if (opt == "--media-width") ok = ToInt(value, 1, 65535, maxMediaWidthMm);
    else if (opt == "--png-max-width") ok = ToInt(value, 16, 1000000, pngMaxWidth);
    else if (opt == "--receive-timeout") ok = ToInt(value, 1, 86400, receiveTimeoutS);
    else if (opt == "--max-upload") {
      char* end = nullptr;
      long long v = std::strtoll(value.c_str(), &end, 10);
      // Empty text, trailing characters and negative sizes are refused; 0 is accepted.
      ok = !value.empty() && *end == 0 && v >= 0;
      maxUploadBytes = v;
    } else {
      error = "unknown option " + opt + " (see --help)";
      return false;
    }
    if (!ok) {
      // For --key and --key-file, the message leaves out the value, so neither the hex digits nor
      // the file name appear in error.
      error = "bad value for " + opt + (opt == "--key" || opt == "--key-file" ? "" : ": " + value);
      return false;
    }
  }
  return true;
}
