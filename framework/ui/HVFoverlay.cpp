#include "framework/ui/HVFoverlay.h"

#include "framework/ui/HVFuiHost.h"

bool HVFoverlay::Open() {
  if (!caller_ || !caller_->backend()) return false;
  // Created last, the window is the top client: input goes to it from now on. Every
  // overlay starts from a snapshot of the screen, which covers both buffers.
  if (!CreateWindow(caller_->backend(), false, false)) return false;
  SetPresentEnabled(false);
  caller_->ReleasePress();
  return true;
}

void HVFoverlay::ShowNow() {
  SetPresentEnabled(true);
  Present(0, 0, 0, 0);
}

int HVFoverlay::RunLoop() {
  ShowNow();
  int code = RunModal();
  // Removing the client hands the screen back: the window below presents its picture.
  DestroyWindow();
  return code;
}

int HVFoverlay::screenWidth() const { return backend_ ? backend_->width() : 0; }
int HVFoverlay::screenHeight() const { return backend_ ? backend_->height() : 0; }

void HVFoverlay::OnTick(int) {
  if (HVFuiHost::Get()->EndRequested()) EndModal(kEnded);
}
