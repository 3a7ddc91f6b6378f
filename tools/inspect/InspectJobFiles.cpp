// Job files: the job information (".image"), the line index (".index") on the shared
// slot, the parity index on the parity member, and each member's ".data" size, with the
// checks a damaged job fails: short files, index records pointing past their data file,
// positions that do not follow each other on a member.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "storage/JobFormat.h"
#include "tools/inspect/Inspect.h"

namespace {

// Builds "X:\Brevant\<folder>\<id><ext>" for drive letter X and maps it through NativePath, e.g.
// 'D', "data", "12-3", ".index" gives the native form of D:\Brevant\data\12-3.index.
std::string MemberPath(char letter, const char* folder, const std::string& id, const char* ext) {
  return platform::NativePath(std::string(1, letter) + ":\\Brevant\\" + folder + "\\" + id + ext);
}

// Where a record ends in its data file; beyond every file when it cannot lie in one (a
// negative position, or an end past the largest size).
int64_t RecordEnd(int64_t position, int32_t length) {
  // A negative length counts as 0, so position 100 with length -5 ends at 100 and position 100
  // with length 20 ends at 120; the overflow test keeps position + n from wrapping.
  const int64_t n = std::max<int32_t>(length, 0);
  if (position < 0 || position > INT64_MAX - n) return INT64_MAX;
  return position + n;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void PrintHeader(const JobHeader& h) {
  static const char* const kDirections[] = {"Uni", "Bidi", "SmartBidi"};
  std::printf("  job name         %s\n", InspectText(h.name, sizeof h.name).c_str());
  std::printf("  profile          %s\n", InspectText(h.profile, sizeof h.profile).c_str());
  std::printf("  size             %d x %d px, %d x %d dpi", h.width, h.height, h.resolutionX, h.resolutionY);
  // Millimetres are pixels times 25.4 over dpi, e.g. 7087 px at 720 dpi prints 250.0 mm; skipped
  // when either resolution is zero or negative.
  if (h.resolutionX > 0 && h.resolutionY > 0)
    std::printf(" = %.1f x %.1f mm", h.width * 25.4 / h.resolutionX, h.height * 25.4 / h.resolutionY);
  std::printf("\n  preview          %d x %d px\n", h.previewWidth, h.previewHeight);
  std::printf("  print mode       A %d, B %d, direction %d (%s)\n", h.modeA, h.modeB, h.direction,
              h.direction < 3 ? kDirections[h.direction] : "?");
  std::printf("  drop levels      %d: %d %d %d\n", h.dropLevelCount, h.dropLevels[0], h.dropLevels[1], h.dropLevels[2]);
  std::printf("  copies           %d\n", h.copies);
  std::printf("  placement        %d, %d px; repeat %d x %d mm; extra %d %d\n", h.placeX, h.placeY, h.repeatWidth,
              h.repeatHeight, h.extra[0], h.extra[1]);
  std::printf("  user text        %s\n", InspectText(h.userText, sizeof h.userText).c_str());
}

// Reads an index file as 16-byte records; false when it cannot be read.
template <typename Record>
bool ReadRecords(const std::string& path, std::vector<Record>& out, size_t& leftover) {
  std::string bytes;
  if (!platform::ReadFile(path, bytes)) return false;
  // Only whole records are copied and leftover reports the trailing bytes that do not fill one, so
  // a 40-byte file gives two records and 8 bytes left over.
  out.resize(bytes.size() / sizeof(Record));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(Record));
  leftover = bytes.size() % sizeof(Record);
  return true;
}

}  // namespace

