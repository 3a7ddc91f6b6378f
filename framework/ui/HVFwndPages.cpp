/*
 * Keeps the stack of pages a window shows, up to kMaxPages, behind pagesMutex_ so that another
 * thread can copy it while the interface thread changes it. Dispatch offers a command to each page
 * in order until one handles it, and otherwise falls back to the window's Execute.
 */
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
  std::lock_guard<std::mutex> lk(pagesMutex_);
  // A push onto a full stack is dropped without notice.
  if (pageCount_ < kMaxPages) pages_[pageCount_++] = page;
}

void HVFwnd::ClearPages() {
  std::lock_guard<std::mutex> lk(pagesMutex_);
  pageCount_ = 0;
}

void HVFwnd::RemovePage(HVFpage* page) {
  std::lock_guard<std::mutex> lk(pagesMutex_);
  for (int i = 0; i < pageCount_; ++i) {
    // Finding the page anywhere clears the whole stack, not just that entry.
    if (pages_[i] == page) pageCount_ = 0;  // a shown page goes away: nothing shown
  }
}

int HVFwnd::CopyPages(HVFpage** out) const {
  std::lock_guard<std::mutex> lk(pagesMutex_);
  for (int i = 0; i < pageCount_; ++i) out[i] = pages_[i];
  return pageCount_;
}

HVFpage* HVFwnd::CurrentPage() const {
  std::lock_guard<std::mutex> lk(pagesMutex_);
  return pageCount_ > 0 ? pages_[0] : nullptr;
}

int HVFwnd::PageCount() const {
  std::lock_guard<std::mutex> lk(pagesMutex_);
  return pageCount_;
}

HVFpage* HVFwnd::PageAt(int i) const {
  std::lock_guard<std::mutex> lk(pagesMutex_);
  return i >= 0 && i < pageCount_ ? pages_[i] : nullptr;
}
