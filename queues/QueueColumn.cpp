/*
 * Shared column helpers: post panel commands, ask confirmations (refused and logged when there are
 * no dialogs) and fire the changed hook; an unset command sink or hook is skipped.
 */
#include "queues/QueueColumn.h"

#include "framework/core/HVFdialogs.h"
#include "framework/core/HVFlog.h"

int QueueColumn::LogChannel() {
  // The channel is added once, on the first call; later calls return the same number.
  static const int channel = theLog().AddChannel("Brevant");
  return channel;
}

void QueueColumn::Notify(uint32_t command) {
  if (context_.postCommand) context_.postCommand(command);
}

bool QueueColumn::Ask(const char* text) {
  HVFdialogs* d = context_.dialogs;
  if (!d) {
    theLog().Write(LogChannel(), "%s: no dialog to confirm \"%s\": not done", name_, text);
    return false;
  }
  return d->AskYesNo(text);
}

void QueueColumn::Changed() {
  if (changed_) changed_();
}
