#pragma once
// The printer's print modes: the 52-byte PrintModeEntry record of the "XR_PRINTMODE_LIST"
// reply and the process-wide table that holds the current list.
//
// The boot thread replaces the table at every reconnection to the printer while data-port
// connections and the print engine read it. Readers take a snapshot (a shared pointer to
// an immutable table): a table stays alive until its last snapshot is dropped, so no
// reader ever sees freed memory, and Replace never waits for readers.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#pragma pack(push, 1)
struct PrintModeEntry {
  char letter;              // "A"/"a" selects the three-level drop set when printing
  char name[39];            // NUL-terminated; name[1] is the record's third byte
  uint16_t resolutionX;     // dots per inch
  uint16_t resolutionY;     // dots per inch
  uint8_t dropLevelCount;   // above 3: 4 bits per pixel, otherwise 2
  uint8_t modeA;            // matches job header byte 400
  uint8_t modeB;            // matches job header byte 404
  uint8_t direction;        // sent as XP byte 1; the job queue keeps the direction index here
  uint32_t dropLevelMask;   // low byte: bit v-1 allows drop level v; 0 or 15 allow every set
};
#pragma pack(pop)

static_assert(sizeof(PrintModeEntry) == 52, "print-mode records are 52 bytes");
static_assert(offsetof(PrintModeEntry, name) == 1);
static_assert(offsetof(PrintModeEntry, resolutionX) == 40);
static_assert(offsetof(PrintModeEntry, resolutionY) == 42);
static_assert(offsetof(PrintModeEntry, dropLevelCount) == 44);
static_assert(offsetof(PrintModeEntry, modeA) == 45);
static_assert(offsetof(PrintModeEntry, modeB) == 46);
static_assert(offsetof(PrintModeEntry, direction) == 47);
static_assert(offsetof(PrintModeEntry, dropLevelMask) == 48);

class PrintModeTable {
 public:
  // The printer's list followed by one all-zero entry; readers stop at the first entry
  // whose letter is 0, so the terminator is always there.
  using Entries = std::vector<PrintModeEntry>;
  using Snapshot = std::shared_ptr<const Entries>;

  PrintModeTable();

  // Builds a table from a raw reply: its whole 52-byte records, a zero-padded partial
  // last record, then the all-zero entry. Entries may be edited before Replace.
  static std::shared_ptr<Entries> FromReply(const void* reply, size_t length);

  // Publishes `table` (a terminating zero entry is appended when it lacks one). Any
  // thread; readers holding an older snapshot keep it until they drop it.
  void Replace(std::shared_ptr<Entries> table);
  // The current table; never null (an empty table holds just the zero entry).
  Snapshot Get() const;

 private:
  // A plain lock around the pointer: held only to copy or swap it. (The library's atomic
  // shared pointer locks with a bit the thread checker cannot see.)
  mutable std::mutex mutex_;
  std::shared_ptr<const Entries> table_;
};
