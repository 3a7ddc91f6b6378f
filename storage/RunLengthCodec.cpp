#include "storage/RunLengthCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#define BV_RLE_SSE2 1
#endif

namespace {

constexpr size_t kMaxLiteral = 127;  // the encoder's longest literal
constexpr size_t kMaxRepeat = 128;

// Offset from `p` of the first i with src[i] == src[i + 1], looking at i < p + limit;
// `limit` when there is none. The caller guarantees p + limit < n.
inline size_t FindPair(const uint8_t* src, size_t p, size_t limit, size_t n) {
  size_t i = 0;
#if BV_RLE_SSE2
  // Blocks compare src[p+i .. +15] with src[p+i+1 .. +16]; they need p + i + 17 <= n.
  while (i < limit && p + i + 17 <= n) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + p + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + p + i + 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    if (mask) return std::min(limit, i + static_cast<size_t>(__builtin_ctz(mask)));
    i += 16;
  }
  if (i >= limit) return limit;
#endif
  for (; i < limit; ++i)
    if (src[p + i] == src[p + i + 1]) return i;
  return limit;
}

// Number of bytes equal to src[p] from p on, at most `limit` (p + limit <= n).
inline size_t CountRepeat(const uint8_t* src, size_t p, size_t limit, size_t n) {
  const uint8_t v = src[p];
  size_t k = 1;
#if BV_RLE_SSE2
  const __m128i vv = _mm_set1_epi8(static_cast<char>(v));
  while (k < limit && p + k + 16 <= n) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + p + k));
    unsigned diff = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, vv))) & 0xFFFFu;
    if (diff) return std::min(limit, k + static_cast<size_t>(__builtin_ctz(diff)));
    k += 16;
  }
  if (k >= limit) return limit;
#endif
  while (k < limit && src[p + k] == v) ++k;
  return k;
}

// Fills `eq` (`words` words) with the equal-neighbour map of src[0..n): bit i set when
// i + 1 < n and src[i] == src[i + 1]; every bit from n - 1 on is clear.
inline void BuildPairMap(const uint8_t* src, size_t n, uint64_t* eq, size_t words) {
  std::memset(eq, 0, words * sizeof(uint64_t));
  size_t i = 0;
#if BV_RLE_SSE2
  for (; i + 65 <= n; i += 64) {
    uint64_t w = 0;
    for (int b = 0; b < 4; ++b) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16 * b));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16 * b + 1));
      w |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * b);
    }
    eq[i >> 6] = w;
  }
#endif
  for (; i + 1 < n; ++i)
    if (src[i] == src[i + 1]) eq[i >> 6] |= uint64_t(1) << (i & 63);
}

// Distance from p to the next set bit, at most `limit`.
inline size_t NextSet(const uint64_t* eq, size_t p, size_t limit) {
  size_t idx = p >> 6;
  uint64_t w = eq[idx] >> (p & 63);
  size_t d = 0;
  if (w) return std::min(limit, static_cast<size_t>(__builtin_ctzll(w)));
  d = 64 - (p & 63);
  while (d < limit) {
    w = eq[++idx];
    if (w) return std::min(limit, d + static_cast<size_t>(__builtin_ctzll(w)));
    d += 64;
  }
  return limit;
}

// Position of the first clear bit at or after p (there is one at n - 1 at the latest).
inline size_t NextClear(const uint64_t* eq, size_t p) {
  size_t idx = p >> 6;
  uint64_t w = ~eq[idx] >> (p & 63);
  if (w) return p + static_cast<size_t>(__builtin_ctzll(w));
  for (;;) {
    w = ~eq[++idx];
    if (w) return (idx << 6) + static_cast<size_t>(__builtin_ctzll(w));
  }
}

inline void Copy16(uint8_t* dst, const uint8_t* src) {
#if BV_RLE_SSE2
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
#else
  std::memcpy(dst, src, 16);
#endif
}

}  // namespace

