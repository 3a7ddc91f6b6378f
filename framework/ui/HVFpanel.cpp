/*
 * Runs the main panel window: one instance reachable through Get, plus a page registry that
 * belongs to the process. Run opens a window, retrying headless if that fails, and Start prepares
 * logging, the crash screen, the log window, the editor, the cursor, the skin and each page's
 * overrides. Run then runs the modal loop and tears everything down. ShowPageObject replaces the
 * shown pages with presentation disabled: it hides the old pages, declares, compiles and applies
 * overrides, collects blinking widget numbers, draws the background, builds and draws the widgets,
 * and presents once. OnOtherEvent handles keys, close requests and posted commands and messages.
 */
#include "framework/ui/HVFpanel.h"

#include <cstdlib>
#include <cstring>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFlog.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFimage.h"
#include "framework/draw/HVFskin.h"
#include "framework/platform/Process.h"
#include "framework/platform/Time.h"
#include "framework/platform/window/WindowSdl.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFlogwnd.h"
#include "framework/ui/UIeditor.h"
#include "framework/ui/HVFfloatpage.h"
#include "framework/ui/HVFpage.h"
#include "framework/system/HVFcrash.h"
#include "framework/ui/HVFpanelDialogs.h"
#include "framework/ui/HVFsod.h"
#include "framework/ui/HVFuiHost.h"

namespace {
HVFpanel* g_panel = nullptr;

// Pages are static objects that register before the panel exists: the registry is the
// process's, not the panel object's.
HVFpage* g_registry[HVFpanel::kPages] = {};

// Start registers this as the app's poster; it returns false without a backend or when the post
// fails.
bool PostToPanel(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto* panel = static_cast<HVFpanel*>(context);
  return panel->backend() && panel->backend()->Post(panel->handle(), message, wParam, lParam);
}
}  // namespace

HVFpanel::HVFpanel() {
  g_panel = this;
  HVFskin::SetName("Default");
  ComputeCells();
}

HVFpanel::~HVFpanel() {
  // Unhooking the poster first means nothing can be posted to the window while it is torn down.
  if (theApp()) theApp()->SetPanelPoster(nullptr, nullptr);
  ReleaseDiagnostics(false);  // the derived panel is gone: nothing may be rebuilt
  ReleaseCrashScreen();
  ClearActive();
  DestroyWindow();
  if (g_panel == this) g_panel = nullptr;
}

HVFpanel* HVFpanel::Get() { return g_panel; }

void HVFpanel::RegisterPage(HVFpage* page) {
  // Registration stops before the last entry, so the final slot is never filled.
  for (int i = 0; i < kPages - 1; ++i) {
    if (!g_registry[i]) {
      g_registry[i] = page;
      return;
    }
  }
  theLog().Write(0, "Page registry full: %s not registered", page->name());
}

void HVFpanel::UnregisterPage(HVFpage* page) {
  for (int i = 0; i < kPages; ++i) {
    if (g_registry[i] != page) continue;
    // Shifting the later entries down leaves no gaps, so loops that stop at the first null still
    // reach every page.
    for (int j = i; j < kPages - 1; ++j) g_registry[j] = g_registry[j + 1];
    g_registry[kPages - 1] = nullptr;
    break;
  }
  if (g_panel) g_panel->RemovePage(page);  // a shown page goes away: nothing shown
}

HVFpage* HVFpanel::PageRegistry(int index) {
  return index >= 0 && index < kPages ? g_registry[index] : nullptr;
}

HVFpage* HVFpanel::FindPage(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < kPages && g_registry[i]; ++i) {
    if (std::strcmp(g_registry[i]->name(), name) == 0) return g_registry[i];
  }
  return nullptr;
}

void HVFpanel::SetScreen(int width, int height, int cols, int rowCount) {
  screenWidth = windowWidth = static_cast<int16_t>(width);
  screenHeight = windowHeight = static_cast<int16_t>(height);
  // Columns and rows are forced to at least 1 so that ComputeCells never divides by zero.
  columns = static_cast<int16_t>(cols > 0 ? cols : 1);
  rows = static_cast<int16_t>(rowCount > 0 ? rowCount : 1);
  ComputeCells();
}

