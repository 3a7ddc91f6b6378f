#pragma once
// Skin pictures by name. A name is a base name (file name without extension, may hold
// folders), optionally a target size "[w,h]" (fit inside, keep the aspect ratio, centre)
// and a tint "#AARRGGBB" (AA 0: flat colour keeping the picture's alpha; else a hue tint).
// "A+B(10,5)+C" is a composite: B and C blended over A at their offsets.
//
// Files are looked up in the skin folder, then "Skins/Default", each with the extensions
// png, jpg and tif, first relative to the working directory and then (not on embedded
// systems) under "DI-Raridivar/". Decoded, scaled and tinted bitmaps can be kept in a
// cache of 512 names sorted byte-wise; the cache owns its bitmaps until ClearCache.
// Interface thread only.
#include <cstdint>
#include <string>

class HVFbitmap;

class HVFimage {
 public:
  static constexpr int kCacheSize = 512;
  static constexpr int kNameSize = 120;  // full names up to 119 characters
  static constexpr int kBaseSize = 48;   // base names up to 47 characters

  struct Name {
    char base[kBaseSize] = {};
    int width = 0, height = 0;  // target size; 0 x 0 = the picture's own size
    bool sized = false;
    bool tinted = false;
    uint8_t a = 0, r = 0, g = 0, b = 0;
  };

  // Loads a picture by name. useCache: return (and keep) the cached bitmap of this exact
  // name; the cache owns it. Without useCache the caller owns the result and deletes it.
  // mustExist: return null when no file is found; otherwise a missing file gives a
  // transparent bitmap of the bracketed size (or an empty one).
  static HVFbitmap* Load(const char* name, bool useCache, bool mustExist);
  // Deletes every cached bitmap and empties the cache (at a skin change).
  static void ClearCache();
  static int CacheCount();
  static bool IsCached(const char* name);

  static void ParseName(const char* name, Name& out);
  // Path of the first existing file for a base name in the search order, "" when none.
  static std::string FindFile(const char* base);
  // Tints straight (not premultiplied) RGBA bytes in place as the name's tint says and
  // writes the premultiplied result into `out` (w x h pixels at its origin).
  static void TintInto(const uint8_t* rgba, int w, int h, const Name& tint, HVFbitmap* out);
};
