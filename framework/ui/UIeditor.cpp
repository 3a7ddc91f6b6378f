/*
 * Runs an on-screen layout editor beside the panel's window. Clicking a panel widget selects it.
 * Dragging its edges or body, or using the arrow keys, changes its geometry. Each change is
 * written as an override on the page that owns the widget's declaration, and the panel page is
 * then rebuilt. Clicks on the editor's own rows flip display options or edit the widget's flags.
 * Press, Move and Release on the editor's window move that window itself, tracked by hudDrag_.
 */
#include "framework/ui/UIeditor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "framework/core/HVFlog.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFfont.h"
#include "framework/draw/HVFskin.h"
#include "framework/platform/window/Window.h"
#include "framework/ui/HVFflags.h"
#include "framework/ui/HVFpage.h"
#include "framework/ui/HVFpanel.h"
#include "framework/ui/HVFwidget.h"

namespace {
// kFonts and kAligns are the number of values the font and alignment rows cycle through before
// wrapping to 0.
constexpr uint32_t kOnText = 0xFFFFFF, kOffText = 0x181818;
constexpr int kFonts = 8, kAligns = 11;
// kStyleFlags and kStyleNames pair by index: row kRowFirstFlag + i shows and toggles entry i.
constexpr uint32_t kStyleFlags[8] = {UI_SMALL, UI_ALTERNATE_SKIN, UI_FILLED,    UI_SHADOW,
                                     UI_BLINK, UI_ICON_LEFT,      UI_ICON_RIGHT, UI_LED_ROUND};
constexpr const char* kStyleNames[8] = {"UI_SMALL", "UI_ALTERNATE_SKIN", "UI_FILLED",     "UI_SHADOW",
                                        "UI_BLINK", "UI_ICON_LEFT",      "UI_ICON_RIGHT", "UI_LED_ROUND"};
// Entry i names options_ bit i, which row i + 1 toggles and shows.
constexpr const char* kToggleNames[5] = {"SHOW_IDS", "SHOW_BORDERS", "SHOW_AUTH_LEVEL", "CHECK_TRANSLATION",
                                         "SHOW_ALL_WIDGETS"};

// The name of the value `flags` holds in the group of `mask` (fonts, alignments).
const char* GroupName(uint32_t flags, uint32_t mask) {
  // Returns the first kFlagNames entry with the same mask and a matching value, or "?" when none
  // matches.
  for (const auto& f : kFlagNames) {
    if (f.mask == mask && (flags & mask) == f.value) return f.name;
  }
  return "?";
}

// Keeps a value within the 12 bits that an override's pixel fields hold.
int ClampPixels(int v) { return std::clamp(v, 0, 0xFFF); }
}  // namespace

UIeditor::UIeditor(HVFpanel* panel) : panel_(panel) {}

void UIeditor::Toggle() {
  if (active_) {
    Close();
  } else {
    OpenEditor();
  }
}

// Opening again while already open, or with no panel window, does nothing. Every opening turns on
// borders and clears the selection before the page is rebuilt.
void UIeditor::OpenEditor() {
  if (active_ || !panel_->HasWindow()) return;
  active_ = true;
  options_ |= kShowBorders;
  selected_ = 0;
  theLog().Write(0, "UI editor opened");
  Rebuild();
  // In the log half of the panel's window.
  Open(panel_->backend(), "UI Editor", panel_->windowWidth + 10, 10, kWidth, kHeight);
}

// The base window is closed even when the editor is not active. With rebuild set, OnClosed also
// logs and rebuilds the page; otherwise only the drag state is reset.
void UIeditor::Close(bool rebuild) {
  HUDwnd::Close();
  if (!active_) return;
  if (rebuild) {
    OnClosed();
    return;
  }
  active_ = false;
  dragMode_ = 0;
  hudDrag_ = false;
}

void UIeditor::OnClosed() {
  active_ = false;
  dragMode_ = 0;
  hudDrag_ = false;
  theLog().Write(0, "UI editor closed");
  Rebuild();
}

void UIeditor::Rebuild() {
  if (panel_->HasWindow()) panel_->ShowPage(nullptr);
}

void UIeditor::Select(int number) {
  selected_ = number;
  Rebuild();
  Redraw();
}

