// The drawing surface's blur and shadows. The blur is linear in the number of pixels and
// independent of sigma: three box blurs, each a running sum along the rows and then down
// the columns, every pass rounded to bytes. Hot path rule: the passes work on a compact
// copy of one channel and touch memory row by row (columns keep a row of running sums), so
// nothing strides down a column. On processors with AVX2 the sums are 16-bit lanes (exact
// while a window's sum fits) and the division a multiply-high; both kernels give the same
// bytes. A colour blur is cut into two bands of rows, one per core.
#pragma GCC optimize("O3")
#include <cairo.h>
#include <immintrin.h>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/draw/HVFdc.h"

// Copies of the plain loops built for AVX2 and for any processor, chosen at load time. A
// ThreadSanitizer build keeps the plain copy only: its runtime is not up yet when the loader
// runs the choosers, and crashes there.
#if defined(__SANITIZE_THREAD__)
#define BV_TARGET_CLONES
#else
#define BV_TARGET_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace {

// round(sum / d) for sums of at most 255 x d. The float product is exact enough: a true
// quotient is never within 1/(2d) of a rounding boundary (d is odd), far more than the
// float error of a value below 256.
inline uint8_t Mean(int sum, float inv) { return static_cast<uint8_t>(static_cast<int>(sum * inv + 0.5f)); }

// Rows: out[j] = round(mean of in[clamp(j - r .. j + r)]), the end pixels repeated. Each
// row becomes a padded line of prefix sums (the only sequential step); the means are then
// differences of two prefix sums, which the compiler vectorises.
BV_TARGET_CLONES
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
BV_TARGET_CLONES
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

// Exact round(sum / d) for d = 2r + 1 as ((sum + r) x m) >> (16 + shift) on 16-bit lanes;
// false when no 16-bit multiplier is exact over every sum the box can reach.
struct Divider {
  int r = 0, m = 0, shift = 0;
};
bool MakeDivider(int r, Divider& dv) {
  const int d = 2 * r + 1;
  const int top = 255 * d + r;
  if (top >= 65536) return false;
  for (int sh = 0; sh < 16; ++sh) {
    const long long m = ((1LL << (16 + sh)) + d - 1) / d;
    if (m >= 65536) return false;
    bool exact = true;
    for (int n = 0; n <= top && exact; ++n) exact = ((n * m) >> (16 + sh)) == n / d;
    if (exact) {
      dv.r = r, dv.m = static_cast<int>(m), dv.shift = sh;
      return true;
    }
  }
  return false;
}

__attribute__((target("avx2"))) inline __m256i Divide16(__m256i s, __m256i rr, __m256i m, __m128i sh) {
  return _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(s, rr), m), sh);
}

__attribute__((target("avx2"))) inline __m256i PrefixStep(const uint8_t* pad, uint16_t* P, __m256i& carry) {
  __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pad)));
  v = _mm256_add_epi16(v, _mm256_slli_si256(v, 2));
  v = _mm256_add_epi16(v, _mm256_slli_si256(v, 4));
  v = _mm256_add_epi16(v, _mm256_slli_si256(v, 8));
  __m256i low = _mm256_permute2x128_si256(v, v, 0x08);  // lane 0 moved up, zeros below
  low = _mm256_shufflehi_epi16(low, 0xFF);
  low = _mm256_unpackhi_epi64(low, low);                 // lane 0's total in all of lane 1
  v = _mm256_add_epi16(v, _mm256_add_epi16(low, carry));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(P), v);
  carry = _mm256_permute4x64_epi64(_mm256_shufflehi_epi16(v, 0xFF), 0xFF);  // the last sum, everywhere
  return v;
}

