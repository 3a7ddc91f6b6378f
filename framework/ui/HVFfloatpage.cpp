#include "framework/ui/HVFfloatpage.h"

#include <algorithm>

#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFimage.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFwidget.h"

void HVFfloatpage::Place(double w, double h, int centerX, int centerY, int sw, int sh) {
  HVFpanel* panel = HVFpanel::Get();
  const int cw = panel ? panel->cellWidth : CellWidth(), ch = panel ? panel->cellHeight : CellHeight();
  boxW_ = std::max(0, std::min(static_cast<int>(cw * w), sw - 2 * kEdge));
  boxH_ = std::max(0, std::min(static_cast<int>(ch * h), sh - 2 * kEdge));
  boxX_ = std::clamp(centerX - boxW_ / 2, kEdge, std::max(kEdge, sw - kEdge - boxW_));
  boxY_ = std::clamp(centerY - boxH_ / 2, kEdge, std::max(kEdge, sh - kEdge - boxH_));
}

int HVFfloatpage::Run(int centerX, int centerY) {
  if (!Prepare(centerX, centerY)) return kEnded;
  int code = RunLoop();
  Close();
  return code;
}

bool HVFfloatpage::Prepare(int centerX, int centerY) {
  if (!page_ || !Open()) return false;
  Place(page_->floatingWidth(), page_->floatingHeight(), centerX, centerY, screenWidth(), screenHeight());
  previousOwner_ = page_->owner();
  Build();
  return true;
}

void HVFfloatpage::Close() {
  DestroyWindow();
  // The window is gone: the page no longer points at it.
  page_->SetOwner(previousOwner_);
}

void HVFfloatpage::Build() {
  // The frozen screen, blurred under the card only, the card's shadow and its ground.
  SnapshotBackground(10, nullptr, boxX_, boxY_, boxW_, boxH_);
  HVFdc& dc = BackgroundDc();
  dc.DrawRectShadow(boxX_, boxY_, boxW_, boxH_, 5, 1, 128);
  dc.DrawFrameImage(boxX_, boxY_, boxW_, boxH_, HVFimage::Load("HVF/Floating_ground", true, false), 255);

  // The page's declarations count from the card's corner, in the panel's cells.
  SetCellOverride(0, 0, boxX_, boxY_);
  page_->SetOwner(this);
  page_->Declare();
  page_->Compile();
  {
    std::lock_guard<std::recursive_mutex> lk(DrawLock());
    lastRight_ = boxX_, lastBottom_ = boxY_;
    HVFdecl* d = page_->declarations();
    HVFwidget* previous = nullptr;
    for (int k = 0; d && k < page_->count() && d[k].text; ++k) {
      HVFwidget* w = CreateWidget(d[k]);  // frames are drawn into the background instead
      if (!w) continue;
      if (d[k].flags & UI_BLINK) blink_.insert(d[k].number);
      if ((d[k].flags & UI_ATTACH) && previous) previous->child = w;
      previous = w;
    }
    RestoreBackground(0, 0, 0, 0);
  }
  page_->OnShow();
  page_->OnTick(0);
  DrawActive();
}

bool HVFfloatpage::Inside(int x, int y) const {
  return x >= boxX_ && x < boxX_ + boxW_ && y >= boxY_ && y < boxY_ + boxH_;
}

void HVFfloatpage::Execute(int commandId, intptr_t, int async) {
  // The page's answer is not used: nothing else would take the command.
  page_->OnCommand(commandId, async);
}

void HVFfloatpage::OnPress(int background, int x, int y) {
  if (background && !Inside(x, y)) EndModal(0);
}

void HVFfloatpage::OnTick(int halfSecond) {
  HVFoverlay::OnTick(halfSecond);
  // The blink timer is the window's half-second timer: the page refreshes on it.
  if (halfSecond == 1) page_->OnTick(0);
}
