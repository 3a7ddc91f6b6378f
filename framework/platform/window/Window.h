#pragma once
// The window backend: one screen-sized output (a real SDL window, or an off-screen frame
// when headless) on which the UI's windows are stacked. Every UI window registers as a
// client; the top-most client receives mouse and key input, each client has its own
// timers by id and receives messages posted from any thread, and modal loops nest.
//
// The loop, the timers, the posted-message queue and cursor counting live here once
// (double clicks are found by the GestureRecogniser); the two implementations (WindowSdl, WindowHeadless) supply only
// the clock, the platform events, the wait and the blit to the real output.
//
// Threads: the thread that runs the loop (RunModal / Pump) is the interface thread; it
// receives every event. Post, EndModal, Present and Wake may be called from any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/window/GestureRecogniser.h"

namespace platform {

enum class EventType : uint8_t {
  MouseDown,    // left button or first finger down
  MouseUp,
  MouseMove,    // buttonDown tells whether the left button / finger is held
  DoubleClick,  // a quick second down (GestureRecogniser::Click), for clients that ask for it
  Char,         // code = character (UTF-32); escape 27, enter 13, backspace 8, tab 9
  KeyDown,      // code = key (kKey* below or the character of letter and digit keys)
  Timer,        // code = timer id
  Message,      // code = message number, wParam / lParam as posted
  Paint,        // the client became visible again: present its whole picture
  Close,        // the user asked to close the window (sent to the bottom client)
};

// Key codes of KeyDown (the classic virtual-key numbers, so that logic written for them
// keeps its meaning).
constexpr uint32_t kKeyBack = 0x08, kKeyTab = 0x09, kKeyReturn = 0x0D, kKeyEscape = 0x1B;
constexpr uint32_t kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28;
constexpr uint32_t kKeyDelete = 0x2E, kKeyF1 = 0x70;  // F1..F12 = 0x70..0x7B
constexpr uint32_t kModShift = 1, kModControl = 2, kModAlt = 4;

struct WindowEvent {
  EventType type = EventType::Message;
  int32_t x = 0, y = 0;       // client pixels (mouse events)
  uint32_t time = 0;          // message time: milliseconds of the backend clock, low 32 bits
  bool buttonDown = false;    // MouseMove: left button held
  bool repeat = false;        // KeyDown / Char: auto-repeat
  uint32_t modifiers = 0;     // kMod* bits
  uint32_t code = 0;          // see EventType
  uintptr_t wParam = 0;       // Message
  intptr_t lParam = 0;        // Message
};

class WindowClient {
 public:
  virtual ~WindowClient() = default;
  // Called on the interface thread for each event addressed to this client.
  virtual void OnWindowEvent(const WindowEvent& event) = 0;
};

struct WindowOptions {
  int width = 1920, height = 1080;  // size of the screen picture in pixels
  int x = 0, y = 0;                 // window position on the desktop
  std::string title = "RERiz";
  bool headless = false;            // no display: render off-screen
  bool manualClock = false;         // headless only: time moves only when a test says so
  bool fullScreen = false;          // SDL: full screen even when the desktop is larger
  // SDL: an area of this width to the right of the screen picture (the window is that
  // much wider), kept only when the desktop has room for both; see AddSideClient.
  int sideWidth = 0;
};

class Window {
 public:
  // Opens the backend chosen by the options, or headless when the command line holds
  // "-headless". Returns null (with LastError set) when the display cannot be opened.
  static std::unique_ptr<Window> Open(const WindowOptions& options);
  // The backend opened last (null when none is open).
  static Window* Current();

  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  virtual bool IsHeadless() const = 0;
  const std::string& LastError() const { return lastError_; }

  // --- clients (stacked in the order added; the last one is on top) ---
  // Returns the client's handle (> 0). With doubleClicks, a quick second press arrives as
  // DoubleClick instead of MouseDown.
  int AddClient(WindowClient* client, bool doubleClicks);
  // A client of the side area beside the screen picture (SideWidth() > 0): it is never the
  // top client, has its own timers and messages, presents with PresentSide and receives
  // the mouse events that start in the side area (x counted from the area's left edge).
  // One at a time; 0 when there is no side area.
  int AddSideClient(WindowClient* client);
  int SideWidth() const { return sideWidth_; }
  // Copies a rectangle of the side client's picture (side width x height, rows of
  // `stride` bytes) to the side area. Interface thread.
  void PresentSide(const uint32_t* pixels, int stride, int x, int y, int w, int h);
  // The side area's picture (SideWidth() x height); read it on the interface thread.
  const uint32_t* Side() const { return side_.data(); }
  // Removes the client with its timers and queued events; the new top client gets Paint.
  void RemoveClient(int handle);
  int TopClient() const;

  // --- clock ---
  // Milliseconds of the backend clock (real or, for manual headless, virtual).
  uint64_t Now64();
  uint32_t TickCount() { return static_cast<uint32_t>(Now64()); }

  // --- timers (interface thread or any thread) ---
  // Starts or restarts timer `id` of the client: it fires every `ms` milliseconds.
  void SetTimer(int handle, uint32_t id, uint32_t ms);
  void KillTimer(int handle, uint32_t id);
  bool HasTimer(int handle, uint32_t id);

