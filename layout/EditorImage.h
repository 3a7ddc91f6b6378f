#pragma once
// One image of the layout being composed. Positions and sizes are screen pixels of the
// editor's drawing area unless noted; the area's scale turns them into millimetres.
#include <cstddef>
#include <cstdint>

class ReceivedJob;

struct EditorImage {
  ReceivedJob* job = nullptr;  // the image's loaded job, owned by the editor's table entry
  int32_t x = 0, y = 0;        // top-left relative to the area's origin
  int32_t tileW = 0, tileH = 0;      // one copy: size in mm / scale
  int32_t repeatX = 0, repeatY = 0;  // repeat lengths in mm, 0 = no repeat
  int32_t footW = 0, footH = 0;      // footprint: repeat / scale, or the tile
  int32_t stepX = 0, stepY = 0;      // image pixels: shift of every further row / column
  uint8_t removeMark = 0;            // dragged out of the area, removed on release
};

static_assert(sizeof(void*) != 8 || sizeof(EditorImage) == 56, "editor table entries are 56 bytes");
static_assert(offsetof(EditorImage, x) == sizeof(void*));