void HVFpanel::ComputeCells() {
  // Each cell is one pixel less than an even share, and the leftover is split into margins. For
  // example, 800 pixels over 10 columns gives cellWidth 79 and marginX (800 - 790) / 2 = 5.
  cellWidth = static_cast<int16_t>(screenWidth / columns - 1);
  cellHeight = static_cast<int16_t>(screenHeight / rows - 1);
  marginX = static_cast<int16_t>((screenWidth - columns * cellWidth) / 2);
  marginY = static_cast<int16_t>((screenHeight - rows * cellHeight) / 2);
}

void HVFpanel::SetSkin(const char* name) {
  HVFskin::SetName(name);
  // Without a window only the name is recorded. With one, images, skin, fonts and every page's
  // overrides are reloaded, and the base page is rebuilt.
  if (!HasWindow()) return;
  HVFimage::ClearCache();
  HVFskin::Load();
  HVFskin::LoadFonts();
  for (int i = 0; i < kPages && g_registry[i]; ++i) g_registry[i]->LoadOverrides(HVFskin::Folder());
  ShowPage(nullptr);
}

bool HVFpanel::Start(platform::Window* backend) {
  // 1. switches
  theLog().Clean(false);
  // Under a service manager the lines go to the system journal as well (standard error).
  if (platform::HasSwitch("-log_stderr")) theLog().SetEcho(stderr);
  if (!platform::HasSwitch("-no_logs")) theLog().Open(false);
  if (platform::HasSwitch("-showcursor")) showCursor = true;
  std::string xs = platform::SwitchValue("-xpos="), ys = platform::SwitchValue("-ypos=");
  // atoi turns a non-numeric value into 0.
  if (!xs.empty()) windowX = static_cast<int16_t>(std::atoi(xs.c_str()));
  if (!ys.empty()) windowY = static_cast<int16_t>(std::atoi(ys.c_str()));
  // 2. geometry
  ComputeCells();
  // 3. the window, and the screen a crash report shows over it
  if (!CreateWindow(backend, false)) return false;
  // Any earlier crash screen is unhooked from HVFcrash before a new one is made and hooked.
  ReleaseCrashScreen();
  sod_ = std::make_unique<HVFsod>(backend);
  HVFcrash::SetScreen(&HVFsod::ShowForCrash, sod_.get());
  // 4. the log window (parked in the right half) and the UI editor
  // Made once: a thread that is writing a line may still be in the log window's line hook
  // just after it was unhooked.
  ReleaseDiagnostics(false);
  if (!logWnd_) logWnd_ = std::make_unique<HVFlogwnd>(this);
  logWnd_->Attach(backend);
  if (!editor_) editor_ = std::make_unique<UIeditor>(this);
  // 5. cursor
  if (!showCursor) {
    backend->ShowCursor(false);
    // A half-second timer under kCursorTimer is started only while the cursor is hidden.
    StartTimer(kCursorTimer, 500, 0);
  }
  // 6. fonts and skin
  HVFskin::LoadFonts();
  HVFskin::Load();
  // Every registered page loads its overrides from the skin folder before any page is shown.
  for (int i = 0; i < kPages && g_registry[i]; ++i) g_registry[i]->LoadOverrides(HVFskin::Folder());
  SetBackground(nullptr);
  RestoreBackground(0, 0, 0, 0);
  Present(0, 0, 0, 0);
  // 7.
  OnStart();
  // The poster is registered last, after OnStart, so posts reach a fully started panel.
  if (theApp()) theApp()->SetPanelPoster(&PostToPanel, this);
  return true;
}

