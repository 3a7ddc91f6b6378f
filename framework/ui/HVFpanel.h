#pragma once
// The one full-screen window of the touch UI. Holds the widget table (2048 records, index =
// widget number), the page registry (pages register themselves when constructed), the
// window stack, the skin and the screen geometry, and switches pages by name. The
// application derives its panel from it and overrides Execute and the hooks.
#include <cstdint>
#include <memory>

#include "framework/ui/HVFwnd.h"
#include "framework/ui/HVFwidget.h"

struct HVFmessage;
class HVFsod;
class HVFlogwnd;
class UIeditor;

class HVFpanel : public HVFwnd {
 public:
  static constexpr int kWidgets = 2048;
  static constexpr int kPages = 64;  // the registry ends at the first empty entry (63 pages at most)

  HVFpanel();
  ~HVFpanel() override;
  // The process's panel (null before it is constructed).
  static HVFpanel* Get();

  // --- set-up ---
  void SetScreen(int width, int height, int columns, int rows);
  void ShowCursorAlways() { showCursor = true; }
  // null = "Default". With a window present: clears the image cache, reloads the skin
  // images and fonts and rebuilds the current page.
  void SetSkin(const char* name);
  // Run's code when the panel could not start (no window): the loop never ran.
  static constexpr int kStartFailed = 0;
  // Creates the window (headless with "-headless"), runs the loop and returns its end code
  // (kStartFailed when the panel could not start). A running async command ends before
  // Run returns.
  int Run();
  // Panel start on a given backend without running the loop (Run uses it; tests call it
  // with a headless backend): switches, geometry, window, cursor, skin and fonts, OnStart.
  bool Start(platform::Window* backend);

  // --- pages ---
  // Shows the registered page of that name; null rebuilds the current page.
  void ShowPage(const char* name);
  static HVFpage* FindPage(const char* name);
  static HVFpage* PageRegistry(int index);  // null past the last
  static void RegisterPage(HVFpage* page);
  static void UnregisterPage(HVFpage* page);
  // Shows the registered page of that name as a floating card centred on the last press of
  // this window (HVFfloatpage) and returns when it has closed, with the code its loop ended
  // with (0 closed). A name that is not registered opens nothing and returns 0.
  int ShowFloatingPage(const char* name);

  // --- hooks ---
  virtual void OnStart() {}
  virtual int ShowError(const HVFmessage& message);
  virtual bool OnKey(int character, int repeat, int flags) { return false; }

  // The log window (null before Start) and its placement: the swipe to the left slides it
  // over the panel.
  HVFlogwnd* LogWindow() const { return logWnd_.get(); }
  void SlideInLog();
  // The UI editor (null before Start); F4 opens and closes it.
  UIeditor* Editor() const { return editor_.get(); }
  // Closes the UI editor and parks the log window, unhooking it from the log (before the
  // window or its backend goes). rebuild false: the page is not rebuilt without the
  // editor's frames (the panel is going).
  void ReleaseDiagnostics(bool rebuild = true);

  // The restart screen a crash report shows (null before Start).
  HVFsod* CrashScreen() const { return sod_.get(); }

  HVFwidget* Widget(int number) { return number >= 0 && number < kWidgets ? &widgets_[number] : nullptr; }

  // --- geometry (one per process) ---
  int16_t screenWidth = 1920, screenHeight = 1080, windowWidth = 1920, windowHeight = 1080;
  int16_t columns = 24, rows = 18;
  int16_t cellWidth = 79, cellHeight = 59, marginX = 12, marginY = 9;
  int16_t windowX = 0, windowY = 0;
  bool showCursor = false;
  bool swipeToLog = true;
  void ComputeCells();

 protected:
  void OnWindowEvent(const platform::WindowEvent& event) override;
  void OnOtherEvent(const platform::WindowEvent& event) override;
  void ShowPageObject(HVFpage* page);
  void BuildWidgets();

 private:
  // On the heap (about 2.5 MB): the application may construct its panel on the stack.
  std::unique_ptr<HVFwidget[]> widgets_{new HVFwidget[kWidgets]};
  // The restart screen of a crash report, made with the window (before its backend goes).
  void ReleaseCrashScreen();
  std::unique_ptr<HVFsod> sod_;
  std::unique_ptr<HVFlogwnd> logWnd_;
  std::unique_ptr<UIeditor> editor_;
  std::unique_ptr<platform::Window> ownBackend_;
};
