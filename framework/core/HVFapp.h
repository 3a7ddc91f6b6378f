#pragma once
// The framework's application class. One object of a class derived from it exists per
// process (the application's BVapp). It owns the process start and end (single instance,
// working directory, accounts, languages, messages, exit codes) and offers numbered
// operator messages, translation of "<keys>" and time texts to the whole program.
#include <cstdint>
#include <string>
#include <vector>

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

// Window messages posted to the main panel from any thread.
constexpr uint32_t HVF_WM_COMMAND = 0x8000 + 0x40;  // wParam command, lParam argument
constexpr uint32_t HVF_WM_MESSAGE = 0x8000 + 0x41;  // wParam 'HVFE', lParam HVFmessage* (receiver frees)
constexpr uintptr_t HVF_MESSAGE_TAG = 0x48564645;   // 'HVFE'

class HVFapp {
 public:
  HVFapp();
  virtual ~HVFapp();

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

  // --- messages ---
  void AddMessage(int code, const char* text, int flags);
  void AddMessage(int code, int n1, const char* text, int flags);
  void AddMessage(int code, int n1, int n2, const char* text, int flags);
  void AddMessage(int code, int n1, int n2, int n3, const char* text, int flags);
  void AddDeviceMessage(int unit, int axis, int code, int n1, int n2, int n3, const char* text, int flags);
  // New expanded record (caller deletes).
  HVFmessage* ExpandMessage(const HVFmessage& record, bool placeholders) const;
  // Expands, filters and posts to the main panel; callable from any thread.
  void RaiseMessage(int code, int n1 = 0, int n2 = 0, int n3 = 0, const char* text = nullptr);
  void DumpErrors();  // "errors.txt"

  // --- languages and texts ---
  bool LoadLanguages(const char* path);  // "Languages.csv"
  // Replaces every "<key>" by its translation; returns the check code while the
  // localisation check is on, else 0.
  int Translate(const char* text, std::wstring& out) const;
  std::string TranslateUtf8(const char* text) const;  // the same, as UTF-8
  // One of ten rotating 40-character buffers.
  static const char* FormatTime(int flags, int64_t seconds, int milliseconds = 0, bool utc = false);
  void SetVersion(const char* name, const char* version);

  // --- panel link ---
  // Posts a command to the main panel (executed on the interface thread).
  void PostCommand(uint32_t command, intptr_t argument);
  // Installed by the main panel when its window exists; until then posted commands and
  // raised messages are only logged.
  using PostFunction = bool (*)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void SetPanelPoster(PostFunction fn, void* context);
  // Registers the framework's and application's parameters and starts Boot on a thread.
  void StartFramework();

  // --- accounts ---
  void LoadAccounts(const char* adminsFile, const char* usersFile);
  void SaveAccounts();
  // Level of the account whose password matches (0 when none); fills an empty name.
  int Authenticate(char* name /* in/out, 32 bytes */, const char* password) const;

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

 protected:
  std::vector<HVFaccount> users_, admins_;
  std::string usersFile_ = "users.dat", adminsFile_ = "admins.dat";
};

inline HVFapp* theApp() { return HVFapp::Get(); }
