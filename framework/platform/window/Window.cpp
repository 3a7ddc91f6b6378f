/*
 * Implements the shared half of the backend: stacked clients, per-client timers and one
 * time-ordered queue of input, paint, close and posted messages, all guarded by mutex_. Step is
 * the single dispatcher. It pumps platform events, shows any pending blit, then delivers the
 * earliest due queued item or timer with mutex_ released, and RunModal and Pump repeat it.
 * Present, PresentSide and SetOverlay write screen_ and the side buffers under screenMutex_,
 * blending the tool picture in. They then hand the rectangles to the subclass's Blit hooks.
 */
#include "framework/platform/window/Window.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "framework/platform/Process.h"
#include "framework/platform/image/ImageFile.h"
#include "framework/platform/window/WindowHeadless.h"
#include "framework/platform/window/WindowSdl.h"

namespace platform {

namespace {
// Set by each constructed window and cleared by its destructor only while it still points at that
// window.
std::atomic<Window*> g_current{nullptr};
}  // namespace

std::unique_ptr<Window> Window::Open(const WindowOptions& options) {
  if (options.headless || HasSwitch("-headless")) {
    return std::make_unique<WindowHeadless>(options);
  }
  return WindowSdl::Create(options);
}

Window* Window::Current() { return g_current.load(std::memory_order_acquire); }

// Sizes are clamped to at least 1. The screen starts opaque black, and the constructing thread
// counts as the loop thread until a loop runs.
Window::Window(const WindowOptions& options)
    : width_(std::max(1, options.width)),
      height_(std::max(1, options.height)),
      screen_(static_cast<size_t>(width_) * height_, 0xFF000000u),
      loopThread_(std::this_thread::get_id()) {
  g_current.store(this, std::memory_order_release);
}

Window::~Window() {
  Window* self = this;
  // The exchange succeeds only if this window is still current, so destroying an older window
  // leaves a newer one registered.
  g_current.compare_exchange_strong(self, nullptr);
}

// ---------------------------------------------------------------------------------------
// Clients

int Window::AddClient(WindowClient* client, bool doubleClicks) {
  std::lock_guard<std::mutex> lk(mutex_);
  // Handles start at 1 and only grow, so a removed client's handle is never handed out again.
  int h = nextHandle_++;
  clients_.push_back({h, client, doubleClicks, {}});
  return h;
}

void Window::RemoveClient(int handle) {
  int top = 0;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                  [&](const Client& c) { return c.handle == handle; }),
                   clients_.end());
    sideClients_.erase(std::remove_if(sideClients_.begin(), sideClients_.end(),
                                      [&](const Client& c) { return c.handle == handle; }),
                       sideClients_.end());
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.handle == handle; }),
                  timers_.end());
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [&](const Queued& q) { return q.handle == handle; }),
                 queue_.end());
    pendingEnds_.erase(std::remove_if(pendingEnds_.begin(), pendingEnds_.end(),
                                      [&](const std::pair<int, int>& p) { return p.first == handle; }),
                       pendingEnds_.end());
    // The new top is read under the lock, but Paint is queued after it is released. Enqueue locks
    // mutex_ itself, and std::mutex is not recursive.
    if (!clients_.empty()) top = clients_.back().handle;
  }
  if (top) {
    WindowEvent paint;
    paint.type = EventType::Paint;
    Enqueue(top, paint, Clock());
  }
}

int Window::TopClient() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return clients_.empty() ? 0 : clients_.back().handle;
}

Window::Client* Window::FindClient(int handle) {
  // Callers hold mutex_. Handle 0 means the top client and -1 the bottom one, as used by the
  // queue; side clients are searched only for real handles.
  if (handle == 0) return clients_.empty() ? nullptr : &clients_.back();
  if (handle == -1) return clients_.empty() ? nullptr : &clients_.front();
  for (auto& c : clients_) {
    if (c.handle == handle) return &c;
  }
  for (auto& c : sideClients_) {
    if (c.handle == handle) return &c;
  }
  return nullptr;
}

int Window::AddSideClient(WindowClient* client) {
  std::lock_guard<std::mutex> lk(mutex_);
  // Returns 0 when there is no side area or a side client already exists.
  if (sideWidth_ <= 0 || !sideClients_.empty()) return 0;
  int h = nextHandle_++;
  sideClients_.push_back({h, client, false, {}});
  return h;
}

