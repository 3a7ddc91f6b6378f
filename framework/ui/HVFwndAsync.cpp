#include "framework/ui/HVFwnd.h"

#include "framework/core/HVFlog.h"
#include "framework/platform/Thread.h"
#include "framework/platform/Time.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFwidget.h"

void HVFwnd::StartAsync() {
  if (asyncThread_.joinable()) return;
  // A command queued while no thread ran is not run late.
  asyncCommand_ = 0;
  busy_ = false;
  busyWidget_ = nullptr;
  stopping_ = false;
  asyncThread_ = std::thread([this] { AsyncLoop(); });
}

void HVFwnd::StopAsync() {
  if (!asyncThread_.joinable()) return;
  stopping_ = true;
  asyncEvent_.Set();
  // A command that ends its own window: the thread ends after it, and is joined later.
  if (std::this_thread::get_id() == asyncThread_.get_id()) return;
  asyncThread_.join();
}

void HVFwnd::ExecuteAsync(int number, bool showBusy) {
  // The thread publishes idle (number 0) only after it has put its busy state away, so a
  // command queued from here on cannot have its own busy state cleared by the last one.
  if (stopping_ || !asyncThread_.joinable()) return;  // no thread: the window is gone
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
    // The pages on the stack when the command starts see it; a page switch on the
    // interface thread meanwhile rewrites the stack, never this copy.
    HVFpage* pages[kMaxPages];
    int count = CopyPages(pages);
    bool done = false;
    for (int i = 0; i < count && !done; ++i) done = pages[i]->OnCommand(number, 1);
    if (!done) Execute(number, 0, 1);
    {
      std::lock_guard<std::recursive_mutex> lk(DrawLock());
      if (busyWidget_) {
        busyWidget_->busy = 0;
        busyWidget_->Draw();
        busyWidget_ = nullptr;
      }
      busy_ = false;
    }
    asyncCommand_ = 0;
  }
}
