#pragma once
// The commands of brevant-inspect. Each prints to stdout and returns the process exit
// code: 0 done, 1 the data could not be read or is malformed, 2 bad arguments.
// Nothing here writes to the array; only the proof writes a file of its own.
#include <cstdint>
#include <string>
#include <vector>

struct InspectOptions {
  std::string volumes = "volumes";  // folder whose entries c..z are the drives
  int record = -1;                  // queue: print this stored record in full
  std::string form;                 // queue: "image", "job" or "" (from the file name)
  bool allLines = false;            // job: every index record instead of a summary
  int width = 2000;                 // proof: picture width in pixels
  std::string out;                  // proof: PNG file ("" = "proof-<id>.png")
  double mediaWidthMm = 0;          // proof: media width to mark (0 = from --settings, or none)
  std::string settings;             // proof: Brevant's program folder (its saved media width)
  bool plain = false;               // proof: the lines alone, without marks
};

int InspectArray(const InspectOptions& o);
int InspectQueue(const std::string& path, const InspectOptions& o);
int InspectJob(const std::string& idOrPath, const InspectOptions& o);
int InspectLayout(const std::string& idOrPath, const InspectOptions& o);
// Writes a PNG file (the one thing a command writes, and never on the array).
int InspectProof(const std::string& idOrPath, const InspectOptions& o);

// Shared helpers.
std::string InspectTime(int64_t seconds);                   // "dd/mm/yy HH:MM:SS (n)"
std::string InspectText(const char* text, size_t size);     // quoted, NUL-bounded, escaped
// Members found by their markers under the volume root (read-only scan).
struct InspectMembers {
  char slots[8] = {};  // drive letter of member slot k, 0 when none
  int configured = 0;  // N from the markers
  int dataMembers() const { return configured < 3 ? configured : configured - 1; }
  int paritySlot() const { return configured >= 3 ? configured - 1 : 0; }
};
InspectMembers InspectScanMembers();
// Drive letter of array slot 0 (slot 1 when slot 0 has no member), or 0 when no marker
// is found under the volume root.
char InspectSharedSlotLetter(std::string* why);