__attribute__((target("avx2")))
void MeansOfRow(const uint16_t* P, uint8_t* o, int w, const Divider& dv) {
  const int d = 2 * dv.r + 1;
  const __m256i rr = _mm256_set1_epi16(static_cast<short>(dv.r));
  const __m256i mm = _mm256_set1_epi16(static_cast<short>(dv.m));
  const __m128i sh = _mm_cvtsi32_si128(dv.shift);
  const uint16_t* hi = P + d;
  int j = 0;
  for (; j + 32 <= w; j += 32) {
    __m256i a0 = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + j)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + j)));
    __m256i a1 = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + j + 16)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + j + 16)));
    __m256i q = _mm256_packus_epi16(Divide16(a0, rr, mm, sh), Divide16(a1, rr, mm, sh));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + j), _mm256_permute4x64_epi64(q, 0xD8));
  }
  for (; j < w; ++j) {
    const unsigned n = static_cast<uint16_t>(hi[j] - P[j]) + dv.r;
    o[j] = static_cast<uint8_t>((n * dv.m) >> (16 + dv.shift));
  }
}

// Rows with 16-bit prefix sums kept modulo 2^16: a window's sum is the difference of two
// of them, exact while the true sum stays below 2^16 (the divider's condition). Two rows
// are summed side by side so that their carries overlap.
__attribute__((target("avx2")))
void BoxRowsAvx2(const uint8_t* in, uint8_t* out, int w, int h, const Divider& dv, std::vector<uint8_t>& padBuf,
                 std::vector<uint16_t>& prefix) {
  const int r = dv.r;
  const int pw = w + 2 * r + 1;          // padded row
  const int pn = (pw + 15) / 16 * 16;    // whole vectors
  const size_t span = static_cast<size_t>(pn) + 32;
  padBuf.assign(2 * span, 0);
  prefix.assign(2 * span, 0);
  uint8_t* pad[2] = {padBuf.data(), padBuf.data() + span};
  uint16_t* P[2] = {prefix.data(), prefix.data() + span};  // P[i] = sum of the first i padded pixels
  for (int y = 0; y < h; y += 2) {
    const int rows = std::min(2, h - y);
    for (int k = 0; k < rows; ++k) {
      const uint8_t* s = in + static_cast<size_t>(y + k) * w;
      std::memset(pad[k], s[0], r);
      std::memcpy(pad[k] + r, s, w);
      std::memset(pad[k] + r + w, s[w - 1], r + 1);
    }
    __m256i c0 = _mm256_setzero_si256(), c1 = _mm256_setzero_si256();
    for (int i = 0; i < pn; i += 16) {
      PrefixStep(pad[0] + i, P[0] + i + 1, c0);
      PrefixStep(pad[1] + i, P[1] + i + 1, c1);  // a spare row when h is odd
    }
    for (int k = 0; k < rows; ++k) MeansOfRow(P[k], out + static_cast<size_t>(y + k) * w, w, dv);
  }
}