// A number of 0 or below means nothing is selected. The widget must also still be listed and have
// a declaration, so a number left over from before a rebuild can yield null.
HVFwidget* UIeditor::SelectedWidget() const {
  if (selected_ <= 0) return nullptr;
  HVFwidget* w = panel_->Widget(selected_);
  return w && w->listed && w->decl ? w : nullptr;
}

HVFpage* UIeditor::SelectedPage() const {
  HVFwidget* w = SelectedWidget();
  return w ? w->decl->owner : nullptr;
}

// Only the first sizeof name - 1 characters are compared, matching the cut in StoreOverride. Two
// widgets whose names share that prefix therefore share one override.
HVFoverride* UIeditor::FindOverride(HVFpage* page, const char* name) const {
  if (!page || !name) return nullptr;
  for (HVFoverride& o : page->overrides()) {
    if (std::strncmp(o.name, name, sizeof o.name - 1) == 0) return &o;
  }
  return nullptr;
}

// Finds or appends the override first, so o points at the vector's element after any reallocation
// caused by push_back.
void UIeditor::StoreOverride(int x, int y, int w, int h, uint32_t flags) {
  HVFwidget* widget = SelectedWidget();
  HVFpage* page = SelectedPage();
  if (!widget || !page) return;
  HVFoverride* o = FindOverride(page, widget->name);
  if (!o) {
    HVFoverride fresh{};
    // Override names hold 39 characters (longer names are cut, as the file holds them).
    std::memcpy(fresh.name, widget->name, std::min(std::strlen(widget->name), sizeof fresh.name - 1));
    page->overrides().push_back(fresh);
    o = &page->overrides().back();
  }
  o->number = widget->number;
  // The 0x1000 bit marks a pixel value above the 12 pixel bits. Example: x = -5 is stored as
  // 0x1000, and x = 5000 as 0x1FFF.
  o->x = static_cast<int16_t>(0x1000 | ClampPixels(x));
  o->y = static_cast<int16_t>(0x1000 | ClampPixels(y));
  // Width and height are kept at 1 or more before clamping.
  o->w = static_cast<int16_t>(0x1000 | ClampPixels(std::max(1, w)));
  o->h = static_cast<int16_t>(0x1000 | ClampPixels(std::max(1, h)));
  o->flags = flags;
  Rebuild();
  Redraw();
}

void UIeditor::SaveLayout() {
  std::string folder = HVFskin::Folder() + "/Layout";
  std::error_code ec;
  // A failure to create the folder is ignored here, and a page whose save fails is simply not
  // logged.
  std::filesystem::create_directories(folder, ec);
  for (int i = 0; i < panel_->PageCount(); ++i) {
    HVFpage* page = panel_->PageAt(i);
    if (page && page->SaveOverrides(HVFskin::Folder())) {
      theLog().Write(0, "Layout saved: %s/%s.pld", folder.c_str(), page->name());
    }
  }
}

void UIeditor::ClickRow(int row) {
  // Rows 1 to 5 flip option bits even with no widget selected, then fall through to a rebuild.
  if (row >= 1 && row <= 5) options_ ^= 1u << (row - 1);
  HVFwidget* w = SelectedWidget();
  if (!w) {
    Rebuild();
    return;
  }
  if (row == kRowRemove) {
    HVFpage* page = SelectedPage();
    auto& list = page->overrides();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const HVFoverride& o) { return std::strncmp(o.name, w->name, sizeof o.name - 1) == 0; }),
               list.end());
    Rebuild();
    return;
  }
  if (row == kRowSave) {
    SaveLayout();
    return;
  }
  uint32_t flags = w->decl->flags;
  if (row == kRowFont) {
    // The font index sits in bits 3 and up and wraps: index 7 becomes 8 % 8 = 0. Alignment in bits
    // 6 and up wraps the same way at 11.
    uint32_t f = ((flags & UI_FONT_MASK) >> 3) + 1;
    flags = (flags & ~UI_FONT_MASK) | ((f % kFonts) << 3);
  } else if (row == kRowAlign) {
    uint32_t a = ((flags & UI_ALIGN_MASK) >> 6) + 1;
    flags = (flags & ~UI_ALIGN_MASK) | ((a % kAligns) << 6);
  } else if (row >= kRowFirstFlag && row < kRowFirstFlag + 8) {
    flags ^= kStyleFlags[row - kRowFirstFlag];
  }
  // A flag change keeps the widget's current geometry.
  StoreOverride(w->x, w->y, w->width, w->height, flags);
}

