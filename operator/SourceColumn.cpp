/*
 * Ties the column's rectangle and view mode to its scroller and routes toolbar commands to the
 * queue. Resize refreshes the scroller's list height and row count after anything that can change
 * them. Each handled change ends in Draw, which renders and presents under the window's drawing
 * lock, and only when the window has buffers.
 */
#include "operator/SourceColumn.h"

#include <algorithm>
#include <mutex>

#include "framework/draw/HVFbitmap.h"
#include "framework/ui/HVFwnd.h"
#include "queues/QueueListLock.h"
#include "queues/SourceQ.h"

SourceColumn::SourceColumn(SourceQ& queue, HVFwnd& window, Links links)
    : q_(queue), wnd_(window), links_(std::move(links)), preview_(HVFbitmap::Create(100, 100)) {}

SourceColumn::~SourceColumn() {
  delete preview_;
  delete dragImage_;
}

void SourceColumn::SetRect(int x, int y, int w, int h) {
  x_ = x, y_ = y, w_ = w, h_ = h;
  Resize();
}

void SourceColumn::SetViewMode(int mode) {
  // An out-of-range mode falls back to large icons, because pitch() and buttonWidth() index
  // three-entry tables with it.
  mode_ = mode >= kLargeIcons && mode <= kList ? mode : kLargeIcons;
  q_.UnselectAll();
  Resize();
}

int SourceColumn::ListHeight() const {
  QueueDb& receiving = q_.Receiving();
  QueueListLock lock(receiving);
  const int n = receiving.Count();
  // With receiving rows present, the list also loses the band plus 6 pixels, and never goes below
  // 0. For example, h = 600 with two rows gives 600 - 26 - 212 = 362.
  return n > 0 ? std::max(0, h_ - (kBandHeight + 6) - kReceivingPitch * n) : h_;
}

void SourceColumn::Resize() {
  const int height = ListHeight();
  QueueDb& list = q_.Current();
  QueueListLock lock(list);
  scroller_.SetGeometry(y_, height, pitch());
  scroller_.SetCount(list.Count());
}

bool SourceColumn::Command(int id, int value) {
  switch (id) {
    case SourceQ::ID_SOURCE_FILTER:
      q_.SetFilter(value);
      Resize();
      break;
    case SourceQ::ID_SOURCE_VIEW:
      SetViewMode(value);
      break;
    case SourceQ::ID_SOURCEQ_SELECT_ALL:
    case SourceQ::ID_SOURCEQ_UNSELECT_ALL:
    case SourceQ::ID_SOURCEQ_TRASH_JOB:
    case SourceQ::ID_SOURCEQ_DELETE_JOB:
    case SourceQ::ID_SOURCEQ_ARCHIVE_JOB:
    case SourceQ::ID_SOURCEQ_ARCHIVE_OUT_JOB:
      q_.Command(id, value);
      if (id == SourceQ::ID_SOURCEQ_SELECT_ALL) touched_ = 0;
      Resize();
      break;
    default:
      return false;
  }
  Draw();
  return true;
}

bool SourceColumn::ClearSelection() {
  if (!q_.MultiSelect() && q_.SwipedRow() == 0) return false;
  q_.UnselectAll();
  Draw();
  return true;
}

void SourceColumn::Draw() {
  if (!wnd_.HasBuffers()) return;
  std::lock_guard<std::recursive_mutex> lk(wnd_.DrawLock());
  Render();
  wnd_.Present(x_, y_, w_, h_);
}