int HVFpanel::Run() {
  platform::WindowOptions o;
  o.width = windowWidth;
  o.height = windowHeight;
  o.x = windowX;
  o.y = windowY;
  o.title = "RERiz";
  // The window is twice the panel's width: the log window's half beside the panel, shown
  // where the desktop is wide enough.
  o.sideWidth = windowWidth;
  ComputeCells();
  ownBackend_ = platform::Window::Open(o);
  if (!ownBackend_) {
    // Without a display the server still receives and prints: the panel runs off-screen.
    theLog().Write(0, "No display (%.60s): running headless", platform::WindowSdl::CreateError().c_str());
    o.headless = true;
    ownBackend_ = platform::Window::Open(o);
  }
  // Start runs whether the normal or the headless open produced the backend.
  if (!Start(ownBackend_.get())) {
    // Not an end the operator chose: whatever runs the program must see a failure.
    theLog().Write(0, "Panel start failed: no window (%dx%d)", windowWidth, windowHeight);
    ownBackend_.reset();
    return kStartFailed;
  }
  // 9. the framework starts (parameters, settings, boot thread)
  if (theApp()) theApp()->StartFramework();
  // 10. the loop; the operator's questions are asked with this window's message boxes
  // while it runs (unless something else answers them)
  HVFpanelDialogs& dialogs = HVFpanelDialogs::Instance();
  dialogs.Attach(this);
  // Another installed dialog handler keeps precedence; this panel's dialogs are detached again
  // once the loop ends.
  if (!HVFdialogs::Installed()) HVFdialogs::Install(&dialogs);
  int code = RunModal();
  dialogs.Attach(nullptr);
  if (code == 7) platform::SleepMs(2500);
  if (theApp()) theApp()->SetPanelPoster(nullptr, nullptr);
  ReleaseDiagnostics(false);
  ClearActive();
  ReleaseCrashScreen();
  DestroyWindow();
  ownBackend_.reset();
  return code;
}

void HVFpanel::ReleaseDiagnostics(bool rebuild) {
  if (editor_) editor_->Close(rebuild);
  if (logWnd_) logWnd_->Detach();
}

void HVFpanel::SlideInLog() {
  if (!logWnd_) return;
  ReleasePress();  // the finger now belongs to the log window
  logWnd_->SlideIn();
}

void HVFpanel::ReleaseCrashScreen() {
  if (!sod_) return;
  HVFcrash::SetScreen(nullptr, nullptr);
  sod_.reset();
}

void HVFpanel::ShowPage(const char* name) {
  if (!name) {
    // A null name re-shows pages_[0], the base of the current stack, and does nothing when no page
    // is shown; an unknown name is ignored.
    if (pageCount_ > 0) ShowPageObject(pages_[0]);
    return;
  }
  HVFpage* page = FindPage(name);
  if (page) ShowPageObject(page);
}

void HVFpanel::ShowPageObject(HVFpage* page) {
  // 1. the screen changes in one step
  SetPresentEnabled(false);
  // 2.
  if (pageCount_ > 0) {
    // Every shown page gets OnHide before its widgets and the stack are cleared.
    for (int i = 0; i < pageCount_; ++i) pages_[i]->OnHide();
    ClearActive();
    ClearPages();
  }
  // 3.
  PushPage(page);
  page->SetOwner(this);
  // 4.
  page->Declare();
  // Compile runs after Declare, so it only supplies an empty list for pages that declared nothing.
  page->Compile();
  // 5.
  for (int i = 0; i < pageCount_; ++i) pages_[i]->ApplyOverrides();
  // 6.
  blink_.clear();
  for (int i = 0; i < pageCount_; ++i) {
    HVFdecl* d = pages_[i]->declarations();
    for (int k = 0; d && k < pages_[i]->count(); ++k) {
      // The blink set is rebuilt from the UI_BLINK records of all shown pages.
      if (d[k].flags & UI_BLINK) blink_.insert(d[k].number);
    }
  }
  // 7.
  page->DrawBackground(this);
  // 8.
  BuildWidgets();
  // 9., 10.
  for (int i = 0; i < pageCount_; ++i) pages_[i]->OnShow();
  // One tick at 0 lets pages and the panel set their tick-driven state before the first draw.
  for (int i = 0; i < pageCount_; ++i) pages_[i]->OnTick(0);
  OnTick(0);
  // 11.
  {
    std::lock_guard<std::recursive_mutex> lk(DrawLock());
    // With the editor's show-all option on, every active widget is marked shown and drawn.
    bool all = editor_ && editor_->Active() && editor_->Option(UIeditor::kShowAllWidgets);
    for (HVFwidget* w : active_) {
      if (all) w->shown = true;
      if (w->shown) w->DrawLocked();
    }
    if (editor_ && editor_->Active()) editor_->DrawBorders(BackDc());
  }
  // 12.
  SetPresentEnabled(true);
  // Presenting only now makes the whole page change appear in one step.
  Present(0, 0, 0, 0);
}

