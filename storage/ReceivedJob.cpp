// ReceivedJob: fields, reception, job information, print mode and preview.
// Reading a stored job back is in ReceivedJobRead.cpp.
#include "storage/ReceivedJob.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "framework/platform/Files.h"
#include "framework/core/HVFlog.h"
#include "framework/platform/Time.h"
#include "storage/JobFiles.h"
#include "storage/RunLengthCodec.h"

namespace {

// True when the `n` bytes at `p` are all zero.
bool AllZero(const uint8_t* p, size_t n) {
  size_t i = 0;
  uint64_t acc = 0;
  for (; i + 32 <= n; i += 32) {
    uint64_t a, b, c, d;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    std::memcpy(&c, p + i + 16, 8);
    std::memcpy(&d, p + i + 24, 8);
    if ((a | b | c | d) != 0) return false;
  }
  for (; i < n; ++i) acc |= p[i];
  return acc == 0;
}

// Makes a finished job durable: the volumes of the members that hold its files (slots
// 0 .. count-1 except `missing`) are flushed together, each file system once. False, with
// a line for each member left unflushed, when any of them failed.
bool FlushMembers(const DiskArray& array, int count, int missing) {
  char letters[DiskArray::kSlots] = {};
  bool flushed[DiskArray::kSlots] = {};
  int n = 0;
  for (int i = 0; i < count && i < DiskArray::kSlots; ++i) {
    const char letter = array.Letter(i);
    if (i != missing && letter) letters[n++] = letter;
  }
  DiskArray::FlushVolumes(letters, n, flushed);
  bool ok = true;
  for (int k = 0; k < n; ++k) {
    if (flushed[k]) continue;
    HVFlog::Instance().Write(DiskArray::LogChannel(), "Finish: cannot flush volume %c", letters[k]);
    ok = false;
  }
  return ok;
}

}  // namespace

ReceivedJob::ReceivedJob(DiskArray& array, const PrintModeTable* modes) : array_(array), modes_(modes) { header.Clear(); }

ReceivedJob::~ReceivedJob() {
  for (Member& m : members_) m.file.Close();
  EndReception();
}

void ReceivedJob::EndReception() {
  if (degradedReception_) array_.EndDegradedReception();
  degradedReception_ = false;
}

void ReceivedJob::SetMessage(const char* text) {
  std::memset(message, 0, sizeof message);
  std::strncpy(message, text, sizeof message - 1);
}

void ReceivedJob::Fail(const char* text) {
  // The first reason stays: a job that already failed keeps its message.
  if (state != kFailed || message[0] == 0) SetMessage(text);
  state = kFailed;
}

void ReceivedJob::ComputeGeometry() {
  if (header.dropLevelCount > 3) {
    pixelsPerByte = 2;
    bitsPerPixel = 4;
  } else {
    pixelsPerByte = 4;
    bitsPerPixel = 2;
  }
  widthMm = header.resolutionX > 0 ? header.width / static_cast<double>(header.resolutionX) * 25.4 : 0.0;
  heightMm = header.resolutionY > 0 ? header.height / static_cast<double>(header.resolutionY) * 25.4 : 0.0;
  bytesPerPlaneLine = header.width > 0 ? (header.width + pixelsPerByte - 1) / pixelsPerByte : 0;
  // Eight planes of literal runs need bytes per plane line x 8 + 10000; runs that
  // alternate a single byte with a pair need up to 4 bytes per 3, which the second term
  // covers.
  size_t planeMax = RunLengthCodec::MaxEncodedSize(static_cast<size_t>(bytesPerPlaneLine) + 1);
  lineBufferSize_ = std::max(static_cast<size_t>(bytesPerPlaneLine) * 8 + 10000, planeMax * kPlanes);
}

