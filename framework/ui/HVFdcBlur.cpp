// The drawing surface's blur and shadows. The blur is linear in the number of pixels and
// independent of sigma: three box blurs, each a running sum along the rows and then down
// the columns. Hot path rule: the passes work on a compact copy of one channel and touch
// memory row by row (columns keep a row of running sums), so nothing strides down a column.
#pragma GCC optimize("O3")
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/ui/HVFdc.h"

namespace {

// round(sum / d) for sums of at most 255 x d. The float product is exact enough: a true
// quotient is never within 1/(2d) of a rounding boundary (d is odd), far more than the
// float error of a value below 256.
inline uint8_t Mean(int sum, float inv) { return static_cast<uint8_t>(static_cast<int>(sum * inv + 0.5f)); }

// Rows: out[j] = round(mean of in[clamp(j - r .. j + r)]), the end pixels repeated. Each
// row becomes a padded line of prefix sums (the only sequential step); the means are then
// differences of two prefix sums, which the compiler vectorises.
__attribute__((target_clones("avx2", "default")))
void BoxRows(const uint8_t* in, uint8_t* out, int w, int h, int r, std::vector<int>& prefix) {
  const float inv = 1.0f / (2 * r + 1);
  const int pw = w + 2 * r + 1;
  prefix.resize(static_cast<size_t>(pw) + 1);
  int* P = prefix.data();  // P[i] = sum of the first i padded pixels
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = in + static_cast<size_t>(y) * w;
    uint8_t* o = out + static_cast<size_t>(y) * w;
    int acc = 0;
    P[0] = 0;
    for (int i = 0; i < r; ++i) P[i + 1] = acc += s[0];
    for (int i = 0; i < w; ++i) P[r + i + 1] = acc += s[i];
    for (int i = 0; i <= r; ++i) P[r + w + i + 1] = acc += s[w - 1];
    const int d = 2 * r + 1;
    for (int j = 0; j < w; ++j) o[j] = Mean(P[j + d] - P[j], inv);
  }
}

// Columns, walked row by row with one running sum per column.
__attribute__((target_clones("avx2", "default")))
void BoxColumns(const uint8_t* in, uint8_t* out, int w, int h, int r, std::vector<int>& sums) {
  const float inv = 1.0f / (2 * r + 1);
  sums.assign(w, 0);
  int* sm = sums.data();
  const uint8_t* first = in;
  const uint8_t* last = in + static_cast<size_t>(h - 1) * w;
  for (int x = 0; x < w; ++x) sm[x] = r * first[x];
  for (int k = 0; k <= r; ++k) {
    const uint8_t* row = in + static_cast<size_t>(std::min(k, h - 1)) * w;
    for (int x = 0; x < w; ++x) sm[x] += row[x];
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* o = out + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) o[x] = Mean(sm[x], inv);
    int add = y + r + 1, sub = y - r;
    const uint8_t* ra = add < h ? in + static_cast<size_t>(add) * w : last;
    const uint8_t* rs = sub > 0 ? in + static_cast<size_t>(sub) * w : first;
    for (int x = 0; x < w; ++x) sm[x] += ra[x] - rs[x];
  }
}

}  // namespace

namespace {

// The three box passes on a compact plane `a` (w x h bytes) with `b` as the second plane;
// the result ends in `a`.
void BlurPlane(uint8_t* a, uint8_t* b, int w, int h, int sigma) {
  // Box widths for three passes: wl (odd) for the first m passes, wl + 2 for the rest.
  int s2 = sigma * sigma;
  double wi = std::sqrt(4.0 * s2 + 1);
  int wl = static_cast<int>(wi);
  if (wl % 2 == 0) --wl;
  int wu = wl + 2;
  int m = static_cast<int>(std::lround((3.0 * (4 * s2 - wl * wl - 4 * wl) - 9) / (-4.0 * (wl + 1))));
  std::vector<int> prefix;
  std::vector<int> sums;
  for (int pass = 0; pass < 3; ++pass) {
    int width = pass < m ? wl : wu;
    int r = (width - 1) / 2;
    if (r <= 0) continue;  // a box of one pixel changes nothing
    BoxRows(a, b, w, h, r, prefix);
    BoxColumns(b, a, w, h, r, sums);
  }
}

// Copies channel `c` (byte c of each 32-bit pixel) of the rectangle into a compact plane.
__attribute__((target_clones("avx2", "default")))
void Extract(const uint32_t* px, int pitch, int x, int y, int w, int h, int c, uint8_t* plane) {
  const int shift = 8 * c;
  for (int row = 0; row < h; ++row) {
    const uint32_t* src = px + static_cast<size_t>(y + row) * pitch + x;
    uint8_t* dst = plane + static_cast<size_t>(row) * w;
    for (int col = 0; col < w; ++col) dst[col] = static_cast<uint8_t>(src[col] >> shift);
  }
}

// Scratch planes of the colour blur, kept between calls (a full screen needs 12 MB; fresh
// memory would cost page faults at every overlay).
std::mutex g_poolMutex;
std::vector<uint8_t> g_pool[3];

}  // namespace

