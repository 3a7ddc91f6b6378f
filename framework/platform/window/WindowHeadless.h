#pragma once
// The window backend without a display: the screen picture is kept in memory, the loop,
// timers and posted messages work as with a real window. Input comes from tests, which
// inject presses, moves and releases with explicit times.
//
// With a manual clock (tests) time stands still until AdvanceTo moves it: every injected
// event and every timer is delivered in time order at its own time, so long presses,
// double taps and timer counts are exact and do not depend on the speed of the machine.
// Without it (the "-headless" switch) the clock is the real one. With BREVANT_SCREENSHOT set
// in the environment to a file name, the screen is written there as PNG after every
// full-screen present (page switches and overlays), so a headless run can be looked at.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "framework/platform/window/Window.h"

namespace platform {

class WindowHeadless : public Window {
 public:
  explicit WindowHeadless(const WindowOptions& options);
  bool IsHeadless() const override { return true; }
  bool ManualClock() const { return manual_; }

  // --- input injection (any thread); t is backend time in milliseconds ---
  // messageTime: the press's own time when it differs from its delivery (a press queued
  // while a command ran); -1 = t.
  void InjectDown(int x, int y, uint64_t t, int64_t messageTime = -1);
  void InjectMove(int x, int y, bool buttonDown, uint64_t t);
  void InjectUp(int x, int y, uint64_t t);
  void InjectChar(uint32_t character, uint64_t t);
  void InjectKey(uint32_t key, uint64_t t, uint32_t modifiers = 0);  // modifiers: kMod* bits
  void InjectClose(uint64_t t);

  // Manual clock: delivers every queued event and timer due up to `t`, then sets the clock
  // to `t` (never backwards). Called on the interface thread it runs the loop inline;
  // from another thread while the interface thread is inside RunModal, it hands that loop
  // the new limit and returns once the loop has reached `t` and is idle.
  // Real clock: delivers what is due now.
  void AdvanceTo(uint64_t t);

 protected:
  void Blit(int x, int y, int w, int h) override;
  void WaitPlatform(int64_t ms) override;
  void WakePlatform() override;
  uint64_t Clock() override;
  uint64_t Horizon() override;
  void AdvanceClock(uint64_t t) override;
  void OnIdle() override;

 private:
  void Inject(WindowEvent e, uint64_t t, int64_t messageTime = -1);

  const bool manual_;
  std::string screenshot_;  // BREVANT_SCREENSHOT: written after every full-screen present
  const uint64_t start_;
  std::atomic<uint64_t> clock_{0};
  std::atomic<uint64_t> horizon_{0};
  std::mutex waitMutex_;
  std::condition_variable waitCv_;   // the loop waits here for wakes
  bool woken_ = false;               // guarded by waitMutex_
  std::condition_variable idleCv_;   // AdvanceTo waits here for the loop
  uint64_t idleAt_ = 0;              // guarded by waitMutex_: horizon the loop was idle at
};

}  // namespace platform
