/*
 * Supplies the toolkit's default answers for choosing, editing, login, errors, end requests,
 * access level and translation. It relies on the window's overlays and on the application object,
 * and each call checks that the application exists before using it. Get returns an installed host,
 * or the built-in default when none is installed.
 */
#include "framework/ui/HVFuiHost.h"

#include <cstring>
#include <ctime>

#include "framework/core/HVFapp.h"
#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/ui/HVFmsgbox.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFwnd.h"

namespace {
HVFuiHost g_default;
HVFuiHost* g_host = nullptr;
}  // namespace

HVFuiHost* HVFuiHost::Get() { return g_host ? g_host : &g_default; }
void HVFuiHost::Set(HVFuiHost* host) { g_host = host; }

int HVFuiHost::Choose(HVFwnd* owner, const char* title, HVFparm* parm) {
  if (!owner || !parm || !parm->options()) return 0;
  // The item is returned (1-based) and the widget sets the parameter itself.
  return owner->Choose(owner->Pressed(), title, parm->options(), nullptr, 35);
}

bool HVFuiHost::Edit(HVFwnd* owner, const char* title, HVFparm* parm) {
  return owner && parm && owner->EditValue(title, parm, false);
}

void HVFuiHost::Login(HVFwnd* owner) {
  HVFapp* app = theApp();
  if (!owner || !app) return;
  // A working text parameter without a name: never saved, and the keyboard logs nothing.
  char entry[HVFparm::kTextSize] = {};
  bool entered;
  {
    // The braces end the temporary parameter before entry is checked and then zeroed.
    HVFparm password("", "", entry, 0, "%s");
    entered = owner->EditValue("Enter password", &password, true);
  }
  if (!entered) return;
  // The service password is checked against the current time. Otherwise Authenticate fills in the
  // name, and a level of 0 clears the name again.
  if (app->IsServicePassword(entry, std::time(nullptr))) {
    app->loginLevel = ACCESS_ADMIN;
    std::snprintf(app->loginName, sizeof app->loginName, "%s", "tAdmin");
  } else {
    app->loginName[0] = 0;
    app->loginLevel = static_cast<uint8_t>(app->Authenticate(app->loginName, entry));
    if (!app->loginLevel) app->loginName[0] = 0;
  }
  std::memset(entry, 0, sizeof entry);
  if (app->loginLevel) {
    app->loginTime = static_cast<int64_t>(std::time(nullptr));
    theLog().Write(0, "Logged as '%s' with access level %d", app->loginName, app->loginLevel);
  } else {
    theLog().Write(0, "Access denied, authentication failed");
  }
  // Widgets show their new state.
  if (HVFpanel* panel = HVFpanel::Get()) panel->ShowPage(nullptr);
}

int HVFuiHost::ErrorBox(HVFwnd* owner, const HVFmessage& message) {
  theLog().Write(0, "Error %d: %.90s", message.code, message.text.c_str());
  // The error is always logged. Only a window with a backend shows the box; without one the result
  // is 0.
  if (!owner || !owner->backend()) return 0;
  return HVFmsgbox::RunError(owner, message);
}

bool HVFuiHost::EndRequested() { return theApp() && theApp()->EndRequested(); }

int HVFuiHost::UserLevel() { return theApp() ? theApp()->loginLevel : 0; }

void HVFuiHost::Translate(const char* text, std::wstring& out) {
  if (theApp()) {
    theApp()->Translate(text ? text : "", out);
  } else {
    out = HVFwide(text ? text : "");
  }
}

std::wstring HVFwide(const char* s) {
  std::wstring out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (p && *p) {
    uint32_t c = *p++;
    // The lead byte gives the count of continuation bytes. For 0xC3 0xA9, the value is 0x03
    // shifted left by 6, combined with 0x29, which gives 0xE9. Decoding stops early at any byte
    // that is not a continuation byte.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) c &= (0x3F >> extra);
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) c = (c << 6) | (*p++ & 0x3F);
    out += static_cast<wchar_t>(c);
  }
  return out;
}
