/*
 * Loads skin images by name into HVFbitmap. A name is a base name with an optional "[w,h]" target
 * size and an optional "#AARRGGBB" tint, or several such names joined by '+' to form a composite.
 * Load parses the name, searches the skin folders for a png, jpg or tif file, and reads its pixels
 * fitted and centred into the target size. TintInto then writes them as premultiplied ARGB, tinted
 * if the name asks for it. Cached bitmaps are kept in a vector sorted by full name and are owned
 * by the cache, not the caller, until ClearCache deletes them.
 */
#include "framework/draw/HVFimage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/core/HVFlog.h"
#include "framework/draw/HVFbitmap.h"
#include "framework/draw/HVFdc.h"
#include "framework/draw/HVFskin.h"
#include "framework/platform/Files.h"
#include "framework/platform/image/ImageFile.h"

namespace {

// Store rejects names that would not fit, so each stored name is exact and never truncated.
struct CacheEntry {
  char name[HVFimage::kNameSize];
  HVFbitmap* bitmap;
};
// Both live to the end of the process (never destroyed), so that the cached bitmaps stay
// reachable while other threads' objects are still being taken down at exit.
std::vector<CacheEntry>& g_cache = *new std::vector<CacheEntry>;    // sorted by name (strcmp)
std::vector<HVFbitmap*>& g_overflow = *new std::vector<HVFbitmap*>; // cached beyond the 512 names: owned, not found again
bool g_overflowLogged = false;

// Compares an entry with a bare name key, so that lower_bound can search by const char*.
bool Less(const CacheEntry& e, const char* name) { return std::strcmp(e.name, name) < 0; }

// Binary search over the sorted vector, matching the whole name exactly.
HVFbitmap* Lookup(const char* name) {
  auto it = std::lower_bound(g_cache.begin(), g_cache.end(), name, Less);
  if (it != g_cache.end() && std::strcmp(it->name, name) == 0) return it->bitmap;
  return nullptr;
}

void Store(const char* name, HVFbitmap* b) {
  // A name of kNameSize characters or more would be truncated and then never match again, so such
  // names go to the overflow list along with any entry past the size limit.
  if (std::strlen(name) >= HVFimage::kNameSize || g_cache.size() >= HVFimage::kCacheSize) {
    // The bitmap stays alive until the skin changes (callers of cached images never
    // delete them), it just cannot be found again.
    if (!g_overflowLogged) {
      theLog().Write(0, "Image cache full at %s", name);
      g_overflowLogged = true;
    }
    g_overflow.push_back(b);
    return;
  }
  CacheEntry e{};
  std::strncpy(e.name, name, HVFimage::kNameSize - 1);
  e.bitmap = b;
  // Inserting at the lower bound keeps the vector sorted for Lookup.
  g_cache.insert(std::lower_bound(g_cache.begin(), g_cache.end(), name, Less), e);
}

// Hexcone model: hue 0 <= h < 6.
void RgbToHsv(double r, double g, double b, double& h, double& s, double& v) {
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  v = mx;
  double d = mx - mn;
  s = mx > 0 ? d / mx : 0;
  // A grey has no hue, so h and s are both set to 0.
  if (d <= 0) {
    h = 0;
    s = 0;
    return;
  }
  if (r == mx) {
    h = (g - b) / d;
  } else if (g == mx) {
    h = 2 + (b - r) / d;
  } else {
    h = 4 + (r - g) / d;
  }
  // With red largest and blue above green, h is negative: (1, 0, 0.5) gives -0.5, which wraps to
  // 5.5.
  if (h < 0) h += 6;
  if (h >= 6) h -= 6;
}

// The inverse of RgbToHsv: the integer part of h picks one of six sectors and the fraction f moves
// along it.
void HsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
  int i = static_cast<int>(std::floor(h));
  double f = h - i;
  double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  // Wraps the sector into 0..5 even for a negative h or one of 6 or more.
  switch (((i % 6) + 6) % 6) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
}

