#include "queues/QueueColumn.h"

#include "framework/core/HVFapp.h"
#include "framework/core/HVFdialogs.h"
#include "framework/core/HVFlog.h"
#include "storage/DiskArray.h"

int QueueColumn::LogChannel() {
  static const int channel = theLog().AddChannel("Brevant");
  return channel;
}

DiskArray& QueueColumn::Array() const { return array_ ? *array_ : DiskArray::Instance(); }

void QueueColumn::Notify(uint32_t command) {
  if (notifier_) {
    notifier_(command);
  } else if (HVFapp* app = theApp()) {
    app->PostCommand(command, 0);
  }
}

bool QueueColumn::Ask(const char* text) {
  HVFdialogs* d = dialogs_ ? dialogs_ : HVFdialogs::Installed();
  if (!d) {
    theLog().Write(LogChannel(), "%s: no dialog to confirm \"%s\": not done", name_, text);
    return false;
  }
  return d->AskYesNo(text);
}

void QueueColumn::Changed() {
  if (changed_) changed_();
}
