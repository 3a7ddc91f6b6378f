/*
 * Forwards each question to the dialogs installed at the time of the call, and skips itself so
 * that installing these very dialogs cannot recurse.
 */
#include "app/AppDialogs.h"

#include "framework/core/HVFlog.h"

namespace {
int BrevantChannel() {
  // Added on the first call only; later calls reuse the same channel number.
  static const int channel = theLog().AddChannel("Brevant");
  return channel;
}
}  // namespace

bool AppDialogs::AskYesNo(const char* text) {
  HVFdialogs* installed = HVFdialogs::Installed();
  if (installed && installed != this) return installed->AskYesNo(text);
  theLog().Write(BrevantChannel(), "No dialog to confirm \"%s\": not done", text ? text : "");
  return false;
}

void AppDialogs::Inform(const char* text) {
  HVFdialogs* installed = HVFdialogs::Installed();
  if (installed && installed != this) installed->Inform(text);
}
