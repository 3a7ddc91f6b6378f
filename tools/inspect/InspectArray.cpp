// Array markers: which volumes carry "X:\Brevant" and "X:\Brevant\DivIvi", what each
// marker says, and the state the program would find at its next start. Read-only: a
// marker the program would delete is only reported.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "tools/inspect/Inspect.h"

namespace {

// A drive's marker state: valid holds only when the marker parses to a member number from 1 to 8
// and a count from 0 to 5, and text keeps at most the marker's first 40 characters for display.
struct Marker {
  bool folder = false;   // "X:\Brevant" exists
  bool present = false;  // the marker file exists
  bool valid = false;
  int member = 0, count = 0;
  std::string text;
};

// Returns with folder false and nothing else set when the drive has no Brevant folder, and with
// present false when the marker file cannot be read; sscanf takes the first two integers, so "2 3"
// gives member 2 of 3.
Marker ReadMarker(char letter) {
  Marker m;
  m.folder = platform::IsDirectory(platform::NativePath(std::string(1, letter) + ":\\Brevant"));
  if (!m.folder) return m;
  std::string text;
  if (!platform::ReadFile(platform::NativePath(std::string(1, letter) + ":\\Brevant\\DivIvi"), text)) return m;
  m.present = true;
  m.text = text.substr(0, 40);
  while (!m.text.empty() && (m.text.back() == '\n' || m.text.back() == '\r')) m.text.pop_back();
  if (std::sscanf(text.c_str(), "%d %d", &m.member, &m.count) == 2)
    m.valid = m.member >= 1 && m.member <= 8 && m.count >= 0 && m.count <= 5;
  return m;
}

// Result of one pass over drives c..z: slots holds the upper-case letter at index member-1,
// configured is the count of the last valid marker met in letter order, available counts valid
// markers, candidates counts Brevant folders and newVolumes lists the letters of folders without a
// marker file.
struct Scan {
  char slots[8] = {};
  int configured = 0, available = 0, candidates = 0;
  std::string newVolumes;
};

Scan ScanVolumes(bool print) {
  Scan s;
  if (print) std::printf("%-6s %-8s %-12s %s\n", "Drive", "Brevant", "Marker", "Meaning");
  // The pass stops once 8 Brevant folders have been seen; a later drive with the same member
  // number overwrites the earlier letter in its slot while both still count as available.
  for (char c = 'c'; c <= 'z' && s.candidates < 8; ++c) {
    const Marker m = ReadMarker(c);
    if (!m.folder) continue;
    ++s.candidates;
    std::string meaning;
    if (m.valid) {
      s.slots[m.member - 1] = static_cast<char>(c - 'a' + 'A');
      ++s.available;
      s.configured = m.count;
      meaning = "member " + std::to_string(m.member) + " of " + std::to_string(m.count);
    } else if (m.present) {
      meaning = "invalid marker: deleted at the next start, the volume then counts as new";
    } else {
      s.newVolumes += static_cast<char>(c - 'a' + 'A');
      meaning = "new volume (no marker)";
    }
    if (print)
      std::printf("%-6c %-8s %-12s %s\n", c - 'a' + 'A', "yes", m.present ? InspectText(m.text.c_str(), m.text.size()).c_str() : "-",
                  meaning.c_str());
  }
  return s;
}

}  // namespace

InspectMembers InspectScanMembers() {
  const Scan s = ScanVolumes(false);
  InspectMembers m;
  for (int k = 0; k < 8; ++k) m.slots[k] = s.slots[k];
  m.configured = s.configured;
  return m;
}

char InspectSharedSlotLetter(std::string* why) {
  const Scan s = ScanVolumes(false);
  if (s.slots[0]) return s.slots[0];
  if (s.slots[1]) return s.slots[1];
  if (why) *why = "no array member found under the volume root \"" + platform::VolumeRoot() + "\"";
  return 0;
}

int InspectArray(const InspectOptions& o) {
  std::printf("Volume root: %s\n", platform::VolumeRoot().c_str());
  const Scan s = ScanVolumes(true);
  if (s.candidates == 0) {
    std::printf("No volume holds a \"Brevant\" folder.\n");
    return 1;
  }
  const int n = s.configured;
  std::printf("\nConfigured members: %d, available: %d, candidate volumes: %d\n", n, s.available, s.candidates);
  if (n == 0) {
    std::printf("State: no array yet; the next start creates one over the %d candidate volumes\n", s.candidates);
    return 0;
  }
  std::printf("Slots:");
  // Only slots below the configured count are checked; missing keeps the last empty slot, which is
  // used only when exactly one slot is empty.
  int missing = -1, missingCount = 0;
  for (int k = 0; k < n; ++k) {
    std::printf(" %d=%c", k, s.slots[k] ? s.slots[k] : '-');
    if (!s.slots[k]) {
      missing = k;
      ++missingCount;
    }
  }
  std::printf("\n");
  const int data = n < 3 ? n : n - 1;
  const int parity = n >= 3 ? n - 1 : 0;
  std::printf("Level: RAID%d, data members: %d, parity slot: %s\n", n > 2 ? 4 : 0, data,
              parity ? std::to_string(parity).c_str() : "none");
  // State follows the marker count: with fewer than 3 members any gap fails, with 3 or more two
  // gaps fail and one gap degrades, the parity case when the gap is slot n-1. For example 4
  // members with slot 2 empty give state 2 and "disk 3", or name the first new volume as its
  // replacement.
  int state = 1;
  std::string note;
  if (missingCount > 0) {
    if (n < 3) {
      state = 0;
      note = "message 301";
    } else if (missingCount >= 2) {
      state = 0;
      note = "message 310";
    } else {
      state = missing == n - 1 ? 3 : 2;
      note = s.newVolumes.empty()
                 ? "message 311 (disk " + std::to_string(missing + 1) + ")"
                 : "volume " + std::string(1, s.newVolumes[0]) + " would be rebuilt as member " + std::to_string(missing + 1);
    }
  }
  static const char* const kStates[] = {"Failure", "Ready", "Degraded data", "Degraded parity"};
  std::printf("State at the next start: %d \"%s\"%s%s\n", state, kStates[state], note.empty() ? "" : ", ", note.c_str());
  if (!s.newVolumes.empty()) std::printf("New volumes: %s\n", s.newVolumes.c_str());
  std::printf("Queue files are read from slot %d\n", s.slots[0] ? 0 : 1);
  // Exit code 1 only for the failure state; a degraded array still returns 0.
  return state == 0 ? 1 : 0;
}