// Columns with one 16-bit running sum per column, 32 columns a step.
__attribute__((target("avx2")))
void BoxColumnsAvx2(const uint8_t* in, uint8_t* out, int w, int h, const Divider& dv, std::vector<uint16_t>& sums) {
  const int r = dv.r;
  sums.assign(w, 0);
  uint16_t* sm = sums.data();
  const uint8_t* first = in;
  const uint8_t* last = in + static_cast<size_t>(h - 1) * w;
  for (int x = 0; x < w; ++x) sm[x] = static_cast<uint16_t>(r * first[x]);
  for (int k = 0; k <= r; ++k) {
    const uint8_t* row = in + static_cast<size_t>(std::min(k, h - 1)) * w;
    for (int x = 0; x < w; ++x) sm[x] = static_cast<uint16_t>(sm[x] + row[x]);
  }
  const __m256i rr = _mm256_set1_epi16(static_cast<short>(r));
  const __m256i mm = _mm256_set1_epi16(static_cast<short>(dv.m));
  const __m128i sh = _mm_cvtsi32_si128(dv.shift);
  for (int y = 0; y < h; ++y) {
    uint8_t* o = out + static_cast<size_t>(y) * w;
    const int add = y + r + 1, sub = y - r;
    const uint8_t* ra = add < h ? in + static_cast<size_t>(add) * w : last;
    const uint8_t* rs = sub > 0 ? in + static_cast<size_t>(sub) * w : first;
    int x = 0;
    for (; x + 32 <= w; x += 32) {
      __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sm + x));
      __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sm + x + 16));
      __m256i q = _mm256_packus_epi16(Divide16(s0, rr, mm, sh), Divide16(s1, rr, mm, sh));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x), _mm256_permute4x64_epi64(q, 0xD8));
      __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + x));
      __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + x + 16));
      __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rs + x));
      __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rs + x + 16));
      s0 = _mm256_sub_epi16(_mm256_add_epi16(s0, _mm256_cvtepu8_epi16(a0)), _mm256_cvtepu8_epi16(b0));
      s1 = _mm256_sub_epi16(_mm256_add_epi16(s1, _mm256_cvtepu8_epi16(a1)), _mm256_cvtepu8_epi16(b1));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sm + x), s0);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sm + x + 16), s1);
    }
    for (; x < w; ++x) {
      o[x] = static_cast<uint8_t>(((sm[x] + r) * dv.m) >> (16 + dv.shift));
      sm[x] = static_cast<uint16_t>(sm[x] + ra[x] - rs[x]);
    }
  }
}

}  // namespace

