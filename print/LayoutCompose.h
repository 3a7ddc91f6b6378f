#pragma once
// Composition of a layout's print lines from its stored images (the print engine's side of
// Layout; the functions are defined in LayoutCompose.cpp beside Layout::LoadImages,
// StartPrefetch, WaitLine, ReleaseLine and ComposeLine).
//
// Per image the composition keeps its geometry: image width W and height H, the output
// span (repeat width RW, or W), the tile count T = ceiling(RW / W), the horizontal shift
// step S (every further vertical repeat is shifted right by S pixels) and the vertical
// step V (every further horizontal tile is shifted down by V lines). Pixels are packed
// most significant bits first, 2 or 4 bits per pixel.
//
// The state lives beside its Layout from LoadImages until ReleaseComposition (or the next
// LoadImages of the same object); it is read-only while the prefetch threads run, so
// every line is composed from its line number alone, whatever thread composes it.
#include <cstdint>
#include <vector>

class Layout;
class ReceivedJob;

struct ImageComposition {
  ReceivedJob* job = nullptr;
  int32_t width = 0;          // W, pixels
  int32_t height = 0;         // H, lines
  int32_t bytesPerLine = 0;   // of an image line
  int32_t repeatWidth = 0;    // RW, pixels (0 = none)
  int32_t spanBytes = 0;      // ceiling(RW / pixels per byte), or bytesPerLine
  int32_t tiles = 1;          // T (at most 64; more: the image is not composed)
  int32_t shiftStep = 0;      // S, pixels
  int32_t stepY = 0;          // V, lines
  int32_t xByte = 0;          // x / pixels per byte
  bool overlap = false;       // set by LoadImages' overlap rule: absent planes are written as zeros
};

struct LayoutComposition {
  int bitsPerPixel = 2;
  int pixelsPerByte = 4;
  std::vector<ImageComposition> images;  // parallel to Layout::images
  // The planes WaitLine hands out per slot: the slot's own buffers, or for a layout of one
  // image that fills the line as stored, the image's decoded line itself (its last byte
  // blanked in place).
  uint8_t* slotPlanes[32][8] = {};
};

// The composition state of `layout`; null before its LoadImages.
LayoutComposition* CompositionOf(const Layout& layout);
// Drops the composition state of `layout` (the print engine calls it before freeing it).
void ReleaseComposition(const Layout& layout);

// Sets W, H, the span, T and S of image `index` of `layout` and resets its shift; writes
// "Image width %dpx (%.20s)" to channel "Brevant" unless `logWidth` is false. False when
// the image is not loaded.
bool SetupComposition(Layout& layout, int index, int32_t repeatWidth, int32_t shiftStep, bool logWidth = true);
// SetupComposition of every image of a loaded layout with its placement's repeat width and
// stepX: what the print engine does before its first line, and the proof before its own.
void SetupCompositions(Layout& layout, bool logWidths);

// Composes line `line` (within the image) of image `index` into the 8 plane buffers of
// `slot` (presence byte, then the layout line) from byte `xByte` with vertical step
// `stepY`. `lineBytes` is the length of a layout line; nothing is written outside it. A
// plane whose presence byte is still 0 is blanked before its first write in the line. The
// last byte of the image's span is always left blank; the shifted-out end of the image is
// brought in on the left only when the shift reaches a whole byte.
void ComposeItemLine(LayoutComposition& composition, int index, uint8_t* const* slotPlanes, int slot, int64_t line,
                     int32_t xByte, int32_t stepY, int lineBytes);
