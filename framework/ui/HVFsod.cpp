#include "framework/ui/HVFsod.h"

#include "framework/draw/HVFtextFlags.h"
#include "framework/platform/CrashSignals.h"
#include "framework/platform/Time.h"
#include "framework/system/HVFcrash.h"

HVFsod::HVFsod(platform::Window* backend) : backend_(backend) {
  if (backend_) picture_.reset(HVFbitmap::Create(backend_->width(), backend_->height()));
  if (picture_) dc_.Attach(picture_.get());
  font_.reset(HVFfont::Create("Arial", kRowHeight, true));
}

HVFsod::~HVFsod() {
  dc_.Attach(nullptr);
  if (handle_ && backend_) backend_->RemoveClient(handle_);
}

void HVFsod::Paint(const char* const* lines, int count) {
  if (!picture_) return;
  int w = picture_->width(), h = picture_->height();
  dc_.FillRect(0, 0, w, h, kRed);
  if (!font_) return;
  // Whole rows only: the last one holds the hint.
  int rows = h / kRowHeight;
  for (int i = 0; i < count && lines[i] && i < rows - 1; ++i)
    dc_.DrawText(*font_, lines[i], 4, i * kRowHeight, w - 4, kRowHeight, UI_LEFT, 0xFFFFFF);
  dc_.DrawText(*font_, kHint, 0, h - kRowHeight, w, kRowHeight, UI_RIGHT, 0xFFFFFF);
}

void HVFsod::ShowForCrash(const char* const* lines, int count, void* context) {
  static_cast<HVFsod*>(context)->Show(lines, count);
}

void HVFsod::Show(const char* const* lines, int count) {
  if (!backend_ || !picture_) return;
  Paint(lines, count);
  // Added last, the screen is the top client: it takes every input and covers the panel.
  handle_ = backend_->AddClient(this, true);
  backend_->Present(handle_, picture_->Pixels(), picture_->stride(), 0, 0, picture_->width(), picture_->height());
  // The loop shows the picture before it delivers this message: its arrival says the
  // screen is up.
  backend_->Post(handle_, kShownMessage, 0, 0);
  if (backend_->IsLoopThread()) {
    platform::DisarmCrashWatchdog();
    backend_->RunModal(handle_);  // ends only with the process
    return;
  }
  for (int waited = 0; !shown_.load() && waited < kShownWaitMs; waited += 10) platform::SleepMs(10);
  if (!shown_.load()) return;  // the interface thread is stuck: nobody could double-click
  platform::DisarmCrashWatchdog();
  platform::WaitForever();
}

void HVFsod::OnWindowEvent(const platform::WindowEvent& event) {
  switch (event.type) {
    case platform::EventType::Message:
      if (event.code == kShownMessage) shown_.store(true);
      break;
    case platform::EventType::Paint:
      backend_->Present(handle_, picture_->Pixels(), picture_->stride(), 0, 0, picture_->width(),
                        picture_->height());
      break;
    case platform::EventType::DoubleClick:
      // The report is in the file already; nothing else runs now.
      platform::EndProcessNow(HVFcrash::kExitCode);
    default: break;
  }
}
