#include "framework/ui/HVFwnd.h"

#include "framework/ui/HVFpage.h"

void HVFwnd::Dispatch(int number) {
  bool done = false;
  for (int i = 0; i < pageCount_ && !done; ++i) done = pages_[i]->OnCommand(number, 0);
  if (!done) Execute(number, 0, 0);
  // Presses queued while the command ran are dropped.
  blockUntil_ = ExtendTickCount();
}

void HVFwnd::PushPage(HVFpage* page) {
  if (pageCount_ < kMaxPages) pages_[pageCount_++] = page;
}

void HVFwnd::ClearPages() { pageCount_ = 0; }
