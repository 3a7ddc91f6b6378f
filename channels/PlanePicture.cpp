#include "channels/PlanePicture.h"

#include <algorithm>
#include <cstring>

// Hot path rule: adding a line allocates nothing and reads every byte of a present plane
// once: with wide columns in one pass of byte arithmetic the compiler turns into vector
// code, otherwise through a table of byte sums. Columns and colours are worked out once
// per picture row.

namespace {

constexpr int kFoldLines = 2000;  // lines of byte sums a 16-bit counter holds (at most 30 a line)

// Sixteen bytes at a time with the compiler's vector types (SSE2 and the like on every
// processor Brevant runs on); the sums of a byte fit 8 bits and are widened to 16.
typedef uint8_t U8x16 __attribute__((vector_size(16)));
typedef uint8_t U8x8 __attribute__((vector_size(8)));
typedef uint16_t U16x8 __attribute__((vector_size(16)));

// The capped level sum of every byte of `line`, added to `bytes`. `sum` works on a byte
// and on a vector of sixteen alike.
template <typename ByteSum>
void AddSums(const uint8_t* line, uint16_t* bytes, int64_t n, ByteSum sum) {
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    U8x16 b;
    std::memcpy(&b, line + i, sizeof b);
    const U8x16 s = sum(b);
    const U8x8 lo = __builtin_shufflevector(s, s, 0, 1, 2, 3, 4, 5, 6, 7);
    const U8x8 hi = __builtin_shufflevector(s, s, 8, 9, 10, 11, 12, 13, 14, 15);
    U16x8 a0, a1;
    std::memcpy(&a0, bytes + i, sizeof a0);
    std::memcpy(&a1, bytes + i + 8, sizeof a1);
    a0 += __builtin_convertvector(lo, U16x8);
    a1 += __builtin_convertvector(hi, U16x8);
    std::memcpy(bytes + i, &a0, sizeof a0);
    std::memcpy(bytes + i + 8, &a1, sizeof a1);
  }
  for (; i < n; ++i) {
    const uint8_t b = line[i];
    bytes[i] = static_cast<uint16_t>(bytes[i] + sum(b));
  }
}

// Sum of the four 2-bit levels of a byte (or of each byte of a vector).
template <typename T>
T Sum2(T b) {
  const T pairs = static_cast<T>((b & 0x33) + ((b >> 2) & 0x33));
  return static_cast<T>((pairs & 0x0F) + (pairs >> 4));
}

// The smaller of two bytes (element by element for vectors).
template <typename T>
T Min(T a, T b) {
  return a < b ? a : b;
}

}  // namespace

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
  wide_ = sourceWidth_ / width_ >= ppb;
  splitBytes_.assign(static_cast<size_t>(width_), -1);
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
    if (b % ppb != 0) {
      splitBytes_[static_cast<size_t>(x)] = c.lastByte;
      splits_.push_back({static_cast<uint32_t>(x), c.lastMask, c.lastByte});
    }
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

void PlanePicture::SumBytes(const uint8_t* line, uint16_t* bytes) const {
  const int64_t n = lineBytes();
  if (bpp_ == 4) {
    const uint8_t top = static_cast<uint8_t>(topLevel_);
    AddSums(line, bytes, n, [top](auto b) {
      using T = decltype(b);
      const T t = T{} + top;
      return static_cast<T>(Min<T>(static_cast<T>(b & 15), t) + Min<T>(static_cast<T>(b >> 4), t));
    });
  } else if (topLevel_ == 3) {
    AddSums(line, bytes, n, [](auto b) { return Sum2(b); });
  } else if (topLevel_ == 2) {
    // A 3 counts 2: one less where both bits of a pixel are set.
    AddSums(line, bytes, n, [](auto b) {
      using T = decltype(b);
      return Sum2(static_cast<T>(b - (b & (b >> 1) & 0x55)));
    });
  } else {
    // Every drop counts 1.
    AddSums(line, bytes, n, [](auto b) {
      using T = decltype(b);
      return Sum2(static_cast<T>((b | (b >> 1)) & 0x55));
    });
  }
}