void ReceivedJob::FreeBuffers() {
  lineBuffer_.reset();
  parityBuffer_.reset();
  parityExtent_ = 0;
  std::vector<LineIndexRecord>().swap(lineIndex_);
  std::vector<ParityIndexRecord>().swap(parityIndex_);
  slots_.reset();
  emptyPlane_.reset();
  openForReading_ = false;
  parityMapped_ = false;
}

void ReceivedJob::Init(const char* jobId, bool checkOnly) {
  EndReception();
  for (Member& m : members_) {
    m.file.Close();
    m.position = 0;
    m.map.Close();
  }
  FreeBuffers();
  header.Clear();
  previewPixels.clear();
  previewBitmap.clear();
  widthMm = heightMm = 0;
  pixelsPerByte = 4;
  bitsPerPixel = 2;
  printMode = PrintModeEntry{};
  state = kNew;
  std::memset(message, 0, sizeof message);
  std::memset(id, 0, sizeof id);
  bytesPerPlaneLine = 0;
  lineCount = 0;
  totalSizeMiB = 0;
  stripeLongest_ = 0;
  openForWriting_ = false;
  writeFailed_ = false;
  memberCount_ = 0;
  const uint8_t arrayState = array_.memberState();
  missingMember = (arrayState == DiskArray::kDegradedData || arrayState == DiskArray::kDegradedParity)
                      ? array_.missingSlot()
                      : -1;
  if (!jobId) return;
  std::strncpy(id, jobId, sizeof id - 1);
  // Every member holds a copy of the information file; the shared slot is read unless
  // its copy is not there (a member being rebuilt) or cannot be read at all (its disk
  // failed since the start, while the file system still lists the file). A copy that
  // reads but is damaged fails the job.
  const int shared = array_.SharedSlot();
  std::string path = array_.MemberFile(shared, "source", id, ".image");
  std::string data;
  bool read = platform::FileExists(path) && platform::ReadFile(path, data);
  for (int i = 0; i < array_.memberCount() && !read; ++i) {
    std::string p = array_.MemberFile(i, "source", id, ".image");
    if (i == shared || i == missingMember || p.empty() || !platform::FileExists(p)) continue;
    if (platform::ReadFile(p, data)) {
      path = p;
      read = true;
    }
  }
  TakeInfo(path, read ? &data : nullptr, checkOnly);
}

bool ReceivedJob::CheckPrintMode() {
  unsigned wanted = 0;
  for (uint8_t v : header.dropLevels)
    if (v >= 1 && v <= 8) wanted |= 1u << (v - 1);
  static const PrintModeTable::Entries kNoModes;
  const PrintModeTable::Snapshot table = modes_ ? modes_->Get() : nullptr;
  for (const PrintModeEntry& e : table ? *table : kNoModes) {
    if (e.letter == 0) break;
    unsigned mask = e.dropLevelMask & 0xFF;
    if (e.resolutionX == static_cast<uint16_t>(header.resolutionX) &&
        e.resolutionY == static_cast<uint16_t>(header.resolutionY) && e.dropLevelCount == header.dropLevelCount &&
        e.modeA == header.modeA && e.modeB == header.modeB &&
        (mask == 0 || mask == 15 || (wanted != 0 && (wanted & ~mask) == 0))) {
      printMode = e;
      return true;
    }
  }
  printMode = PrintModeEntry{};
  state = kFailed;
  SetMessage("<Invalid print mode!>");
  return false;
}

