#pragma once
// Settings of the printer controller substitute, from its command line.
#include <cstdint>
#include <string>

#include "channels/DataPortFormat.h"

struct PrinterOptions {
  static constexpr int kKeyBytes = dataport::kKeySize;

  std::string bindAddress = "127.0.0.2";
  int dataPort = 9100;
  int statusPort = 9101;
  int controlPort = 9102;
  int webPort = 80;                 // 0 for a port chosen by the system; -1 no web server
  uint8_t key[kKeyBytes] = {};
  double speed = 600;               // printed lines per second
  std::string outputFolder = "printer-output";
  std::string modesFile;            // "" = the built-in print modes
  std::string extendedLetters = "UYO";
  std::string printerName = "Brevant printer substitute";
  int readyDelayMs = 2000;          // control link: state 1 until this has passed
  int linkState = 2;                // control link state once ready (2 and above: ready)
  int updateIntervalS = 10;         // control link: a record at least this often
  std::string serverIp = "127.0.0.1";      // request 7: address for Brevant's data-port adapter
  std::string serverMask = "255.0.0.0";
  int maxMediaWidthMm = 1600;
  int pngMaxWidth = 4096;           // wider prints are drawn this many pixels wide
  int receiveTimeoutS = 120;        // data port: silence that ends a print
  int64_t maxUploadBytes = 256LL * 1024 * 1024;  // control port: largest file taken
  std::string portsFile;            // written after start: "data N", "status N", "control N", "web N"
  int exitAfterS = 0;               // ends by itself after this many seconds (0 = never; tests)
  bool verbose = false;             // log every status request
  bool quiet = false;               // log to memory only (tests)

  // Parses argv[1..]; false with `error` set on a bad option. `help` is set by --help.
  bool Parse(int argc, char** argv, std::string& error, bool& help);
  // Parses 44 hexadecimal digits into `key`.
  bool SetKeyHex(const std::string& hex);
  static const char* Usage();
};
