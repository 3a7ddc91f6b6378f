/*
 * Decides whether a job's files are complete on the array and deletes them from every member.
 * Complete reads the line index from the shared slot and works out, for each member, the end of
 * the last record its data file must hold. It then counts the members whose data file reaches that
 * end. Delete and DeleteLayout only remove files, slot by slot.
 */
#include "storage/JobFiles.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/platform/Files.h"
#include "storage/JobFormat.h"

namespace {

// The records of an index file; empty when it cannot be read.
std::vector<LineIndexRecord> ReadRecords(const std::string& path) {
  std::string data;
  std::vector<LineIndexRecord> records;
  if (path.empty() || !platform::ReadFile(path, data)) return records;
  // A trailing partial record is dropped: with 16-byte records, a 100-byte file gives 6 records
  // and its last 4 bytes are ignored.
  records.resize(data.size() / sizeof(LineIndexRecord));
  std::copy_n(data.data(), records.size() * sizeof(LineIndexRecord), reinterpret_cast<char*>(records.data()));
  return records;
}

// Where a record ends in its member's data file. A record that cannot lie in any file (a
// negative position, or one whose end is past the largest size) ends beyond every file.
int64_t RecordEnd(int64_t position, int32_t length) {
  const int64_t n = std::max<int32_t>(length, 0);
  if (position < 0 || position > INT64_MAX - n) return INT64_MAX;
  return position + n;
}

}  // namespace

bool JobFiles::Complete(const char* id, int64_t& bytes, DiskArray& array) {
  bytes = 0;
  const int n = array.memberCount();
  if (n == 0 || !id || !*id) return false;
  const int d = array.dataMembers();
  const int parity = array.paritySlot();
  const uint8_t state = array.memberState();
  // A degraded array may lack one member, so n - 1 whole data files are enough; otherwise every
  // member must have one.
  const int need = (state == DiskArray::kDegradedData || state == DiskArray::kDegradedParity) ? n - 1 : n;
  const int shared = array.SharedSlot();

  std::string indexPath = array.MemberFile(shared, "data", id, ".index");
  std::string imagePath = array.MemberFile(shared, "source", id, ".image");
  int64_t indexSize = indexPath.empty() ? -1 : platform::FileSize(indexPath);
  int64_t imageSize = imagePath.empty() ? -1 : platform::FileSize(imagePath);
  // With no index or image file the job is incomplete, and bytes stays 0.
  if (indexSize <= 0 || imageSize <= 0) return false;
  bytes = indexSize + imageSize;

  // Where each member's data file must reach: the end of its last record.
  std::vector<int64_t> end(static_cast<size_t>(n), 0);
  std::vector<LineIndexRecord> lines = ReadRecords(indexPath);
  for (size_t i = 0; i < lines.size(); ++i) {
    int64_t e = RecordEnd(lines[i].position, lines[i].length);
    int64_t& slotEnd = end[i % static_cast<size_t>(d)];
    slotEnd = std::max(slotEnd, e);
  }
  if (parity != 0) {
    std::vector<LineIndexRecord> blocks = ReadRecords(array.MemberFile(parity, "data", id, ".index"));
    size_t stripes = (lines.size() + static_cast<size_t>(d) - 1) / static_cast<size_t>(d);
    // Only the blocks of the stripes the lines fill are checked; a shorter parity index leaves the
    // parity end lower.
    for (size_t s = 0; s < stripes && s < blocks.size(); ++s)
      end[static_cast<size_t>(parity)] =
          std::max(end[static_cast<size_t>(parity)], RecordEnd(blocks[s].position, blocks[s].length));
  }

  int present = 0;
  for (int i = 0; i < n; ++i) {
    std::string path = array.MemberFile(i, "data", id, ".data");
    int64_t size = path.empty() ? -1 : platform::FileSize(path);
    // A missing file (size -1) or one shorter than its last record's end does not count, and its
    // size is not added to bytes.
    if (size < 0 || size < end[static_cast<size_t>(i)]) continue;
    ++present;
    bytes += size;
  }
  return present >= need;
}

void JobFiles::Delete(const char* id, DiskArray& array) {
  if (!id || !*id) return;
  for (int i = 0; i < DiskArray::kSlots; ++i) {
    if (!array.Letter(i)) continue;
    platform::RemoveFile(array.MemberFile(i, "data", id, ".data"));
    platform::RemoveFile(array.MemberFile(i, "data", id, ".index"));
    platform::RemoveFile(array.MemberFile(i, "source", id, ".image"));
  }
}

void JobFiles::DeleteLayout(const char* id, DiskArray& array) {
  if (!id || !*id) return;
  for (int i = 0; i < DiskArray::kSlots; ++i)
    if (array.Letter(i)) platform::RemoveFile(array.MemberFile(i, "layout", id, ".layout"));
}