void HVFpanel::BuildWidgets() {
  std::lock_guard<std::recursive_mutex> lk(DrawLock());
  bool frames = false;
  lastRight_ = lastBottom_ = 0;
  for (int i = 0; i < pageCount_; ++i) {
    HVFdecl* d = pages_[i]->declarations();
    HVFwidget* previous = nullptr;
    // The scan stops at the page's count or at the null-text end marker.
    for (int k = 0; d && k < pages_[i]->count() && d[k].text; ++k) {
      if ((d[k].flags & UI_KIND_MASK) == UI_FRAME) {
        // Frames are drawn into the background rather than becoming widgets.
        DrawFrame(d[k]);
        frames = true;
        continue;
      }
      HVFwidget* w = Widget(d[k].number);
      // Records numbered 0 or below, or with no widget slot, are skipped.
      if (!w || d[k].number <= 0) continue;
      w->Init(this, d[k]);
      w->shown = true;
      AddActive(w);
      // UI_ATTACH makes a widget the child of the previous widget of the same page; previous
      // resets for each page.
      if ((d[k].flags & UI_ATTACH) && previous) previous->child = w;
      previous = w;
    }
  }
  // When frames were drawn, restoring the background copies them to the screen.
  if (frames) RestoreBackground(0, 0, 0, 0);
}

int HVFpanel::ShowFloatingPage(const char* name) {
  HVFpage* page = FindPage(name);
  if (!page) return 0;
  HVFfloatpage card(this, page);
  // The card opens at the panel's press point; an unknown page returns 0.
  return card.Run(PressX(), PressY());
}

int HVFpanel::ShowError(const HVFmessage& message) {
  // The log window is parked before the error box opens over the panel.
  if (logWnd_) logWnd_->Park();
  return HVFuiHost::Get()->ErrorBox(this, message);
}

void HVFpanel::OnWindowEvent(const platform::WindowEvent& e) {
  // An active editor gets first chance at each window event.
  if (editor_ && editor_->Active() && editor_->OnPanelEvent(e)) return;
  HVFwnd::OnWindowEvent(e);
}

void HVFpanel::OnOtherEvent(const platform::WindowEvent& e) {
  using platform::EventType;
  switch (e.type) {
    case EventType::Char: {
      // OnKey gets first chance. Escape (27) ends the loop with 4, as a Close event does; H or h
      // hides the cursor and S or s shows it.
      if (OnKey(static_cast<int>(e.code), e.repeat ? 1 : 0, static_cast<int>(e.modifiers))) return;
      if (e.code == 27) {
        EndModal(4);
      } else if ((e.code == 'H' || e.code == 'h') && backend_) {
        backend_->ShowCursor(false);
      } else if ((e.code == 'S' || e.code == 's') && backend_) {
        backend_->ShowCursor(true);
      }
      return;
    }
    case EventType::KeyDown:
      // kKeyF1 + 3 (F4) toggles the editor and is not passed on.
      if (e.code == platform::kKeyF1 + 3) {
        if (editor_) editor_->Toggle();
        return;
      }
      // F1..F3 open the automation monitors, which this system does not carry.
      if (e.code >= platform::kKeyF1 && e.code <= platform::kKeyF1 + 2) {
        theLog().Write(0, "Monitor F%u not available", e.code - platform::kKeyF1 + 1);
      }
      if (editor_ && editor_->Active()) editor_->OnKeyDown(e.code, e.modifiers);
      return;
    case EventType::Close:
      EndModal(4);
      return;
    case EventType::Message:
      if (e.code == HVF_WM_COMMAND) {
        // A wParam of -1 means lParam holds the widget number: a listed widget is refreshed and
        // its command executed with argument 0. Otherwise wParam is the command and lParam its
        // argument.
        if (static_cast<intptr_t>(e.wParam) == -1 || e.wParam == static_cast<uintptr_t>(-1)) {
          HVFwidget* w = Widget(static_cast<int>(e.lParam));
          if (w && w->listed) w->Refresh();
          Execute(static_cast<int>(e.lParam), 0, 0);
        } else {
          Execute(static_cast<int>(e.wParam), e.lParam, 0);
        }
      } else if (e.code == HVF_WM_MESSAGE) {
        // A record is accepted only with HVF_MESSAGE_TAG. The panel deletes it after ShowError
        // returns, so a posted record must come from new and must not be used by the sender
        // afterwards.
        auto* record = reinterpret_cast<HVFmessage*>(e.lParam);
        if (e.wParam == HVF_MESSAGE_TAG && record) {
          ShowError(*record);
          delete record;
        }
      }
      return;
    default:
      return;
  }
}