void ReceivedJob::MakePreview() {
  ComputeGeometry();
  const bool received = header.previewWidth > 0 && header.previewHeight > 0 &&
                        previewPixels.size() >= size_t(header.previewWidth) * size_t(header.previewHeight) * 3;
  if (!received) {
    double f = std::max(header.width / 1000.0, header.height / 5000.0);
    int w = 0, h = 0;
    if (f > 0) {
      w = std::min(static_cast<int>(header.width / f), 32767);
      h = std::min(static_cast<int>(header.height / f), 32767);
    }
    header.previewWidth = static_cast<int16_t>(w);
    header.previewHeight = static_cast<int16_t>(h);
    thread_local std::minstd_rand random(static_cast<uint32_t>(platform::PerfCounter()));
    uint8_t rgb[3] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                      static_cast<uint8_t>(random())};
    previewPixels.assign(size_t(w) * size_t(h) * 3, 0);
    for (size_t i = 0; i < previewPixels.size(); i += 3) std::memcpy(&previewPixels[i], rgb, 3);
    previewBitmap.clear();
  }
  if (previewBitmap.empty()) {
    size_t count = size_t(header.previewWidth) * size_t(header.previewHeight);
    previewBitmap.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
      previewBitmap[4 * i + 0] = previewPixels[3 * i + 2];
      previewBitmap[4 * i + 1] = previewPixels[3 * i + 1];
      previewBitmap[4 * i + 2] = previewPixels[3 * i + 0];
      previewBitmap[4 * i + 3] = 255;
    }
  }
}

void ReceivedJob::DropPreview() {
  std::vector<uint8_t>().swap(previewPixels);
  std::vector<uint8_t>().swap(previewBitmap);
}

bool ReceivedJob::WriteInfo() {
  JobInfoHeader info{};
  std::memcpy(info.id, id, sizeof info.id);
  info.state = state;
  info.header = header;
  size_t previewBytes = 0;
  if (header.previewWidth > 0 && header.previewHeight > 0)
    previewBytes = std::min(previewPixels.size(), size_t(header.previewWidth) * size_t(header.previewHeight) * 3);
  bool ok = true;
  for (int i = 0; i < memberCount_; ++i) {
    if (i == missingMember) continue;
    std::string path = array_.MemberFile(i, "receiving", id, ".image");
    if (path.empty() || !platform::WriteWholeFile(path, &info, sizeof info, previewPixels.data(), previewBytes)) {
      HVFlog::Instance().Write(DiskArray::LogChannel(), "WriteInfo: cannot write %.60s", path.c_str());
      ok = false;
    }
  }
  if (!ok) {
    state = kFailed;
    SetMessage("<Cannot write job info!>");
  }
  return ok;
}

bool ReceivedJob::ReadInfo(const std::string& path, bool checkOnly) {
  std::string data;
  const bool read = platform::ReadFile(path, data);
  return TakeInfo(path, read ? &data : nullptr, checkOnly);
}

bool ReceivedJob::TakeInfo(const std::string& path, const std::string* file, bool checkOnly) {
  static const std::string kNothing;
  const std::string& data = file ? *file : kNothing;
  JobInfoHeader info;
  bool ok = file && data.size() >= sizeof info;
  if (ok) {
    std::memcpy(&info, data.data(), sizeof info);
    int16_t pw = info.header.previewWidth, ph = info.header.previewHeight;
    size_t previewBytes = (pw > 0 && ph > 0) ? size_t(pw) * size_t(ph) * 3 : 0;
    ok = pw >= 0 && ph >= 0 && info.header.width >= 0 && info.header.width <= kMaxWidth && info.header.height >= 0 &&
         data.size() >= sizeof info + previewBytes;
    if (ok) {
      std::memcpy(id, info.id, sizeof id);
      id[sizeof id - 1] = 0;
      state = info.state;
      header = info.header;
      // Texts from a file are terminated before anyone reads them as strings.
      header.name[sizeof header.name - 1] = 0;
      header.profile[sizeof header.profile - 1] = 0;
      header.userText[sizeof header.userText - 1] = 0;
      const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data()) + sizeof info;
      previewPixels.assign(p, p + previewBytes);
      previewBitmap.clear();
    }
  }
  if (!ok) {
    HVFlog::Instance().Write(DiskArray::LogChannel(), "ReadInfo: cannot read %.80s", path.c_str());
    state = kFailed;
    SetMessage("<Cannot read job info!>");
    return false;
  }
  ComputeGeometry();
  if (!checkOnly) {
    CheckPrintMode();
    MakePreview();
  }
  return true;
}

