/*
 * Manages the array of volumes, each holding a "Brevant" folder with a marker file that gives its
 * member number and the member count. Start scans the drive letters, creates an array when no
 * valid marker is found, counts the members present and either declares the array ready, degraded
 * or failed, possibly handing a new volume to the missing member and starting the rebuild thread.
 * Attach repeats the scan read-only and only computes the state. With fewer than three members all
 * of them hold data; from three on, the last slot is parity. The file also builds member paths,
 * flushes volumes, XORs parity blocks, computes usable capacity and switches the maintenance
 * state.
 */
#include "storage/DiskArray.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/core/HVFlog.h"
#include "framework/platform/Durability.h"
#include "framework/platform/Files.h"
#include "framework/platform/Volumes.h"

namespace {

// The marker holds "member count", written by WriteMarker and parsed by ScanVolumes.
constexpr const char* kMarker = "DivIvi";
constexpr const char* kFolders[] = {"data", "source", "layout", "receiving"};

// Physical disk positions of the two machine variants: identifiers starting with "5" are
// looked up in list A, the others in list B; the position in the list is the disk slot.
constexpr const char* kPhysicalA[] = {"5&E0C38A7&0&0.0.0", "5&36ED5209&0&1.0.0", "5&E0C38A7&0&0.1.0",
                                      "5&36ED5209&0&1.1.0", "5&20A8BC83&0&0.0.0", "5&33626D28&0&1.0.0"};
constexpr const char* kPhysicalB[] = {"4&1DFE505E&0&040000", "4&1DFE505E&0&030000", "4&1DFE505E&0&020000",
                                      "4&1DFE505E&0&010000", "4&1DFE505E&0&000000"};

std::string BrevantFolder(char letter) { return platform::NativePath(std::string(1, letter) + ":\\Brevant"); }

}  // namespace

DiskArray::DiskArray(ArrayHost& host) : host_(host) { Reset(); }

DiskArray::~DiskArray() { StopRebuild(); }

// The state before any scan: no members, a failed array, no missing slot and no rebuild phase.
void DiskArray::Reset() {
  state_ = kFailure;
  members_ = 0;
  available_ = 0;
  dataMembers_ = 1;
  paritySlot_ = 0;
  newCount_ = 0;
  missingSlot_ = -1;
  missingPhysical_ = -1;
  for (int i = 0; i < kSlots; ++i) {
    letters_[i] = 0;
    newLetters_[i] = 0;
    physicalFound_[i] = false;
  }
  phase_ = kPhaseNone;
  total_ = 0;
  done_ = 0;
  phaseText_ = "";
}

int DiskArray::LogChannel() {
  // The channel is registered once, on the first call.
  static const int channel = HVFlog::Instance().AddChannel("Brevant");
  return channel;
}

const char* DiskArray::StateName() const {
  switch (state()) {
    case kFailure: return "Failure";
    case kReady: return "Ready";
    case kDegradedData: return "Degraded data";
    case kDegradedParity: return "Degraded parity";
    case kMaintenance: return "Rebuilding ...";
  }
  // Reached only for a state value outside the enumeration.
  return "Failure";
}

char DiskArray::Letter(int slot) const {
  if (slot < 0 || slot >= kSlots) return 0;
  return letters_[slot].load(std::memory_order_acquire);
}

char DiskArray::NewVolumeLetter(int i) const {
  if (i < 0 || i >= kSlots) return 0;
  return newLetters_[i].load(std::memory_order_acquire);
}

bool DiskArray::PhysicalSlotFound(int j) const {
  return j >= 0 && j < kSlots && physicalFound_[j].load(std::memory_order_acquire);
}

// The missing slot is skipped even after HandleDegraded has given it a new volume; 0 when no other
// slot has a letter.
int DiskArray::SharedSlot() const {
  const int missing = missingSlot();
  for (int i = 0; i < kSlots; ++i)
    if (Letter(i) && i != missing) return i;
  return 0;
}

