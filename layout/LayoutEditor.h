#pragma once
// The layout being composed on the main page: up to 128 images placed across the media
// width, their repeats and steps, the layout's print mode and name, automatic nesting,
// and the conversion into a saved Layout. One instance, owned by the main panel; UI
// thread only.
//
// Geometry. The editor draws into the layout region of the main page less a 40-pixel
// ruler band on the left and on the top (the "area": origin x0, y0, size W x H). One
// area pixel is s millimetres of media, s = media width / W. Positions and sizes of the
// table entries are area pixels; positions stored in layouts and undo actions are
// printer pixels (area px x s x dpi / 25.4, rounded to the nearest pixel both ways so a
// position survives any number of round trips).
//
// Parameters read and written (ids are also widget numbers): 13 name field, 26 print-mode
// choice, 27 direction choice, 28 copies, 63 media width (mm), 67 and 68 nesting spacing
// (added to area pixels as they are).
//
// Every operator step records its undo actions on the UndoManager given with
// SetUndoManager (Clear, Nest, OpenJob and NameEdited here; drops, drags and the image
// properties page record theirs through PlacementOf and the UndoAction_ classes).
// Undo and redo call AddImage, RemoveImage, SwapImageProperties and SwapName, which never
// record anything.
//
// Sections (sources): geometry, images, layouts, undo support     LayoutEditor.cpp
//                     nesting (Nest, FindPosition)                LayoutNesting.cpp
//                     name field, print-mode and direction
//                     choices: the parameters read and written    LayoutEditorParms.cpp
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "layout/EditorImage.h"
#include "layout/Layout.h"
#include "queues/ParameterIds.h"
#include "queues/QueueRecord.h"
#include "storage/DiskArray.h"
#include "storage/PrintModeTable.h"

class HVFparm;
class UndoManager;

class LayoutEditor {
 public:
  static constexpr int kMaxImages = 128;
  static constexpr int kRulerBand = 40;     // pixels, left and top of the region
  static constexpr uint8_t kNoImage = 255;  // touched image: none
  static constexpr int kNameSize = Layout::kNameSize;
  // Name field: job names are added while the text is at most this long...
  static constexpr size_t kNameJoinLimit = 78;
  // ...then the text is cut to this many characters.
  static constexpr size_t kNameFieldLength = 63;
  // Media width used while parameter 63 holds no valid width (below its minimum of 10 mm)
  // and its range gives no better hint: the widest media the parameter allows.
  static constexpr int kDefaultMediaWidthMm = 1800;
  static constexpr int kMinMediaWidthMm = 10;

  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  // An image as stored in undo actions and layouts: printer pixels, steps in image pixels.
  struct Placement {
    char imageId[kJobIdSize] = {};
    int32_t repeatWidth = 0, repeatHeight = 0;
    int32_t stepX = 0, stepY = 0;
    int32_t x = 0, y = 0;
    // x, y hold where the image was, (0, 0) included; otherwise a zero position lets the
    // header or the nesting place it (a drop).
    bool explicitPosition = false;
  };
  // A placed footprint for the nesting, area pixels.
  struct Footprint {
    int32_t x, y, w, h;
  };

  // The layout region (region 2) of the main page: cells (6, 1) to (18, 16.9) of the
  // screen grid less the 3-pixel frame, in screen pixels. Cell size and margins follow the
  // panel's grid rules (cell = screen / count - 1, margins split the rest).
  static Rect MainPageRegion(int screenWidth = 1920, int screenHeight = 1080, int columns = 24, int rows = 18);

  // Images come from `array`, print modes from `modes`; both must outlive the editor.
  LayoutEditor(DiskArray& array, const PrintModeTable& modes);
  ~LayoutEditor();  // frees every image's job and detaches the choice lists
  LayoutEditor(const LayoutEditor&) = delete;
  LayoutEditor& operator=(const LayoutEditor&) = delete;

  // Where Clear, Nest, OpenJob and NameEdited record; null records nothing.
  void SetUndoManager(UndoManager* undo) { undo_ = undo; }
  UndoManager* undoManager() const { return undo_; }
  // Called whenever the area (and the source column's compatibility shading) must be
  // redrawn.
  std::function<void()> redraw;

  // --- geometry ---
  // Takes the layout region (screen pixels) and computes the area and the scale.
  void SetRegion(const Rect& region);
  // Media width in mm: parameter 63, or the fallback while it holds no valid width.
  static double MediaWidthMm();
  // s = media width / W (page build, and before re-measuring).
  void UpdateScale();
  // After a change of the media width: new scale, every image re-measured from its job's
  // size (positions kept), then nested again.
  void MediaWidthChanged();

  // --- images ---
  // Inserts an image before `index` (0..count; callers pass the count to append). Repeats
  // and positions in printer pixels of the image's resolution; a zero position places the
  // image by its header's placement or, without one, by the nesting, unless
  // `explicitPosition` says (0, 0) is meant (an image restored or reopened where it was).
  // False (nothing changed) when the table is full, or the stored job cannot be read or
  // is not complete.
  bool AddImage(int index, const QueueRecord& record, int32_t repeatXpx, int32_t repeatYpx, int32_t stepX,
                int32_t stepY, int32_t xPx, int32_t yPx, bool explicitPosition = false);
  bool AddImage(int index, const char* imageId, int32_t repeatXpx, int32_t repeatYpx, int32_t stepX, int32_t stepY,
                int32_t xPx, int32_t yPx, bool explicitPosition = false);
  // The same from a stored placement.
  bool AddImage(int index, const Placement& p) {
    return AddImage(index, p.imageId, p.repeatWidth, p.repeatHeight, p.stepX, p.stepY, p.x, p.y, p.explicitPosition);
  }
  // Frees the entry's job and closes the gap. The last image leaving releases the print
  // mode and returns the vertical offset to 0.
  void RemoveImage(int index);
  // Command 35: removes every image and the name, as one undo step.
  void Clear();
  // Command 36 and after a media-width change: places every image again in table order.
  void Nest();
  // Double tap on a job: replaces the layout by the saved layout `layoutId` as one undo
  // step. False when the layout cannot be read or any of its images could not be added.
  bool OpenJob(const char* layoutId);
  bool OpenJob(const QueueRecord& record) { return OpenJob(record.id); }
  // Commands 30, 31, 32: a new Layout with a fresh id made from the table, written to the
  // array. Null when the layout is empty or its file could not be written.
  std::unique_ptr<Layout> ToLayout();