void HVFdc::GaussianBlur(uint8_t* channel, uint8_t* scratch, int x, int y, int w, int h, int sigma, int stride) {
  if (!channel || w <= 0 || h <= 0 || sigma <= 0) return;
  std::vector<uint8_t> own;
  size_t plane = static_cast<size_t>(w) * h;
  if (!scratch) {
    own.resize(plane * 2);
    scratch = own.data();
  }
  uint8_t* a = scratch;
  uint8_t* b = scratch + plane;
  for (int row = 0; row < h; ++row) {
    const uint8_t* src = channel + static_cast<size_t>(y + row) * stride + static_cast<size_t>(x) * 4;
    uint8_t* dst = a + static_cast<size_t>(row) * w;
    for (int col = 0; col < w; ++col) dst[col] = src[static_cast<size_t>(col) * 4];
  }
  BlurPlane(a, b, w, h, sigma);
  for (int row = 0; row < h; ++row) {
    uint8_t* dst = channel + static_cast<size_t>(y + row) * stride + static_cast<size_t>(x) * 4;
    const uint8_t* src = a + static_cast<size_t>(row) * w;
    for (int col = 0; col < w; ++col) dst[static_cast<size_t>(col) * 4] = src[col];
  }
}

void HVFdc::BlurColors(HVFbitmap* bmp, int x, int y, int w, int h, int sigma, bool parallel, bool opaque) {
  if (!bmp || sigma <= 0) return;
  if (w <= 0 || h <= 0) x = 0, y = 0, w = bmp->width(), h = bmp->height();
  x = std::max(0, x), y = std::max(0, y);
  w = std::min(w, bmp->width() - x), h = std::min(h, bmp->height() - y);
  if (w <= 0 || h <= 0) return;
  std::lock_guard<std::mutex> lk(g_poolMutex);
  uint32_t* px = bmp->Pixels();
  const int pitch = bmp->stride() / 4;
  const size_t plane = static_cast<size_t>(w) * h;
  // Little-endian 0xAARRGGBB: channel 0 is blue, 1 green, 2 red. Each channel is blurred
  // in a plane of its own; the planes are put back together in one pass at the end.
  auto one = [&](int c) {
    std::vector<uint8_t>& pool = g_pool[c];
    if (pool.size() < plane * 2) pool.resize(plane * 2);
    Extract(px, pitch, x, y, w, h, c, pool.data());
    BlurPlane(pool.data(), pool.data() + plane, w, h, sigma);
  };
  if (parallel) {
    std::thread t[3];
    for (int c = 0; c < 3; ++c) t[c] = std::thread(one, c);
    for (auto& th : t) th.join();
  } else {
    for (int c = 0; c < 3; ++c) one(c);
  }
  const uint32_t keep = opaque ? 0 : 0xFF000000u, set = opaque ? 0xFF000000u : 0;
  for (int row = 0; row < h; ++row) {
    uint32_t* dst = px + static_cast<size_t>(y + row) * pitch + x;
    const uint8_t* bl = g_pool[0].data() + static_cast<size_t>(row) * w;
    const uint8_t* gr = g_pool[1].data() + static_cast<size_t>(row) * w;
    const uint8_t* rd = g_pool[2].data() + static_cast<size_t>(row) * w;
    for (int col = 0; col < w; ++col) {
      dst[col] = (dst[col] & keep) | set | (static_cast<uint32_t>(rd[col]) << 16) |
                 (static_cast<uint32_t>(gr[col]) << 8) | bl[col];
    }
  }
  bmp->Changed();
}

void HVFdc::DrawShadow(int x, int y, const HVFbitmap* bmp, int radius, int direction, int mode) {
  if (!bmp || !target_) return;
  int r = std::max(0, radius);
  int bw = bmp->width(), bh = bmp->height();
  HVFbitmap* sh = HVFbitmap::Create(bw + 6 * r, bh + 6 * r);
  if (!sh) return;
  const uint32_t* sp = bmp->Pixels();
  uint32_t* dp = sh->Pixels();
  int ss = bmp->stride() / 4, ds = sh->stride() / 4;
  for (int row = 0; row < bh; ++row) {
    for (int col = 0; col < bw; ++col) {
      uint32_t p = sp[static_cast<size_t>(row) * ss + col];
      uint32_t a = mode == 1 ? 192 * (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 765
                             : 192 * (p >> 24) / 255;
      dp[static_cast<size_t>(row + 3 * r) * ds + col + 3 * r] = a << 24;  // black: colour channels 0
    }
  }
  GaussianBlur(reinterpret_cast<uint8_t*>(dp) + 3, nullptr, 0, 0, sh->width(), sh->height(), r, sh->stride());
  sh->Changed();
  int off = direction >= 0 ? r : 0;
  DrawImage(x - 3 * r + off, y - 3 * r + off, sh, 255);
  delete sh;
}

void HVFdc::DrawRectShadow(int x, int y, int w, int h, int radius, int direction, int alpha) {
  if (w <= 0 || h <= 0) return;
  HVFbitmap* solid = HVFbitmap::Create(w, h);
  if (!solid) return;
  uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  solid->Fill(a << 24);
  DrawShadow(x, y, solid, radius, direction, 0);
  delete solid;
}
