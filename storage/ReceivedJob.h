#pragma once
// One stored image while it is received, checked, rebuilt or read for printing.
//
// Reception (one data-port connection): Init, CreateFiles at the first line, WriteLine per
// line, Finish at the end. Each line's present, non-empty planes are run-length coded into
// one line record that is appended to the ".data" file of member line mod D; with parity
// the stripe's parity block goes to the parity member. Only one line per member is held
// in memory.
//
// Reading (print engine, rebuild, queue checks): Init with the id, OpenForReading, then
// ReadLine from any number of threads as long as each uses its own slots; Finish.
// The ".data" files are mapped read-only so that line records are copied without system
// calls; a line of a missing data member is rebuilt from the others and the parity.
//
// A ReceivedJob belongs to one thread at a time (except ReadLine, see above).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/platform/AppendFile.h"
#include "framework/platform/Files.h"
#include "storage/DiskArray.h"
#include "storage/JobFormat.h"
#include "storage/JobHeader.h"
#include "storage/PrintModeTable.h"

class ReceivedJob {
 public:
  static constexpr int kPlanes = 8;
  static constexpr int kMembers = DiskArray::kSlots;
  static constexpr int kSlots = 32;     // slots of the print pipeline
  static constexpr int kMaxTiles = 64;  // tiles per slot
  static constexpr size_t kMessageSize = 46;
  // Widest image stored (pixels): 16 MiB per plane line at two bits per pixel.
  static constexpr int32_t kMaxWidth = 1 << 26;

  enum State : uint8_t { kNew = 0, kReceiving = 1, kComplete = 3, kFailed = 4 };

  // A job on `array`, matched against the print modes of `modes` (reception, and reading
  // with the print mode checked); both must outlive it. Reads that only check the files
  // (the array's rebuild) need no print modes: `modes` null, and no mode ever matches.
  ReceivedJob(DiskArray& array, const PrintModeTable* modes);
  ~ReceivedJob();  // closes files and mappings (a job still being written stays in "receiving")
  ReceivedJob(const ReceivedJob&) = delete;
  ReceivedJob& operator=(const ReceivedJob&) = delete;

  // Clears every field; with an id, reads the job information from "source".
  void Init(const char* jobId, bool checkOnly);
  // First line of a reception: checks the print mode, makes the id and creates the files
  // in "receiving" on every member. False: state 4 with the message set.
  bool CreateFiles();
  // Stores one line. planes[p] is a presence byte (1 = present) followed by
  // bytesPerPlaneLine bytes; null means absent. False when a member's file could not be
  // written (the job then fails at Finish).
  bool WriteLine(const uint8_t* const planes[kPlanes]);
  // WriteLine in two stages, so that lines can be coded on several threads while one
  // thread stores them in order (between CreateFiles and Finish):
  // Bytes the destination of EncodeLine must hold.
  size_t CodedLineCapacity() const { return codedLineCapacity_; }
  // Codes the present, non-empty planes of one line into `out` (CodedLineCapacity bytes):
  // the line record; returns its length and sets `mask` (bit p = plane p stored). Reads
  // only the line geometry: any thread, any number at once.
  size_t EncodeLine(const uint8_t* const planes[kPlanes], uint8_t* out, uint8_t& mask) const;
  // Stores the coded record of the next line (line index, member file, parity); lines
  // come in order, from one thread at a time. Result as WriteLine.
  bool AppendLine(const uint8_t* record, size_t length, uint8_t mask);
  // End of reception (index files, moves, flushes) or of reading; frees the buffers.
  void Finish();
  // Writes "receiving\<id>.image" on every member but the missing one.
  bool WriteInfo();
  // Reads a job information file; unless checkOnly, checks the print mode and makes the
  // preview.
  bool ReadInfo(const std::string& path, bool checkOnly);
  // Finds the printer's print mode for the header (first match); false: state 4.
  bool CheckPrintMode();
  // Preview pixels of one random colour when none were received, and the preview bitmap.
  void MakePreview();
  // Frees the preview pixels and bitmap (a failed reception that only its queue record,
  // with a preview of its own, still shows). The header keeps the preview size.
  void DropPreview();
  // Maps the members' ".data" files and reads the line and parity indexes.
  bool OpenForReading();
  // Line `line` decoded into the buffer of (slot, tile): 8 plane pointers, each to a
  // presence byte and the plane line; absent planes point at a shared empty plane. Valid
  // until the same slot and tile are read again. Threads must not share a slot. The bytes
  // of a present plane are the slot's own: the reader may change them in place.
  const uint8_t* const* ReadLine(int line, int slot, int tile);
  // Every member slot below N has "data\<id>.data".
  bool AllDataPresent() const;

