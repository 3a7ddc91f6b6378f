/*
 * Routes the operator's yes/no questions and notices to a window's message boxes, but only on the
 * thread that attached that window. Attach records the window and the calling thread. Each dialog
 * first checks that thread and otherwise only logs the text. The instance is a function-local
 * static that lives until process exit.
 */
#include "framework/ui/HVFpanelDialogs.h"

#include "framework/core/HVFlog.h"
#include "framework/ui/HVFwnd.h"

HVFpanelDialogs& HVFpanelDialogs::Instance() {
  static HVFpanelDialogs instance;
  return instance;
}

void HVFpanelDialogs::Attach(HVFwnd* window) {
  thread_ = std::this_thread::get_id();
  window_ = window;
}

bool HVFpanelDialogs::OnInterfaceThread(const char* text) const {
  // Both conditions are needed: a window must be attached, and the caller must be the thread that
  // attached it. In any other case the first 80 characters of the text are logged and no box
  // opens.
  if (window_.load() && std::this_thread::get_id() == thread_.load()) return true;
  theLog().Write(0, "Not asked (no window on this thread): %.80s", text ? text : "");
  return false;
}

bool HVFpanelDialogs::AskYesNo(const char* text) {
  static const char* const kButtons[] = {"<No>", "<Yes>", nullptr};
  static const char* const kIcons[] = {"HVF/Icon_Cancel[40,40]", "HVF/Icon_OK[40,40]", nullptr};
  if (!OnInterfaceThread(text)) return false;
  // Ask returns the pressed button's index, so only "<Yes>" at index 1 answers true. Any other
  // result counts as "<No>".
  return window_.load()->Ask(text, kButtons, kIcons) == 1;
}

void HVFpanelDialogs::Inform(const char* text) {
  static const char* const kButtons[] = {"<Ok>", nullptr};
  if (!OnInterfaceThread(text)) return;
  window_.load()->Inform(text, kButtons, nullptr);
}
