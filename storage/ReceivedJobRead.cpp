// ReceivedJob: reading a stored job back (printing, rebuild, checks).
#include <algorithm>
#include <cstring>

#include "framework/core/HVFlog.h"
#include "framework/platform/MappedReads.h"
#include "storage/ReceivedJob.h"
#include "storage/RunLengthCodec.h"

bool ReceivedJob::ReadIndex(const std::string& path, void* dst, size_t bytes) const {
  if (path.empty()) return false;
  if (platform::FileSize(path) < static_cast<int64_t>(bytes)) return false;  // short: nothing read
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = bytes == 0 || std::fread(dst, 1, bytes, f) == bytes;
  std::fclose(f);
  return ok;
}

size_t ReceivedJob::DecodeBufferSize() const {
  return size_t(kPlanes) * (static_cast<size_t>(bytesPerPlaneLine) + 1) + RunLengthCodec::kDecodeSlack;
}

bool ReceivedJob::OpenForReading() {
  HVFlog& log = HVFlog::Instance();
  for (Member& m : members_) m.map.Close();
  FreeBuffers();
  memberCount_ = array_.memberCount();
  dataMembers_ = array_.dataMembers();
  paritySlot_ = array_.paritySlot();
  const uint8_t arrayState = array_.memberState();
  ComputeGeometry();
  const size_t height = header.height > 0 ? static_cast<size_t>(header.height) : 0;

  // 1. The line index: every data member holds the same one. Its size is checked before
  // anything is allocated, so a damaged height cannot ask for more than the file holds.
  // The shared slot's copy first, then the other data members' (a copy that is short or
  // cannot be read, its disk having failed since the start, is passed over).
  const size_t indexBytes = height * sizeof(LineIndexRecord);
  bool indexRead = false;
  for (int k = -1; memberCount_ > 0 && k < dataMembers_ && k < memberCount_ && !indexRead; ++k) {
    if (k == array_.SharedSlot()) continue;
    const std::string indexPath = array_.MemberFile(k < 0 ? array_.SharedSlot() : k, "data", id, ".index");
    if (indexPath.empty() || platform::FileSize(indexPath) < int64_t(indexBytes)) continue;
    lineIndex_.assign(height, LineIndexRecord{});
    indexRead = ReadIndex(indexPath, lineIndex_.data(), indexBytes);
  }
  if (!indexRead) {
    log.Write(DiskArray::LogChannel(), "OpenForReading: no line index for %s", id);
    Fail("<Cannot read index file!>");
    return false;
  }

  // 2. Map the data members; one that cannot be mapped is the missing member.
  int failures = 0;
  missingMember = -1;
  for (int k = 0; k < dataMembers_; ++k) {
    std::string path = array_.MemberFile(k, "data", id, ".data");
    if (path.empty() || !members_[k].map.Open(path)) {
      ++failures;
      missingMember = k;
    }
  }
  // A missing data member is only bearable with a parity block to rebuild its lines from.
  const bool parityUsable = paritySlot_ != 0 && arrayState != DiskArray::kDegradedParity;
  if (failures > 1 || (failures == 1 && (memberCount_ < 3 || !parityUsable))) {
    log.Write(DiskArray::LogChannel(), "OpenForReading: %d data files of %s missing", failures, id);
    Fail("<Cannot open data file>");
    return false;
  }

  // 4. Parity index and blocks. Without a missing member they are not needed, so a lost
  // parity file does not keep an intact job from printing.
  if (parityUsable) {
    size_t stripes = (height + dataMembers_ - 1) / dataMembers_;
    // The stripes' records lead the parity member's index; the zero records after them
    // are not needed.
    parityIndex_.assign(stripes, ParityIndexRecord{});
    bool read = ReadIndex(array_.MemberFile(paritySlot_, "data", id, ".index"), parityIndex_.data(),
                          stripes * sizeof(ParityIndexRecord));
    std::string path = array_.MemberFile(paritySlot_, "data", id, ".data");
    bool mapped = read && !path.empty() && members_[paritySlot_].map.Open(path);
    parityMapped_ = mapped;
    if (!read || !mapped) {
      log.Write(DiskArray::LogChannel(), "OpenForReading: parity of %s not available", id);
      if (missingMember >= 0) {
        Fail(read ? "<Cannot open parity file>" : "<Cannot read index file!>");
        return false;
      }
    }
  }

  // 5. Buffers: decoded lines per pipeline slot and tile are allocated on first use.
  slots_.reset(new SlotBuffers[kSlots]);
  emptyPlane_.reset(new uint8_t[static_cast<size_t>(bytesPerPlaneLine) + 1 + RunLengthCodec::kDecodeSlack]());
  damageLogged_ = false;
  lostMember_.store(-1, std::memory_order_relaxed);
  openForReading_ = true;
  return true;
}

bool ReceivedJob::RecordOf(int64_t line, const uint8_t*& data, int32_t& length) const {
  data = nullptr;
  length = 0;
  if (line < 0 || static_cast<size_t>(line) >= lineIndex_.size()) return false;
  const int member = static_cast<int>(line % dataMembers_);
  if (Lost(member)) return false;
  const LineIndexRecord& r = lineIndex_[static_cast<size_t>(line)];
  if (r.length == 0) return true;
  const platform::FileMapping& map = members_[member].map;
  if (r.length < 0 || r.position < 0 || static_cast<uint64_t>(r.position) + static_cast<uint64_t>(r.length) > map.size())
    return false;
  data = map.data() + r.position;
  length = r.length;
  return true;
}