bool ReceivedJob::CreateFiles() {
  HVFlog& log = HVFlog::Instance();
  openForWriting_ = true;
  if (!CheckPrintMode()) {
    SetMessage("<Invalid print mode>");
    log.Write(DiskArray::LogChannel(), "CreateFiles: invalid print mode");
    return false;
  }
  MakeJobId(id);
  memberCount_ = array_.memberCount();
  dataMembers_ = array_.dataMembers();
  paritySlot_ = array_.paritySlot();
  EndReception();
  const uint8_t arrayState = array_.BeginDegradedReception();
  if (arrayState == DiskArray::kDegradedData || arrayState == DiskArray::kDegradedParity) {
    degradedReception_ = true;
    missingMember = array_.missingSlot();
  } else {
    missingMember = -1;
  }
  // A member already known to be missing counts as the one failure a parity array bears.
  int failures = missingMember >= 0 ? 1 : 0;
  if (header.width < 0 || header.width > kMaxWidth || header.height < 0 || memberCount_ == 0) {
    log.Write(DiskArray::LogChannel(), "CreateFiles: no array or invalid size %dx%d", header.width, header.height);
    failures = 2;
  }
  for (int i = 0; i < memberCount_ && failures < 2; ++i) {
    if (i == missingMember) continue;
    std::string path = array_.MemberFile(i, "receiving", id, ".data");
    platform::AppendFile& file = members_[i].file;
    if (path.empty() || !file.Open(path)) {
      log.Write(DiskArray::LogChannel(), "CreateFiles: fopen error (%d)", path.empty() ? ENOENT : file.Error());
      log.Write(DiskArray::LogChannel(), "FileName: %.100s", path.c_str());
      ++failures;
      missingMember = i;
      continue;
    }
    members_[i].position = 0;
  }
  if (failures > 1 || (failures == 1 && memberCount_ < 3)) {
    for (Member& m : members_) m.file.Close();
    RemoveReceivingFiles();
    state = kFailed;
    SetMessage("<Cannot create storage file>");
    log.Write(DiskArray::LogChannel(), "CreateFiles: cannot create storage file");
    return false;
  }

  ComputeGeometry();
  stripeLongest_ = 0;
  lineCount = 0;
  writeFailed_ = false;
  codedLineCapacity_ = DiskArray::RoundUp8(lineBufferSize_) + RunLengthCodec::kEncodeSlack + 8;
  lineBuffer_.reset(new uint8_t[codedLineCapacity_]);
  parityExtent_ = 0;
  if (paritySlot_ != 0) parityBuffer_.reset(new uint8_t[codedLineCapacity_]());
  // The indexes grow with the lines, so a size announced by the sender allocates nothing.
  lineIndex_.clear();
  parityIndex_.clear();

  state = kReceiving;
  MakePreview();
  return WriteInfo();
}

bool ReceivedJob::WriteLine(const uint8_t* const planes[kPlanes]) {
  if (!openForWriting_ || state != kReceiving) return false;
  uint8_t mask = 0;
  const size_t length = EncodeLine(planes, lineBuffer_.get(), mask);
  return AppendLine(lineBuffer_.get(), length, mask);
}

size_t ReceivedJob::EncodeLine(const uint8_t* const planes[kPlanes], uint8_t* out, uint8_t& mask) const {
  const size_t planeBytes = static_cast<size_t>(bytesPerPlaneLine) + 1;
  size_t length = 0;
  mask = 0;
  for (int p = 0; p < kPlanes; ++p) {
    const uint8_t* plane = planes[p];
    if (!plane || plane[0] == 0) continue;             // absent
    if (AllZero(plane + 1, planeBytes - 1)) continue;  // empty: not stored
    length += RunLengthCodec::Encode(plane, planeBytes, out + length);
    mask |= static_cast<uint8_t>(1u << p);
  }
  return length;
}