void UIeditor::OnClick(int, int y) {
  // Clicks above the first row are ignored. Below it, the row index is the distance past
  // kFirstRowY divided by kRowHeight.
  if (y < kFirstRowY) return;
  ClickRow((y - kFirstRowY) / kRowHeight);
}

// Left is tested before right, and top before bottom, so a widget narrower than two edge bands
// resizes from its left. A press away from every edge moves the whole widget.
int UIeditor::EdgeMode(const HVFwidget& w, int x, int y) {
  int mode = 0;
  if (x - w.x < kEdge) {
    mode |= kLeft;
  } else if (w.x + w.width - x < kEdge) {
    mode |= kRight;
  }
  if (y - w.y < kEdge) {
    mode |= kTop;
  } else if (w.y + w.height - y < kEdge) {
    mode |= kBottom;
  }
  return mode ? mode : kMoveAll;
}

// Returns true when the editor has consumed the event, which keeps it from the panel.
bool UIeditor::OnPanelEvent(const platform::WindowEvent& e) {
  using platform::EventType;
  switch (e.type) {
    case EventType::MouseDown:
    case EventType::DoubleClick: {
      if (Contains(e.x, e.y)) {
        hudDrag_ = true;
        Press(e.x, e.y);
        return true;
      }
      HVFwidget* hit = nullptr;
      for (HVFwidget* w : panel_->Active()) {
        // With SHOW_ALL_WIDGETS, hidden widgets can be picked too, and the first hit in the active
        // list wins.
        if ((w->shown || Option(kShowAllWidgets)) && w->HitTest(e.x, e.y)) {
          hit = w;
          break;
        }
      }
      dragMode_ = 0;
      // Only a press on the widget that is already selected starts a drag. Any other press selects
      // the widget hit, or clears the selection when nothing is hit.
      if (hit && hit->number == selected_) {
        dragMode_ = EdgeMode(*hit, e.x, e.y);
        lastX_ = e.x, lastY_ = e.y;
      } else {
        Select(hit ? hit->number : 0);
      }
      return true;
    }
    case EventType::MouseMove: {
      if (hudDrag_) {
        Move(e.x, e.y);
        return true;
      }
      HVFwidget* w = SelectedWidget();
      // While a drag mode is set, moves stay consumed even when they are ignored.
      if (!e.buttonDown || !dragMode_ || !w) return dragMode_ != 0;
      int dx = e.x - lastX_, dy = e.y - lastY_;
      if (!dx && !dy) return true;
      lastX_ = e.x, lastY_ = e.y;
      int x = w->x, y = w->y, wd = w->width, ht = w->height;
      if (dragMode_ == kMoveAll) {
        x += dx, y += dy;
      } else {
        // Moving a left or top edge shifts the origin and shrinks the size by the same amount, so
        // the opposite edge stays put. Example: x 100, width 50, dx 5 gives x 105, width 45, and
        // the right edge stays at 150.
        if (dragMode_ & kLeft) x += dx, wd -= dx;
        if (dragMode_ & kRight) wd += dx;
        if (dragMode_ & kTop) y += dy, ht -= dy;
        if (dragMode_ & kBottom) ht += dy;
      }
      StoreOverride(x, y, wd, ht, w->decl->flags);
      return true;
    }
    case EventType::MouseUp:
      if (hudDrag_) {
        hudDrag_ = false;
        Release();
      }
      dragMode_ = 0;
      return true;
    case EventType::Timer:
      // The editor redraws on each blink tick but returns false, so the panel still handles the
      // timer.
      if (e.code == HVFwnd::kBlinkTimer) Redraw();
      return false;
    default:
      return false;
  }
}

