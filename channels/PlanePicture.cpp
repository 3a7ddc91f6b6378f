#include "channels/PlanePicture.h"

#include <algorithm>
#include <cstring>

// Hot path rule: adding a line allocates nothing and reads every byte of a present plane
// once, through a table of byte sums; the colours are worked out once per picture row.

const uint8_t PlanePicture::kInks[kPlanes][3] = {
    {0, 174, 239},   {236, 0, 140},   {255, 230, 0},  {35, 31, 32},
    {120, 210, 250}, {245, 150, 200}, {247, 148, 29}, {0, 166, 81},
};

int PlanePicture::TopLevel(int dropLevels, int bitsPerPixel) {
  const int largest = (1 << (bitsPerPixel == 4 ? 4 : 2)) - 1;
  if (dropLevels <= 0) return std::min(3, largest);
  return std::clamp(dropLevels, 1, largest);
}

PlanePicture::PlanePicture(int64_t sourceWidth, int bitsPerPixel, int topLevel, int width, int resolutionX,
                           int resolutionY)
    : sourceWidth_(std::max<int64_t>(0, sourceWidth)),
      bpp_(bitsPerPixel == 4 ? 4 : 2),
      topLevel_(std::clamp(topLevel, 1, (1 << (bitsPerPixel == 4 ? 4 : 2)) - 1)),
      width_(std::max(1, width)) {
  // Source lines per row: W / N, times Ry / Rx when both resolutions are known.
  rowNumerator_ = std::max<int64_t>(1, sourceWidth_);
  rowDenominator_ = width_;
  if (resolutionX > 0 && resolutionY > 0) {
    rowNumerator_ *= resolutionY;
    rowDenominator_ *= resolutionX;
  }
  const int ppb = 8 / bpp_;
  const int largest = (1 << bpp_) - 1;
  for (int b = 0; b < 256; ++b) {
    int sum = 0;
    for (int i = 0; i < ppb; ++i) sum += std::min((b >> (8 - bpp_ * (i + 1))) & largest, topLevel_);
    byteSum_[b] = static_cast<uint8_t>(sum);
  }
  columns_.resize(static_cast<size_t>(width_));
  for (int x = 0; x < width_; ++x) {
    Column& c = columns_[static_cast<size_t>(x)];
    if (sourceWidth_ == 0) continue;
    const int64_t a = std::min(sourceWidth_ - 1, int64_t{x} * sourceWidth_ / width_);
    const int64_t b = std::clamp((int64_t{x} + 1) * sourceWidth_ / width_, a + 1, sourceWidth_);
    c.firstByte = a / ppb;
    c.lastByte = (b - 1) / ppb;
    c.firstMask = static_cast<uint8_t>(0xFFu >> (bpp_ * (a % ppb)));
    c.lastMask = static_cast<uint8_t>(0xFFu << (8 - bpp_ * ((b - 1) % ppb + 1)));
    c.pixels = static_cast<uint32_t>(b - a);
  }
}

int64_t PlanePicture::RowsFor(int64_t lines) const {
  if (lines <= 0) return 0;
  // The rows whose first line lies within the lines: ceiling(lines / lines-per-row).
  return (lines * rowDenominator_ + rowNumerator_ - 1) / rowNumerator_;
}

void PlanePicture::RowLines(int64_t row, int64_t lines, int64_t& first, int64_t& end) const {
  first = std::min(lines, row * rowNumerator_ / rowDenominator_);
  end = std::clamp((row + 1) * rowNumerator_ / rowDenominator_, std::min(lines, first + 1), lines);
}

int64_t PlanePicture::ColumnOf(int64_t pixel) const {
  // The last column whose first pixel, x W / N, is at most `pixel`.
  const int64_t w = std::max<int64_t>(1, sourceWidth_);
  return std::clamp<int64_t>(((pixel + 1) * width_ + w - 1) / w - 1, 0, width_ - 1);
}

int64_t PlanePicture::RowOf(int64_t line) const {
  return std::max<int64_t>(0, ((line + 1) * rowDenominator_ + rowNumerator_ - 1) / rowNumerator_ - 1);
}

void PlanePicture::SumColumns(const uint8_t* line, uint32_t* sums) const {
  const uint8_t* table = byteSum_;
  for (size_t x = 0; x < columns_.size(); ++x) {
    const Column& c = columns_[x];
    if (c.firstByte == c.lastByte) {
      sums[x] += table[line[c.firstByte] & c.firstMask & c.lastMask];
      continue;
    }
    uint32_t s = table[line[c.firstByte] & c.firstMask] + table[line[c.lastByte] & c.lastMask];
    for (int64_t i = c.firstByte + 1; i < c.lastByte; ++i) s += table[line[i]];
    sums[x] += s;
  }
}

PlanePicture::Row::Row(const PlanePicture& picture)
    : picture_(picture), sums_(static_cast<size_t>(kPlanes) * static_cast<size_t>(picture.width_), 0) {}

void PlanePicture::Row::Clear() {
  if (planesUsed_) std::fill(sums_.begin(), sums_.end(), 0u);
  planesUsed_ = 0;
  lines_ = 0;
}

void PlanePicture::Row::AddLine(const uint8_t* const planes[kPlanes]) {
  ++lines_;
  if (picture_.sourceWidth_ == 0) return;
  for (int p = 0; p < kPlanes; ++p) {
    if (!planes[p]) continue;
    picture_.SumColumns(planes[p], sums_.data() + static_cast<size_t>(p) * static_cast<size_t>(picture_.width_));
    planesUsed_ |= 1u << p;
  }
}

void PlanePicture::Row::Render(uint8_t* rgb) const {
  const int n = picture_.width_;
  std::memset(rgb, 255, static_cast<size_t>(n) * 3);
  if (!planesUsed_ || lines_ == 0) return;
  for (int x = 0; x < n; ++x) {
    const PlanePicture::Column& c = picture_.columns_[static_cast<size_t>(x)];
    if (c.pixels == 0) continue;
    const double full = static_cast<double>(picture_.topLevel_) * c.pixels * static_cast<double>(lines_);
    double colour[3] = {255.0, 255.0, 255.0};
    bool inked = false;
    for (int p = 0; p < kPlanes; ++p) {
      if (!(planesUsed_ & (1u << p))) continue;
      const uint32_t sum = sums_[static_cast<size_t>(p) * static_cast<size_t>(n) + static_cast<size_t>(x)];
      if (sum == 0) continue;
      const double coverage = std::min(1.0, sum / full);
      for (int k = 0; k < 3; ++k) colour[k] *= 1.0 - coverage * (1.0 - kInks[p][k] / 255.0);
      inked = true;
    }
    if (!inked) continue;
    for (int k = 0; k < 3; ++k) rgb[x * 3 + k] = static_cast<uint8_t>(colour[k] + 0.5);
  }
}
