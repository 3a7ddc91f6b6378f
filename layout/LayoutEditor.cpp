/*
 * Implements the layout editor's geometry, its table of images, and the conversion to and from
 * saved layouts. SetRegion derives the area and the scale s_ (mm per area pixel), and Measure
 * turns each job's size in mm into area pixels with that scale, so a media-width change
 * re-measures and re-nests every entry. Each table entry owns its ReceivedJob from AddImage until
 * RemoveImage or the destructor deletes it. Clear and OpenJob record a PlacementOf each entry
 * before removing it and group the actions into one undo step. ToLayout converts area pixels to
 * printer pixels of the selected print mode and writes the result.
 */
#include "layout/LayoutEditor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "layout/UndoAction_AddImage.h"
#include "layout/UndoAction_RemoveImage.h"
#include "layout/UndoAction_SetLayoutName.h"
#include "layout/UndoManager.h"
#include "storage/ReceivedJob.h"

namespace {

int Log() { return DiskArray::LogChannel(); }

}  // namespace

LayoutEditor::Rect LayoutEditor::MainPageRegion(int screenWidth, int screenHeight, int columns, int rows) {
  // With the defaults, cellW = 1920 / 24 - 1 = 79, cellH = 59, marginX = (1920 - 1896) / 2 = 12
  // and marginY = 9. The result is x 489, y 71, w 942 and h 938 - 6 = 932.
  const int cellW = screenWidth / columns - 1, cellH = screenHeight / rows - 1;
  const int marginX = (screenWidth - columns * cellW) / 2, marginY = (screenHeight - rows * cellH) / 2;
  const int frame = 3;
  Rect r;
  r.x = static_cast<int>(cellW * 6.0) + marginX + frame;
  r.y = static_cast<int>(cellH * 1.0) + marginY + frame;
  r.w = static_cast<int>(cellW * 12.0) - 2 * frame;
  r.h = static_cast<int>(cellH * 15.9) - 2 * frame;
  return r;
}

LayoutEditor::LayoutEditor(DiskArray& array, const PrintModeTable& modes) : array_(array), modes_(modes) {
  SetRegion(MainPageRegion());
}

LayoutEditor::~LayoutEditor() {
  // Only the first count_ entries hold jobs; the entries beyond them are kept empty by
  // RemoveImage.
  for (int i = 0; i < count_; ++i) delete images_[i].job;
  count_ = 0;
  // The option texts die with the editor; the choice keeps a list that lives on.
  if (HVFparm* p = Parm(kParmPrintMode); p && p->options() == modeOptions_.data() && !modeOptions_.empty())
    p->SetOptions(kNoModes);
}

// --- geometry ---

void LayoutEditor::SetRegion(const Rect& region) {
  region_ = region;
  x0_ = region.x + kRulerBand;
  y0_ = region.y + kRulerBand;
  // The area is at least 1 pixel in each direction, so the scale never divides by zero. With the
  // default region, W = 902, and an 1800 mm media gives s of about 1.996 mm per pixel.
  w_ = std::max(1, region.w - kRulerBand);
  h_ = std::max(1, region.h - kRulerBand);
  UpdateScale();
}

double LayoutEditor::MediaWidthMm() {
  if (const HVFparm* p = Parm(kParmMediaWidth)) {
    // A value below 10 mm counts as unset.
    if (p->Value() >= kMinMediaWidthMm) return p->Value();
    // Not set yet: the widest media its range allows (the printer's maximum once the
    // printer link has reported it).
    if (p->HasLimits() && p->max() >= kMinMediaWidthMm) return p->max();
  }
  return kDefaultMediaWidthMm;
}

void LayoutEditor::UpdateScale() { s_ = MediaWidthMm() / w_; }

void LayoutEditor::MediaWidthChanged() {
  UpdateScale();
  // Positions are kept in area pixels, so only tiles and footprints follow the new scale before
  // the nesting places the images again.
  for (int i = 0; i < count_; ++i) Measure(images_[i]);
  Nest();
}

// Tile and footprint from the job's size in mm. A repeat longer than the media, or an
// image wider than the area, repeats across the whole media width instead.
void LayoutEditor::Measure(EditorImage& e) const {
  const double media = MediaWidthMm();
  const ReceivedJob& job = *e.job;
  // Truncated to whole area pixels: a 500 mm wide job at s = 2 gives a tile 250 pixels wide.
  e.tileW = static_cast<int32_t>(job.widthMm / s_);
  e.tileH = static_cast<int32_t>(job.heightMm / s_);
  // repeatX is in mm. When it is replaced by the media width, the footprint becomes the whole area
  // width: 1800 / s = W.
  if (e.repeatX > media || e.tileW > w_) e.repeatX = static_cast<int32_t>(media);
  e.footW = e.repeatX ? static_cast<int32_t>(e.repeatX / s_) : e.tileW;
  e.footH = e.repeatY ? static_cast<int32_t>(e.repeatY / s_) : e.tileH;
}

