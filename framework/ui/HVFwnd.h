#pragma once
// A window of the touch UI: two screen-sized buffers (HVFcanvas), a list of active widgets,
// a stack of shown pages and the turning of raw presses, moves and releases into widget
// actions, long presses, double taps and drags. The panel is one; overlay windows (message
// box, popup, keyboard, floating page) are further windows that run a modal loop above it.
//
// Threads: everything runs on the interface thread except commands started with
// ExecuteAsync, which run on the window's own async thread; widget drawing takes the
// window's drawing lock so the two never draw into the buffers at once.
//
// Sections (sources): lifetime, window stack, blink tick          HVFwnd.cpp
//                     widget table (active list, lookups, hits)   HVFwndWidgets.cpp
//                     cell layout                                  HVFwndLayout.cpp
//                     frame painting                               HVFwndFrame.cpp
//                     input, gestures and timers                   HVFwndInput.cpp
//                     async thread                                 HVFwndAsync.cpp
//                     page stack and command dispatch              HVFwndPages.cpp
//                     dialogs (message box, popup, keyboard)       HVFwndDialogs.cpp
// The floating page is HVFfloatpage, opened by HVFpanel::ShowFloatingPage.
// Gestures are recognised by platform::GestureRecogniser; this class acts on them and
// arms the timers with its times.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "framework/platform/Sync.h"
#include "framework/platform/window/GestureRecogniser.h"
#include "framework/platform/window/Window.h"
#include "framework/ui/HVFcanvas.h"

class HVFwidget;
class HVFpage;
class HVFparm;
struct HVFdecl;

class HVFwnd : public HVFcanvas, public platform::WindowClient {
 public:
  static constexpr int kMaxPages = 10;
  static constexpr int kLongPressTimer = 671;
  static constexpr int kFirstUserTimer = 672, kLastUserTimer = 703;
  static constexpr int kCursorTimer = 666, kBlinkTimer = 667, kBusyTimer = 668;
  static constexpr int kRepeatStartTimer = 669, kRepeatTimer = 670;

  HVFwnd();  // starts the async thread
  // Stops the async thread (waiting for a running command) if DestroyWindow has not.
  ~HVFwnd() override;

  // --- the window on the backend ---
  // Creates the buffers (screen size), starts the blink timer and pushes the window on
  // the panel's window stack. doubleClicks: a quick second press arrives as a double click.
  // clearBuffers false: the buffers' content is left as it is (an overlay covers both with
  // its snapshot at once).
  bool CreateWindow(platform::Window* backend, bool doubleClicks, bool clearBuffers = true);
  // Waits for a running async command and stops the async thread first: a window derived
  // from this one is still whole here, and its Execute may use what it owns. The panel's
  // Run and the overlays destroy their window before they go; a window that goes without
  // calling this should call StopAsync in its own destructor.
  void DestroyWindow();
  bool HasWindow() const { return handle_ != 0; }
  int handle() const { return handle_; }
  platform::Window* backend() const { return backend_; }
  int RunModal();
  void EndModal(int code);

  // --- hooks, in this order ---
  virtual void OnPress(int background, int x, int y) {}
  virtual void OnUnused() {}
  virtual void OnLongPress(int background, int x, int y) {}
  virtual void OnDrag(int background, int x, int y) {}
  virtual void OnRelease(int background, int x, int y) {}
  virtual void OnDoubleTap(int background, int x, int y) {}
  virtual void OnUserTimer(int timerId) {}
  virtual void OnValueChanged() {}
  virtual void OnTick(int halfSecond) {}
  virtual void Execute(int commandId, intptr_t arg, int async) = 0;

  // --- dialogs: overlays above this window (interface thread; each returns when its overlay
  // has closed and this window shows again) ---
  // Question box; buttonTexts and iconNames (null, or one per button) end with null. Index
  // of the pressed button (0 = the rightmost), -1 when the program ended it.
  int Ask(const char* text, const char* const* buttonTexts, const char* const* iconNames);
  // The same as an information box.
  int Inform(const char* text, const char* const* buttonTexts, const char* const* iconNames);
  // Choice popup at `anchor` (null: at the last press) over `items` (null-terminated).
  // 0 when cancelled; with a parameter: 1 when the chosen item differs from its value (the
  // parameter is set), else 0; without: the chosen item, 1-based. Callers pass rowHeight 35.
  int Choose(HVFwidget* anchor, const char* title, const char* const* items, HVFparm* parm, int rowHeight);
  // On-screen keyboard for `parm`; true when the entry was confirmed (then OnValueChanged
  // has run). hidden: every character shows as a bullet (passwords).
  bool EditValue(const char* title, HVFparm* parm, bool hidden);
  // Where the last press of this window went down (message boxes are placed there).
  int PressX() const { return gesture_.pressX(); }
  int PressY() const { return gesture_.pressY(); }
  // Ends a running touch as the finger's release at the press point would: the pressed
  // widget is released, a touch on the background gets OnRelease. An overlay opened while
  // the finger is down takes it away from this window.
  void ReleasePress();

  // --- widgets by number (variadic lists end with 0) ---
  void EnableWidgets(int on, ...);
  void ShowWidgets(int on, ...);
  void SetBlink(int on, ...);
  void SetBlinkOne(bool on, int number);
  // The first active widget with that number, or the inert widget (never null).
  HVFwidget* FindWidget(int number);
  static HVFwidget* InertWidget();

