#pragma once
// The layout area of the main page (region 2): the layout being composed, drawn at the
// editor's scale with its copies, steps and repeat frames over the optional grid, the
// rulers above and to the left of it, and the touches that arrange it: moving an image
// with 8-pixel snapping to the other images' edges and centres (with guide lines),
// removing one by dragging it out of the area, the unit toggle in the ruler corner, the
// media-width editor at the top ruler's right end and the vertical ruler's jumps and
// drag. The model (images, scale, offset, snap guides, touched image) is the
// LayoutEditor's; this class draws it into the panel's back buffer and records the undo
// actions of the steps it makes (a move, a removal by drag).
//
// Interface thread only. The drawing lock of the window is taken for every drawing step.
//
// Drawing rule (hot path: a drag redraws the whole region every frame): each image's
// preview is scaled once to its tile size and kept until the tile size or the job
// changes; copies are then copied row by row into the back buffer (opaque) or blended at
// half strength (an image about to be removed). A frame allocates nothing unless a tile
// is new.
//
// Sections (sources): geometry, tile cache, present    LayoutArea.cpp
//                     area: images, copies, grid,
//                     guides, remove marks             LayoutAreaDraw.cpp
//                     rulers                           LayoutRulers.cpp
//                     touches                          LayoutAreaTouch.cpp
#include <cstdint>
#include <functional>
#include <vector>

#include "layout/EditorImage.h"

class HVFbitmap;
class HVFdc;
class HVFwnd;
class LayoutEditor;
class ReceivedJob;
class UndoManager;

class LayoutArea {
 public:
  static constexpr int kSnapDistance = 8;     // edges closer than this snap
  static constexpr int kRemoveMargin = 70;    // the finger this far left of the area marks for removal
  static constexpr int kRulerEndWidth = 40;   // top ruler's right end: the media-width editor
  static constexpr int kJumpBand = 50;        // vertical ruler: top and bottom jump zones
  static constexpr int kScrolledSlack = 5;    // scrolled "more than" this counts as scrolled
  static constexpr int kRemoveIconSize = 128;
  static constexpr uint32_t kMediaColour = 0xFFFFFFFF;
  static constexpr uint32_t kGridColour = 0xFFDEDEDE;  // (222, 222, 222)

  enum TouchMode : int { kTouchNone = 0, kTouchMove, kTouchRuler };

  // Opens the image properties of entry `index` (a double tap on an image); null: a double
  // tap starts a move as a press does.
  using PropertiesOpener = std::function<void(int index)>;

  // Draws `editor`'s layout into `window`'s buffers and records moves and removals on
  // `undo`; all three must outlive the area.
  LayoutArea(LayoutEditor& editor, UndoManager& undo, HVFwnd& window);
  ~LayoutArea();
  LayoutArea(const LayoutArea&) = delete;
  LayoutArea& operator=(const LayoutArea&) = delete;

  void SetPropertiesOpener(PropertiesOpener opener) { openProperties_ = std::move(opener); }

  // --- drawing ---
  // Redraws rulers and area into the back buffer and presents the region.
  void Draw();
  // The same without presenting (the window's drawing lock is taken).
  void Render();
  // The drawing area: media, grid, images with their copies, repeat frames, remove marks
  // and snap guides (clipped to the area).
  void DrawArea(HVFdc& dc);
  // Both rulers and the corner box: ticks and labels in the layout unit, the scroll
  // icons, the total length and the touched image's edges.
  void DrawRulers(HVFdc& dc);

  // --- touches, routed by the panel (screen pixels) ---
  // Touch-down in the region: true when the area took the touch (an image move or a ruler
  // drag; later moves and the release come here). The corner box, the media-width editor
  // and the ruler jumps act at once and take nothing.
  bool Press(int px, int py, bool doubleTap);
  void Move(int px, int py);
  void Release(int px, int py);
  // The touch ends without a result (the page goes away under the finger): a moved image
  // returns to where it was, nothing is recorded and nothing drawn.
  void Cancel();
  TouchMode touchMode() const { return touch_; }
  bool Touching() const { return touch_ != kTouchNone; }

  // --- state ---
  // Parameter 64: 1 metric (centimetres), 0 inches. Without the parameter, metric.
  static bool Metric();
  // Parameter 14: grid lines on.
  static bool GridOn();
  // The image under a point of the screen (last drawn on top first), -1 for none.
  int HitImage(int px, int py) const;
  // Where the finger's remove icon is drawn while an image carries the remove mark (top-left
  // on the screen), and whether it shows.
  bool RemoveIconShown() const { return iconShown_; }
  int iconX() const { return iconX_; }
  int iconY() const { return iconY_; }

  // Major tick spacing in millimetres of the unit (100 mm metric, 254 mm inches) and the
  // minor step in pixels at scale `s` (a tenth of the major spacing, a fifth when a tenth
  // would be narrower than 4 pixels).
  static double MajorMm(bool metric) { return metric ? 100.0 : 254.0; }
  static int MinorDivisions(double majorMm, double scale);

 private:
  struct Tile {
    const ReceivedJob* job = nullptr;
    HVFbitmap* bitmap = nullptr;  // the preview at tileW x tileH
    bool used = false;
  };

  // --- LayoutArea.cpp ---
  // The job's preview at w x h, scaled once and kept.
  const HVFbitmap* TileOf(const ReceivedJob* job, int w, int h);
  void PruneTiles();
  // Presents the union of the region and the remove icon's old and new places.
  void PresentChanged();

  // --- LayoutAreaDraw.cpp ---
  void DrawImage(HVFdc& dc, const EditorImage& e);
  void DrawRemoveIcon(HVFdc& dc);

  // --- LayoutAreaTouch.cpp ---
  void MoveImage(int px, int py);
  // Snaps entry `index` at (x, y) to the other images: moves x and y by the first pair
  // of edges closer than kSnapDistance and sets the guides.
  void Snap(int index, int32_t& x, int32_t& y);
  void SetRemoveMark(bool on, int px, int py);
  void EditMediaWidth();
  void ToggleUnit();

  LayoutEditor& editor_;
  UndoManager& undo_;
  HVFwnd& wnd_;
  PropertiesOpener openProperties_;
  std::vector<Tile> tiles_;

  // the touch
  TouchMode touch_ = kTouchNone;
  int pressX_ = 0, pressY_ = 0;
  int index_ = -1;          // image being moved
  EditorImage before_;      // the entry as it was at touch-down
  int startOffset_ = 0;     // vertical offset at the start of a ruler drag
  // the remove icon that follows the finger (drawn over the columns beside the area)
  bool iconShown_ = false;
  bool backgroundPushed_ = false;
  int iconX_ = 0, iconY_ = 0;
  int oldIconX_ = 0, oldIconY_ = 0;
  bool oldIconShown_ = false;
};
