#pragma once
// Job control shared by the job queue (interface thread) and the print engine (its
// worker thread): the requests the operator's job actions make and the engine's
// progress, plus the active-job status the panel shows.
//
// The flags and numbers are atomics: each has one writer at a time and readers that poll
// them after every line without a lock. The status text is guarded by its own mutex.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class OutQControl {
 public:
  // Stop requests.
  static constexpr uint8_t kStop = 3;
  static constexpr uint8_t kAbort = 4;
  // Status codes.
  static constexpr uint8_t kStatusNone = 0, kStatusStopped = 4, kStatusWorking = 5, kStatusCompleted = 7,
                           kStatusAborted = 8, kStatusError = 9;
  // Status colours: alpha in the top byte, then 0x00BBGGRR.
  static constexpr uint32_t kGreen = 0x8000FF00u, kYellow = 0x8000FFFFu, kRed = 0x800000FFu,
                            kOrange = 0x800080FFu, kNoColour = 0;

  std::atomic<uint8_t> activeState{0};   // JobState of the active record; cleared after a stop or abort
  std::atomic<uint8_t> stopRequest{0};   // 0 none, 3 stop, 4 abort; cleared when a run starts
  std::atomic<uint8_t> copiesDialog{0};  // not 0: the sending waits (operator edits the copies)
  std::atomic<int32_t> copiesTarget{0};  // copies to print; may change while the job runs
  std::atomic<int32_t> currentCopy{0};   // 0-based copy being sent, later the copies printed
  std::atomic<bool> sending{false};      // the engine is between its first and last line

  // Copies while printing. The engine's start and end of its lines and the operator's
  // change meet under one mutex: a change is taken only while lines are sent, and a change
  // taken is always seen by the engine before its last line.
  // Engine, once the job is announced: copies target <- `copies`, current copy <- 0,
  // sending (the engine clears `sending` when the last bytes are out).
  void BeginSending(int32_t copies);
  // Engine, after its last line: false (go on sending) when a change taken meanwhile asks
  // for more copies than were sent; else no change is taken any more. `cut`: the sending
  // was cut short and ends whatever the target.
  bool EndSending(bool cut);
  // Lines are being sent: a copies change can still reach the printer.
  bool TakesCopies() const { return takesCopies_.load(std::memory_order_acquire); }
  // Operator: the copies target becomes `copies` while TakesCopies() and when `copies` is
  // at least the current copy + 2; false (nothing changed) otherwise.
  bool ChangeCopies(int32_t copies);

  // Active-job status (any thread).
  void SetStatus(uint32_t colour, uint8_t code, const char* text);
  uint32_t StatusColour() const { return colour_.load(std::memory_order_acquire); }
  uint8_t StatusCode() const { return code_.load(std::memory_order_acquire); }
  std::string StatusText() const;
  // Incremented at every status change (the panel redraws the strip's caption).
  uint32_t StatusChanges() const { return changes_.load(std::memory_order_acquire); }

  // Back to the state at start (tests).
  void Reset();

 private:
  std::atomic<uint32_t> colour_{0};
  std::atomic<uint8_t> code_{0};
  std::atomic<uint32_t> changes_{0};
  std::mutex copiesMutex_;  // orders ChangeCopies against BeginSending and EndSending
  std::atomic<bool> takesCopies_{false};  // written under copiesMutex_
  mutable std::mutex textMutex_;  // guards text_
  std::string text_;
};
