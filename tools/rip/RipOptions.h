#pragma once
// The command line of brevant-rip: the command (send, status, discover, control), its
// arguments and every option, checked once so that the commands work on valid values.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "channels/DataPortFormat.h"

struct RipOptions {
  static constexpr int kKeyBytes = dataport::kKeySize;
  static constexpr int kDataPort = 9100;
  static constexpr int kStatusPort = 9101;   // TCP status requests, and UDP discovery
  static constexpr int kControlPort = 9102;

  std::string command;                 // "send", "status", "discover", "control"
  std::vector<std::string> arguments;  // positional arguments after the command

  // Connection.
  std::string host = "127.0.0.1";      // never an outside address unless asked for
  int port = 0;                        // 0: the command's own port
  int statusPort = kStatusPort;        // send --mode asks the print modes here
  int connectTimeoutS = 2;
  int timeoutS = 10;                   // a reply (or a send) that takes longer fails
  uint8_t key[kKeyBytes] = {};
  bool quiet = false;                  // no progress lines

  // send: the picture.
  std::string pattern;                 // instead of a file
  int width = 0;                       // 0: the file's own (or, with one given, kept in proportion)
  int height = 0;
  int cell = 0;                        // pattern feature size in pixels, 0: chosen from the size
  int planes = 4;                      // 1 (black), 4 (CMYK), 6 (+ light cyan, light magenta), 8 (+ orange, green)
  int bits = 0;                        // 2 or 4; 0: from the drop-level count
  int drops = 0;                       // drop-level count; 0: from --bits (2 -> 3, 4 -> 4)
  std::vector<uint8_t> levels;         // XG levels; empty: 1, 2, 3, 4, 4, ...
  // send: the print mode.
  std::string mode;                    // print-mode letter or name, looked up on the status port
  int resolutionX = 600;
  int resolutionY = 600;
  int modeA = 1;
  int direction = 0;
  int modeB = 0;
  // send: optional header packets.
  std::string name;                    // XJ; "": the file name or the pattern's description
  std::optional<std::string> profile;  // XC
  std::optional<std::string> userText; // XU
  std::optional<int> copies;           // XN
  std::optional<std::array<int32_t, 2>> placement;  // XO
  std::optional<std::array<int32_t, 4>> repeat;     // XT
  bool preview = true;                 // XI
  int previewSize = 100;               // longer side of the preview in pixels
  int64_t lines = -1;                  // send only this many lines (then XE 1); -1: all
  double rateMbps = 0;                 // megabits per second; 0: as fast as the link takes

  // status.
  std::string outFile;                 // the reply body, raw
  // discover.
  bool broadcast = false;
  int waitMs = 1000;
  // control.
  std::string remoteName;              // copyfile: the name the file gets on the printer

  // Parses argv[1..]. False with `error` set on a bad command line; `help` set by --help.
  bool Parse(int argc, char** argv, std::string& error, bool& help);
  // The port the command speaks to.
  int CommandPort() const;
  // Bits per pixel for the drop-level count (valid after ResolveDrops).
  int BitsPerPixel() const { return drops > 3 ? 4 : 2; }
  bool SetKeyHex(const std::string& hex);
  // Fills in the drop-level count and levels from --bits where they were not given and
  // checks that they agree; false with `error` set when they do not.
  bool ResolveDrops(std::string& error);
  // Drop levels for the count, limited to the levels a print mode's mask allows (0 or 15:
  // every level), when none were given.
  void DefaultLevels(uint32_t mask);
  static const char* Usage();
};