// For "a+b(3,4)+c", image a becomes the base and b is drawn onto it at (3,4) and c at (0,0). Each
// part's own name still ends with its offset; ParseName cuts the base name at the '('. The base is
// loaded uncached and becomes the result, while the parts are deleted after drawing.
HVFbitmap* LoadComposite(const char* name) {
  std::string all(name);
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t plus = all.find('+', start);
    // Empty segments, as in "a++b", become empty part names.
    parts.push_back(all.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  HVFbitmap* base = HVFimage::Load(parts[0].c_str(), false, false);
  if (!base) return nullptr;
  HVFdc dc(base);
  for (size_t i = 1; i < parts.size(); ++i) {
    HVFbitmap* part = HVFimage::Load(parts[i].c_str(), false, false);
    if (!part) continue;
    int dx = 0, dy = 0;
    size_t open = parts[i].find('(');
    // When the offset does not parse, dx and dy keep whatever was read so far, starting from 0.
    if (open != std::string::npos) std::sscanf(parts[i].c_str() + open, "(%d,%d", &dx, &dy);
    dc.DrawImage(dx, dy, part, 255);
    delete part;
  }
  return base;
}

}  // namespace

// For example, "arrow[16,16]#80FF0000" gives base "arrow", size 16x16, and a tint with a 0x80, r
// 0xFF, g 0 and b 0. The base name is cut at the first '#', '(' or '[' and at kBaseSize-1
// characters.
void HVFimage::ParseName(const char* name, Name& out) {
  out = Name();
  if (!name) return;
  size_t n = std::strcspn(name, "#([");
  if (n > kBaseSize - 1) n = kBaseSize - 1;
  std::memcpy(out.base, name, n);
  out.base[n] = 0;
  if (const char* br = std::strchr(name, '[')) {
    int w = 0, h = 0;
    // Sizes beyond any screen are taken for typing errors, not allocated.
    if (std::sscanf(br, "[%d,%d", &w, &h) == 2 && w >= 0 && h >= 0 && w <= 8192 && h <= 8192) {
      out.width = w, out.height = h;
      out.sized = true;
    }
  }
  if (const char* hash = std::strchr(name, '#')) {
    unsigned a, r, g, b;
    // The tint counts only when exactly four two-digit hex pairs follow '#'; otherwise the name
    // stays untinted.
    if (std::sscanf(hash, "#%02X%02X%02X%02X", &a, &r, &g, &b) == 4) {
      out.tinted = true;
      out.a = static_cast<uint8_t>(a), out.r = static_cast<uint8_t>(r);
      out.g = static_cast<uint8_t>(g), out.b = static_cast<uint8_t>(b);
    }
  }
}

// Search order: first the empty prefix and then the second one (skipped when the skin is
// embedded). Within each prefix, the skin folder comes before the fallback folder, and png before
// jpg before tif. The first existing path is returned, or an empty string if none exists.
std::string HVFimage::FindFile(const char* base) {
  const char* prefixes[2] = {"", "DI-Raridivar/"};
  const std::string folders[2] = {HVFskin::Folder(), HVFskin::kFallbackFolder};
  const char* exts[3] = {"png", "jpg", "tif"};
  char path[256];
  for (int p = 0; p < (HVFskin::Embedded() ? 1 : 2); ++p) {
    for (const auto& folder : folders) {
      for (const char* ext : exts) {
        int n = std::snprintf(path, sizeof path, "%s%s/%s.%s", prefixes[p], folder.c_str(), base, ext);
        // Paths longer than 127 characters are skipped.
        if (n <= 0 || n > 127) continue;
        if (platform::FileExists(path)) return path;
      }
    }
  }
  return "";
}

// The stride is in bytes, so dividing by 4 gives whole pixels per row.
void HVFimage::TintInto(const uint8_t* rgba, int w, int h, const Name& t, HVFbitmap* out) {
  uint32_t* px = out->Pixels();
  int stride = out->stride() / 4;
  double th = 0, ts = 0, tv = 0;
  // Only the tint's hue, saturation and value are used per pixel; its alpha scales the result.
  if (t.tinted && t.a > 0) RgbToHsv(t.r / 255.0, t.g / 255.0, t.b / 255.0, th, ts, tv);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = rgba + (static_cast<size_t>(y) * w + x) * 4;
      uint32_t a = s[3];
      uint32_t r, g, b, oa;
      if (!t.tinted) {
        // Premultiply, rounded.
        r = (s[0] * a + 127) / 255, g = (s[1] * a + 127) / 255, b = (s[2] * a + 127) / 255;
        oa = a;
      } else if (t.a == 0) {
        // Flat colour with the picture's alpha.
        r = t.r * a / 255, g = t.g * a / 255, b = t.b * a / 255;
        oa = a;
      } else {
        // Premultiplied channels in 0..1, since 65025 = 255*255.
        double xr = s[0] * a / 65025.0, xg = s[1] * a / 65025.0, xb = s[2] * a / 65025.0;
        double xm = std::max({xr, xg, xb}), xn = std::min({xr, xg, xb});
        // The output saturation is the tint's saturation times the pixel's own, so the hue comes
        // from the tint while the pixel's shading is kept.
        double u = xm > 0 ? ts * (xm - xn) / xm : 0;
        double cr, cg, cb;
        if (u != 0) {
          HsvToRgb(th, u, tv * xm, cr, cg, cb);
        } else {
          // Grey pixels take the tint's value, doubled and capped at 0.9, as their brightness.
          double grey = std::min(0.9, (xr + xg + xb) / 3 * tv * 2);
          cr = cg = cb = grey;
        }
        // Truncated; the small bias keeps whole results whole despite rounding in the doubles.
        r = static_cast<uint32_t>(cr * t.a + 1e-9), g = static_cast<uint32_t>(cg * t.a + 1e-9);
        b = static_cast<uint32_t>(cb * t.a + 1e-9);
        oa = t.a * a / 255;
      }
      // One premultiplied ARGB word per pixel, alpha in the top byte.
      px[static_cast<size_t>(y) * stride + x] = (oa << 24) | (r << 16) | (g << 8) | b;
    }
  }
  out->Changed();
}

