#pragma once
// The picture of print lines as the printer lays them down: every plane in its ink's
// colour, every drop size as a tone of that ink, scaled to a chosen width. The printer
// substitute draws what it received with it and the print engine's proof draws what it
// would send with it, so that the two pictures of one print agree pixel for pixel.
//
// Geometry. The lines are `sourceWidth` pixels wide; the picture is `width` pixels wide.
// Column x shows the source pixels [x W / N, (x + 1) W / N) (integer division; W source
// width, N picture width) and row r the lines [r W Ry / (N Rx), (r + 1) W Ry / (N Rx)),
// with Rx and Ry the horizontal and vertical resolution, so that the picture keeps the
// print's proportions. When the picture is larger than the print, a column or row shows
// the one pixel or line at its start.
//
// Tone. A pixel's level is its drop size, levels above the top level count as the top
// level; a plane's coverage in a picture pixel is the sum of the levels it shows over the
// top level times the pixels it shows. Paper is white; each plane multiplies the colour
// by 1 - coverage x (1 - ink / 255).
//
// Threads: a PlanePicture is read-only once made; each thread gathers its rows in a Row
// of its own.
#include <cstdint>
#include <vector>

class PlanePicture {
 public:
  static constexpr int kPlanes = 8;
  // Ink colour of each plane (red, green, blue): cyan, magenta, yellow, black, light cyan,
  // light magenta, orange, green.
  static const uint8_t kInks[kPlanes][3];

  // The top level of a print sent with `dropLevels` drop levels (the data port's XG) at
  // `bitsPerPixel`: that count within 1 .. the largest pixel value; 3 when none was sent.
  static int TopLevel(int dropLevels, int bitsPerPixel);

  // Lines of `sourceWidth` pixels at `bitsPerPixel` (2 or 4) drawn `width` pixels wide;
  // `resolutionX` and `resolutionY` in dots per inch (0: square pixels).
  PlanePicture(int64_t sourceWidth, int bitsPerPixel, int topLevel, int width, int resolutionX = 0,
               int resolutionY = 0);

  int width() const { return width_; }
  int64_t sourceWidth() const { return sourceWidth_; }
  int bitsPerPixel() const { return bpp_; }
  // Bytes of a plane line of the source.
  int64_t lineBytes() const { return (sourceWidth_ * bpp_ + 7) / 8; }
  // Rows of the picture of `lines` source lines (at least 1 when lines > 0).
  int64_t RowsFor(int64_t lines) const;
  // The source lines [first, end) row `row` shows, within [0, lines).
  void RowLines(int64_t row, int64_t lines, int64_t& first, int64_t& end) const;
  // The column showing source pixel `pixel` and the row showing source line `line` (the
  // last one when several show it).
  int64_t ColumnOf(int64_t pixel) const;
  int64_t RowOf(int64_t line) const;

  // The sums of one picture row while its lines are added.
  class Row {
   public:
    explicit Row(const PlanePicture& picture);
    // Forgets the lines added so far.
    void Clear();
    // Adds one source line: planes[p] is plane p's line (lineBytes() bytes), null when
    // the plane is absent.
    void AddLine(const uint8_t* const planes[kPlanes]);
    // The row's colours, width() x 3 bytes (red, green, blue), for the lines added since
    // Clear (white when none).
    void Render(uint8_t* rgb);

   private:
    // Moves the byte sums gathered so far into the column sums.
    void Fold();

    const PlanePicture& picture_;
    std::vector<uint32_t> sums_;   // [plane][column]
    // Wide columns (see PlanePicture::wide_): per plane, the level sums of every byte of
    // the lines added since the last fold, and for each column that ends inside a byte the
    // sums of that byte's pixels on the column's side.
    std::vector<uint16_t> bytes_;  // [plane][byte]
    std::vector<uint32_t> ends_;   // [plane][column]
    uint32_t planesUsed_ = 0;      // bit p: plane p was added since Clear
    uint32_t planesUnfolded_ = 0;  // bit p: plane p has byte sums not yet folded
    int64_t lines_ = 0;
    int unfoldedLines_ = 0;
  };

 private:
  struct Column {
    int64_t firstByte = 0;  // of the pixels the column shows
    int64_t lastByte = 0;   // inclusive
    uint8_t firstMask = 0;  // pixels of the first byte that belong to the column
    uint8_t lastMask = 0;   // pixels of the last byte that belong to the column
    uint32_t pixels = 0;
  };
  // Sums of the column pixels' levels of one plane line (narrow columns).
  void SumColumns(const uint8_t* line, uint32_t* sums) const;
  // Adds the level sums of every byte of a plane line to `bytes` (wide columns).
  void SumBytes(const uint8_t* line, uint16_t* bytes) const;

  int64_t sourceWidth_;
  int bpp_;
  int topLevel_;
  int width_;
  int64_t rowNumerator_, rowDenominator_;  // source lines per row as a fraction
  std::vector<Column> columns_;
  uint8_t byteSum_[256];  // sum of the capped levels of a byte's pixels
  // Columns of at least a byte's pixels: a byte holds at most one column boundary, so a
  // line is summed byte by byte in one pass (vector code) and split among the columns
  // once per row; narrower columns are summed column by column.
  bool wide_ = false;
  std::vector<int64_t> splitBytes_;  // per column: the byte it ends inside, or -1
  struct Split {
    uint32_t column;
    uint8_t mask;  // the column's pixels of the byte
    int64_t byte;
  };
  std::vector<Split> splits_;  // the columns that end inside a byte, in order
};