int32_t LayoutEditor::AreaToPrinter(int32_t area, int dpi) const {
  // With area 100, s = 2 and 600 dpi: 100 * 2 * 600 / 25.4 = 4724.4, rounded to 4724. Going back,
  // 4724 * 25.4 / 600 / 2 = 99.99, rounded to 100, so the position survives the round trip.
  return static_cast<int32_t>(std::lround(area * s_ * dpi / 25.4));
}

int32_t LayoutEditor::PrinterToArea(int32_t printer, int dpi) const {
  // A missing resolution maps every position to 0.
  if (dpi <= 0) return 0;
  return static_cast<int32_t>(std::lround(printer * 25.4 / dpi / s_));
}

int LayoutEditor::ContentBottom() {
  contentBottom_ = 0;
  // The result is also cached in contentBottom_. An empty table gives 0.
  for (int i = 0; i < count_; ++i) contentBottom_ = std::max(contentBottom_, images_[i].y + images_[i].footH);
  return contentBottom_;
}

// --- images ---

bool LayoutEditor::AddImage(int index, const QueueRecord& record, int32_t repeatXpx, int32_t repeatYpx,
                            int32_t stepX, int32_t stepY, int32_t xPx, int32_t yPx, bool explicitPosition) {
  char id[kJobIdSize];
  // record.id is copied into a buffer whose last byte is forced to zero, because the record's
  // field may fill its whole array.
  std::memcpy(id, record.id, sizeof id);
  id[sizeof id - 1] = 0;
  return AddImage(index, id, repeatXpx, repeatYpx, stepX, stepY, xPx, yPx, explicitPosition);
}

bool LayoutEditor::AddImage(int index, const char* imageId, int32_t repeatXpx, int32_t repeatYpx, int32_t stepX,
                            int32_t stepY, int32_t xPx, int32_t yPx, bool explicitPosition) {
  // An empty id is refused before a job is created. An empty Placement, as PlacementOf returns for
  // a bad index, is refused here too.
  if (!imageId || !imageId[0]) return false;
  if (count_ >= kMaxImages) {
    HVFlog::Instance().Write(Log(), "Layout: no room for image %.24s (%d images)", imageId, kMaxImages);
    return false;
  }
  auto job = std::make_unique<ReceivedJob>(array_, &modes_);
  // A failed or incomplete job is refused below, and the unique_ptr then frees it.
  job->Init(imageId, false);
  if (job->state != ReceivedJob::kComplete) {
    HVFlog::Instance().Write(Log(), "Layout: image %.24s is not available", imageId);
    return false;
  }
  const JobHeader& h = job->header;
  // Both resolutions divide the repeat conversions and the positions below, so a zero value would
  // break them.
  if (h.width <= 0 || h.height <= 0 || h.resolutionX <= 0 || h.resolutionY <= 0) {
    HVFlog::Instance().Write(Log(), "Layout: image %.24s has no size or resolution", imageId);
    return false;
  }
  index = std::clamp(index, 0, count_);

  EditorImage e;
  e.job = job.get();
  // Printer pixels of the image become whole mm: 1200 px at 600 dpi is 50.8, rounded to 51 mm.
  e.repeatX = static_cast<int32_t>(std::lround(repeatXpx * 25.4 / h.resolutionX));
  e.repeatY = static_cast<int32_t>(std::lround(repeatYpx * 25.4 / h.resolutionY));
  e.stepX = stepX;
  e.stepY = stepY;
  Measure(e);
  // A given position wins. Otherwise, a header placeX of -1 asks for nesting, and any other value
  // is the header's own placement. The nesting spacing parameters are truncated to whole area
  // pixels.
  if (xPx || yPx || explicitPosition) {
    e.x = PrinterToArea(xPx, h.resolutionX);
    e.y = PrinterToArea(yPx, h.resolutionY);
  } else if (h.placeX == -1) {
    // The whole footprint is nested, so that a repeated image does not cover its
    // neighbours.
    FindPosition(e.footW, e.footH, Placed(-1), w_, static_cast<int32_t>(HVFparm::ById(kParmNestingX)->Value()),
                 static_cast<int32_t>(HVFparm::ById(kParmNestingY)->Value()), scratch_, e.x, e.y);
  } else {
    e.x = PrinterToArea(h.placeX, h.resolutionX);
    e.y = PrinterToArea(h.placeY, h.resolutionY);
  }

  // Entries from index onward move up one place to open the slot. The count check above keeps
  // count_ + 1 within kMaxImages.
  std::move_backward(images_ + index, images_ + count_, images_ + count_ + 1);
  images_[index] = e;
  // From here the table entry owns the job.
  job.release();
  ++count_;
  // The touched entry may have moved up by one, so the selection is dropped rather than left on
  // the wrong image.
  if (touched != kNoImage && touched >= index) touched = kNoImage;

  if (count_ == 1) {
    const ReceivedJob& first = *images_[0].job;
    modeLetter_ = LetterOf(first.printMode);
    // Completed from the image's drop levels as the source column completes every
    // record's mask before comparing it with this one: a printer mode allowing any levels
    // (mask 0) would otherwise match no further image of its own.
    dropMask_ = static_cast<uint8_t>(first.printMode.dropLevelMask & 0xFF);
    // For example, an entry mask byte 0 with drop levels 3, 0 and 5 sets bits 0 and 2, giving a
    // mask of 0x05.
    for (int i = 0; i < 3; ++i)
      if (first.header.dropLevels[i] != 0) dropMask_ |= static_cast<uint8_t>(1u << i);
    RebuildPrintModeChoice();
    // The first image sets the copies from its header. A value of 0 or below becomes 1.
    SetParmValue(kParmCopies, h.copies > 0 ? h.copies : 1);
  }
  RefreshNameField();
  if (redraw) redraw();
  return true;
}

