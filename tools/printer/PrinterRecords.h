#pragma once
// Byte layouts the printer controller substitute speaks on its status and control ports.
// Little-endian, packed; the offsets Brevant relies on are checked below, every other
// byte is this controller's own choice.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// One print mode of the reply to status request 5.
struct PrinterModeRecord {
  char letter;              // "A"/"a": three drop levels 1, 2, 3
  char name[39];            // NUL-terminated; an "s" as second character marks a mode Brevant lists in lower case
  uint16_t resolutionX;     // dots per inch
  uint16_t resolutionY;
  uint8_t dropLevelCount;   // above 3: 4 bits per pixel, otherwise 2
  uint8_t modeA;            // first byte of XP
  uint8_t modeB;            // last byte of XP
  uint8_t direction;        // second byte of XP
  uint32_t dropLevelMask;   // bit v-1 allows drop level v; 0 or 15 allow every set
};

// Reply to status request 1.
struct PrinterStatusRecord {
  uint8_t state;            // 8 ready for a job, 9 printing
  uint8_t linkState;        // as in the update records
  uint8_t reserved1[2];
  uint32_t linesReceived;   // of the current (or last) print
  uint32_t linesPrinted;
  uint32_t totalLines;      // announced by XS / XY
  uint32_t printCount;      // prints started since the controller started
  char modeLetter;          // print mode of the current print (first byte of XP)
  char reserved2[18];
  uint8_t progress;         // percent of the current print
  uint32_t speed;           // lines per second
  uint32_t copies;
  uint32_t printedMm;       // printed length of the current print in millimetres
  uint16_t resolutionY;     // dots per inch of the current print
  uint8_t reserved3[10];
};

// Reply to status request 7.
struct BrevantConfigRecord {
  char ip[32];              // address for Brevant's data-port adapter, NUL-terminated
  char mask[32];            // network mask text
  uint8_t reserved1[66];
  uint16_t maxMediaWidthMm;
  uint8_t reserved2[124];
};

// Record the controller sends on a control link.
struct PrinterUpdateRecord {
  char tag[16];             // "printer-update"
  uint32_t sequence;        // records sent on this link
  uint8_t reserved1[76];
  char printerName[32];     // NUL-terminated
  uint8_t linkState;        // 0 down, 1 starting, 2 and above ready
  uint8_t printerState;     // 8 idle, 9 printing
  uint8_t progress;         // percent
  uint8_t reserved2;
  uint32_t printedMm;
  uint32_t printCount;
  uint8_t reserved3[116];
};

#pragma pack(pop)

static_assert(sizeof(PrinterModeRecord) == 52, "print-mode records are 52 bytes");
static_assert(offsetof(PrinterModeRecord, resolutionX) == 40);
static_assert(offsetof(PrinterModeRecord, dropLevelCount) == 44);
static_assert(offsetof(PrinterModeRecord, modeA) == 45);
static_assert(offsetof(PrinterModeRecord, modeB) == 46);
static_assert(offsetof(PrinterModeRecord, direction) == 47);
static_assert(offsetof(PrinterModeRecord, dropLevelMask) == 48);

static_assert(sizeof(PrinterStatusRecord) == 64, "status records are 64 bytes");
static_assert(offsetof(PrinterStatusRecord, progress) == 39);
static_assert(offsetof(PrinterStatusRecord, printedMm) == 48);

static_assert(sizeof(BrevantConfigRecord) == 256, "the Brevant configuration is 256 bytes");
static_assert(offsetof(BrevantConfigRecord, mask) == 32);
static_assert(offsetof(BrevantConfigRecord, maxMediaWidthMm) == 130);

static_assert(sizeof(PrinterUpdateRecord) == 256, "update records are 256 bytes");
static_assert(offsetof(PrinterUpdateRecord, printerName) == 96);
static_assert(offsetof(PrinterUpdateRecord, linkState) == 128);