void Window::PresentSide(const uint32_t* pixels, int stride, int x, int y, int w, int h) {
  if (!pixels || sideWidth_ <= 0) return;
  int x0 = std::max(0, x), y0 = std::max(0, y);
  int x1 = std::min(sideWidth_, x + w), y1 = std::min(height_, y + h);
  if (x1 <= x0 || y1 <= y0) return;
  std::lock_guard<std::mutex> lk(screenMutex_);
  const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels);
  for (int row = y0; row < y1; ++row) {
    // Source rows are addressed by side-area coordinates, so `pixels` covers the whole side area,
    // not just the rectangle.
    std::memcpy(&sideBase_[static_cast<size_t>(row) * sideWidth_ + x0],
                src + static_cast<size_t>(row) * stride + static_cast<size_t>(x0) * 4, static_cast<size_t>(x1 - x0) * 4);
  }
  ComposeSide(x0, y0, x1, y1);
}

void Window::ComposeSide(int x0, int y0, int x1, int y1) {
  // Called with screenMutex_ held: the presented side picture with the tool picture over it.
  for (int row = y0; row < y1; ++row) {
    std::memcpy(&side_[static_cast<size_t>(row) * sideWidth_ + x0], &sideBase_[static_cast<size_t>(row) * sideWidth_ + x0],
                static_cast<size_t>(x1 - x0) * 4);
  }
  // Overlay coordinates count from the main screen's left edge, and the side area starts at x =
  // width_. The rectangle is shifted by width_ to intersect, then shifted back to index side_.
  if (overlayW_ > 0) {
    const uint32_t a = static_cast<uint32_t>(overlayAlpha_);
    int bx0 = std::max(x0 + width_, overlayX_), by0 = std::max(y0, overlayY_);
    int bx1 = std::min(x1 + width_, overlayX_ + overlayW_), by1 = std::min(y1, overlayY_ + overlayH_);
    for (int yy = by0; yy < by1; ++yy) {
      const uint32_t* src = &overlay_[static_cast<size_t>(yy - overlayY_) * overlayW_];
      uint32_t* dst = &side_[static_cast<size_t>(yy) * sideWidth_];
      for (int xx = bx0; xx < bx1; ++xx) {
        uint32_t sp = src[xx - overlayX_];
        if ((sp & 0xFFFFFF) == 0) continue;
        uint32_t d = dst[xx - width_], out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          uint32_t sc = (sp >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
          // Rounded blend per channel, alpha forced opaque. Example: a = 128, source 255,
          // destination 0 gives (32640 + 0 + 127) / 255 = 128.
          out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
        }
        dst[xx - width_] = out;
      }
    }
  }
  BlitSide(x0, y0, x1 - x0, y1 - y0);
}

void Window::QueueMouse(WindowEvent event, uint64_t t) {
  int side = 0;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    if (!sideClients_.empty()) side = sideClients_.front().handle;
  }
  bool toSide = false;
  if (side) {
    // The target is chosen at the press by its x. Button-up moves go by position, every other
    // event follows the press's target, and the release then clears it.
    if (event.type == EventType::MouseDown) mouseTarget_ = event.x >= width_ ? 1 : 0;
    toSide = (event.type == EventType::MouseMove && !event.buttonDown) ? event.x >= width_ : mouseTarget_ == 1;
    if (event.type == EventType::MouseUp) mouseTarget_ = 0;
  }
  if (!toSide) {
    Enqueue(0, event, t);
    return;
  }
  // Side events carry x relative to the side area's left edge.
  event.x -= width_;
  Enqueue(side, event, t);
}

// ---------------------------------------------------------------------------------------
// Clock and timers

uint64_t Window::Now64() { return Clock(); }

void Window::SetTimer(int handle, uint32_t id, uint32_t ms) {
  // A period of 0 would leave the timer due again after every firing, so 1 ms is the minimum.
  if (ms == 0) ms = 1;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    uint64_t due = Clock() + ms;
    bool found = false;
    for (auto& t : timers_) {
      if (t.handle == handle && t.id == id) {
        t.period = ms;
        t.due = due;
        found = true;
      }
    }
    // Setting an existing id restarts it with the new period rather than adding a second timer.
    if (!found) timers_.push_back({handle, id, ms, due});
  }
  // Wakes a loop blocked in WaitPlatform so it recomputes its wait with this timer.
  WakePlatform();
}