  // --- commands and timers ---
  void Dispatch(int number);
  void ExecuteAsync(int number, bool showBusy);
  // Waits for a running async command and ends the async thread (nothing runs async
  // afterwards); StartAsync starts it again (CreateWindow does).
  void StopAsync();
  void StartAsync();
  int AsyncCommand() const { return asyncCommand_.load(); }
  // 671: long press (ms 0 = GestureRecogniser::kLongPressMs); 672..703: user timers firing
  // `count` times (0: until stopped).
  void StartTimer(int id, int ms, int count);
  void StopTimer(int id);
  // For the pressed widget: auto-repeat steps while the finger stays down (a scroll-bar
  // arrow), or its long-press action after the hold time (a hold-to-confirm widget).
  void StartAutoRepeat();
  void StartHold();
  void Tick(int halfSecond);
  void SetInputEnabled(bool on) { busy_ = !on; }
  bool Busy() const { return busy_.load(); }
  // The page stack (the panel's page build fills it): every page on it sees the window's
  // commands and ticks. The interface thread changes it under its own lock; the readers
  // below take that lock too, so an async command may call them.
  HVFpage* CurrentPage() const;
  int PageCount() const;
  HVFpage* PageAt(int i) const;
  void PushPage(HVFpage* page);
  void ClearPages();
  // Empties the stack when `page` is on it (a page that goes away).
  void RemovePage(HVFpage* page);
  // Copies the stack into `out` (room for kMaxPages); returns the count.
  int CopyPages(HVFpage** out) const;

  // --- layout on the cell grid (declaration values in cells, results in pixels) ---
  void LayoutPosition(double x, double y, int& px, int& py) const;
  void LayoutSize(double w, double h, int& pw, int& ph) const;
  void SetLastEdges(int right, int bottom) { lastRight_ = right, lastBottom_ = bottom; }
  // Cell size and origin used instead of the panel's (0 = the panel's; floating pages).
  // With any of them set, positions start at the origin without the panel's margins.
  void SetCellOverride(int cellWidth, int cellHeight, int originX, int originY);
  int CellWidth() const;
  int CellHeight() const;

  // Frames are drawn once into the background buffer at page build.
  void DrawFrame(const HVFdecl& decl);

  // --- widgets of overlay windows ---
  // A heap widget built from a copy of the declaration, shown and put on the active list;
  // the window owns it and deletes it in DestroyWindow. Null for frames (drawn instead).
  HVFwidget* CreateWidget(const HVFdecl& decl);

  // --- active widgets (the page build and overlays fill them) ---
  void AddActive(HVFwidget* w);
  void ClearActive();
  const std::vector<HVFwidget*>& Active() const { return active_; }
  // Draws every shown active widget into the back buffer (no present).
  void DrawActive();
  HVFwidget* Pressed() const { return pressed_; }
  std::set<int>& BlinkSet() { return blink_; }
  static bool BlinkPhase();
  // The window stack: every created window in creation order, the panel at the bottom.
  static int WindowCount();
  static HVFwnd* WindowAt(int index);  // null when out of range

  // The drawing lock held while a widget is redrawn.
  std::recursive_mutex& DrawMutex() { return DrawLock(); }

 protected:
  friend class HVFwidget;
  void OnWindowEvent(const platform::WindowEvent& event) override;
  // Further messages of derived windows (the panel: characters, keys, close, posts).
  virtual void OnOtherEvent(const platform::WindowEvent& event) {}

  void HandlePress(int x, int y, uint32_t time);
  void HandleDoubleClick(int x, int y);
  void HandleMove(int x, int y, bool buttonDown);
  void HandleRelease(int x, int y);
  void HandleTimer(uint32_t id);
  HVFwidget* HitWidget(int x, int y);
  uint64_t ExtendMessageTime(uint32_t time);
  uint64_t ExtendTickCount();
  void AsyncLoop();

  platform::Window* backend_ = nullptr;
  int handle_ = 0;
  bool besideScreen_ = false;  // CreateWindow makes a client of the backend's side area
  std::vector<HVFwidget*> active_;
  HVFwidget* pressed_ = nullptr;
  HVFpage* pages_[kMaxPages] = {};  // written under pagesMutex_ (interface thread only)
  int pageCount_ = 0;
  mutable std::mutex pagesMutex_;
  std::set<int> blink_;

  // input state
  platform::GestureRecogniser gesture_;
  uint64_t blockUntil_ = 0;  // presses with earlier message times were queued during a command
  uint32_t lastMessageTime_ = 0, messageWraps_ = 0;
  uint32_t lastTick_ = 0, tickWraps_ = 0;

  // async state
  platform::AutoResetEvent asyncEvent_;
  std::atomic<int> asyncCommand_{0};
  HVFwidget* busyWidget_ = nullptr;
  std::atomic<bool> busy_{false};
  std::atomic<bool> stopping_{false};
  std::thread asyncThread_;

  int16_t userCounters_[32] = {};
  int cellWidth_ = 0, cellHeight_ = 0, originX_ = 0, originY_ = 0;
  int lastRight_ = 0, lastBottom_ = 0;
  int cursorTicks_ = 0;
  std::vector<std::unique_ptr<HVFwidget>> ownWidgets_;
  std::vector<std::unique_ptr<HVFdecl>> ownDecls_;
};
