// Queue files: one line per record, or one record in full. The records are read straight
// from the file (not through a list), so a damaged file is shown as it is.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"
#include "queues/QueueRecord.h"
#include "tools/common/ToolText.h"
#include "tools/inspect/Inspect.h"

namespace {

using tooltext::StateName;

// Maps direction 0, 1 and 2 to its name and any other value to "?".
const char* DirectionName(uint8_t d) {
  static const char* const kNames[] = {"Uni", "Bidi", "SmartBidi"};
  return d < 3 ? kNames[d] : "?";
}

std::string ModeName(const QueueRecord& r) { return InspectText(r.printMode.name, sizeof r.printMode.name); }

// One line per record: index, quoted id, time, and the F and S flags for failed and selected. In
// job form it then shows state, printed/ordered copies, size in mm and name; in image form it
// shows stored MiB, pixel size and name.
void PrintSummary(int i, const QueueRecord& r, bool jobForm) {
  std::printf("%4d  %-22s %-28s %c%c ", i, InspectText(r.id, sizeof r.id).c_str(), InspectTime(r.time).c_str(),
              r.failed ? 'F' : '-', r.selected ? 'S' : '-');
  if (jobForm) {
    std::printf("%-9s %3d/%-3d %7.0f x %-7.0f mm  %s\n", StateName(r.job.state), r.job.copiesPrinted, r.job.copies,
                r.job.width, r.job.height, InspectText(r.job.name, sizeof r.job.name).c_str());
  } else {
    std::printf("%8.1f MiB %6d x %-6d px  %s\n", r.size, r.header.width, r.header.height,
                InspectText(r.header.name, sizeof r.header.name).c_str());
  }
}

void PrintFull(int i, const QueueRecord& r, bool jobForm) {
  std::printf("Record %d (%s form)\n", i, jobForm ? "job" : "image");
  std::printf("  id               %s\n", InspectText(r.id, sizeof r.id).c_str());
  std::printf("  time             %s\n", InspectTime(r.time).c_str());
  if (jobForm) {
    std::printf("  end time         %s\n", r.endTime ? InspectTime(r.endTime).c_str() : "-");
    std::printf("  layout name      %s\n", InspectText(r.job.name, sizeof r.job.name).c_str());
    std::printf("  profile          %s\n", InspectText(r.job.profile, sizeof r.job.profile).c_str());
    std::printf("  state            %d (%s)\n", r.job.state, StateName(r.job.state));
    std::printf("  copies           %d ordered, %d printed\n", r.job.copies, r.job.copiesPrinted);
    std::printf("  size             %.1f x %.1f mm\n", r.job.width, r.job.height);
    std::printf("  direction        %d (%s)\n", r.printMode.direction, DirectionName(r.printMode.direction));
  } else {
    const JobHeader& h = r.header;
    std::printf("  job name         %s\n", InspectText(h.name, sizeof h.name).c_str());
    std::printf("  profile          %s\n", InspectText(h.profile, sizeof h.profile).c_str());
    std::printf("  size             %d x %d px, %d x %d dpi\n", h.width, h.height, h.resolutionX, h.resolutionY);
    std::printf("  preview          %d x %d px\n", h.previewWidth, h.previewHeight);
    std::printf("  direction        %d (%s)\n", h.direction, DirectionName(h.direction));
    std::printf("  drop levels      %d: %d %d %d\n", h.dropLevelCount, h.dropLevels[0], h.dropLevels[1], h.dropLevels[2]);
    std::printf("  copies           %d\n", h.copies);
    std::printf("  stored size      %.3f MiB\n", r.size);
    std::printf("  receiving        %s\n", r.liveJob ? "yes (live job pointer set)" : "no");
  }
  // Shared by both forms; only the low byte of the drop-level mask is shown.
  std::printf("  print mode       letter %s, name %s, mask 0x%02x\n",
              r.printMode.letter ? InspectText(&r.printMode.letter, 1).c_str() : "none", ModeName(r).c_str(),
              static_cast<unsigned>(r.printMode.dropLevelMask & 0xFF));
  std::printf("  failed           %d\n", r.failed);
  std::printf("  selected         %d, swipe %d, actions %d %d %d %d\n", r.selected, r.swipeOffset, r.actions[0],
              r.actions[1], r.actions[2], r.actions[3]);
  // Counts the non-zero bytes between the kQueueRuntimeStart and kQueueRuntimeEnd offsets of the
  // raw record, so any content there is reported without decoding its fields.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
  const long runtime = std::count_if(bytes + kQueueRuntimeStart, bytes + kQueueRuntimeEnd, [](uint8_t b) { return b != 0; });
  std::printf("  runtime bytes    %ld non-zero (cleared by a load with reset)\n", runtime);
  const long lit = std::count_if(r.preview, r.preview + sizeof r.preview, [](uint8_t b) { return b != 0; });
  std::printf("  preview          %ld of %zu bytes non-zero\n", lit, sizeof r.preview);
}

}  // namespace