  // --- name and choices ---
  // Command 13: records the old name and takes the name field's text.
  void NameEdited();
  // Shows the name, or the images' job names joined by "+", in the name field.
  void RefreshNameField();
  // The text the name field shows (parameter 13, or what it would show without one).
  std::string NameFieldText() const;
  // Parameter 26's options: the printer's modes with the layout's letter.
  void RebuildPrintModeChoice();
  // Parameter 27's options ("Uni", "Bidi", and "SmartBidi" when the selected mode has
  // direction byte 2); command 26.
  void RebuildDirectionChoice();
  // The entry of the printer's list chosen by parameter 26 (the first image's matched
  // entry when the list no longer holds the layout's modes; all zero while empty).
  PrintModeEntry SelectedMode() const;
  // Whether an image of this print mode may join the layout (the source column's
  // compatibility shading): any while empty, else the same letter and drop-level mask
  // (`mode` as a source record holds it once completed with the image's drop levels).
  bool Accepts(const PrintModeEntry& mode) const;
  // The letter a print-mode entry gives a layout: lower case when its name's second
  // character is 's'.
  static char LetterOf(const PrintModeEntry& mode);

  // --- undo support ---
  // Entry `index` as printer pixels of the selected print mode (remove-image actions).
  Placement PlacementOf(int index) const;
  // Exchanges x, y, repeats, footprint and steps of entry `index` with `other`.
  void SwapImageProperties(int index, EditorImage& other);
  // Exchanges the layout name with `other` and refreshes the name field.
  void SwapName(char (&other)[kNameSize]);
  // Sets the name (no undo record).
  void SetName(const char* text);

  // --- nesting ---
  // Position for a w x h footprint among `placed` in an area `areaWidth` wide, with the
  // spacing added as it is. `scratch` holds the candidate table (packed positions) and is
  // reused between calls.
  static void FindPosition(int32_t w, int32_t h, const std::vector<Footprint>& placed, int32_t areaWidth,
                           int32_t spacingX, int32_t spacingY, std::vector<uint64_t>& scratch, int32_t& x, int32_t& y);

  // --- state ---
  int count() const { return count_; }
  const EditorImage& image(int index) const { return images_[index]; }
  EditorImage& image(int index) { return images_[index]; }
  const char* name() const { return name_; }
  char modeLetter() const { return modeLetter_; }
  // The first image's entry's drop-level mask byte completed with its drop levels (bit i
  // for each non-zero level i), as source records are; 0 while empty.
  uint8_t dropMask() const { return dropMask_; }
  int firstMatch() const { return firstMatch_; }
  const Rect& region() const { return region_; }
  int x0() const { return x0_; }
  int y0() const { return y0_; }
  int W() const { return w_; }
  int H() const { return h_; }
  double scale() const { return s_; }
  int verticalOffset() const { return offset_; }
  void SetVerticalOffset(int offset) { offset_ = offset > 0 ? 0 : offset; }
  // The largest y + footprint height over all images.
  int ContentBottom();
  uint8_t touched = kNoImage;
  int guideX = -1, guideY = -1;
  bool rulerDrag = false;
  int rulerDragStart = 0;

  // area px <-> printer px with resolution `dpi`, rounded to the nearest pixel.
  int32_t AreaToPrinter(int32_t area, int dpi) const;
  int32_t PrinterToArea(int32_t printer, int dpi) const;

 private:
  // An empty choice list for parameter 26 (outlives every editor).
  static constexpr const char* kNoModes[] = {"", nullptr};
  // Parameter `id`, or null when it is not registered.
  static HVFparm* Parm(int id);
  // Copies at most size - 1 characters and zero-fills the rest.
  static void CopyText(char* dst, size_t size, const char* src);
  void Measure(EditorImage& e) const;
  void SetParmText(int id, const char* text);
  void SetParmValue(int id, double value);
  std::vector<Footprint> Placed(int except) const;

  DiskArray& array_;
  const PrintModeTable& modes_;
  UndoManager* undo_ = nullptr;
  char name_[kNameSize] = {};
  EditorImage images_[kMaxImages];
  int count_ = 0;
  char modeLetter_ = 0;
  uint8_t dropMask_ = 0;
  int firstMatch_ = -1;
  Rect region_;
  int x0_ = 0, y0_ = 0, w_ = 0, h_ = 0;
  double s_ = 1.0;
  int offset_ = 0;
  int contentBottom_ = 0;
  std::string fieldText_;                 // name field text when parameter 13 is absent
  std::vector<std::string> modeNames_;    // parameter 26's options
  std::vector<const char*> modeOptions_;  // the same, null-terminated
  std::vector<uint64_t> scratch_;
};