bool ReceivedJob::AppendLine(const uint8_t* record, size_t length, uint8_t mask) {
  if (!openForWriting_ || state != kReceiving) return false;
  if (length > lineBufferSize_) {
    // Not a record EncodeLine made: the parity block could not hold it.
    if (!writeFailed_)
      HVFlog::Instance().Write(DiskArray::LogChannel(), "WriteLine: record of %zu bytes refused", length);
    writeFailed_ = true;
    return false;
  }
  const int n = lineCount;
  const int m = n % dataMembers_;
  Member& member = members_[m];
  LineIndexRecord rec{};
  rec.position = member.position;
  rec.length = static_cast<int32_t>(length);
  rec.mask = mask;
  lineIndex_.push_back(rec);
  if (m != missingMember && length) {
    if (!member.file.Append(record, length)) {
      if (!writeFailed_)
        HVFlog::Instance().Write(DiskArray::LogChannel(), "WriteLine: write error (%d) on member %d",
                                 member.file.Error(), m + 1);
      writeFailed_ = true;
    }
  }
  // The missing member's position advances too: a rebuild appends the same records in
  // line order, so the line index stays right for the rebuilt file.
  member.position += static_cast<int64_t>(length);
  if (paritySlot_ != 0) {
    stripeLongest_ = std::max(stripeLongest_, static_cast<int>(length));
    if (paritySlot_ != missingMember) {
      // Records are zero-padded in the block: the part beyond the extent is a copy.
      uint8_t* block = parityBuffer_.get();
      const size_t common = std::min(length, parityExtent_);
      DiskArray::XorInto(block, record, common);
      if (length > parityExtent_) {
        std::memcpy(block + common, record + common, length - common);
        parityExtent_ = length;
      }
    }
    // A short last stripe counts the absent lines as empty records.
    if (m == dataMembers_ - 1 || n == header.height - 1) WriteParity();
  }
  ++lineCount;
  return !writeFailed_;
}

void ReceivedJob::WriteParity() {
  const size_t blockLength = DiskArray::RoundUp8(static_cast<size_t>(stripeLongest_));
  stripeLongest_ = 0;
  Member& parity = members_[paritySlot_];
  ParityIndexRecord rec{};
  rec.position = parity.position;
  rec.length = static_cast<int32_t>(blockLength);
  parityIndex_.push_back(rec);
  parity.position += static_cast<int64_t>(blockLength);
  if (paritySlot_ == missingMember || blockLength == 0) return;
  uint8_t* block = parityBuffer_.get();
  // A stripe's first record is copied into the block, not combined, so the block holds
  // this stripe up to its longest record; the padding after it is cleared here (what lies
  // further on is left from earlier stripes and is not written).
  if (blockLength > parityExtent_) std::memset(block + parityExtent_, 0, blockLength - parityExtent_);
  if (!parity.file.Append(block, blockLength)) {
    if (!writeFailed_)
      HVFlog::Instance().Write(DiskArray::LogChannel(), "WriteLine: write error (%d) on the parity member",
                               parity.file.Error());
    writeFailed_ = true;
  }
  parityExtent_ = 0;
}

bool ReceivedJob::WriteIndexFiles() {
  const size_t height = static_cast<size_t>(header.height);
  std::vector<uint8_t> parityFile;
  bool ok = true;
  for (int i = 0; i < memberCount_; ++i) {
    if (i == missingMember) continue;
    std::string path = array_.MemberFile(i, "data", id, ".index");
    bool written;
    if (paritySlot_ != 0 && i == paritySlot_) {
      // One record per line: the stripes' parity records, then zero records.
      parityFile.assign(height * sizeof(ParityIndexRecord), 0);
      std::memcpy(parityFile.data(), parityIndex_.data(),
                  std::min(parityIndex_.size(), height) * sizeof(ParityIndexRecord));
      written = platform::WriteWholeFile(path, parityFile.data(), parityFile.size(), nullptr, 0);
    } else {
      written = platform::WriteWholeFile(path, lineIndex_.data(), height * sizeof(LineIndexRecord), nullptr, 0);
    }
    if (!written) {
      HVFlog::Instance().Write(DiskArray::LogChannel(), "Finish: cannot write %.80s", path.c_str());
      ok = false;
    }
  }
  return ok;
}

