#include "framework/ui/HVFuiHost.h"

#include "framework/core/HVFapp.h"
#include "framework/core/HVFlog.h"

namespace {
HVFuiHost g_default;
HVFuiHost* g_host = nullptr;
}  // namespace

HVFuiHost* HVFuiHost::Get() { return g_host ? g_host : &g_default; }
void HVFuiHost::Set(HVFuiHost* host) { g_host = host; }

int HVFuiHost::Choose(HVFwnd*, const char* title, HVFparm*) {
  theLog().Write(0, "No choice dialog for %s", title ? title : "");
  return 0;
}

bool HVFuiHost::Edit(HVFwnd*, const char* title, HVFparm*) {
  theLog().Write(0, "No keyboard for %s", title ? title : "");
  return false;
}

void HVFuiHost::Login(HVFwnd*) { theLog().Write(0, "No login dialog"); }

int HVFuiHost::ErrorBox(HVFwnd*, const HVFmessage& message) {
  theLog().Write(0, "Error %d: %.90s", message.code, message.text.c_str());
  return 0;
}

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
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) c &= (0x3F >> extra);
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) c = (c << 6) | (*p++ & 0x3F);
    out += static_cast<wchar_t>(c);
  }
  return out;
}
