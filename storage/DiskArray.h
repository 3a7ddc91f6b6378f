#pragma once
// The disk array: job files striped line by line over one to five data volumes
// ("members"), each holding "X:\Brevant" with the same folders and file names, plus a
// dedicated parity member (the last) when there are three or more.
//
// Members are recognised by the marker "X:\Brevant\DivIvi" ("<member number> <count>").
// Line n of a job lives on data member n mod D; with parity, lines sD .. sD+D-1 form
// stripe s, whose parity block (the exclusive-or of the stripe's records, each zero-padded
// to the longest rounded up to 8 bytes) is appended to the parity member's ".data".
//
// Threads: Start runs on the boot thread; the rebuild thread writes the descriptor while
// every other thread reads it without locks, so each field is a single atomic word.
#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "framework/platform/Thread.h"
#include "storage/ArrayHost.h"

class ReceivedJob;

class DiskArray {
 public:
  static constexpr int kSlots = 8;       // member letter slots
  static constexpr int kMaxMembers = 5;  // members of one array
  static constexpr int kMaxCandidates = 8;

  enum State : uint8_t {
    kFailure = 0,         // "Failure"
    kReady = 1,           // "Ready"
    kDegradedData = 2,    // "Degraded data": a data member is missing
    kDegradedParity = 3,  // "Degraded parity": the parity member is missing
    kMaintenance = 4,     // "Rebuilding ...": a database maintenance run is busy
  };
  enum Phase : uint8_t { kPhaseNone = 0, kPhaseAnalysing = 1, kPhaseProcessing = 2, kPhaseSyncing = 3 };

  // Operator messages.
  static constexpr int kMessageRaid0Failure = 301;
  static constexpr int kMessageRaid4Failure = 310;
  static constexpr int kMessageDiskFailure = 311;

  // An array of its own on the current volume map (platform::SetVolumeRoot); `host` must
  // outlive it.
  explicit DiskArray(ArrayHost& host);
  ~DiskArray();  // stops a running rebuild (it starts again at the next start)
  DiskArray(const DiskArray&) = delete;
  DiskArray& operator=(const DiskArray&) = delete;

  // Discovery, configuration and degraded handling at boot (boot thread). Starts the
  // rebuild thread when a replacement volume is present.
  void Start();
  // The array as its markers describe it, for reading only (a service tool beside the
  // running program): nothing is created, repaired, cleaned or rebuilt, no message is
  // raised. A missing member that parity covers leaves the array degraded. False (state
  // "Failure") when no array is found or too many members are missing.
  bool Attach();
  // One rebuild pass; true when nothing was left to rebuild (rebuild thread).
  bool RebuildPass();
  // Waits until a rebuild thread started by Start has ended.
  void WaitForRebuild();
  // Asks a running rebuild to stop after the stripe it is on and waits for it. The new
  // member keeps no marker, so the next start rebuilds it again.
  void StopRebuild();

  // Flushes the file system of volume `letter` to its device; a volume that cannot be
  // opened is skipped (false).
  static bool FlushVolume(char letter);
  // Flushes the volumes `letters[0..count)` to their devices together: each file system
  // once, however many of the volumes lie on it, and different file systems at the same
  // time. flushed[i] tells whether volume letters[i] is flushed (false for a letter 0, a
  // volume that cannot be opened or a file system whose flush failed). Returns the number
  // of file systems flushed.
  static int FlushVolumes(const char* letters, int count, bool* flushed);
  // Total and free space of the array in MiB, from the available members' volumes.
  void Capacity(double& totalMiB, double& freeMiB) const;
  // The space of one available member's volume.
  struct MemberSpace {
    int slot = 0;
    uint64_t device = 0;  // its file system; 0 = unknown (counted as a file system of its own)
    uint64_t totalBytes = 0, freeBytes = 0;
  };
  // Capacity's arithmetic for an array of `members` members whose parity member is
  // `paritySlot` (0 = none). Each file system counts once, however many members it holds:
  // capacity = the file systems, less one for a parity member that shares its file system
  // with no data member, times the smallest file system's total; free = capacity less the
  // space used on each file system. With every member on a disk of its own this is the
  // members, less the parity one, times the smallest member.
  static void CapacityOf(const MemberSpace* space, int count, int members, int paritySlot, double& totalMiB,
                         double& freeMiB);

  // --- descriptor (lock-free reads from any thread) ---
  uint8_t state() const { return state_.load(std::memory_order_acquire); }
  void SetState(uint8_t s) { state_.store(s, std::memory_order_release); }
  // The state the members are in: the state, or while a maintenance run shows state 4
  // the state it had before (a degraded array stays degraded underneath). Whatever
  // depends on a missing member goes by this.
  uint8_t memberState() const {
    uint8_t s = state();
    return s == kMaintenance ? stateBeforeMaintenance_.load(std::memory_order_acquire) : s;
  }
  const char* StateName() const;
  int memberCount() const { return members_.load(std::memory_order_acquire); }       // N
  int availableCount() const { return available_.load(std::memory_order_acquire); }
  int dataMembers() const { return dataMembers_.load(std::memory_order_acquire); }   // D
  int paritySlot() const { return paritySlot_.load(std::memory_order_acquire); }     // P, 0 = none
  bool hasParity() const { return paritySlot() != 0; }
  int missingSlot() const { return missingSlot_.load(std::memory_order_acquire); }   // -1 none
  int missingPhysicalSlot() const { return missingPhysical_.load(std::memory_order_acquire); }
  char Letter(int slot) const;  // 0 when the slot has no member
  int newVolumeCount() const { return newCount_.load(std::memory_order_acquire); }
  char NewVolumeLetter(int i) const;
  bool PhysicalSlotFound(int j) const;