bool UIeditor::OnToolEvent(const platform::WindowEvent& e) {
  using platform::EventType;
  if (e.type == EventType::MouseDown && Contains(e.x, e.y)) {
    hudDrag_ = true;
    Press(e.x, e.y);
    return true;
  }
  // Once a drag of the editor window has started, every event is consumed until the button is
  // released.
  if (!hudDrag_) return false;
  if (e.type == EventType::MouseMove) Move(e.x, e.y);
  if (e.type == EventType::MouseUp) {
    hudDrag_ = false;
    Release();
  }
  return true;
}

void UIeditor::OnKeyDown(uint32_t key, uint32_t modifiers) {
  HVFwidget* w = SelectedWidget();
  if (!w) return;
  int x = w->x, y = w->y, wd = w->width, ht = w->height;
  bool shift = (modifiers & platform::kModShift) != 0;
  switch (key) {
    // Each arrow key moves the widget by one pixel; with Shift held it resizes the widget instead.
    case platform::kKeyLeft: (shift ? wd : x) -= 1; break;
    case platform::kKeyRight: (shift ? wd : x) += 1; break;
    case platform::kKeyUp: (shift ? ht : y) -= 1; break;
    case platform::kKeyDown: (shift ? ht : y) += 1; break;
    default: return;
  }
  StoreOverride(x, y, wd, ht, w->decl->flags);
}

void UIeditor::DrawBorders(HVFdc& dc) {
  // Borders are drawn inside each widget's rectangle, t pixels thick: 1 pixel for other shown
  // widgets and 2 for the selection.
  auto frame = [&](const HVFwidget& w, uint32_t c, int t) {
    dc.FillRect(w.x, w.y, w.width, t, c);
    dc.FillRect(w.x, w.y + w.height - t, w.width, t, c);
    dc.FillRect(w.x, w.y, t, w.height, c);
    dc.FillRect(w.x + w.width - t, w.y, t, w.height, c);
  };
  HVFwidget* selected = SelectedWidget();
  if (Option(kShowBorders)) {
    for (HVFwidget* w : panel_->Active()) {
      if (w != selected && w->shown) frame(*w, 0xFF00A0FFu, 1);
    }
  }
  if (selected) frame(*selected, 0xFFFFE000u, 2);
}

void UIeditor::DrawContent(HVFdc& dc) {
  HVFfont* f = Font(true);
  if (!f) return;
  char line[96];
  auto row = [&](int r, const char* text, bool on) {
    // Two pixels of room above and below the row, so that underscores are not cut off.
    dc.DrawText(*f, text, 6, kFirstRowY + r * kRowHeight - 2, width() - 12, kRowHeight + 4, UI_LEFT,
                on ? kOnText : kOffText);
  };
  HVFwidget* w = SelectedWidget();
  // With no selection, the heading shows the panel's current page instead.
  HVFpage* page = w ? SelectedPage() : panel_->CurrentPage();
  std::snprintf(line, sizeof line, "Page: %-40s", page ? page->name() : "");
  row(0, line, true);
  for (int i = 0; i < 5; ++i) row(1 + i, kToggleNames[i], Option(1u << i));
  // Widget rows appear only while a widget is selected.
  if (!w) return;
  std::snprintf(line, sizeof line, "Widget: %-40s", w->name);
  row(7, line, true);
  std::snprintf(line, sizeof line, "POS X: %d     ", w->x);
  row(8, line, true);
  std::snprintf(line, sizeof line, "POS Y: %d     ", w->y);
  row(9, line, true);
  std::snprintf(line, sizeof line, "WIDTH: %d     ", w->width);
  row(10, line, true);
  std::snprintf(line, sizeof line, "HEIGHT: %d    ", w->height);
  row(11, line, true);
  uint32_t flags = w->decl->flags;
  row(kRowFont, GroupName(flags, UI_FONT_MASK), true);
  row(kRowAlign, GroupName(flags, UI_ALIGN_MASK), true);
  for (int i = 0; i < 8; ++i) row(kRowFirstFlag + i, kStyleNames[i], (flags & kStyleFlags[i]) != 0);
  // REMOVE_OVERRIDE is drawn lit only when the selected widget already has an override.
  row(kRowRemove, "REMOVE_OVERRIDE", FindOverride(page, w->name) != nullptr);
  row(kRowSave, "SAVE_LAYOUT", true);
}