std::string DiskArray::VolumeFile(char letter, const char* folder, const char* name, const char* ext) {
  // Names are job and layout ids; one that could leave its folder is refused.
  if (!letter || !name || name[0] == '.' || std::strpbrk(name, "/\\:")) return std::string();
  std::string p(1, letter);
  p += ":\\Brevant\\";
  if (folder && *folder) {
    p += folder;
    p += '\\';
  }
  p += name;
  p += ext;
  return platform::NativePath(p);
}

std::string DiskArray::MemberFile(int slot, const char* folder, const char* name, const char* ext) const {
  return VolumeFile(Letter(slot), folder, name, ext);
}

bool DiskArray::FlushVolume(char letter) { return letter && platform::FlushVolume(letter); }

// Slots without a letter are not passed on and report false; index maps each slot to its position
// in folders and thus in errors. The result is what SyncFileSystems returns.
int DiskArray::FlushVolumes(const char* letters, int count, bool* flushed) {
  std::vector<std::string> folders;
  std::vector<int> index(static_cast<size_t>(std::max(count, 0)), -1);
  for (int i = 0; i < count; ++i) {
    if (!letters[i]) continue;
    index[static_cast<size_t>(i)] = static_cast<int>(folders.size());
    folders.push_back(platform::VolumePath(letters[i]));
  }
  std::vector<int> errors;
  const int systems = platform::SyncFileSystems(folders, errors);
  for (int i = 0; i < count; ++i) {
    const int k = index[static_cast<size_t>(i)];
    flushed[i] = k >= 0 && errors[static_cast<size_t>(k)] == 0;
  }
  return systems;
}

// For 100 bytes, three 32-byte steps cover 96 and the last 4 are XORed one byte at a time.
void DiskArray::XorInto(uint8_t* dst, const uint8_t* src, size_t bytes) {
  // 32 bytes a step: vector code on any x86-64 (and plain 64-bit steps elsewhere).
  typedef uint64_t Block __attribute__((vector_size(32)));
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    Block a, b;
    // Copying through memcpy lets dst and src have any alignment.
    std::memcpy(&a, dst + i, 32);
    std::memcpy(&b, src + i, 32);
    a ^= b;
    std::memcpy(dst + i, &a, 32);
  }
  for (; i < bytes; ++i) dst[i] ^= src[i];
}

void DiskArray::MakeMemberFolders(char letter) {
  for (const char* f : kFolders) platform::MakeDirs(platform::JoinPath(BrevantFolder(letter), f));
}

bool DiskArray::WriteMarker(char letter, int member, int count) {
  char text[32];
  // For example "2 3": member 2 of an array of 3.
  int n = std::snprintf(text, sizeof text, "%d %d", member, count);
  std::string path = platform::JoinPath(BrevantFolder(letter), kMarker);
  return platform::WriteWholeFile(path, text, static_cast<size_t>(n));
}

void DiskArray::DiscoverPhysicalDisks() {
  int network = HVFlog::Instance().AddChannel("Network");
  for (const std::string& id : host_.PhysicalDiskIds()) {
    HVFlog::Instance().Write(network, "PNPdeviceID=%s", id.c_str());
    // Only the part after the last slash or backslash is compared with the tables.
    size_t cut = id.find_last_of("\\/");
    std::string tail = cut == std::string::npos ? id : id.substr(cut + 1);
    if (!tail.empty() && tail[0] == '5') {
      for (size_t j = 0; j < std::size(kPhysicalA); ++j)
        if (tail == kPhysicalA[j]) physicalFound_[j] = true;
    } else {
      for (size_t j = 0; j < std::size(kPhysicalB); ++j)
        if (tail == kPhysicalB[j]) physicalFound_[j] = true;
    }
  }
}