long ReceivedJob::ReconstructRecord(int64_t line, uint8_t* out, size_t capacity) const {
  if (!parityMapped_ || line < 0 || static_cast<size_t>(line) >= lineIndex_.size()) return -1;
  const int64_t stripe = line / dataMembers_;
  const int member = static_cast<int>(line % dataMembers_);
  const ParityIndexRecord& pr = parityIndex_[static_cast<size_t>(stripe)];
  const platform::FileMapping& parity = members_[paritySlot_].map;
  const int32_t wanted = lineIndex_[static_cast<size_t>(line)].length;
  if (pr.length < 0 || pr.position < 0 || static_cast<size_t>(pr.length) > capacity || wanted < 0 ||
      wanted > pr.length ||
      static_cast<uint64_t>(pr.position) + static_cast<uint64_t>(pr.length) > parity.size())
    return -1;
  if (pr.length) std::memcpy(out, parity.data() + pr.position, static_cast<size_t>(pr.length));
  for (int k = 0; k < dataMembers_; ++k) {
    const int64_t other = stripe * dataMembers_ + k;
    if (k == member || static_cast<size_t>(other) >= lineIndex_.size()) continue;  // past the end: empty
    const uint8_t* data;
    int32_t length;
    if (!RecordOf(other, data, length)) return -1;
    DiskArray::XorInto(out, data, static_cast<size_t>(std::min(length, pr.length)));
  }
  return wanted;
}

void ReceivedJob::MemberLost(int member) {
  // Only one member can be made up for, and only from a parity block.
  if (!parityMapped_ || missingMember >= 0) return;
  int none = -1;
  if (lostMember_.compare_exchange_strong(none, member, std::memory_order_acq_rel))
    HVFlog::Instance().Write(DiskArray::LogChannel(), "ReadLine: disk of member %d lost, %s read from parity",
                             member + 1, id);
}

const uint8_t* const* ReceivedJob::ReadLine(int line, int slot, int tile) {
  static const uint8_t kNoPlane[1 + RunLengthCodec::kDecodeSlack] = {};
  static const uint8_t* const kNoPlanes[kPlanes] = {kNoPlane, kNoPlane, kNoPlane, kNoPlane,
                                                    kNoPlane, kNoPlane, kNoPlane, kNoPlane};
  if (!openForReading_ || slot < 0 || slot >= kSlots || tile < 0 || tile >= kMaxTiles) return kNoPlanes;
  SlotBuffers& sb = slots_[slot];
  const uint8_t** planes = sb.planes[tile];
  const uint8_t* empty = emptyPlane_.get();
  for (int p = 0; p < kPlanes; ++p) planes[p] = empty;
  if (line < 0 || static_cast<size_t>(line) >= lineIndex_.size()) return planes;
  const LineIndexRecord& rec = lineIndex_[static_cast<size_t>(line)];
  if (rec.length == 0 || rec.mask == 0) return planes;

  if (!sb.tiles[tile]) sb.tiles[tile].reset(new uint8_t[DecodeBufferSize()]);
  uint8_t* buffer = sb.tiles[tile].get();
  const size_t planeBytes = static_cast<size_t>(bytesPerPlaneLine) + 1;
  const size_t expected = static_cast<size_t>(__builtin_popcount(rec.mask)) * planeBytes;
  const int member = static_cast<int>(line % dataMembers_);
  long decoded = -1;
  // The record is decoded straight from its member's mapping. A member whose disk fails
  // while the job is read (a mapped page that cannot be read any more) is lost for the
  // rest of the job: its lines are rebuilt from the others and the parity from then on.
  if (!Lost(member)) {
    const uint8_t* src = nullptr;
    int32_t length = 0;
    if (RecordOf(line, src, length)) {
      auto decode = [&] { decoded = RunLengthCodec::Decode(src, static_cast<size_t>(length), buffer, expected); };
      if (!platform::GuardedRead(decode)) {
        decoded = -1;
        MemberLost(member);
      }
    }
  }
  if (Lost(member)) {
    if (!sb.scratch) sb.scratch.reset(new uint8_t[DiskArray::RoundUp8(lineBufferSize_) + 16]);
    uint8_t* scratch = sb.scratch.get();
    long length = -1;
    auto rebuild = [&] { length = ReconstructRecord(line, scratch, DiskArray::RoundUp8(lineBufferSize_)); };
    if (platform::GuardedRead(rebuild) && length >= 0)
      decoded = RunLengthCodec::Decode(scratch, static_cast<size_t>(length), buffer, expected);
  }
  if (decoded != static_cast<long>(expected)) {
    // A damaged record prints as an empty line.
    if (!damageLogged_.exchange(true))
      HVFlog::Instance().Write(DiskArray::LogChannel(), "ReadLine: damaged line %d of %s", line, id);
    return planes;
  }
  const uint8_t* q = buffer;
  for (int p = 0; p < kPlanes; ++p) {
    if (rec.mask & (1u << p)) {
      planes[p] = q;
      q += planeBytes;
    }
  }
  return planes;
}

bool ReceivedJob::AllDataPresent() const {
  const int n = array_.memberCount();
  if (n == 0) return false;
  for (int i = 0; i < n; ++i) {
    std::string path = array_.MemberFile(i, "data", id, ".data");
    if (path.empty() || !platform::FileExists(path)) return false;
  }
  return true;
}