PlanePicture::Row::Row(const PlanePicture& picture)
    : picture_(picture), sums_(static_cast<size_t>(kPlanes) * static_cast<size_t>(picture.width_), 0) {
  if (picture.wide_) {
    bytes_.assign(static_cast<size_t>(kPlanes) * static_cast<size_t>(picture.lineBytes()), 0);
    ends_.assign(sums_.size(), 0);
  }
}

void PlanePicture::Row::Clear() {
  if (planesUsed_) std::fill(sums_.begin(), sums_.end(), 0u);
  if (planesUnfolded_) {
    std::fill(bytes_.begin(), bytes_.end(), uint16_t{0});
    std::fill(ends_.begin(), ends_.end(), 0u);
  }
  planesUsed_ = planesUnfolded_ = 0;
  lines_ = 0;
  unfoldedLines_ = 0;
}

void PlanePicture::Row::AddLine(const uint8_t* const planes[kPlanes]) {
  ++lines_;
  if (picture_.sourceWidth_ == 0) return;
  const PlanePicture& pic = picture_;
  const size_t columns = static_cast<size_t>(pic.width_);
  if (!pic.wide_) {
    for (int p = 0; p < kPlanes; ++p) {
      if (!planes[p]) continue;
      pic.SumColumns(planes[p], sums_.data() + static_cast<size_t>(p) * columns);
      planesUsed_ |= 1u << p;
    }
    return;
  }
  const size_t lineBytes = static_cast<size_t>(pic.lineBytes());
  for (int p = 0; p < kPlanes; ++p) {
    const uint8_t* line = planes[p];
    if (!line) continue;
    pic.SumBytes(line, bytes_.data() + static_cast<size_t>(p) * lineBytes);
    // The columns' shares of the bytes they end inside.
    uint32_t* ends = ends_.data() + static_cast<size_t>(p) * columns;
    for (const Split& split : pic.splits_) ends[split.column] += pic.byteSum_[line[split.byte] & split.mask];
    planesUsed_ |= 1u << p;
    planesUnfolded_ |= 1u << p;
  }
  if (++unfoldedLines_ >= kFoldLines) Fold();
}

void PlanePicture::Row::Fold() {
  const PlanePicture& pic = picture_;
  const size_t columns = static_cast<size_t>(pic.width_);
  const size_t lineBytes = static_cast<size_t>(pic.lineBytes());
  for (int p = 0; p < kPlanes; ++p) {
    if (!(planesUnfolded_ & (1u << p))) continue;
    uint16_t* bytes = bytes_.data() + static_cast<size_t>(p) * lineBytes;
    uint32_t* ends = ends_.data() + static_cast<size_t>(p) * columns;
    uint32_t* sums = sums_.data() + static_cast<size_t>(p) * columns;
    for (size_t x = 0; x < columns; ++x) {
      const Column& c = pic.columns_[x];
      // A column that starts inside a byte owns what its left neighbour does not; one that
      // ends inside a byte owns its share of it.
      const bool endsInside = pic.splitBytes_[x] >= 0;
      const int64_t last = endsInside ? c.lastByte - 1 : c.lastByte;
      uint32_t s = endsInside ? ends[x] : 0;
      for (int64_t i = c.firstByte; i <= last; ++i) s += bytes[i];
      if (x > 0 && pic.splitBytes_[x - 1] >= 0 && pic.splitBytes_[x - 1] == c.firstByte) s -= ends[x - 1];
      sums[x] += s;
    }
    std::fill(bytes, bytes + lineBytes, uint16_t{0});
    std::fill(ends, ends + columns, 0u);
  }
  planesUnfolded_ = 0;
  unfoldedLines_ = 0;
}

void PlanePicture::Row::Render(uint8_t* rgb) {
  if (planesUnfolded_) Fold();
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