  // Member lookups.
  int DataMemberOf(int64_t line) const { return static_cast<int>(line % dataMembers()); }
  int64_t StripeOf(int64_t line) const { return line / dataMembers(); }
  // The slot shared files (job information, line index, layouts) are read from: slot 0,
  // or the next slot with a letter when slot 0 has none or is the member being rebuilt
  // (which gets those files only at the end of the rebuild).
  int SharedSlot() const;

  // Native path of "X:\Brevant\<folder>\<name><ext>" on member `slot` ("" without a letter).
  std::string MemberFile(int slot, const char* folder, const char* name, const char* ext) const;
  static std::string VolumeFile(char letter, const char* folder, const char* name, const char* ext);

  // --- database maintenance (the maintenance thread) ---
  // State 4 for a maintenance run, the state before it kept underneath; the progress is
  // cleared. False (nothing changed) when the array failed, is being rebuilt or a
  // maintenance run is busy already.
  bool BeginMaintenance();
  // The state before BeginMaintenance comes back (Ready for a healthy array); the
  // progress keeps its last figures. Nothing outside a maintenance run.
  void EndMaintenance();
  // Progress of the run: its phase text (a static text), then done of total steps.
  void SetMaintenanceProgress(const char* text, int total) { SetPhase(kPhaseNone, text, total); }
  void SetMaintenanceDone(int done) { done_.store(done, std::memory_order_release); }

  // --- rebuild progress (written by the rebuild thread; the maintenance run's too) ---
  bool rebuilding() const { return rebuilding_.load(std::memory_order_acquire); }
  uint8_t rebuildPhase() const { return phase_.load(std::memory_order_acquire); }
  int rebuildTotal() const { return total_.load(std::memory_order_acquire); }
  int rebuildDone() const { return done_.load(std::memory_order_acquire); }
  const char* rebuildText() const { return phaseText_.load(std::memory_order_acquire); }

  // Receptions that leave the missing member out (started while degraded). The rebuild
  // waits for them to end before its last pass, so that no job is left without its file
  // on the new member. BeginReception returns the state the reception must go by.
  uint8_t BeginDegradedReception();
  void EndDegradedReception() { degradedReceptions_.fetch_sub(1); }

  // Parity arithmetic shared by reception, degraded reads and the rebuild.
  static size_t RoundUp8(size_t n) { return (n + 7) & ~size_t(7); }
  // dst[0..bytes) ^= src[0..bytes), 64 bits at a time.
  static void XorInto(uint8_t* dst, const uint8_t* src, size_t bytes);

  // The "Brevant" log channel.
  static int LogChannel();

 private:
  void Reset();
  void DiscoverPhysicalDisks();
  // Reads the markers; unless `readOnly`, member folders of the embedded edition are
  // made and damaged markers deleted.
  int ScanVolumes(bool embedded, bool readOnly);
  int CreateArray(bool embedded);
  void HandleDegraded(bool embedded, bool& startRebuild);
  void CleanReceiving();
  static void MakeMemberFolders(char letter);
  static bool WriteMarker(char letter, int member, int count);
  // The rebuild thread: passes at background priority until nothing is left, then the
  // new member's marker, state 1 and panel command 48.
  void RebuildThread();
  bool RebuildJob(const char* id, int target, ReceivedJob& job);
  // Copies the index, information and layout files that member `target` lacks from member
  // `source`, then has the queue lists saved (rebuild thread).
  void SyncSharedFiles(int source, int target);
  void SetPhase(uint8_t phase, const char* text, int total);

  ArrayHost& host_;
  std::atomic<uint8_t> state_{kFailure};
  std::atomic<uint8_t> stateBeforeMaintenance_{kReady};
  std::atomic<int> members_{0};
  std::atomic<char> letters_[kSlots];
  std::atomic<int> available_{0};
  std::atomic<int> dataMembers_{1};
  std::atomic<int> paritySlot_{0};
  std::atomic<char> newLetters_[kSlots];
  std::atomic<int> newCount_{0};
  std::atomic<int> missingSlot_{-1};
  std::atomic<int> missingPhysical_{-1};
  std::atomic<bool> physicalFound_[kSlots];

  std::atomic<bool> rebuilding_{false};
  std::atomic<bool> stopRebuild_{false};
  std::atomic<int> degradedReceptions_{0};
  std::atomic<uint8_t> phase_{kPhaseNone};
  std::atomic<int> total_{0};
  std::atomic<int> done_{0};
  std::atomic<const char*> phaseText_{""};

  platform::Thread rebuildThread_;
  // Jobs the rebuild could not restore (rebuild thread only); later passes skip them.
  std::set<std::string> failedJobs_;
};