void LayoutEditor::RemoveImage(int index) {
  if (index < 0 || index >= count_) return;
  delete images_[index].job;
  // The entries after index move down one place, and the freed last slot is reset so it keeps no
  // job pointer.
  std::move(images_ + index + 1, images_ + count_, images_ + index);
  --count_;
  images_[count_] = EditorImage();
  touched = kNoImage;
  // An empty table releases the print-mode letter and drop mask, so any mode is accepted again.
  if (count_ == 0) {
    offset_ = 0;
    modeLetter_ = 0;
    dropMask_ = 0;
    RebuildPrintModeChoice();
  }
  RefreshNameField();
  if (redraw) redraw();
}

void LayoutEditor::Clear() {
  if (count_ == 0 && !name_[0]) return;  // nothing to clear, nothing to undo
  if (undo_) undo_->BeginGroup();
  // Removing from the end keeps every lower index unchanged, so each recorded index is the entry's
  // position at the moment it is recorded.
  for (int i = count_ - 1; i >= 0; --i) {
    if (undo_) undo_->Push(std::make_unique<UndoAction_RemoveImage>(*this, i, PlacementOf(i)));
    RemoveImage(i);
  }
  // The old name is recorded before SetName clears it.
  if (undo_) undo_->Push(std::make_unique<UndoAction_SetLayoutName>(*this, name_));
  SetName("");
  if (undo_) undo_->EndGroup();
  if (redraw) redraw();
}

bool LayoutEditor::OpenJob(const char* layoutId) {
  std::unique_ptr<Layout> layout = Layout::Create(layoutId, array_);
  if (!layout) return false;
  if (undo_) undo_->BeginGroup();
  if (undo_) undo_->Push(std::make_unique<UndoAction_SetLayoutName>(*this, name_));
  // A null or empty layoutId gives a fresh empty layout here, so the table is simply emptied.
  SetName(layout->name);
  for (int i = count_ - 1; i >= 0; --i) {
    if (undo_) undo_->Push(std::make_unique<UndoAction_RemoveImage>(*this, i, PlacementOf(i)));
    RemoveImage(i);
  }
  bool all = true;
  for (const LayoutImage& im : layout->images) {
    Placement p;
    std::memcpy(p.imageId, im.imageId, sizeof p.imageId);
    p.imageId[sizeof p.imageId - 1] = 0;
    p.repeatWidth = im.repeatWidth;
    p.repeatHeight = im.repeatHeight;
    p.stepX = im.stepX;
    p.stepY = im.stepY;
    p.x = im.x;
    p.y = im.y;
    p.explicitPosition = true;  // the saved position, (0, 0) included
    // Only images actually added are recorded. A failed image leaves the rest of the layout in
    // place but makes the result false.
    if (AddImage(count_, p)) {
      if (undo_) undo_->Push(std::make_unique<UndoAction_AddImage>(*this, p));
    } else {
      all = false;
    }
  }
  if (undo_) undo_->EndGroup();
  // The saved copies are set after the images, whose first one would otherwise replace
  // them with its header's copies.
  SetParmValue(kParmCopies, std::max<int32_t>(1, layout->copies));
  RebuildPrintModeChoice();
  return all;
}