bool ReceivedJob::MoveFiles() {
  bool ok = true;
  for (int i = 0; i < memberCount_; ++i) {
    if (i == missingMember) continue;
    const std::pair<const char*, const char*> moves[] = {{".data", "data"}, {".image", "source"}};
    for (const auto& [ext, folder] : moves) {
      std::string from = array_.MemberFile(i, "receiving", id, ext);
      std::string to = array_.MemberFile(i, folder, id, ext);
      if (!platform::MoveFile(from, to)) {
        HVFlog::Instance().Write(DiskArray::LogChannel(), "Finish: cannot move %.80s", from.c_str());
        ok = false;
      }
    }
  }
  return ok;
}

void ReceivedJob::RemoveReceivingFiles() {
  for (int i = 0; i < memberCount_; ++i) {
    for (const char* ext : {".data", ".image"}) {
      std::string path = array_.MemberFile(i, "receiving", id, ext);
      if (!path.empty()) platform::RemoveFile(path);
    }
  }
}

void ReceivedJob::Finish() {
  bool closed = true;
  for (int i = 0; i < kMembers; ++i) {
    Member& m = members_[i];
    m.map.Close();
    // Buffers still being written go out now; a write that failed after the last line
    // shows here.
    if (!m.file.Close()) {
      closed = false;
      HVFlog& log = HVFlog::Instance();
      if (!writeFailed_ && paritySlot_ != 0 && i == paritySlot_)
        log.Write(DiskArray::LogChannel(), "WriteLine: write error (%d) on the parity member", m.file.Error());
      else if (!writeFailed_)
        log.Write(DiskArray::LogChannel(), "WriteLine: write error (%d) on member %d", m.file.Error(), i + 1);
      writeFailed_ = true;
    }
  }
  if (openForWriting_) {
    bool ok = false;
    if (state == kFailed) {
      // Failed earlier (print mode, creation, or the sender); keep its message.
    } else if (writeFailed_ || !closed) {
      HVFlog::Instance().Write(DiskArray::LogChannel(), "Finish: storage file not written");
      Fail("<Cannot create storage file>");
    } else if (lineCount != header.height) {
      Fail("<Incomplete job!>");
    } else if (!WriteIndexFiles()) {
      Fail("<Error writing index file!>");
    } else {
      state = kComplete;
      if (!WriteInfo()) {
        state = kFailed;
        SetMessage("<Error writing info file!>");
      } else if (!MoveFiles()) {
        Fail("<Error writing info file!>");
      } else if (!FlushMembers(array_, memberCount_, missingMember)) {
        Fail("<Cannot create storage file>");
      } else {
        int64_t bytes = 0;
        for (int i = 0; i < memberCount_; ++i) {
          for (const auto& [folder, ext] : {std::pair{"data", ".index"}, {"data", ".data"}, {"source", ".image"}}) {
            std::string path = array_.MemberFile(i, folder, id, ext);
            int64_t size = path.empty() ? -1 : platform::FileSize(path);
            if (size > 0) bytes += size;
          }
        }
        totalSizeMiB = static_cast<float>(static_cast<double>(bytes) / 1024 / 1024);
        ok = true;
      }
    }
    if (!ok && id[0]) {
      state = kFailed;
      JobFiles::Delete(id, array_);
      // Nothing of a failed reception is kept: its files in "receiving" go now rather
      // than at the next start.
      RemoveReceivingFiles();
    }
    openForWriting_ = false;
  }
  EndReception();
  FreeBuffers();
}