void Window::KillTimer(int handle, uint32_t id) {
  std::lock_guard<std::mutex> lk(mutex_);
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [&](const Timer& t) { return t.handle == handle && t.id == id; }),
                timers_.end());
}

bool Window::HasTimer(int handle, uint32_t id) {
  std::lock_guard<std::mutex> lk(mutex_);
  for (auto& t : timers_) {
    if (t.handle == handle && t.id == id) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Queue

void Window::Enqueue(int handle, const WindowEvent& event, uint64_t t) {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    Queued q{t, seq_++, handle, event};
    // Kept sorted by time; equal times keep their arrival order.
    auto it = std::upper_bound(queue_.begin(), queue_.end(), q, [](const Queued& a, const Queued& b) {
      // upper_bound with seq places the item after all others of the same time, so delivery order
      // is FIFO within a millisecond.
      return a.t < b.t || (a.t == b.t && a.seq < b.seq);
    });
    queue_.insert(it, q);
  }
  WakePlatform();
}

void Window::QueueInput(WindowEvent event, uint64_t t) { Enqueue(0, event, t); }

void Window::QueueClose() {
  WindowEvent e;
  e.type = EventType::Close;
  e.time = static_cast<uint32_t>(Clock());
  // -1 routes the close request to the bottom client.
  Enqueue(-1, e, Clock());
}

bool Window::Post(int handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    // 0 and -1 are FindClient's aliases for top and bottom, not real clients, so they are refused.
    if (!FindClient(handle) || handle <= 0) return false;
  }
  WindowEvent e;
  e.type = EventType::Message;
  e.code = message;
  e.wParam = wParam;
  e.lParam = lParam;
  uint64_t now = Clock();
  e.time = static_cast<uint32_t>(now);
  Enqueue(handle, e, now);
  return true;
}

bool Window::Step() {
  // Platform events are moved into the queue first, and rectangles presented from other threads
  // are shown before anything is delivered.
  PumpPlatform();
  ConsumePendingBlit();
  std::unique_lock<std::mutex> lk(mutex_);
  uint64_t horizon = Horizon();
  bool manual = horizon != UINT64_MAX;
  uint64_t now = Clock();
  // With a manual clock, anything up to the horizon counts as due, and the clock is advanced to
  // the delivered item's time.
  uint64_t limit = manual ? horizon : now;

  Timer* next = nullptr;
  for (auto& t : timers_) {
    // The earliest due timer wins; on equal due times the one earlier in timers_ does.
    if (!next || t.due < next->due) next = &t;
  }
  bool haveEvent = !queue_.empty() && queue_.front().t <= limit;
  bool haveTimer = next && next->due <= limit;
  if (!haveEvent && !haveTimer) return false;

  // On a tie between an event and a timer, the event goes first.
  if (haveEvent && (!haveTimer || queue_.front().t <= next->due)) {
    Queued q = queue_.front();
    queue_.pop_front();
    if (manual && q.t > now) AdvanceClock(q.t);
    // The lock is dropped before delivery because handlers call back into SetTimer, Post, RunModal
    // and others, which lock mutex_.
    lk.unlock();
    Deliver(q.handle, q.event);
    return true;
  }
  if (manual && next->due > now) AdvanceClock(next->due);
  int handle = next->handle;
  WindowEvent e;
  e.type = EventType::Timer;
  e.code = next->id;
  e.time = static_cast<uint32_t>(next->due);
  // Manual clocks keep exact periods; a real clock that fell behind skips the missed
  // firings instead of bursting them.
  next->due += next->period;
  // Example with period 100, due 1000 and a real clock at 1350: due becomes 1100, which is still
  // behind, so it is moved to 1450. A manual clock would fire at 1100, 1200 and so on instead.
  if (!manual && next->due <= now) next->due = now + next->period;
  lk.unlock();
  Deliver(handle, e);
  return true;
}

