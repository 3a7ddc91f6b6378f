#include "layout/LayoutEditor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "layout/UndoAction_AddImage.h"
#include "layout/UndoAction_ImageProperties.h"
#include "layout/UndoAction_RemoveImage.h"
#include "layout/UndoAction_SetLayoutName.h"
#include "layout/UndoManager.h"
#include "storage/ReceivedJob.h"

namespace {

const char* const kDirectionsTwo[] = {"Uni", "Bidi", nullptr};
const char* const kDirectionsThree[] = {"Uni", "Bidi", "SmartBidi", nullptr};
const char* const kNoModes[] = {"", nullptr};

HVFparm* Parm(int id) {
  HVFparm* p = HVFparm::ById(id);
  return p->IsDummy() ? nullptr : p;
}

int Log() { return DiskArray::LogChannel(); }

// Copies at most size - 1 characters and zero-fills the rest.
void CopyText(char* dst, size_t size, const char* src) {
  std::memset(dst, 0, size);
  if (src) std::memcpy(dst, src, strnlen(src, size - 1));
}

}  // namespace

LayoutEditor::Rect LayoutEditor::MainPageRegion(int screenWidth, int screenHeight, int columns, int rows) {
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
  w_ = std::max(1, region.w - kRulerBand);
  h_ = std::max(1, region.h - kRulerBand);
  UpdateScale();
}

