#pragma once
// The choice popup: a title band and a list of items in columns under the widget that
// opened it, over the frozen (not blurred) screen. When the items do not fit in the
// columns the screen allows, one column is shown with a paging strip on its right. A
// press on an item ends the loop with it; a press outside the list cancels.
//
// Threads: interface thread only.
#include <string>
#include <vector>

#include "framework/ui/HVFoverlay.h"

class HVFparm;
class HVFwidget;

class HVFpopup : public HVFoverlay {
 public:
  static constexpr int kTitleHeight = 25;
  static constexpr int kStripWidth = 40;

  explicit HVFpopup(HVFwnd* caller) : HVFoverlay(caller) {}

  // Opens the popup, runs it and returns as HVFwnd::Choose does.
  int Run(HVFwidget* anchor, const char* title, const char* const* items, HVFparm* parm, int rowHeight);
  // Computes the geometry (Run does it; tests look at it without opening a window).
  void Layout(int anchorX, int anchorY, int anchorWidth, int rowHeight);
  // Translated texts and column width (Run does it before Layout).
  void SetTexts(const char* title, const char* const* items);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int pages() const { return pages_; }
  int first() const { return first_; }
  int columnWidth() const { return columnWidth_; }
  int listX() const { return listX_; }
  int listY() const { return listY_; }
  int listWidth() const { return columns_ * columnWidth_; }
  int listHeight() const { return rows_ * rowHeight_; }

  void Execute(int, intptr_t, int) override {}
  void OnPress(int background, int x, int y) override;
  void OnDoubleTap(int background, int x, int y) override { OnPress(background, x, y); }

 private:
  void Paint();
  int Result(int index) const;

  std::wstring title_;
  std::vector<std::wstring> items_;
  HVFparm* parm_ = nullptr;
  int rowHeight_ = 35, rows_ = 0, columns_ = 1, pages_ = 0, first_ = 0, columnWidth_ = 0;
  int listX_ = 0, listY_ = 0;
};