int InspectJob(const std::string& idOrPath, const InspectOptions& o) {
  const InspectMembers m = InspectScanMembers();
  std::string id = idOrPath, imagePath;
  // An argument with a slash or ending in ".image" is a file path, and its id is the name after
  // the last slash without the suffix, so "x/12-3.image" gives "12-3"; anything else is an id
  // looked up on the shared slot.
  if (idOrPath.find('/') != std::string::npos || EndsWith(idOrPath, ".image")) {
    imagePath = idOrPath;
    id = idOrPath.substr(idOrPath.find_last_of('/') + 1);
    if (EndsWith(id, ".image")) id.resize(id.size() - 6);
  }
  const char shared = m.slots[0] ? m.slots[0] : m.slots[1];
  if (imagePath.empty()) {
    if (!shared) {
      std::fprintf(stderr, "job: no array member found under \"%s\"\n", platform::VolumeRoot().c_str());
      return 1;
    }
    // The source folder is tried first; the receiving folder is used only when the source file is
    // absent and the receiving one exists.
    imagePath = MemberPath(shared, "source", id, ".image");
    if (!platform::FileExists(imagePath) && platform::FileExists(MemberPath(shared, "receiving", id, ".image")))
      imagePath = MemberPath(shared, "receiving", id, ".image");
  }
  int rc = 0;
  std::string bytes;
  JobInfoHeader info{};
  if (!platform::ReadFile(imagePath, bytes)) {
    std::printf("%s: cannot be read\n", imagePath.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes\n", imagePath.c_str(), bytes.size());
  if (bytes.size() < sizeof info) {
    std::printf("  ERROR: shorter than the %zu-byte information header\n", sizeof info);
    return 1;
  }
  std::memcpy(&info, bytes.data(), sizeof info);
  static const char* const kStates[] = {"new", "receiving", "?", "complete", "failed"};
  std::printf("  id               %s\n  state            %d (%s)\n", InspectText(info.id, sizeof info.id).c_str(),
              info.state, info.state < 5 ? kStates[info.state] : "?");
  PrintHeader(info.header);
  const JobHeader& h = info.header;
  // The file must hold exactly the information header followed by a preview of 3 bytes per pixel,
  // e.g. a 100 x 50 preview adds 15000 bytes; a zero or negative preview dimension means no
  // preview bytes.
  const size_t preview = (h.previewWidth > 0 && h.previewHeight > 0) ? size_t(h.previewWidth) * h.previewHeight * 3 : 0;
  if (bytes.size() != sizeof info + preview) {
    std::printf("  ERROR: %zu bytes expected (header and preview)\n", sizeof info + preview);
    rc = 1;
  }

  // Without array members only the information file is checked, and its result is returned.
  if (!shared || m.configured == 0) {
    std::printf("No array under \"%s\": index and data files not checked\n", platform::VolumeRoot().c_str());
    return rc;
  }
  const int n = m.configured, d = m.dataMembers(), p = m.paritySlot();
  std::printf("\nMembers (N %d, D %d, parity slot %s):\n", n, d, p ? std::to_string(p).c_str() : "none");
  // Sizes stay -1 for missing slots, which turns off the end-of-file check for that member below.
  std::vector<int64_t> dataSize(n, -1);
  for (int k = 0; k < n; ++k) {
    if (!m.slots[k]) {
      std::printf("  slot %d: missing\n", k);
      continue;
    }
    dataSize[k] = platform::FileSize(MemberPath(m.slots[k], "data", id, ".data"));
    const int64_t idx = platform::FileSize(MemberPath(m.slots[k], "data", id, ".index"));
    const int64_t img = platform::FileSize(MemberPath(m.slots[k], "source", id, ".image"));
    std::printf("  slot %d (%c:)%s: .data %lld, .index %lld, .image %lld bytes\n", k, m.slots[k],
                k == p && p ? " parity" : "", static_cast<long long>(dataSize[k]), static_cast<long long>(idx),
                static_cast<long long>(img));
  }

  std::vector<LineIndexRecord> lines;
  size_t leftover = 0;
  const std::string indexPath = MemberPath(shared, "data", id, ".index");
  if (!ReadRecords(indexPath, lines, leftover)) {
    std::printf("\n%s: cannot be read\n", indexPath.c_str());
    return 1;
  }
  std::printf("\nLine index %s: %zu records\n", indexPath.c_str(), lines.size());
  // One index record is expected per image line, so the record count must equal the header height
  // with no bytes left over.
  if (leftover || static_cast<int64_t>(lines.size()) != h.height) {
    std::printf("  ERROR: %d lines expected (%zu bytes left over)\n", h.height, leftover);
    rc = 1;
  }
  std::vector<int64_t> next(std::max(d, 1), 0);
  int64_t stored = 0, empty = 0, bad = 0;
  uint32_t masks = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineIndexRecord& r = lines[i];
    const int member = static_cast<int>(i % std::max(d, 1));
    bool ok = r.length >= 0 && r.position == next[member];
    // The record must also end within the member's .data file when that file's size is known.
    if (ok && member < n && dataSize[member] >= 0) ok = RecordEnd(r.position, r.length) <= dataSize[member];
    if (!ok) ++bad;
    // Without the all-lines option only the first 10 inconsistent records are printed, though all
    // are counted.
    if (o.allLines || (!ok && bad <= 10))
      std::printf("  line %zu: member %d, position %lld, length %d, mask 0x%02x%s\n", i, member,
                  static_cast<long long>(r.position), r.length, r.mask, ok ? "" : "  <- inconsistent");
    // The next expected start on this member is this record's own end, whether the record was
    // consistent or not.
    next[member] = RecordEnd(r.position, r.length);
    stored += std::max(r.length, 0);
    empty += r.length == 0;
    masks |= r.mask;
  }
  std::printf("  %lld bytes of line records, %lld empty lines, planes used mask 0x%02x\n", static_cast<long long>(stored),
              static_cast<long long>(empty), masks);
  if (bad) {
    std::printf("  ERROR: %lld records do not follow their member's data\n", static_cast<long long>(bad));
    rc = 1;
  }

  // Runs only for arrays with a parity slot whose member is present; the parity index has the same
  // file name as the line index but lies on the parity member.
  if (p && m.slots[p]) {
    std::vector<ParityIndexRecord> parity;
    const std::string parityPath = MemberPath(m.slots[p], "data", id, ".index");
    if (ReadRecords(parityPath, parity, leftover)) {
      const int32_t height = h.height;  // a copy: the header's fields are not aligned
      // Each parity record covers one stripe of d lines, so stripes is the height divided by d
      // rounded up: 10 lines over 3 data members make 4 stripes.
      const size_t stripes = d > 0 ? (static_cast<size_t>(std::max(height, 0)) + d - 1) / d : 0;
      int64_t pos = 0, badParity = 0;
      for (size_t s = 0; s < std::min(stripes, parity.size()); ++s) {
        const ParityIndexRecord& r = parity[s];
        // Parity records must follow each other from position 0 on the parity member, have a
        // non-negative length that is a multiple of 8, and end within its .data file when that
        // size is known.
        const bool ok = r.position == pos && r.length % 8 == 0 && r.length >= 0 &&
                        (dataSize[p] < 0 || RecordEnd(r.position, r.length) <= dataSize[p]);
        if (!ok) ++badParity;
        if (o.allLines)
          std::printf("  stripe %zu: position %lld, length %d%s\n", s, static_cast<long long>(r.position), r.length,
                      ok ? "" : "  <- inconsistent");
        pos = RecordEnd(r.position, r.length);
      }
      std::printf("Parity index %s: %zu records, %zu stripes, %lld bytes of parity\n", parityPath.c_str(),
                  parity.size(), stripes, static_cast<long long>(pos));
      // Records beyond the stripe count are not checked; having fewer records than stripes is an
      // error of its own.
      if (badParity || parity.size() < stripes) {
        std::printf("  ERROR: %lld inconsistent parity records%s\n", static_cast<long long>(badParity),
                    parity.size() < stripes ? ", fewer records than stripes" : "");
        rc = 1;
      }
    } else {
      std::printf("Parity index %s: cannot be read\n", parityPath.c_str());
    }
  }
  return rc;
}