void Window::Deliver(int handle, WindowEvent& event) {
  WindowClient* sink = nullptr;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    // The handle is resolved at delivery, so 0 reaches whichever client is on top then. An event
    // for a removed client is dropped.
    Client* c = FindClient(handle);
    if (!c) return;
    sink = c->client;
    if (event.type == EventType::MouseDown && c->doubleClicks &&
        c->clicks.Click(Clock(), event.x, event.y) == Gesture::DoubleTap) {
      event.type = EventType::DoubleClick;
    }
  }
  sink->OnWindowEvent(event);
}

// ---------------------------------------------------------------------------------------
// Modal loops

int Window::RunModal(int handle) {
  loopThread_ = std::this_thread::get_id();
  size_t index;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    // An EndModal that arrived before this loop started ends it at once, without running a single
    // step.
    for (auto it = pendingEnds_.begin(); it != pendingEnds_.end(); ++it) {
      if (it->first == handle) {
        int code = it->second;
        pendingEnds_.erase(it);
        return code;
      }
    }
    levels_.push_back({handle, false, 0});
    // An index, not a pointer, is kept because nested RunModal calls push onto levels_ and may
    // reallocate it.
    index = levels_.size() - 1;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lk(mutex_);
      // An ended level returns only once it is innermost; an outer loop ended early keeps stepping
      // until the inner loops have popped.
      if (levels_[index].ended && index == levels_.size() - 1) {
        int code = levels_[index].code;
        levels_.pop_back();
        return code;
      }
    }
    if (Step()) continue;
    OnIdle();
    int64_t wait = -1;
    {
      std::lock_guard<std::mutex> lk(mutex_);
      // OnIdle may have ended this level, so the check is repeated before blocking.
      if (levels_[index].ended && index == levels_.size() - 1) continue;
      // With a manual clock, wait stays -1 and the loop blocks until woken. With no timers and an
      // empty queue, the same happens on a real clock.
      if (Horizon() == UINT64_MAX) {
        uint64_t now = Clock();
        for (auto& t : timers_) {
          int64_t d = t.due > now ? static_cast<int64_t>(t.due - now) : 0;
          if (wait < 0 || d < wait) wait = d;
        }
        // Any queued item sets the wait to 0, so the loop steps again without blocking.
        if (!queue_.empty()) wait = 0;
      }
    }
    if (wait != 0) WaitPlatform(wait);
  }
}

void Window::EndModal(int handle, int code) {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    bool found = false;
    // Searched from the innermost level, so the innermost unended loop of that client ends.
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
      if (it->handle == handle && !it->ended) {
        it->ended = true;
        it->code = code;
        found = true;
        break;
      }
    }
    // Remembered for the client's next RunModal.
    if (!found) pendingEnds_.emplace_back(handle, code);
  }
  WakePlatform();
}

int Window::ModalDepth() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return static_cast<int>(levels_.size());
}

int Window::Pump() {
  loopThread_ = std::this_thread::get_id();
  int n = 0;
  while (Step()) ++n;
  return n;
}

// ---------------------------------------------------------------------------------------
// Output

void Window::Present(int handle, const uint32_t* pixels, int stride, int x, int y, int w, int h) {
  if (!pixels) return;
  int x0 = std::max(0, x), y0 = std::max(0, y);
  int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
  if (x1 <= x0 || y1 <= y0) return;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    // Only the top client's presents reach the screen. Side clients are not in clients_, so they
    // never pass this check.
    if (clients_.empty() || clients_.back().handle != handle) return;
  }
  {
    std::lock_guard<std::mutex> lk(screenMutex_);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels);
    for (int row = y0; row < y1; ++row) {
      std::memcpy(&screen_[static_cast<size_t>(row) * width_ + x0],
                  src + static_cast<size_t>(row) * stride + static_cast<size_t>(x0) * 4,
                  static_cast<size_t>(x1 - x0) * 4);
    }
    // The tool picture is blended into screen_ itself, so only freshly presented pixels carry it.
    BlendOverlay(x0, y0, x1, y1);
    if (dirtyX1_ <= dirtyX0_ || dirtyY1_ <= dirtyY0_) {
      dirtyX0_ = x0, dirtyY0_ = y0, dirtyX1_ = x1, dirtyY1_ = y1;
    } else {
      // The pending blit grows to the union. Example: (0,0)-(10,10) plus (5,5)-(20,8) gives
      // (0,0)-(20,10).
      dirtyX0_ = std::min(dirtyX0_, x0), dirtyY0_ = std::min(dirtyY0_, y0);
      dirtyX1_ = std::max(dirtyX1_, x1), dirtyY1_ = std::max(dirtyY1_, y1);
    }
  }
  // The real output belongs to the interface thread; other threads leave the rectangle
  // for the loop to show.
  if (std::this_thread::get_id() == loopThread_.load()) {
    ConsumePendingBlit();
  } else {
    WakePlatform();
  }
}