int DiskArray::ScanVolumes(bool embedded, bool readOnly) {
  int candidates = 0;
  int newCount = 0;
  // The scan stops once kMaxCandidates volumes with a "Brevant" folder have been seen.
  for (char c = embedded ? 'D' : 'C'; c <= 'Z' && candidates < kMaxCandidates; ++c) {
    std::string base = BrevantFolder(c);
    // Creating "X:\Brevant" fails for letters without a volume; only a volume that
    // exists may get one (MakeDirs would otherwise create the volume folder itself).
    if (embedded && !readOnly && platform::VolumeExists(c)) platform::MakeDirs(base);
    if (!platform::IsDirectory(base)) continue;
    ++candidates;
    std::string marker = platform::JoinPath(base, kMarker);
    std::string text;
    if (!platform::FileExists(marker)) {
      // A folder without a marker makes the volume a new one, collected in letter order for
      // HandleDegraded.
      newLetters_[newCount++] = c;
      continue;
    }
    if (!platform::ReadFile(marker, text)) {
      HVFlog::Instance().Write(LogChannel(), "Array marker of disk [%c] cannot be read", c);
      continue;
    }
    int m = 0, count = -1;
    // A repeated member number keeps the later letter, and members_ takes the count of the last
    // valid marker read.
    if (std::sscanf(text.c_str(), "%d %d", &m, &count) == 2 && m >= 1 && m <= kSlots && count >= 0 &&
        count <= kMaxMembers) {
      letters_[m - 1] = c;
      members_ = count;
    } else {
      // A damaged marker: the volume gives no member in this run and is new at the next.
      if (readOnly) continue;
      HVFlog::Instance().Write(LogChannel(), "Invalid array marker on disk [%c] deleted", c);
      platform::RemoveFile(marker);
    }
  }
  newCount_ = newCount;
  return candidates;
}

int DiskArray::CreateArray(bool embedded) {
  HVFlog& log = HVFlog::Instance();
  int candidates = 0;
  // A first pass only counts the volumes that have a "Brevant" folder.
  for (char c = embedded ? 'D' : 'C'; c <= 'Z' && candidates < kMaxCandidates; ++c)
    if (platform::IsDirectory(BrevantFolder(c))) ++candidates;
  log.Write(LogChannel(), "Creating the disks array");
  log.Write(LogChannel(), "..Total physical disks found: %d", candidates);
  // An array has at most five members; further volumes stay unmarked (new volumes).
  const int count = std::min(candidates, kMaxMembers);
  for (int i = 0; i < kSlots; ++i) letters_[i] = 0;
  int k = 0, seen = 0;
  // Members are numbered in letter order; a volume whose marker cannot be written gets no slot, so
  // k may end below count and Start then finds the remaining slots missing.
  for (char c = embedded ? 'D' : 'C'; c <= 'Z' && seen < kMaxCandidates && seen < count; ++c) {
    if (!platform::IsDirectory(BrevantFolder(c))) continue;
    ++seen;
    MakeMemberFolders(c);
    if (WriteMarker(c, k + 1, count)) {
      log.Write(LogChannel(), "..Disk [%c] => Index [%d]", c, k + 1);
      letters_[k] = c;
      ++k;
    } else {
      log.Write(LogChannel(), "..Disk [%c]: cannot write the array marker", c);
    }
  }
  for (int i = 0; i < kSlots; ++i) newLetters_[i] = 0;
  newCount_ = 0;
  members_ = count;
  log.Write(LogChannel(), "..Array configuration completed: %d", count);
  return k;
}

void DiskArray::Start() {
  StopRebuild();
  Reset();
  HVFlog& log = HVFlog::Instance();
  const bool embedded = host_.IsEmbedded();
  if (embedded) DiscoverPhysicalDisks();
  ScanVolumes(embedded, false);
  // A valid marker with a count of 0 also leads to a new array.
  if (members_ == 0) CreateArray(embedded);

  // Members are counted from the slots, so that a repeated member number or a member
  // number beyond the count cannot make a missing member look present.
  const int n = members_;
  int available = 0;
  for (int i = 0; i < n; ++i)
    if (letters_[i]) ++available;
  available_ = available;
  log.Write(LogChannel(), "Array disk available/configured [%d/%d]", available, n);

  bool startRebuild = false;
  if (n == 0) {
    log.Write(LogChannel(), "No array disk found");
    state_ = kFailure;
    host_.RaiseMessage(kMessageRaid0Failure, 0);
  } else if (available < n) {
    log.Write(LogChannel(), "Array degraded!");
    HandleDegraded(embedded, startRebuild);
  } else {
    state_ = kReady;
  }
  // One member gives 1 data member and parity slot 0, two give 2 and 0, and four give 3 data
  // members with parity in slot 3.
  dataMembers_ = n < 3 ? std::max(n, 1) : n - 1;
  paritySlot_ = n >= 3 ? n - 1 : 0;

  // Clean-up first: the rebuild writes its files in "receiving".
  CleanReceiving();
  if (startRebuild) {
    rebuilding_ = true;
    // If the thread cannot start, rebuilding_ is cleared and the array keeps its degraded state.
    if (!rebuildThread_.Start("ArrayRebuild", platform::Priority::Idle, [this] { RebuildThread(); })) {
      rebuilding_ = false;
      log.Write(LogChannel(), "Rebuild thread cannot be started");
    }
  }
}