  // --- line records (rebuild) ---
  // The stored record of `line` from its member's mapping; false when that member is the
  // missing one or the record lies outside its file.
  bool RecordOf(int64_t line, const uint8_t*& data, int32_t& length) const;
  // Rebuilds the record of `line` from the stripe's other records and its parity block
  // into `out` (capacity bytes plus 8); returns its length or -1.
  long ReconstructRecord(int64_t line, uint8_t* out, size_t capacity) const;
  const LineIndexRecord* lineIndex() const { return lineIndex_.data(); }
  size_t lineBufferSize() const { return lineBufferSize_; }

  // Sets the failure text (keys in angle brackets are translated when shown).
  void SetMessage(const char* text);

  // --- fields ---
  JobHeader header;
  std::vector<uint8_t> previewPixels;  // previewWidth x previewHeight x (red, green, blue)
  std::vector<uint8_t> previewBitmap;  // the same pixels as blue, green, red, 255
  double widthMm = 0, heightMm = 0;
  int pixelsPerByte = 4, bitsPerPixel = 2;
  PrintModeEntry printMode{};
  uint8_t state = kNew;
  char message[kMessageSize] = {};
  char id[kJobIdSize] = {};
  int missingMember = -1;  // slot without a file (degraded array, failed create or map)
  int bytesPerPlaneLine = 0;
  int lineCount = 0;       // lines written so far
  float totalSizeMiB = 0;

 private:
  struct Member {
    platform::AppendFile file;  // "receiving\<id>.data" during reception
    int64_t position = 0;       // write position
    platform::FileMapping map;  // read-only mapping of "data\<id>.data"
  };
  struct SlotBuffers {
    std::unique_ptr<uint8_t[]> tiles[kMaxTiles];  // decoded planes, allocated on first use
    const uint8_t* planes[kMaxTiles][kPlanes];
    std::unique_ptr<uint8_t[]> scratch;           // degraded reads
  };

  void ComputeGeometry();
  void WriteParity();
  bool WriteIndexFiles();
  bool MoveFiles();
  void RemoveReceivingFiles();
  void Fail(const char* text);
  void FreeBuffers();
  void EndReception();
  // ReadInfo with the file's bytes read already (null: the file could not be read).
  bool TakeInfo(const std::string& path, const std::string* file, bool checkOnly);
  bool ReadIndex(const std::string& path, void* dst, size_t bytes) const;
  // True when `member`'s records cannot be read: the missing member, or one lost while
  // reading.
  bool Lost(int member) const {
    return member == missingMember || member == lostMember_.load(std::memory_order_acquire);
  }
  // A read of `member`'s mapping failed: with parity and no other member missing, its
  // lines are rebuilt from then on (any thread).
  void MemberLost(int member);
  size_t DecodeBufferSize() const;

  DiskArray& array_;
  const PrintModeTable* modes_;  // null: no print mode matches
  Member members_[kMembers];
  int stripeLongest_ = 0;
  size_t lineBufferSize_ = 0;
  size_t codedLineCapacity_ = 0;          // line buffer size plus the coder's slack
  std::unique_ptr<uint8_t[]> lineBuffer_;  // WriteLine's coded line
  // The current stripe's parity: the exclusive-or of its records so far. Bytes from
  // parityExtent_ on are zero, so a block is the buffer up to its rounded length.
  std::unique_ptr<uint8_t[]> parityBuffer_;
  size_t parityExtent_ = 0;
  std::vector<LineIndexRecord> lineIndex_;
  std::vector<ParityIndexRecord> parityIndex_;
  bool openForWriting_ = false;
  bool degradedReception_ = false;  // counted by the array until the reception ends
  bool writeFailed_ = false;
  bool openForReading_ = false;
  int memberCount_ = 0;  // N when the files were created or opened
  int dataMembers_ = 1;  // D
  int paritySlot_ = 0;   // P, 0 = none
  bool parityMapped_ = false;
  std::unique_ptr<SlotBuffers[]> slots_;
  std::unique_ptr<uint8_t[]> emptyPlane_;
  std::atomic<bool> damageLogged_{false};  // one log line per job, whichever thread reads
  std::atomic<int> lostMember_{-1};        // member whose disk failed while reading, -1 = none
};
