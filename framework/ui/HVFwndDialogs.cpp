// The dialogs a window opens above itself: each builds its overlay, runs it and returns
// when it has closed.
#include "framework/ui/HVFkeyboard.h"
#include "framework/ui/HVFmsgbox.h"
#include "framework/ui/HVFpopup.h"
#include "framework/ui/HVFwnd.h"

// Ask and Inform differ only in the kind of message box they build; both pass null as Run's second
// argument and return whatever Run returns.
int HVFwnd::Ask(const char* text, const char* const* buttonTexts, const char* const* iconNames) {
  HVFmsgbox box(this, HVFmsgbox::kQuestion);
  return box.Run(text, nullptr, buttonTexts, iconNames);
}

int HVFwnd::Inform(const char* text, const char* const* buttonTexts, const char* const* iconNames) {
  HVFmsgbox box(this, HVFmsgbox::kInformation);
  return box.Run(text, nullptr, buttonTexts, iconNames);
}

int HVFwnd::Choose(HVFwidget* anchor, const char* title, const char* const* items, HVFparm* parm, int rowHeight) {
  HVFpopup popup(this);
  return popup.Run(anchor, title, items, parm, rowHeight);
}

// The keyboard sits in its own scope so it is destroyed before OnValueChanged runs. That hook runs
// only when Run reports that a value was entered.
bool HVFwnd::EditValue(const char* title, HVFparm* parm, bool hidden) {
  bool entered;
  {
    HVFkeyboard keyboard(this, parm, title, hidden);
    entered = keyboard.Run();
  }
  if (entered) OnValueChanged();
  return entered;
}
