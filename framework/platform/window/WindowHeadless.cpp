/*
 * Runs the window loop without a display: the picture stays in memory, can be saved as PNG, and
 * tests inject input with explicit times. Under the manual clock, time moves only when AdvanceTo
 * raises horizon_ and the loop, on going idle, moves clock_ up to it. waitMutex_ guards the wake
 * flag and idleAt_, and two condition variables carry the signals between the loop and the
 * injecting threads.
 */
#include "framework/platform/window/WindowHeadless.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "framework/platform/Time.h"
#include "framework/platform/image/ImageFile.h"

namespace platform {

WindowHeadless::WindowHeadless(const WindowOptions& options)
    : Window(options), manual_(options.manualClock), start_(TickCount64()) {
  if (const char* p = std::getenv("BREVANT_SCREENSHOT")) screenshot_ = p;
}

void WindowHeadless::Blit(int x, int y, int w, int h) {
  // Called with the screen lock held.
  if (screenshot_.empty() || w < width_ || h < height_) return;
  std::string error;
  SavePremultipliedPng(screenshot_, screen_.data(), width_, height_, width_ * 4, error);
}

uint64_t WindowHeadless::Clock() {
  // Real time counts from construction plus one, so the first reading is 1 rather than 0.
  return manual_ ? clock_.load(std::memory_order_acquire) : TickCount64() - start_ + 1;
}

uint64_t WindowHeadless::Horizon() {
  // UINT64_MAX under the real clock means the loop has no limit on how far it may run.
  return manual_ ? horizon_.load(std::memory_order_acquire) : UINT64_MAX;
}

void WindowHeadless::AdvanceClock(uint64_t t) {
  uint64_t cur = clock_.load(std::memory_order_acquire);
  // A failed exchange reloads cur, so the loop stops once the clock is already at or past t: with
  // the clock at 100, t = 80 leaves it at 100.
  while (t > cur && !clock_.compare_exchange_weak(cur, t)) {
  }
}

void WindowHeadless::WakePlatform() {
  {
    std::lock_guard<std::mutex> lk(waitMutex_);
    // Setting the flag under the mutex means a waiter that has just checked woken_ cannot miss
    // this wake.
    woken_ = true;
  }
  waitCv_.notify_all();
}

void WindowHeadless::WaitPlatform(int64_t ms) {
  std::unique_lock<std::mutex> lk(waitMutex_);
  if (ms < 0) {
    waitCv_.wait(lk, [&] { return woken_; });
  } else {
    waitCv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return woken_; });
  }
  // Several wakes before one wait collapse into a single return.
  woken_ = false;
}

void WindowHeadless::OnIdle() {
  if (!manual_) return;
  uint64_t h = horizon_.load(std::memory_order_acquire);
  AdvanceClock(h);
  {
    std::lock_guard<std::mutex> lk(waitMutex_);
    // Recorded under the mutex so that AdvanceTo's check of idleAt_ and its wait cannot miss this
    // notify.
    idleAt_ = std::max(idleAt_, h);
  }
  idleCv_.notify_all();
}

void WindowHeadless::Inject(WindowEvent e, uint64_t t, int64_t messageTime) {
  // The message time is cut to 32 bits. The queue time is t under the manual clock and the current
  // clock otherwise.
  e.time = static_cast<uint32_t>(messageTime >= 0 ? static_cast<uint64_t>(messageTime) : t);
  QueueInput(e, manual_ ? t : Clock());
}

void WindowHeadless::InjectDown(int x, int y, uint64_t t, int64_t messageTime) {
  WindowEvent e;
  e.type = EventType::MouseDown;
  e.x = x, e.y = y;
  e.buttonDown = true;
  Inject(e, t, messageTime);
}

void WindowHeadless::InjectMove(int x, int y, bool buttonDown, uint64_t t) {
  WindowEvent e;
  e.type = EventType::MouseMove;
  e.x = x, e.y = y;
  e.buttonDown = buttonDown;
  Inject(e, t);
}

void WindowHeadless::InjectUp(int x, int y, uint64_t t) {
  WindowEvent e;
  e.type = EventType::MouseUp;
  e.x = x, e.y = y;
  Inject(e, t);
}

void WindowHeadless::InjectChar(uint32_t character, uint64_t t) {
  WindowEvent e;
  e.type = EventType::Char;
  e.code = character;
  Inject(e, t);
}

void WindowHeadless::InjectKey(uint32_t key, uint64_t t, uint32_t modifiers) {
  WindowEvent e;
  e.type = EventType::KeyDown;
  e.code = key;
  e.modifiers = modifiers;
  Inject(e, t);
}

void WindowHeadless::InjectClose(uint64_t t) {
  if (!manual_) {
    QueueClose();
    return;
  }
  // Everything due up to t is delivered first, so the close comes after it.
  AdvanceTo(t);
  QueueClose();
}

void WindowHeadless::AdvanceTo(uint64_t t) {
  if (!manual_) {
    Pump();
    return;
  }
  const bool otherThread = std::this_thread::get_id() != loopThreadId();
  const int depth = ModalDepth();
  if (horizon_.load() < t) horizon_.store(t, std::memory_order_release);
  if (otherThread && depth == 0) {
    // A finger thread whose modal loop has ended: the loop's thread may be taking that
    // loop's windows down, so this thread must not deliver to them. The events wait for
    // the loop's thread, which delivers them at its next call.
    return;
  }
  if (!otherThread) {
    Pump();
    AdvanceClock(t);
    return;
  }
  WakePlatform();
  std::unique_lock<std::mutex> lk(waitMutex_);
  // The loop may also end (its modal level returned): then nobody reaches `t` for us.
  while (idleAt_ < t && ModalDepth() > 0) {
    // The wait polls every 20 ms because the end of a modal loop sends no notify on idleCv_.
    idleCv_.wait_for(lk, std::chrono::milliseconds(20));
  }
}

}  // namespace platform