size_t RunLengthCodec::Encode(const uint8_t* src, size_t n, uint8_t* dst) {
  if (n == 0) return 0;
  // Bit i of `eq` is set when src[i] == src[i + 1] (i + 1 < n). With it the encoder finds
  // the end of a literal (next set bit) or of a repeat (next clear bit) a word at a time.
  thread_local std::vector<uint64_t> eqWords;
  const size_t words = n / 64 + 2;
  if (eqWords.size() < words) eqWords.resize(words);
  uint64_t* eq = eqWords.data();
  BuildPairMap(src, n, eq, words);

  uint8_t* out = dst;
  size_t p = 0;
  while (p < n) {
    const size_t r = n - p;
    if (r == 1) {
      *out++ = 0;
      *out++ = src[p];
      break;
    }
    if ((eq[p >> 6] >> (p & 63)) & 1) {
      // A repeat: src[p] and the bytes up to the first clear bit are equal.
      size_t k = std::min(kMaxRepeat, NextClear(eq, p) - p + 1);
      *out++ = static_cast<uint8_t>(0x80 | (k - 1));
      *out++ = src[p];
      p += k;
      continue;
    }
    // src[p] differs from src[p + 1], so the literal holds at least one byte.
    const size_t limit = std::min(kMaxLiteral, r - 1);
    const size_t l = NextSet(eq, p, limit);
    *out++ = static_cast<uint8_t>(l - 1);
    if (p + 128 <= n) {
      // Whole 16-byte blocks: reads stay inside the input, writes inside the slack.
      for (size_t i = 0; i < l; i += 16) Copy16(out + i, src + p + i);
    } else {
      std::memcpy(out, src + p, l);
    }
    out += l;
    p += l;
  }
  return static_cast<size_t>(out - dst);
}

long RunLengthCodec::Decode(const uint8_t* src, size_t length, uint8_t* dst, size_t capacity) {
  size_t in = 0, out = 0;
  while (in < length) {
    const uint8_t c = src[in++];
    if (c < 0x80) {
      const size_t k = size_t(c) + 1;
      if (k > length - in || k > capacity - out) return -1;
      if (k <= 16 && length - in >= 16) {
        Copy16(dst + out, src + in);
      } else if (length - in >= ((k + 15) & ~size_t(15))) {
        for (size_t i = 0; i < k; i += 16) Copy16(dst + out + i, src + in + i);
      } else {
        std::memcpy(dst + out, src + in, k);
      }
      in += k;
      out += k;
    } else {
      const size_t k = size_t(c & 0x7F) + 1;
      if (in >= length || k > capacity - out) return -1;
      const uint8_t v = src[in++];
#if BV_RLE_SSE2
      const __m128i vv = _mm_set1_epi8(static_cast<char>(v));
      for (size_t i = 0; i < k; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out + i), vv);
#else
      std::memset(dst + out, v, k);
#endif
      out += k;
    }
  }
  return static_cast<long>(out);
}

size_t RunLengthCodec::EncodeReference(const uint8_t* src, size_t n, uint8_t* dst) {
  size_t out = 0, p = 0;
  while (p < n) {
    size_t r = n - p;
    if (r == 1) {
      dst[out++] = 0;
      dst[out++] = src[p++];
      continue;
    }
    size_t l = 0;
    while (l < kMaxLiteral && l < r - 1 && src[p + l] != src[p + l + 1]) ++l;
    size_t k = 1;
    while (k < kMaxRepeat && k < r && src[p + k] == src[p]) ++k;
    if (l >= 1) {
      dst[out++] = static_cast<uint8_t>(l - 1);
      for (size_t i = 0; i < l; ++i) dst[out++] = src[p + i];
      p += l;
    } else {
      dst[out++] = static_cast<uint8_t>(0x80 | (k - 1));
      dst[out++] = src[p];
      p += k;
    }
  }
  return out;
}

long RunLengthCodec::DecodeReference(const uint8_t* src, size_t length, uint8_t* dst, size_t capacity) {
  size_t in = 0, out = 0;
  while (in < length) {
    uint8_t c = src[in++];
    size_t k = size_t(c & 0x7F) + 1;
    if (out + k > capacity) return -1;
    if (c < 0x80) {
      if (in + k > length) return -1;
      for (size_t i = 0; i < k; ++i) dst[out++] = src[in++];
    } else {
      if (in >= length) return -1;
      uint8_t v = src[in++];
      for (size_t i = 0; i < k; ++i) dst[out++] = v;
    }
  }
  return static_cast<long>(out);
}
