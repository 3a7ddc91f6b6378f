// Application frame: the process start and end, the version list, the end request and
// the link to the main panel.
#include "framework/core/HVFapp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Desktop.h"
#include "framework/platform/Files.h"
#include "framework/platform/Process.h"
#include "framework/platform/Signals.h"
#include "framework/platform/Time.h"
#include "framework/platform/Volumes.h"
#include "framework/system/HVFfbwf.h"
#include "framework/system/HVFsys.h"

namespace {
std::atomic<HVFapp*> g_app{nullptr};

// Network start errors that pass by themselves (the network is still coming up).
constexpr int kNetworkNotReady = 10091;
constexpr int kNetworkBusy = 10036;
constexpr uint32_t kNetworkRetryMs = 500;
constexpr uint32_t kUpdateExitDelayMs = 5000;
}  // namespace

HVFapp::HVFapp() { g_app.store(this, std::memory_order_release); }

HVFapp::~HVFapp() {
  if (bootThread_.Joinable()) {
    if (BootFinished()) bootThread_.Join();
    else bootThread_.Detach();
  }
  HVFapp* self = this;
  g_app.compare_exchange_strong(self, nullptr);
}

HVFapp* HVFapp::Get() { return g_app.load(std::memory_order_acquire); }

int HVFapp::Run() { return 0; }
void HVFapp::Boot() {}
void HVFapp::RegisterSettings() {}
bool HVFapp::FilterMessage(HVFmessage&) { return true; }

bool HVFapp::IsEmbedded() { return HVFsys::IsEmbedded(); }

void HVFapp::SetVersion(const char* name, const char* version) {
  size_t n = std::strlen(name);
  for (auto& v : versions_) {
    if (v[0] == 0 || (std::strncmp(v, name, n) == 0 && v[n] == ':')) {
      std::snprintf(v, kVersionSize, "%s: %s", name, version);
      return;
    }
  }
}

const char* HVFapp::Version(int index) const {
  if (index < 0 || index >= kVersions) return "";
  return versions_[index];
}

// --- end of the run ---

void HVFapp::RequestEnd(int code) {
  {
    std::lock_guard<std::mutex> lk(endMutex_);
    if (endRequested_.load(std::memory_order_relaxed)) return;  // the first request decides
    endCode_ = code;
    endRequested_.store(true, std::memory_order_release);
    // Under the lock: the waiter may return and the application object end (at exit) as
    // soon as the lock is free, and the signal thread must be done with it by then.
    endSignal_.notify_all();
  }
}

int HVFapp::WaitForEnd() {
  std::unique_lock<std::mutex> lk(endMutex_);
  endSignal_.wait(lk, [this] { return endRequested_.load(std::memory_order_relaxed); });
  return endCode_;
}

void HVFapp::OnEndSignal(int signal, void* context) {
  theLog().Write(0, "Signal %d: ending the application", signal);
  static_cast<HVFapp*>(context)->RequestEnd(4);
}

// --- panel link ---

void HVFapp::SetPanelPoster(PostFunction fn, void* context) {
  std::lock_guard<std::mutex> lk(posterMutex_);
  poster_ = fn;
  posterContext_ = context;
}

bool HVFapp::PostToPanel(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The post runs under the lock: once SetPanelPoster(nullptr) returns, no thread is still
  // posting into the window that the panel is about to destroy.
  std::lock_guard<std::mutex> lk(posterMutex_);
  return poster_ && poster_(posterContext_, message, wParam, lParam);
}

void HVFapp::PostCommand(uint32_t command, intptr_t argument) {
  if (!PostToPanel(HVF_WM_COMMAND, command, argument))
    theLog().Write(0, "Command %u (%ld) not posted: no panel", command, static_cast<long>(argument));
}

void HVFapp::StartFramework() {
  if (frameworkStarted_) return;
  frameworkStarted_ = true;
  // Framework settings live for the whole process, bound to this object's fields.
  new HVFparm("HVF.DisableHTTPAuthentication", 0, 0, 1, &disableHttpAuthentication);
  new HVFparm("HVF.DisableXMLauthentication", 0, 1, 1, &disableXmlAuthentication);
  new HVFparm("HVF.AdminsLogoutTimer", 1, 10, 100, &adminsLogoutTimer);
  // The service login's secret; empty (the default) means there is no service login.
  new HVFparm("HVF.ServiceSecret", "", serviceSecret, 0, "%s");
  RegisterSettings();
  bootThread_.Start("Boot", platform::Priority::Normal, [this] {
    Boot();
    bootFinished_.store(true, std::memory_order_release);
  });
}