  // --- messages (any thread) ---
  // Queues a Message event for the client; false when the client does not exist.
  bool Post(int handle, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // --- modal loops (interface thread) ---
  // Runs the loop until EndModal(handle, code) ends this level; returns the code.
  // Loops nest: an inner loop must end before the outer one returns.
  int RunModal(int handle);
  // Ends the innermost running loop of the client (any thread). When the client runs no
  // loop, its next RunModal returns the code at once.
  void EndModal(int handle, int code);
  int ModalDepth() const;
  // True on the interface thread (the one that ran the loop last).
  bool IsLoopThread() const { return std::this_thread::get_id() == loopThread_.load(); }
  // Delivers every event and timer that is due now without waiting; returns how many.
  int Pump();

  // --- output ---
  // Copies a rectangle of the client's picture (32-bit premultiplied ARGB rows of
  // `stride` bytes covering the whole screen) to the screen. A client covered by
  // another is not shown, so its presents are dropped. Any thread.
  void Present(int handle, const uint32_t* pixels, int stride, int x, int y, int w, int h);
  // An always-on-top tool picture (w x h premultiplied ARGB rows of `stride` bytes) shown
  // at (x, y) over whatever the clients present: black pixels are transparent, the others
  // are blended with `alpha`. Null pixels remove it. The top client is asked to present
  // its whole picture again (Paint) so that nothing of an earlier tool picture stays.
  // Any thread.
  void SetOverlay(const uint32_t* pixels, int stride, int x, int y, int w, int h, int alpha);
  bool HasOverlay();

  // The picture on the screen (width x height pixels, rows of ScreenStride bytes).
  // Read it on the interface thread, or hold ScreenLock.
  const uint32_t* Screen() const { return screen_.data(); }
  int ScreenStride() const { return width_ * 4; }
  std::mutex& ScreenLock() { return screenMutex_; }
  // Writes the screen picture as a PNG file.
  bool SaveScreenPng(const std::string& path);

  // --- cursor ---
  // Display counter: the cursor shows while it is >= 0. Returns the new count.
  int ShowCursor(bool show);
  int CursorCount() const { return cursorCount_; }

 protected:
  explicit Window(const WindowOptions& options);

  // Implementation hooks, all called on the interface thread unless said.
  virtual void PumpPlatform() {}                // move platform events into the queue
  virtual void WaitPlatform(int64_t ms) = 0;    // block up to ms (-1 = no limit) or until Wake
  virtual void WakePlatform() = 0;              // any thread: end a WaitPlatform early
  virtual uint64_t Clock() = 0;                 // milliseconds
  virtual void Blit(int x, int y, int w, int h) {}  // screen rectangle -> real output
  virtual void ApplyCursor(bool visible) {}
  // For manual clocks: the latest time the loop may advance to (UINT64_MAX = no limit).
  virtual uint64_t Horizon() { return UINT64_MAX; }
  virtual void AdvanceClock(uint64_t t) {}
  virtual void OnIdle() {}                      // the loop found nothing due

  // Queues an input event for the top client at backend time `t` (time ordered).
  void QueueInput(WindowEvent event, uint64_t t);
  // The same for a mouse event: one that starts in the side area (and its moves up to the
  // release) goes to the side client instead.
  void QueueMouse(WindowEvent event, uint64_t t);
  virtual void BlitSide(int x, int y, int w, int h) {}  // side rectangle -> real output (screenMutex_ held)
  int sideWidth_ = 0;
  std::vector<uint32_t> side_;      // the side area as shown (screenMutex_)
  std::vector<uint32_t> sideBase_;  // the side area as presented, before the tool picture
  void QueueClose();
  // Processes one due item; false when nothing was due.
  bool Step();
  void ConsumePendingBlit();
  std::thread::id loopThreadId() const { return loopThread_.load(); }

  std::string lastError_;
  int width_, height_;
  std::vector<uint32_t> screen_;
  std::mutex screenMutex_;  // guards screen_ and dirty_ against presents from other threads

 private:
  struct Client {
    int handle;
    WindowClient* client;
    bool doubleClicks;
    GestureRecogniser clicks;  // double clicks of this client (when it asks for them)
  };
  struct Queued {
    uint64_t t;           // backend time the item becomes due
    uint64_t seq;         // arrival order among equal times
    int handle;           // 0 = the top client at delivery, -1 = the bottom client
    WindowEvent event;
  };
  struct Timer {
    int handle;
    uint32_t id;
    uint32_t period;
    uint64_t due;
  };
  struct Level {
    int handle;
    bool ended;
    int code;
  };

  void Enqueue(int handle, const WindowEvent& event, uint64_t t);
  void Deliver(int handle, WindowEvent& event);
  Client* FindClient(int handle);

  mutable std::mutex mutex_;   // guards clients_, queue_, timers_, levels_, pendingEnds_
  std::vector<Client> clients_;
  std::vector<Client> sideClients_;  // at most one
  int mouseTarget_ = 0;              // 1 while a press in the side area is held
  std::deque<Queued> queue_;   // sorted by (t, seq)
  std::vector<Timer> timers_;
  std::vector<Level> levels_;
  std::vector<std::pair<int, int>> pendingEnds_;  // (handle, code)
  uint64_t seq_ = 0;
  int nextHandle_ = 1;
  int cursorCount_ = 0;
  int dirtyX0_ = 0, dirtyY0_ = 0, dirtyX1_ = 0, dirtyY1_ = 0;  // pending blit (screenMutex_)
  // The tool picture (screenMutex_): blended over every presented rectangle it meets.
  void BlendOverlay(int x0, int y0, int x1, int y1);
  void ComposeSide(int x0, int y0, int x1, int y1);
  std::vector<uint32_t> overlay_;
  int overlayX_ = 0, overlayY_ = 0, overlayW_ = 0, overlayH_ = 0, overlayAlpha_ = 255;
  std::atomic<std::thread::id> loopThread_;
};

}  // namespace platform