double LayoutEditor::MediaWidthMm() const {
  if (const HVFparm* p = Parm(kParmMediaWidth)) {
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
  for (int i = 0; i < count_; ++i) Measure(images_[i]);
  Nest();
}

// Tile and footprint from the job's size in mm. A repeat longer than the media, or an
// image wider than the area, repeats across the whole media width instead.
void LayoutEditor::Measure(EditorImage& e) const {
  const double media = MediaWidthMm();
  const ReceivedJob& job = *e.job;
  e.tileW = static_cast<int32_t>(job.widthMm / s_);
  e.tileH = static_cast<int32_t>(job.heightMm / s_);
  if (e.repeatX > media || e.tileW > w_) e.repeatX = static_cast<int32_t>(media);
  e.footW = e.repeatX ? static_cast<int32_t>(e.repeatX / s_) : e.tileW;
  e.footH = e.repeatY ? static_cast<int32_t>(e.repeatY / s_) : e.tileH;
}

int32_t LayoutEditor::AreaToPrinter(int32_t area, int dpi) const {
  return static_cast<int32_t>(std::lround(area * s_ * dpi / 25.4));
}

int32_t LayoutEditor::PrinterToArea(int32_t printer, int dpi) const {
  if (dpi <= 0) return 0;
  return static_cast<int32_t>(std::lround(printer * 25.4 / dpi / s_));
}

int LayoutEditor::ContentBottom() {
  contentBottom_ = 0;
  for (int i = 0; i < count_; ++i) contentBottom_ = std::max(contentBottom_, images_[i].y + images_[i].footH);
  return contentBottom_;
}

std::vector<LayoutEditor::Footprint> LayoutEditor::Placed(int except) const {
  std::vector<Footprint> placed;
  placed.reserve(count_);
  for (int i = 0; i < count_; ++i)
    if (i != except) placed.push_back({images_[i].x, images_[i].y, images_[i].footW, images_[i].footH});
  return placed;
}

// --- images ---

bool LayoutEditor::AddImage(int index, const QueueRecord& record, int32_t repeatXpx, int32_t repeatYpx,
                            int32_t stepX, int32_t stepY, int32_t xPx, int32_t yPx, bool explicitPosition) {
  char id[kJobIdSize];
  std::memcpy(id, record.id, sizeof id);
  id[sizeof id - 1] = 0;
  return AddImage(index, id, repeatXpx, repeatYpx, stepX, stepY, xPx, yPx, explicitPosition);
}

bool LayoutEditor::AddImage(int index, const char* imageId, int32_t repeatXpx, int32_t repeatYpx, int32_t stepX,
                            int32_t stepY, int32_t xPx, int32_t yPx, bool explicitPosition) {
  if (!imageId || !imageId[0]) return false;
  if (count_ >= kMaxImages) {
    HVFlog::Instance().Write(Log(), "Layout: no room for image %.24s (%d images)", imageId, kMaxImages);
    return false;
  }
  auto job = std::make_unique<ReceivedJob>(array_, &modes_);
  job->Init(imageId, false);
  if (job->state != ReceivedJob::kComplete) {
    HVFlog::Instance().Write(Log(), "Layout: image %.24s is not available", imageId);
    return false;
  }
  const JobHeader& h = job->header;
  if (h.width <= 0 || h.height <= 0 || h.resolutionX <= 0 || h.resolutionY <= 0) {
    HVFlog::Instance().Write(Log(), "Layout: image %.24s has no size or resolution", imageId);
    return false;
  }
  index = std::clamp(index, 0, count_);

  EditorImage e;
  e.job = job.get();
  e.repeatX = static_cast<int32_t>(std::lround(repeatXpx * 25.4 / h.resolutionX));
  e.repeatY = static_cast<int32_t>(std::lround(repeatYpx * 25.4 / h.resolutionY));
  e.stepX = stepX;
  e.stepY = stepY;
  Measure(e);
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

  std::move_backward(images_ + index, images_ + count_, images_ + count_ + 1);
  images_[index] = e;
  job.release();
  ++count_;
  if (touched != kNoImage && touched >= index) touched = kNoImage;

  if (count_ == 1) {
    const ReceivedJob& first = *images_[0].job;
    modeLetter_ = LetterOf(first.printMode);
    dropMask_ = static_cast<uint8_t>(first.printMode.dropLevelMask & 0xFF);
    RebuildPrintModeChoice();
    SetParmValue(kParmCopies, h.copies > 0 ? h.copies : 1);
  }
  RefreshNameField();
  if (redraw) redraw();
  return true;
}

void LayoutEditor::RemoveImage(int index) {
  if (index < 0 || index >= count_) return;
  delete images_[index].job;
  std::move(images_ + index + 1, images_ + count_, images_ + index);
  --count_;
  images_[count_] = EditorImage();
  touched = kNoImage;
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
  for (int i = count_ - 1; i >= 0; --i) {
    if (undo_) undo_->Push(std::make_unique<UndoAction_RemoveImage>(*this, i, PlacementOf(i)));
    RemoveImage(i);
  }
  if (undo_) undo_->Push(std::make_unique<UndoAction_SetLayoutName>(*this, name_));
  SetName("");
  if (undo_) undo_->EndGroup();
  if (redraw) redraw();
}

void LayoutEditor::Nest() {
  if (count_ == 0) return;
  if (undo_) undo_->BeginGroup();
  const int32_t sx = static_cast<int32_t>(HVFparm::ById(kParmNestingX)->Value());
  const int32_t sy = static_cast<int32_t>(HVFparm::ById(kParmNestingY)->Value());
  std::vector<Footprint> placed;
  placed.reserve(count_);
  for (int i = 0; i < count_; ++i) {
    EditorImage& e = images_[i];
    int32_t x = 0, y = 0;
    FindPosition(e.footW, e.footH, placed, w_, sx, sy, scratch_, x, y);
    if (x != e.x || y != e.y) {
      if (undo_) undo_->Push(std::make_unique<UndoAction_ImageProperties>(*this, i, e));
      e.x = x;
      e.y = y;
    }
    placed.push_back({e.x, e.y, e.footW, e.footH});
  }
  if (undo_) undo_->EndGroup();
  if (redraw) redraw();
}

// Placement rule. Candidates for every placed image k (xk, yk, wk, hk), in this order:
//   right of k at its top, below k at its left edge, diagonally below right, the left
//   edge at k's top plus the vertical spacing, and the left edge below k.
// Row-aligned extra (our choice): on the row just below k (y = yk + hk + sy), the
// position right after the nearest footprint left of k that reaches into that row,
// (xj + wj + sx, y). An image can so start right of a taller neighbour instead of only
// under k's left edge, which closes the gaps between columns of different heights. It
// adds at most one candidate per image, well within the (2n + 5) x n + 30 entries the
// table allows; duplicates are skipped by the selection.
// Candidates are sorted by y, then x; the first one that fits the width (a candidate at
// x 0 always does) and overlaps no placed footprint wins; none: (0, 0). Overlaps are
// tested on thousandths of a pixel with the candidate's left and top edge moved in by one
// thousandth, so touching edges never overlap.
namespace {

// A candidate position as one sortable number: y in the high half, x in the low half,
// both biased so that negative positions sort below positive ones. Sorting these keys
// orders candidates by y, then x, which is the key (y1 - y2) x 100000 + (x1 - x2) for
// every x an area can hold, since candidates are sums of whole pixels.
uint64_t PackCandidate(float x, float y) {
  const auto bias = [](float v) {
    const double d = std::clamp(static_cast<double>(v), -2147483648.0, 2147483647.0);
    return static_cast<uint64_t>(static_cast<int64_t>(d) + 2147483648LL);
  };
  return bias(y) << 32 | bias(x);
}

int64_t UnpackX(uint64_t key) { return static_cast<int64_t>(key & 0xFFFFFFFFu) - 2147483648LL; }
int64_t UnpackY(uint64_t key) { return static_cast<int64_t>(key >> 32) - 2147483648LL; }

}  // namespace

void LayoutEditor::FindPosition(int32_t w, int32_t h, const std::vector<Footprint>& placed, int32_t areaWidth,
                                int32_t spacingX, int32_t spacingY, std::vector<uint64_t>& scratch, int32_t& x,
                                int32_t& y) {
  x = 0;
  y = 0;
  const size_t n = placed.size();
  if (n == 0) return;
  scratch.clear();
  scratch.reserve((2 * n + 5) * n + 30);
  // Candidates are computed in single precision.
  const float sx = static_cast<float>(spacingX), sy = static_cast<float>(spacingY);
  for (size_t k = 0; k < n; ++k) {
    const float xk = static_cast<float>(placed[k].x), yk = static_cast<float>(placed[k].y);
    const float wk = static_cast<float>(placed[k].w), hk = static_cast<float>(placed[k].h);
    scratch.push_back(PackCandidate(xk + wk + sx, yk));
    scratch.push_back(PackCandidate(xk, yk + hk + sy));
    scratch.push_back(PackCandidate(xk + wk + sx, yk + hk + sy));
    scratch.push_back(PackCandidate(0.0f, yk + sy));
    scratch.push_back(PackCandidate(0.0f, yk + hk + sy));
    // Row-aligned extra: on the row just below k, right after the nearest footprint on
    // k's left that reaches down into that row.
    const int64_t row = int64_t{placed[k].y} + placed[k].h + spacingY;
    int64_t nearest = -1;
    for (size_t j = 0; j < n; ++j) {
      if (j == k || placed[j].y > row || int64_t{placed[j].y} + placed[j].h <= row) continue;
      const int64_t right = int64_t{placed[j].x} + placed[j].w + spacingX;
      if (right <= placed[k].x && right > nearest) nearest = right;
    }
    if (nearest > 0 && nearest < placed[k].x)
      scratch.push_back(PackCandidate(static_cast<float>(nearest), static_cast<float>(row)));
  }
  std::sort(scratch.begin(), scratch.end());
  const int64_t wm = int64_t{w} * 1000, hm = int64_t{h} * 1000;
  // A candidate is usually rejected by the same footprint as the one before it (a row
  // that is full), so that footprint is tried first.
  size_t blocker = 0;
  const auto overlaps = [&](const Footprint& p, int64_t l, int64_t r, int64_t t, int64_t b) {
    const int64_t pl = int64_t{p.x} * 1000, pr = (int64_t{p.x} + p.w) * 1000;
    const int64_t pt = int64_t{p.y} * 1000, pb = (int64_t{p.y} + p.h) * 1000;
    return l < pr && pl < r && t < pb && pt < b;
  };
  for (size_t c = 0; c < scratch.size(); ++c) {
    const uint64_t key = scratch[c];
    if (c > 0 && key == scratch[c - 1]) continue;  // equal to its predecessor
    const int64_t cx = UnpackX(key), cy = UnpackY(key);
    if (cx != 0 && cx + w > areaWidth) continue;  // a candidate at x 0 always fits the width
    const int64_t l = cx * 1000 + 1, r = cx * 1000 + wm, t = cy * 1000 + 1, b = cy * 1000 + hm;
    if (overlaps(placed[blocker], l, r, t, b)) continue;
    bool hit = false;
    for (size_t k = 0; k < n; ++k)
      if (overlaps(placed[k], l, r, t, b)) {
        blocker = k;
        hit = true;
        break;
      }
    if (hit) continue;
    x = static_cast<int32_t>(cx);
    y = static_cast<int32_t>(cy);
    return;
  }
}

bool LayoutEditor::OpenJob(const char* layoutId) {
  std::unique_ptr<Layout> layout = Layout::Create(layoutId, array_);
  if (!layout) return false;
  if (undo_) undo_->BeginGroup();
  if (undo_) undo_->Push(std::make_unique<UndoAction_SetLayoutName>(*this, name_));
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
  const JobHeader& first = images_[0].job->header;
  std::memcpy(layout->profile, first.profile, sizeof layout->profile - 1);
  layout->printMode = SelectedMode();
  const double direction = HVFparm::ById(kParmDirection)->Value();
  layout->printMode.direction = static_cast<uint8_t>(std::clamp(direction, 0.0, 2.0));
  layout->copies = std::max(1, static_cast<int>(HVFparm::ById(kParmCopies)->Value()));
  const int dpiX = layout->printMode.resolutionX, dpiY = layout->printMode.resolutionY;
  for (int i = 0; i < count_; ++i) {
    const EditorImage& e = images_[i];
    const JobHeader& h = e.job->header;
    const int32_t repeatXmm = e.repeatX ? e.repeatX : h.repeatWidth;
    const int32_t repeatYmm = e.repeatY ? e.repeatY : h.repeatHeight;
    layout->AddImage(e.job, AreaToPrinter(e.x, dpiX), AreaToPrinter(e.y, dpiY),
                     static_cast<int32_t>(std::lround(repeatXmm * dpiX / 25.4)),
                     static_cast<int32_t>(std::lround(repeatYmm * dpiY / 25.4)), e.stepX, e.stepY);
  }
  layout->Bounds();
  layout->MakePreview();
  if (!layout->Write()) return nullptr;  // logged by the file writer
  return layout;
}

// --- name and choices ---

void LayoutEditor::SetName(const char* text) {
  CopyText(name_, sizeof name_, text);
  RefreshNameField();
}

void LayoutEditor::SwapName(char (&other)[kNameSize]) {
  char old[kNameSize];
  std::memcpy(old, name_, sizeof old);
  std::memcpy(name_, other, sizeof name_);
  name_[sizeof name_ - 1] = 0;
  std::memcpy(other, old, sizeof old);
  RefreshNameField();
}

void LayoutEditor::NameEdited() {
  const std::string text = NameFieldText();
  if (undo_) undo_->Push(std::make_unique<UndoAction_SetLayoutName>(*this, name_));
  CopyText(name_, sizeof name_, text.c_str());
}

void LayoutEditor::RefreshNameField() {
  std::string text;
  if (name_[0]) {
    text = name_;
  } else {
    for (int i = 0; i < count_ && text.size() <= kNameJoinLimit; ++i) {
      if (i) text += '+';
      text += images_[i].job->header.name[0] ? std::string(images_[i].job->header.name,
                                                           strnlen(images_[i].job->header.name, kJobNameSize))
                                             : std::string();
    }
  }
  if (text.size() > kNameFieldLength) text.resize(kNameFieldLength);
  fieldText_ = text;
  SetParmText(kParmLayoutName, text.c_str());
}

std::string LayoutEditor::NameFieldText() const {
  if (const HVFparm* p = Parm(kParmLayoutName)) return std::string(p->text());
  return fieldText_;
}

char LayoutEditor::LetterOf(const PrintModeEntry& mode) {
  return mode.name[1] == 's' ? static_cast<char>(std::tolower(static_cast<unsigned char>(mode.letter))) : mode.letter;
}

void LayoutEditor::RebuildPrintModeChoice() {
  modeNames_.clear();
  modeOptions_.clear();
  firstMatch_ = -1;
  int selected = -1;
  if (count_ > 0 && modeLetter_) {
    const PrintModeTable::Snapshot table = modes_.Get();
    const PrintModeEntry& mine = images_[0].job->printMode;
    for (size_t i = 0; i < table->size() && (*table)[i].letter; ++i) {
      const PrintModeEntry& e = (*table)[i];
      if (e.letter != modeLetter_) continue;
      if (firstMatch_ < 0) firstMatch_ = static_cast<int>(i);
      if (selected < 0 && strncmp(e.name, mine.name, sizeof e.name) == 0) selected = static_cast<int>(modeNames_.size());
      modeNames_.emplace_back(e.name, strnlen(e.name, sizeof e.name));
    }
  }
  if (HVFparm* p = Parm(kParmPrintMode)) {
    if (modeNames_.empty()) {
      p->SetOptions(kNoModes);
      p->Set(0);
    } else {
      for (const std::string& s : modeNames_) modeOptions_.push_back(s.c_str());
      modeOptions_.push_back(nullptr);
      p->SetOptions(modeOptions_.data());
      p->Set(std::max(selected, 0));
    }
  }
  RebuildDirectionChoice();
}

PrintModeEntry LayoutEditor::SelectedMode() const {
  if (count_ == 0) return PrintModeEntry{};
  const PrintModeTable::Snapshot table = modes_.Get();
  const int choice = static_cast<int>(HVFparm::ById(kParmPrintMode)->Value());
  // The choice counts only the modes with the layout's letter, which need not be
  // neighbours in the printer's list.
  int seen = 0;
  for (size_t i = 0; i < table->size() && (*table)[i].letter; ++i) {
    if ((*table)[i].letter != modeLetter_) continue;
    if (seen++ == choice) return (*table)[i];
  }
  return images_[0].job->printMode;
}

void LayoutEditor::RebuildDirectionChoice() {
  HVFparm* p = Parm(kParmDirection);
  if (!p) return;
  const bool smart = count_ > 0 && SelectedMode().direction == 2;
  p->SetOptions(smart ? kDirectionsThree : kDirectionsTwo);
  if (!smart && p->Value() == 2) p->Set(1);
}

bool LayoutEditor::Accepts(const PrintModeEntry& mode) const {
  if (count_ == 0) return true;
  return LetterOf(mode) == modeLetter_ && static_cast<uint8_t>(mode.dropLevelMask & 0xFF) == dropMask_;
}

// --- undo support ---

LayoutEditor::Placement LayoutEditor::PlacementOf(int index) const {
  Placement p;
  if (index < 0 || index >= count_) return p;
  const EditorImage& e = images_[index];
  std::memcpy(p.imageId, e.job->id, sizeof p.imageId);
  p.imageId[sizeof p.imageId - 1] = 0;
  const PrintModeEntry mode = SelectedMode();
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
  std::swap(e.x, other.x);
  std::swap(e.y, other.y);
  std::swap(e.repeatX, other.repeatX);
  std::swap(e.repeatY, other.repeatY);
  std::swap(e.footW, other.footW);
  std::swap(e.footH, other.footH);
  std::swap(e.stepX, other.stepX);
  std::swap(e.stepY, other.stepY);
}

// --- parameters ---

void LayoutEditor::SetParmText(int id, const char* text) {
  if (HVFparm* p = Parm(id)) p->SetText(text);
}

void LayoutEditor::SetParmValue(int id, double value) {
  if (HVFparm* p = Parm(id)) p->Set(value);
}
