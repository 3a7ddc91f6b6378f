#pragma once
// What the toolkit asks of the rest of the program: the dialogs that value fields, choice
// buttons and locked widgets open (choice popup, keyboard, login, error box), the signed-in
// user's access level and the translation of "<keys>". The default host opens the
// toolkit's own overlays (HVFwnd::Choose, HVFwnd::EditValue, the error box, the login
// keyboard) and uses the application frame for level, accounts and translation; tests
// install hosts that answer at once. Interface thread only.
#include <cstdint>
#include <string>

class HVFwnd;
class HVFparm;
struct HVFmessage;

class HVFuiHost {
 public:
  virtual ~HVFuiHost() = default;

  // The host in use (never null).
  static HVFuiHost* Get();
  // Installs `host` (null: the default host again). The caller keeps it alive.
  static void Set(HVFuiHost* host);

  // Choice popup for a parameter with an option list, titled `title`; returns the chosen
  // item (1-based) or 0 when nothing was chosen.
  virtual int Choose(HVFwnd* owner, const char* title, HVFparm* parm);
  // Keyboard for a parameter; true when a value was entered.
  virtual bool Edit(HVFwnd* owner, const char* title, HVFparm* parm);
  // Login dialog (a widget needs a higher access level than the signed-in user has).
  virtual void Login(HVFwnd* owner);
  // Error box for a raised message; returns the pressed button's bit.
  virtual int ErrorBox(HVFwnd* owner, const HVFmessage& message);
  // True once the program has been asked to end: open overlays close (interface thread
  // or any thread).
  virtual bool EndRequested();
  // Access level of the signed-in user.
  virtual int UserLevel();
  // Translates the "<keys>" of a text into a wide text.
  virtual void Translate(const char* text, std::wstring& out);
};

// Wide text of UTF-8 (texts are wide after translation).
std::wstring HVFwide(const char* utf8);