// Unlike Start, this changes no file and raises no message; it returns false when the array cannot
// be used.
bool DiskArray::Attach() {
  StopRebuild();
  Reset();
  ScanVolumes(host_.IsEmbedded(), true);
  const int n = members_;
  int available = 0, missing = -1;
  for (int i = 0; i < n; ++i) {
    if (letters_[i]) ++available;
    else if (missing < 0) missing = i;
  }
  available_ = available;
  dataMembers_ = n < 3 ? std::max(n, 1) : n - 1;
  paritySlot_ = n >= 3 ? n - 1 : 0;
  // Fewer than three members tolerate no missing member; from three on, at most one may be
  // missing.
  if (n == 0 || (available < n && (n < 3 || n - available >= 2))) {
    state_ = kFailure;
    return false;
  }
  missingSlot_ = missing;
  // With four members and slot 3 missing the parity is degraded; any other missing slot degrades
  // the data.
  state_ = available == n ? kReady : missing == n - 1 ? kDegradedParity : kDegradedData;
  return true;
}

void DiskArray::HandleDegraded(bool embedded, bool& startRebuild) {
  const int n = members_;
  const int available = available_;
  if (n < 3) {
    state_ = kFailure;
    host_.RaiseMessage(kMessageRaid0Failure, 0);
    return;
  }
  if (n - available >= 2) {
    state_ = kFailure;
    host_.RaiseMessage(kMessageRaid4Failure, 0);
    return;
  }
  int missing = -1, physical = -1;
  for (int i = 0; i < n; ++i) {
    // missing is the first empty slot; physical is the last slot whose physical disk was not
    // found, or -1.
    if (!letters_[i] && missing < 0) missing = i;
    if (!physicalFound_[i]) physical = i;
  }
  missingSlot_ = missing;
  missingPhysical_ = physical;
  state_ = missing == n - 1 ? kDegradedParity : kDegradedData;
  if (newCount_ == 0) {
    // The operator message names the physical disk slot on the embedded edition and the member
    // slot otherwise, counting from 1.
    host_.RaiseMessage(kMessageDiskFailure, embedded ? physical + 1 : missing + 1);
    return;
  }
  // The first new volume takes the missing member's slot, so Letter(missing) returns it from now
  // on.
  char letter = newLetters_[0];
  letters_[missing] = letter;
  MakeMemberFolders(letter);
  startRebuild = true;
}

void DiskArray::CleanReceiving() {
  const int n = members_;
  for (int i = 0; i < n; ++i) {
    char letter = Letter(i);
    if (!letter) continue;
    std::string folder = platform::JoinPath(BrevantFolder(letter), "receiving");
    // Only files are removed; subfolders of "receiving" stay.
    for (const platform::DirEntry& e : platform::ListDir(folder, "*"))
      if (!e.is_dir) platform::RemoveFile(platform::JoinPath(folder, e.name));
  }
}

void DiskArray::WaitForRebuild() {
  if (rebuildThread_.Joinable()) rebuildThread_.Join();
}

uint8_t DiskArray::BeginDegradedReception() {
  // Counted before the state is read: the rebuild sets the state first and then waits
  // for the count, so a reception either sees the new state or is waited for.
  degradedReceptions_.fetch_add(1);
  const uint8_t s = memberState();
  // A reception that finds no degraded state takes its count back, so only degraded receptions
  // stay counted.
  if (s != kDegradedData && s != kDegradedParity) degradedReceptions_.fetch_sub(1);
  return s;
}