namespace {

// Radii of the three box passes that approximate a Gaussian of standard deviation sigma:
// width wl (odd) for the first m passes, wl + 2 for the rest.
void BoxRadii(int sigma, int radii[3]) {
  int s2 = sigma * sigma;
  double wi = std::sqrt(4.0 * s2 + 1);
  int wl = static_cast<int>(wi);
  if (wl % 2 == 0) --wl;
  int wu = wl + 2;
  int m = static_cast<int>(std::lround((3.0 * (4 * s2 - wl * wl - 4 * wl) - 9) / (-4.0 * (wl + 1))));
  for (int pass = 0; pass < 3; ++pass) radii[pass] = ((pass < m ? wl : wu) - 1) / 2;
}

// The passes of one blur: their radii and, where the processor has AVX2 and a 16-bit
// divider is exact for the box, the divider of the fast kernels.
struct Boxes {
  int radii[3] = {};
  bool fast[3] = {};
  Divider divider[3];
};

Boxes MakeBoxes(int sigma) {
  Boxes b;
  BoxRadii(sigma, b.radii);
  const bool avx2 = __builtin_cpu_supports("avx2");
  for (int i = 0; i < 3; ++i) b.fast[i] = avx2 && b.radii[i] > 0 && MakeDivider(b.radii[i], b.divider[i]);
  return b;
}

// The three box passes on a compact plane `a` (w x h bytes) with `b` as the second plane;
// the result ends in `a`. Both kernels give the same bytes: round(window sum / width).
void BlurPlane(uint8_t* a, uint8_t* b, int w, int h, const Boxes& boxes) {
  std::vector<int> prefix, sums;
  std::vector<uint8_t> pad;
  std::vector<uint16_t> prefix16, sums16;
  for (int i = 0; i < 3; ++i) {
    const int r = boxes.radii[i];
    if (r <= 0) continue;  // a box of one pixel changes nothing
    if (boxes.fast[i]) {
      BoxRowsAvx2(a, b, w, h, boxes.divider[i], pad, prefix16);
      BoxColumnsAvx2(b, a, w, h, boxes.divider[i], sums16);
    } else {
      BoxRows(a, b, w, h, r, prefix);
      BoxColumns(b, a, w, h, r, sums);
    }
  }
}

// Copies the three colour channels of rows [y0, y1) of the rectangle into compact planes
// (blue, green, red; rows counted from y0), reading each pixel once.
BV_TARGET_CLONES
void Extract(const uint32_t* px, int pitch, int x, int y0, int y1, int w, uint8_t* blue, uint8_t* green,
             uint8_t* red) {
  for (int row = y0; row < y1; ++row) {
    const uint32_t* src = px + static_cast<size_t>(row) * pitch + x;
    const size_t at = static_cast<size_t>(row - y0) * w;
    uint8_t* b = blue + at;
    uint8_t* g = green + at;
    uint8_t* r = red + at;
    for (int col = 0; col < w; ++col) {
      const uint32_t p = src[col];
      b[col] = static_cast<uint8_t>(p);
      g[col] = static_cast<uint8_t>(p >> 8);
      r[col] = static_cast<uint8_t>(p >> 16);
    }
  }
}

// Puts rows [y0, y1) of the rectangle back together from the planes (whose first row is
// rectangle row `planeTop`).
BV_TARGET_CLONES
void Merge(uint32_t* px, int pitch, int x, int y0, int y1, int planeTop, int w, const uint8_t* blue,
           const uint8_t* green, const uint8_t* red, uint32_t keep, uint32_t set) {
  for (int row = y0; row < y1; ++row) {
    uint32_t* dst = px + static_cast<size_t>(row) * pitch + x;
    const size_t at = static_cast<size_t>(row - planeTop) * w;
    const uint8_t* b = blue + at;
    const uint8_t* g = green + at;
    const uint8_t* r = red + at;
    for (int col = 0; col < w; ++col) {
      dst[col] = (dst[col] & keep) | set | (static_cast<uint32_t>(r[col]) << 16) |
                 (static_cast<uint32_t>(g[col]) << 8) | b[col];
    }
  }
}

// Scratch planes of the colour blur, kept between calls (a full screen needs 8 MB; fresh
// memory would cost page faults at every overlay). One set per band.
constexpr int kBands = 2;
std::mutex g_poolMutex;
std::vector<uint8_t> g_pool[kBands];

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
  BlurPlane(a, b, w, h, MakeBoxes(sigma));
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
  uint32_t* px = bmp->Pixels() + static_cast<size_t>(y) * (bmp->stride() / 4);
  const int pitch = bmp->stride() / 4;
  // The rectangle is cut into horizontal bands, one per thread (two cores do the same work
  // in half the time, which one thread per channel cannot: three channels on two cores).
  // Each band is blurred with `reach` extra rows of its neighbours, which makes its own
  // rows exact; it is put back only after every band has taken its copy.
  const Boxes boxes = MakeBoxes(sigma);
  const int reach = boxes.radii[0] + boxes.radii[1] + boxes.radii[2];
  const int bands = parallel && h >= 32 ? kBands : 1;
  const uint32_t keep = opaque ? 0 : 0xFF000000u, set = opaque ? 0xFF000000u : 0;
  std::barrier copied(bands);
  auto band = [&](int i) {
    const int y0 = h * i / bands, y1 = h * (i + 1) / bands;
    const int top = std::max(0, y0 - reach), bottom = std::min(h, y1 + reach);
    const size_t plane = static_cast<size_t>(w) * (bottom - top);
    std::vector<uint8_t>& pool = g_pool[i];
    if (pool.size() < plane * 4) pool.resize(plane * 4);
    // Little-endian 0xAARRGGBB: channel 0 is blue, 1 green, 2 red; the fourth plane is the
    // passes' second plane.
    uint8_t* p[4] = {pool.data(), pool.data() + plane, pool.data() + 2 * plane, pool.data() + 3 * plane};
    Extract(px, pitch, x, top, bottom, w, p[0], p[1], p[2]);
    copied.arrive_and_wait();
    for (int c = 0; c < 3; ++c) BlurPlane(p[c], p[3], w, bottom - top, boxes);
    Merge(px, pitch, x, y0, y1, top, w, p[0], p[1], p[2], keep, set);
  };
  if (bands > 1) {
    std::thread helper(band, 1);
    band(0);
    helper.join();
  } else {
    band(0);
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