// --- start and end ---

int HVFapp::InstallFonts(const std::string& fromFolder, const std::string& toFolder) {
  if (toFolder.empty() || !platform::MakeDirs(toFolder)) {
    theLog().Write(0, "No folder for fonts");
    return 0;
  }
  int copied = 0;
  for (const platform::DirEntry& e : platform::ListDir(fromFolder, "*")) {
    if (e.is_dir || e.name.empty() || e.name[0] == '.') continue;
    std::string to = platform::JoinPath(toFolder, e.name);
    if (platform::FileExists(to)) continue;
    if (!platform::CopyFile(platform::JoinPath(fromFolder, e.name), to)) {
      theLog().Write(0, "Can't install font %s", e.name.c_str());
      continue;
    }
    HVFfbwf::CommitFile(to.c_str());
    ++copied;
  }
  if (copied) theLog().Write(0, "Installed %d fonts", copied);
  return copied;
}

int HVFapp::Main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);
  HVFfbwf::Init();
  HVFsys::CheckVersion();

  // 1. The framework's own version entry.
  SetVersion("DI Raridivar", "1.49-29");

  // 2. The screen saver: the kiosk session keeps the display on; nothing to switch here.

  // The end signals behave like the operator's exit from here on.
  platform::InstallEndSignals(&HVFapp::OnEndSignal, this);

  // 3. Single instance, named after the program's path.
  std::string lockName = platform::ProgramPath();
  for (char& c : lockName)
    if (c == '/' || c == '\\') c = '_';
  bool existed = false;
  platform::AcquireInstanceLock(lockName, existed);
  if (existed && platform::HasSwitch("-run_once")) return 0;

  // 4. Automation switches.
  noAutomation = platform::HasSwitch("-no_auto");
  debugAutomation = platform::HasSwitch("-debug_auto");

  // 5. The program folder (or the folder of "-dir:") is the working directory: every
  // relative path of the system is relative to it. The volume map lies in it unless
  // "-volumes:" names another folder.
  std::string folder = platform::SwitchValue("-dir:");
  if (folder.empty()) folder = platform::ProgramFolder();
  if (!platform::SetWorkingDirectory(folder)) {
    std::fprintf(stderr, "brevant: cannot enter the program folder %s\n", folder.c_str());
    theLog().Write(0, "Can't enter the program folder %s", folder.c_str());
    return 3;
  }
  std::string volumes = platform::SwitchValue("-volumes:");
  platform::SetVolumeRoot(volumes.empty() ? std::string("volumes") : volumes);

  // 6. Fonts beside the program are installed for the session (embedded edition only).
  // Fontconfig reads its folders when the interface asks for its first font, later in
  // this run, so no restart is needed.
  if (IsEmbedded()) InstallFonts("Fonts", platform::UserFontFolder());

  // 7. Networking.
  for (int failures = 0;;) {
    int error = platform::StartNetworking();
    if (error == 0) break;
    ++failures;
    if (error == kNetworkNotReady || error == kNetworkBusy) {
      if (failures == 5) theLog().Write(0, "Network interface error: %d", error);
    } else {
      theLog().Write(0, "Network interface error: %d", error);
    }
    platform::SleepMs(kNetworkRetryMs);
  }

  // 8.-11. Localisation check, accounts, languages, the framework's messages.
  checkLocalization = platform::HasSwitch("-check_localization");
  LoadAccounts("admins.dat", "users.dat");
  LoadLanguages("Languages.csv");
  AddFrameworkMessages();

  // 12. The application.
  int code = Run();

  // 13. Last lines and the last save.
  theLog().Close();
  HVFparm::SaveAll(true);

  // 14. Exit codes the framework acts on.
  int status = code;
  if (code == kExitRestart) {
    platform::ReleaseInstanceLock();
    if (!platform::RestartSelf()) theLog().Write(0, "Restart failed");
    status = kExitRestartStatus;
  } else if (code == kExitUpdate) {
    platform::SleepMs(kUpdateExitDelayMs);
  }

  if (bootThread_.Joinable() && BootFinished()) bootThread_.Join();
  if (bootThread_.Joinable()) {
    // The boot thread still holds the printer link and uses this object and the other
    // process-wide objects: the process ends here, without running their destructors
    // under it. Everything that must last is saved by now.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