int InspectQueue(const std::string& nameOrPath, const InspectOptions& o) {
  std::string path = nameOrPath;
  // A name without slashes or backslashes that is not a file in the current folder is taken from
  // the Brevant folder of slot 0, or of slot 1 when slot 0 has no member.
  if (nameOrPath.find('/') == std::string::npos && nameOrPath.find('\\') == std::string::npos &&
      !platform::FileExists(nameOrPath)) {
    std::string why;
    const char letter = InspectSharedSlotLetter(&why);
    if (!letter) {
      std::fprintf(stderr, "queue: %s\n", why.c_str());
      return 1;
    }
    path = platform::NativePath(std::string(1, letter) + ":\\Brevant\\" + nameOrPath);
  }
  std::string bytes;
  if (!platform::ReadFile(path, bytes)) {
    std::fprintf(stderr, "queue: cannot read %s\n", path.c_str());
    return 1;
  }
  // find_last_of returns npos when there is no slash, and npos + 1 wraps to 0, so the whole path
  // becomes the base name.
  std::string base = path.substr(path.find_last_of('/') + 1);
  // Without a form option the base name decides: a name beginning with "Out" is read in job form,
  // any other in image form.
  const bool jobForm = o.form.empty() ? base.rfind("Out", 0) == 0 : o.form == "job";
  // Only whole records are counted; trailing bytes produce the warning below, but the whole
  // records are still listed.
  const size_t count = bytes.size() / kQueueRecordSize;
  std::printf("%s: %zu bytes, %zu records (%s form)\n", path.c_str(), bytes.size(), count, jobForm ? "job" : "image");
  int rc = 0;
  if (bytes.size() % kQueueRecordSize != 0) {
    std::printf("WARNING: not a whole number of %zu-byte records (%zu bytes left over); the program loads it as an "
                "empty list and raises message 200\n",
                kQueueRecordSize, bytes.size() % kQueueRecordSize);
    rc = 1;
  }
  // One heap buffer is reused for every record, and each record is copied out of the byte string,
  // so fields are read from a properly aligned object.
  auto record = std::make_unique<QueueRecord>();
  if (o.record >= 0) {
    // An index at or beyond the record count fails with exit code 1; for an empty file the range
    // prints as 0..0.
    if (static_cast<size_t>(o.record) >= count) {
      std::fprintf(stderr, "queue: record %d out of range (0..%zu)\n", o.record, count ? count - 1 : 0);
      return 1;
    }
    std::memcpy(record.get(), bytes.data() + static_cast<size_t>(o.record) * kQueueRecordSize, kQueueRecordSize);
    PrintFull(o.record, *record, jobForm);
    return rc;
  }
  double total = 0;
  int failed = 0;
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(record.get(), bytes.data() + i * kQueueRecordSize, kQueueRecordSize);
    PrintSummary(static_cast<int>(i), *record, jobForm);
    // The total adds each record's size field in MiB, and the failed count includes every record
    // whose failed byte is non-zero.
    total += record->size;
    failed += record->failed ? 1 : 0;
  }
  std::printf("Total %.1f MiB, %d failed (F = failed, S = selected; stored order)\n", total, failed);
  return rc;
}
