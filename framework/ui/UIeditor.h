#pragma once
// The UI editor: lets a technician move and resize the widgets of the running panel and
// change their style flags, and saves the result as the pages' layout override files
// ("<skin folder>/Layout/<page>.pld"). F4 opens and closes it. While it is active a press
// on a widget selects it (framed in yellow) instead of running it; a press on the selected
// widget moves it (inside) or resizes it (within 7 pixels of an edge); the arrow keys move
// it by a pixel, with Shift they change its size. Every change is stored as an override in
// pixels and the page is rebuilt. Its head-up window lists the toggles, the selected
// widget's rectangle, font, alignment and style flags; a click on a row changes it.
#include <cstdint>
#include <string>

#include "framework/ui/HUDwnd.h"

class HVFpanel;
class HVFwidget;
class HVFpage;
struct HVFoverride;
namespace platform {
struct WindowEvent;
}

class UIeditor : public HUDwnd {
 public:
  // The toggles (bits of Options()).
  static constexpr uint32_t kShowIds = 1, kShowBorders = 2, kShowAuthLevel = 4, kCheckTranslation = 8,
                            kShowAllWidgets = 16;
  static constexpr int kRowHeight = 14, kFirstRowY = 20;
  static constexpr int kWidth = 190, kHeight = 389;
  static constexpr int kEdge = 7;  // pixels from an edge that resize instead of move
  // Rows of the head-up window.
  static constexpr int kRowFont = 12, kRowAlign = 13, kRowFirstFlag = 14, kRowRemove = 23, kRowSave = 25;
  // Drag modes: the edges a drag moves (left 8, right 4, top 2, bottom 1; 15 moves it).
  static constexpr int kLeft = 8, kRight = 4, kTop = 2, kBottom = 1, kMoveAll = 15;

  explicit UIeditor(HVFpanel* panel);

  bool Active() const { return active_; }
  void Toggle();  // F4
  void OpenEditor();
  // Inactive; the page is rebuilt without frames (unless `rebuild` is false).
  void Close(bool rebuild = true);
  bool Option(uint32_t bit) const { return (options_ & bit) != 0; }
  int Selected() const { return selected_; }
  void Select(int number);

  // Mouse input of the panel while active; true when taken (always, for presses: widgets
  // do not run while the editor edits).
  bool OnPanelEvent(const platform::WindowEvent& e);
  void OnKeyDown(uint32_t key, uint32_t modifiers);
  // Mouse events of the backend's side area (x counted from the screen's left edge): only
  // those on the head-up window, or dragging it, are taken.
  bool OnToolEvent(const platform::WindowEvent& e);
  // A click on row `row` of the head-up window.
  void ClickRow(int row);
  // Frames every active widget (the selected one yellow) into the panel's back buffer.
  void DrawBorders(class HVFdc& dc);
  // The drag mode a press at (x, y) on widget `w` starts.
  static int EdgeMode(const HVFwidget& w, int x, int y);

 protected:
  void DrawContent(HVFdc& dc) override;
  void OnClick(int x, int y) override;
  void OnClosed() override;

 private:
  HVFwidget* SelectedWidget() const;
  HVFpage* SelectedPage() const;
  HVFoverride* FindOverride(HVFpage* page, const char* name) const;
  // Stores the widget's rectangle (pixels) and flags as its override; the page is rebuilt.
  void StoreOverride(int x, int y, int w, int h, uint32_t flags);
  void Rebuild();
  void SaveLayout();

  HVFpanel* panel_;
  bool active_ = false;
  uint32_t options_ = 0;
  int selected_ = 0;
  int dragMode_ = 0, lastX_ = 0, lastY_ = 0;
  bool hudDrag_ = false;
};