// A hit in the cache is matched on the whole name, including its size and tint.
HVFbitmap* HVFimage::Load(const char* name, bool useCache, bool mustExist) {
  if (!name) return nullptr;
  if (useCache) {
    if (HVFbitmap* b = Lookup(name)) return b;
  }
  if (std::strchr(name, '+')) {
    // A composite is always kept in the cache under its whole name; a caller that asked
    // for its own bitmap gets a copy, so that deleting it leaves the cache intact.
    HVFbitmap* b = Lookup(name);
    if (!b) {
      b = LoadComposite(name);
      if (!b) return nullptr;
      Store(name, b);
    }
    // A cached composite is returned as it is; an uncached request gets a copy it may delete.
    return useCache ? b : b->Copy();
  }

  Name n;
  ParseName(name, n);
  std::string path = FindFile(n.base);
  // When the file is missing and mustExist is false, a bitmap is still made: transparent at the
  // "[w,h]" size, or at 0x0 without one.
  if (path.empty() && mustExist) return nullptr;

  platform::ImageFile pix;
  if (!path.empty()) {
    std::string why;
    if (!pix.Open(path, why)) {
      theLog().Write(0, "Image %s unreadable: %s", path.c_str(), why.empty() ? "?" : why.c_str());
      if (mustExist) return nullptr;
    }
  }
  int pw = pix.width(), ph = pix.height();
  int w = n.sized ? n.width : pw, h = n.sized ? n.height : ph;
  HVFbitmap* out = HVFbitmap::Create(w, h);
  if (!out) return nullptr;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  if (pix.IsOpen() && pw > 0 && ph > 0 && w > 0 && h > 0) {
    // Fit inside the target keeping the aspect ratio, centred.
    double scale = std::min(static_cast<double>(w) / pw, static_cast<double>(h) / ph);
    int dw = std::max(1, static_cast<int>(std::lround(pw * scale)));
    int dh = std::max(1, static_cast<int>(std::lround(ph * scale)));
    // Clamped in case rounding pushes past the target.
    dw = std::min(dw, w), dh = std::min(dh, h);
    int ox = (w - dw) / 2, oy = (h - dh) / 2;
    // The row stride is the full target width, so ReadRgba fills only the centred sub-rectangle.
    pix.ReadRgba(dw, dh, &rgba[(static_cast<size_t>(oy) * w + ox) * 4], static_cast<size_t>(w) * 4);
  }
  // An empty target skips TintInto and leaves the bitmap as Create made it.
  if (w > 0 && h > 0) TintInto(rgba.data(), w, h, n, out);
  // Keyed by the full name, so the same file at another size or tint is a separate entry.
  if (useCache) Store(name, out);
  return out;
}

// Every bitmap handed out from the cache, composites included, is deleted here.
void HVFimage::ClearCache() {
  for (auto& e : g_cache) delete e.bitmap;
  g_cache.clear();
  for (auto* b : g_overflow) delete b;
  g_overflow.clear();
  g_overflowLogged = false;
}

// Counts only the entries that can be found, not the overflow list.
int HVFimage::CacheCount() { return static_cast<int>(g_cache.size()); }

bool HVFimage::IsCached(const char* name) { return name && Lookup(name) != nullptr; }
