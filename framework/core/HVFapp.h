#pragma once
// The framework's application class. One object of a class derived from it exists per
// process (the application's BVapp). It owns the process start and end (single instance,
// working directory, accounts, languages, messages, exit codes) and offers numbered
// operator messages, translation of "<keys>" and time texts to the whole program.
//
// Sections (sources): start and end, panel link, versions      HVFapp.cpp
//                     message table                             HVFappMessages.cpp
//                     languages, Translate, FormatTime          HVFappLanguages.cpp
//                     accounts and the service login            HVFappAccounts.cpp
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "framework/platform/Thread.h"

// A registered message (entry) or a raised one (record): same fields.
struct HVFmessage {
  int unit = 0;                 // 0 none; in an entry -1 = any unit
  const char* unitName = nullptr;
  int axis = -1;                // -1 none; in an entry -2 = any axis
  const char* axisName = nullptr;
  int code = 0;
  int number1 = 0, number2 = 0, number3 = 0;
  std::string text;             // "|" starts a new line in the error box
  std::string identifier;       // "#code,..." in an expanded record
  int flags = 0;                // error-box buttons and style; 0x10000 prints numbers in hex
};

// Flag bits of messages.
constexpr int HVF_MSG_CONTINUE = 32;      // the error box's "<Continue>" button
constexpr int HVF_MSG_HEX = 0x10000;      // numbers of the identifier in hexadecimal

// Access levels of logins.
enum HVFaccess : uint8_t { ACCESS_NONE = 0, ACCESS_USER = 1, ACCESS_POWERUSER = 2, ACCESS_ADMIN = 3,
                           ACCESS_HVADMIN = 4, ACCESS_DEVELOPER = 5 };

// One 64-byte record of "users.dat" / "admins.dat".
struct HVFaccount {
  char name[32];           // NUL-terminated, at most 31 characters
  uint8_t password[30];    // scrambled; the first `length` bytes are used
  uint8_t length;          // password length, at most 30
  uint8_t level;           // users.dat: the level; admins.dat: the level minus 1
};
static_assert(sizeof(HVFaccount) == 64, "account records are 64 bytes");
static_assert(offsetof(HVFaccount, password) == 32 && offsetof(HVFaccount, length) == 62 &&
                  offsetof(HVFaccount, level) == 63,
              "account record layout");

// Window messages posted to the main panel from any thread.
constexpr uint32_t HVF_WM_COMMAND = 0x8000 + 0x40;  // wParam command, lParam argument
constexpr uint32_t HVF_WM_MESSAGE = 0x8000 + 0x41;  // wParam 'HVFE', lParam HVFmessage* (receiver frees)
constexpr uintptr_t HVF_MESSAGE_TAG = 0x48564645;   // 'HVFE'

class HVFapp {
 public:
  static constexpr int kVersions = 32;
  static constexpr int kVersionSize = 80;
  static constexpr int kTimeBuffers = 10;
  static constexpr int kTimeBufferSize = 40;
  // Check codes of Translate (returned while the localisation check is on).
  static constexpr int kCheckNoKeys = 25760;   // no '<' in the text
  static constexpr int kCheckMissing = 255;    // a key was not in the table
  static constexpr int kCheckAllFound = 65793; // every key was found
  // Exit codes the start sequence acts on.
  static constexpr int kExitRestart = -1;      // start the program again
  static constexpr int kExitUpdate = 1;        // end after 5 s
  static constexpr int kExitRestartStatus = 255;  // process status of a restart request

  HVFapp();
  virtual ~HVFapp();
  HVFapp(const HVFapp&) = delete;
  HVFapp& operator=(const HVFapp&) = delete;

  // The process's application object (set by the constructor).
  static HVFapp* Get();

  // --- overridable operations, in slot order ---
  virtual int Run();                               // the application's main loop; exit code
  virtual void Boot();                             // runs on its own thread
  virtual void RegisterSettings();                 // registers the application's parameters
  virtual bool FilterMessage(HVFmessage& record);  // true: show the raised message

  // The start sequence, the application's run and the end of the process: returns the
  // code the process ends with (main returns it). Restart (-1) is started here.
  int Main(int argc, char** argv);

  // --- end of the run ---
  // Asks the run loop to end with the panel end code `code`. Any thread; SIGTERM and
  // SIGINT call it with 4 (the operator's exit). The main panel overrides it to close its
  // loop (and calls this one too, so that EndRequested holds); the default records the
  // code and wakes WaitForEnd.
  virtual void RequestEnd(int code);
  // Blocks until RequestEnd has been called (also if that happened before) and returns
  // its code. Used by a run loop that has no panel.
  int WaitForEnd();
  bool EndRequested() const { return endRequested_.load(std::memory_order_acquire); }

  // --- messages ---
  // Entries are registered during start, before other threads raise messages.
  void AddMessage(int code, const char* text, int flags);
  void AddMessage(int code, int n1, const char* text, int flags);
  void AddMessage(int code, int n1, int n2, const char* text, int flags);
  void AddMessage(int code, int n1, int n2, int n3, const char* text, int flags);
  // `unit` -1 = any unit, `axis` -2 = any axis.
  void AddDeviceMessage(int unit, int axis, int code, int n1, int n2, int n3, const char* text, int flags);
  // New expanded record (caller deletes). `placeholders` shows missing names as "[Unit]"
  // and the like (used by the message dump).
  HVFmessage* ExpandMessage(const HVFmessage& record, bool placeholders) const;
  // Expands, filters and posts to the main panel; callable from any thread. Without a
  // panel the message is written to channel 0 and dropped.
  void RaiseMessage(int code, int n1 = 0, int n2 = 0, int n3 = 0, const char* text = nullptr);
  // Writes every entry, expanded and translated, to `path` ("errors.txt").
  void DumpErrors(const char* path = "errors.txt");
  int MessageCount() const;
  // Registers the framework's messages (900-905, drive messages 501-515, accounts -1..-3).
  void AddFrameworkMessages();