void Window::ConsumePendingBlit() {
  std::lock_guard<std::mutex> lk(screenMutex_);
  if (dirtyX1_ <= dirtyX0_ || dirtyY1_ <= dirtyY0_) return;
  int x = dirtyX0_, y = dirtyY0_, w = dirtyX1_ - dirtyX0_, h = dirtyY1_ - dirtyY0_;
  // The rectangle is cleared before Blit, so the next present starts a new one; Blit runs with
  // screenMutex_ held.
  dirtyX0_ = dirtyY0_ = dirtyX1_ = dirtyY1_ = 0;
  Blit(x, y, w, h);
}

bool Window::SaveScreenPng(const std::string& path) {
  std::lock_guard<std::mutex> lk(screenMutex_);
  std::string error;
  // The whole screen is written under screenMutex_, so a present from another thread cannot tear
  // the file.
  if (!SavePremultipliedPng(path, screen_.data(), width_, height_, width_ * 4, error)) {
    lastError_ = "cannot write " + path + ": " + error;
    return false;
  }
  return true;
}

int Window::ShowCursor(bool show) {
  // The counter starts at 0, which means visible. Two hides and one show leave -1, still hidden.
  cursorCount_ += show ? 1 : -1;
  ApplyCursor(cursorCount_ >= 0);
  return cursorCount_;
}

void Window::SetOverlay(const uint32_t* pixels, int stride, int x, int y, int w, int h, int alpha) {
  {
    std::lock_guard<std::mutex> lk(screenMutex_);
    if (!pixels || w <= 0 || h <= 0) {
      overlay_.clear();
      overlayW_ = overlayH_ = 0;
    } else {
      // The rows are copied, so the caller's buffer is not needed after the call.
      overlay_.resize(static_cast<size_t>(w) * h);
      for (int row = 0; row < h; ++row) {
        std::memcpy(&overlay_[static_cast<size_t>(row) * w],
                    reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * stride,
                    static_cast<size_t>(w) * 4);
      }
      overlayX_ = x, overlayY_ = y, overlayW_ = w, overlayH_ = h;
      overlayAlpha_ = std::clamp(alpha, 0, 255);
    }
  }
  // The side area is recomposed in full because the tool picture may reach into it.
  if (sideWidth_ > 0) {
    std::lock_guard<std::mutex> lk(screenMutex_);
    ComposeSide(0, 0, sideWidth_, height_);
  }
  // screen_ keeps the old blend, so the top client is asked to present everything again.
  int top = TopClient();
  if (top) {
    WindowEvent paint;
    paint.type = EventType::Paint;
    Enqueue(top, paint, Clock());
  }
}

bool Window::HasOverlay() {
  std::lock_guard<std::mutex> lk(screenMutex_);
  return overlayW_ > 0;
}

void Window::BlendOverlay(int x0, int y0, int x1, int y1) {
  if (overlayW_ <= 0) return;
  int bx0 = std::max(x0, overlayX_), by0 = std::max(y0, overlayY_);
  // Clipped to the main screen; any part of the tool picture past width_ is handled by
  // ComposeSide.
  int bx1 = std::min({x1, overlayX_ + overlayW_, width_}), by1 = std::min({y1, overlayY_ + overlayH_, height_});
  const uint32_t a = static_cast<uint32_t>(overlayAlpha_);
  for (int y = by0; y < by1; ++y) {
    const uint32_t* src = &overlay_[static_cast<size_t>(y - overlayY_) * overlayW_];
    uint32_t* dst = &screen_[static_cast<size_t>(y) * width_];
    for (int x = bx0; x < bx1; ++x) {
      uint32_t s = src[x - overlayX_];
      if ((s & 0xFFFFFF) == 0) continue;  // colour key: black is see-through
      uint32_t d = dst[x], out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
      }
      dst[x] = out;
    }
  }
}

}  // namespace platform