void DiskArray::StopRebuild() {
  stopRebuild_ = true;
  WaitForRebuild();
  // Cleared after the join, so a rebuild started later does not see the stop request.
  stopRebuild_ = false;
}

void DiskArray::Capacity(double& totalMiB, double& freeMiB) const {
  const int n = memberCount();
  std::vector<MemberSpace> space;
  for (int i = 0; i < n && i < kSlots; ++i) {
    MemberSpace m;
    m.slot = i;
    // Members without a letter or whose space cannot be read are left out of the calculation.
    if (!Letter(i) || !platform::VolumeSpace(Letter(i), m.freeBytes, m.totalBytes)) continue;
    m.device = platform::VolumeDevice(Letter(i));
    space.push_back(m);
  }
  CapacityOf(space.data(), static_cast<int>(space.size()), n, paritySlot(), totalMiB, freeMiB);
}

void DiskArray::CapacityOf(const MemberSpace* space, int count, int members, int paritySlot, double& totalMiB,
                           double& freeMiB) {
  // One entry per file system: members on the same one share its total and its use.
  struct FileSystem {
    uint64_t device, totalBytes, usedBytes;
    bool data;  // holds a data member
  };
  std::vector<FileSystem> systems;
  bool parityAlone = members > 2;  // the parity member's space holds no data
  int parityDevice = -1;
  for (int i = 0; i < count; ++i) {
    const MemberSpace& m = space[i];
    size_t k = 0;  // an unknown file system is one of its own
    while (k < systems.size() && (m.device == 0 || systems[k].device != m.device)) ++k;
    if (k == systems.size())
      systems.push_back({m.device, m.totalBytes, m.totalBytes - std::min(m.freeBytes, m.totalBytes), false});
    const bool parity = members > 2 && m.slot == paritySlot;
    if (parity) parityDevice = static_cast<int>(k);
    else systems[k].data = true;
  }
  // Parity that shares a file system with a data member still leaves that file system usable.
  if (parityDevice >= 0 && systems[static_cast<size_t>(parityDevice)].data) parityAlone = false;
  uint64_t smallest = 0, used = 0;
  for (size_t k = 0; k < systems.size(); ++k) {
    smallest = k == 0 ? systems[k].totalBytes : std::min(smallest, systems[k].totalBytes);
    used += systems[k].usedBytes;
  }
  const int usable = static_cast<int>(systems.size()) - (parityAlone ? 1 : 0);
  // Four members on four 100 GiB file systems with parity alone give 3 × 100 = 300 GiB.
  const double capacity = usable > 0 ? static_cast<double>(usable) * static_cast<double>(smallest) : 0.0;
  const double freeSpace = std::max(0.0, capacity - static_cast<double>(used));
  totalMiB = capacity / 1024 / 1024;
  freeMiB = freeSpace / 1024 / 1024;
}

bool DiskArray::BeginMaintenance() {
  uint8_t s = state();
  if (s == kFailure || s == kMaintenance || rebuilding()) return false;
  // Stored before the switch so EndMaintenance can restore it; the exchange fails if the state
  // changed since it was read.
  stateBeforeMaintenance_.store(s, std::memory_order_release);
  if (!state_.compare_exchange_strong(s, kMaintenance, std::memory_order_acq_rel)) return false;
  SetPhase(kPhaseNone, "", 0);
  return true;
}

void DiskArray::EndMaintenance() {
  // The progress stays as the run left it (it is only shown in state 4).
  uint8_t s = kMaintenance;
  // Restores the earlier state only if the array is still in maintenance.
  state_.compare_exchange_strong(s, stateBeforeMaintenance_.load(std::memory_order_acquire),
                                 std::memory_order_acq_rel);
}

void DiskArray::SetPhase(uint8_t phase, const char* text, int total) {
  done_ = 0;
  total_ = total;
  phaseText_ = text;
  phase_ = phase;
}