  // --- languages and texts ---
  // Loads "Languages.csv"; false (table empty) when it cannot be read.
  bool LoadLanguages(const char* path);
  // Replaces every "<key>" by its translation; returns the check code while the
  // localisation check is on, else 0.
  int Translate(const char* text, std::wstring& out) const;
  std::string TranslateUtf8(const char* text) const;  // the same, as UTF-8 (for drawing)
  int LanguageColumns() const { return static_cast<int>(columns_); }
  // One of ten rotating 40-character buffers, shared by all threads: a result stays
  // valid until ten more calls have been made.
  static const char* FormatTime(int flags, int64_t seconds, int milliseconds = 0, bool utc = false);
  // Version list entry "name: version" (first entry that is empty or names `name`).
  void SetVersion(const char* name, const char* version);
  const char* Version(int index) const;  // "" for an empty or invalid index

  // --- panel link ---
  // Posts a command to the main panel (executed on the interface thread).
  void PostCommand(uint32_t command, intptr_t argument);
  // Installed by the main panel when its window exists; until then posted commands and
  // raised messages are only logged. The function returns false when it could not post.
  using PostFunction = bool (*)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void SetPanelPoster(PostFunction fn, void* context);
  // Registers the framework's and application's parameters and starts Boot on the thread
  // "Boot". Called once, by the panel (or the run loop standing in for it).
  void StartFramework();
  // True once Boot has returned.
  bool BootFinished() const { return bootFinished_.load(std::memory_order_acquire); }

  // --- accounts ---
  // Reads both files (a missing one gives an empty list), then writes both back.
  void LoadAccounts(const char* adminsFile, const char* usersFile);
  // Writes both lists to their files and commits them through the write filter.
  bool SaveAccounts();
  // Level of the account whose password matches (0 when none). With an empty `name` the
  // account's name is copied into it; with a name, only the account of that name counts.
  int Authenticate(char* name /* in/out, 32 bytes */, const char* password) const;
  // True when `text` is today's service password (local date of `now`); always false
  // while the setting "HVF.ServiceSecret" is empty.
  bool IsServicePassword(const char* text, time_t now) const;
  // The service password of the local date of `now`; "" without a secret. For the
  // service technician's tool; never logged.
  std::string ServicePassword(time_t now) const;
  // Fills `record` with `name`, the scrambled `password` and `storedLevel`; false when
  // the name has more than 31 or the password more than 30 characters.
  static bool MakeAccount(const char* name, const char* password, uint8_t storedLevel, HVFaccount& record);
  int UserCount() const { return static_cast<int>(users_.size()); }
  int AdminCount() const { return static_cast<int>(admins_.size()); }

  // Current login of the touch screen.
  char loginName[32] = {};
  uint8_t loginLevel = 0;
  int64_t loginTime = 0;

  // Switches read at start.
  bool noAutomation = false;
  bool debugAutomation = false;
  bool checkLocalization = false;

  // Framework settings bound to parameters.
  int16_t adminsLogoutTimer = 10;
  uint8_t disableHttpAuthentication = 0;
  uint8_t disableXmlAuthentication = 1;
  char serviceSecret[64] = {};  // "HVF.ServiceSecret"; empty = no service login

  // The embedded edition (read-only system volume): fonts are installed at start and
  // times are shown as UTC. Read once from the platform.
  static bool IsEmbedded();
  // Copies the files of `fromFolder` (not folders, not names beginning with '.') into
  // `toFolder` unless they are there already, committing each; returns how many were
  // copied. The start sequence installs "Fonts" this way on the embedded edition.
  static int InstallFonts(const std::string& fromFolder, const std::string& toFolder);

 protected:
  std::vector<HVFaccount> users_, admins_;
  std::string usersFile_ = "users.dat", adminsFile_ = "admins.dat";

 private:
  struct LanguageRow {
    std::string key;
    std::vector<std::string> texts;  // UTF-8, one per column
  };
  const LanguageRow* FindRow(const std::string& key) const;
  int TranslateTo(const char* text, std::string& utf8) const;
  bool PostToPanel(uint32_t message, uintptr_t wParam, intptr_t lParam);
  static void OnEndSignal(int signal, void* context);

  // Message table: appended during start, read by any thread.
  mutable std::mutex messagesMutex_;  // guards messages_
  std::vector<HVFmessage> messages_;

  // Language table, sorted by key; written only by LoadLanguages at start.
  std::vector<LanguageRow> languages_;
  uint8_t columns_ = 0;
  uint8_t language_ = 0;

  char versions_[kVersions][kVersionSize] = {};

  std::mutex posterMutex_;  // guards poster_ and posterContext_
  PostFunction poster_ = nullptr;
  void* posterContext_ = nullptr;

  std::mutex endMutex_;  // guards endCode_ with endRequested_
  std::condition_variable endSignal_;
  std::atomic<bool> endRequested_{false};
  int endCode_ = 0;

  // Which account files were read (or absent) at load: a file that exists but could not
  // be read is never overwritten.
  bool usersWritable_ = true, adminsWritable_ = true;

  platform::Thread bootThread_;
  std::atomic<bool> bootFinished_{false};
  bool frameworkStarted_ = false;
};

inline HVFapp* theApp() { return HVFapp::Get(); }

// Writes the message table to "errors.txt" (the log window's button).
void dump_errors();