std::unique_ptr<Layout> LayoutEditor::ToLayout() {
  if (count_ == 0) return nullptr;
  std::unique_ptr<Layout> layout = Layout::Create(nullptr, array_);
  const std::string field = NameFieldText();
  CopyText(layout->name, sizeof layout->name, field.c_str());
  // The profile comes from the first image. The new layout's zeroed field keeps its last byte as
  // the terminator.
  const JobHeader& first = images_[0].job->header;
  std::memcpy(layout->profile, first.profile, sizeof layout->profile - 1);
  layout->printMode = SelectedMode();
  const double direction = HVFparm::ById(kParmDirection)->Value();
  // The direction choice's value is clamped to the indexes 0..2.
  layout->printMode.direction = static_cast<uint8_t>(std::clamp(direction, 0.0, 2.0));
  layout->copies = std::max(1, static_cast<int>(HVFparm::ById(kParmCopies)->Value()));
  const int dpiX = layout->printMode.resolutionX, dpiY = layout->printMode.resolutionY;
  for (int i = 0; i < count_; ++i) {
    const EditorImage& e = images_[i];
    const JobHeader& h = e.job->header;
    // An entry without its own repeat falls back to the repeat in the job's header. 51 mm at 600
    // dpi becomes 51 * 600 / 25.4 = 1204.7, rounded to 1205 printer pixels.
    const int32_t repeatXmm = e.repeatX ? e.repeatX : h.repeatWidth;
    const int32_t repeatYmm = e.repeatY ? e.repeatY : h.repeatHeight;
    // The layout only borrows e.job. The table entry still owns it, so the layout's jobs stay
    // valid only while this entry remains.
    layout->AddImage(e.job, AreaToPrinter(e.x, dpiX), AreaToPrinter(e.y, dpiY),
                     static_cast<int32_t>(std::lround(repeatXmm * dpiX / 25.4)),
                     static_cast<int32_t>(std::lround(repeatYmm * dpiY / 25.4)), e.stepX, e.stepY);
  }
  layout->Bounds();
  // MakePreview uses the pixel size and height in mm that Bounds has just set.
  layout->MakePreview();
  // When the write fails, the layout is freed and null is returned.
  if (!layout->Write()) return nullptr;  // logged by the file writer
  return layout;
}

// --- undo support ---

LayoutEditor::Placement LayoutEditor::PlacementOf(int index) const {
  Placement p;
  if (index < 0 || index >= count_) return p;
  const EditorImage& e = images_[index];
  std::memcpy(p.imageId, e.job->id, sizeof p.imageId);
  p.imageId[sizeof p.imageId - 1] = 0;
  const PrintModeEntry mode = SelectedMode();
  // When no mode is selected, its zero resolutions are replaced by the image's own, so the
  // conversion never multiplies by zero.
  const int dpiX = mode.resolutionX ? mode.resolutionX : e.job->header.resolutionX;
  const int dpiY = mode.resolutionY ? mode.resolutionY : e.job->header.resolutionY;
  p.repeatWidth = static_cast<int32_t>(std::lround(e.repeatX * dpiX / 25.4));
  p.repeatHeight = static_cast<int32_t>(std::lround(e.repeatY * dpiY / 25.4));
  p.stepX = e.stepX;
  p.stepY = e.stepY;
  p.x = AreaToPrinter(e.x, dpiX);
  p.y = AreaToPrinter(e.y, dpiY);
  p.explicitPosition = true;
  return p;
}

void LayoutEditor::SwapImageProperties(int index, EditorImage& other) {
  if (index < 0 || index >= count_) return;
  EditorImage& e = images_[index];
  // The job, the tile and the remove mark stay with the entry; the tile follows from the job and
  // the scale.
  std::swap(e.x, other.x);
  std::swap(e.y, other.y);
  std::swap(e.repeatX, other.repeatX);
  std::swap(e.repeatY, other.repeatY);
  std::swap(e.footW, other.footW);
  std::swap(e.footH, other.footH);
  std::swap(e.stepX, other.stepX);
  std::swap(e.stepY, other.stepY);
}

// --- helpers shared by the editor's files ---

HVFparm* LayoutEditor::Parm(int id) {
  HVFparm* p = HVFparm::ById(id);
  // A dummy stands for an unregistered parameter, so callers test the result for null instead.
  return p->IsDummy() ? nullptr : p;
}

// Copies at most size - 1 characters and zero-fills the rest.
void LayoutEditor::CopyText(char* dst, size_t size, const char* src) {
  std::memset(dst, 0, size);
  if (src) std::memcpy(dst, src, strnlen(src, size - 1));
}
