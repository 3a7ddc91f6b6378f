#include "framework/ui/HVFwnd.h"

#include "framework/core/HVFlog.h"
#include "framework/platform/Thread.h"
#include "framework/platform/Time.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFwidget.h"

void HVFwnd::ExecuteAsync(int number, bool showBusy) {
  int64_t start = platform::PerfCounter();
  while (asyncCommand_.load() != 0) {
    if (platform::PerfCounter() - start > 500 * 1000000LL) return;  // still busy: dropped
    platform::SleepMs(1);
  }
  {
    std::lock_guard<std::recursive_mutex> lk(DrawLock());
    busyWidget_ = nullptr;
    if (showBusy) {
      busy_ = true;
      for (HVFwidget* w : active_) {
        if (w->number == number) {
          busyWidget_ = w;
          break;
        }
      }
      if (backend_) backend_->SetTimer(handle_, kBusyTimer, 150);
    }
  }
  asyncCommand_ = number;
  asyncEvent_.Set();
}

void HVFwnd::AsyncLoop() {
  platform::SetCurrentThreadName("HVFwnd async");
  for (;;) {
    asyncEvent_.Wait();
    if (stopping_) return;
    int number = asyncCommand_.load();
    if (number == 0) continue;
    theLog().Write(0, "Start async execution ID:%d.%d", number, 0);
    bool done = false;
    for (int i = 0; i < pageCount_ && !done; ++i) done = pages_[i]->OnCommand(number, 1);
    if (!done) Execute(number, 0, 1);
    asyncCommand_ = 0;
    {
      std::lock_guard<std::recursive_mutex> lk(DrawLock());
      if (busyWidget_) {
        busyWidget_->busy = 0;
        busyWidget_->Draw();
        busyWidget_ = nullptr;
      }
    }
    busy_ = false;
  }
}
