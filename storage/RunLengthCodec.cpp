#include "storage/RunLengthCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#define BV_RLE_SSE2 1
#endif

namespace {

constexpr size_t kMaxLiteral = 127;  // the encoder's longest literal
constexpr size_t kMaxRepeat = 128;

// BuildPairMap fills `eq` (`words` words) with the equal-neighbour map of src[0..n): bit i
// set when i + 1 < n and src[i] == src[i + 1]; every bit from n - 1 on is clear. The
// vector forms do 64 bytes a step and leave the rest to the tail.

// Clears the words from bit i on and fills them a byte at a time.
inline void BuildPairMapTail(const uint8_t* src, size_t n, uint64_t* eq, size_t words, size_t i) {
  std::memset(eq + (i >> 6), 0, (words - (i >> 6)) * sizeof(uint64_t));
  for (; i + 1 < n; ++i)
    if (src[i] == src[i + 1]) eq[i >> 6] |= uint64_t(1) << (i & 63);
}

#if BV_RLE_SSE2
void BuildPairMapSse2(const uint8_t* src, size_t n, uint64_t* eq, size_t words) {
  size_t i = 0;
  for (; i + 65 <= n; i += 64) {
    uint64_t w = 0;
    for (int b = 0; b < 4; ++b) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16 * b));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16 * b + 1));
      w |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * b);
    }
    eq[i >> 6] = w;
  }
  BuildPairMapTail(src, n, eq, words, i);
}

__attribute__((target("avx2"))) void BuildPairMapAvx2(const uint8_t* src, size_t n, uint64_t* eq, size_t words) {
  size_t i = 0;
  for (; i + 65 <= n; i += 64) {
    __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 1));
    __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
    __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 33));
    uint64_t lo = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x0, y0)));
    uint64_t hi = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x1, y1)));
    eq[i >> 6] = lo | (hi << 32);
  }
  BuildPairMapTail(src, n, eq, words, i);
}

using PairMapFn = void (*)(const uint8_t*, size_t, uint64_t*, size_t);
PairMapFn ChoosePairMap() {
  __builtin_cpu_init();  // harmless when the features are known already
  return __builtin_cpu_supports("avx2") ? BuildPairMapAvx2 : BuildPairMapSse2;
}
// Chosen once, at the first use, from the processor's features.
void BuildPairMap(const uint8_t* src, size_t n, uint64_t* eq, size_t words) {
  static const PairMapFn build = ChoosePairMap();
  build(src, n, eq, words);
}
#else
inline void BuildPairMap(const uint8_t* src, size_t n, uint64_t* eq, size_t words) {
  BuildPairMapTail(src, n, eq, words, 0);
}
#endif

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

  const uint8_t* eqBytes = reinterpret_cast<const uint8_t*>(eq);
  uint8_t* out = dst;
  size_t p = 0;
  while (p < n) {
    const size_t r = n - p;
    if (r == 1) {
      *out++ = 0;
      *out++ = src[p];
      break;
    }
    // The next 57 or more bits of the map from p; most runs end inside them.
    uint64_t w;
    std::memcpy(&w, eqBytes + (p >> 3), 8);
    w >>= (p & 7);
    if (w & 1) {
      // A repeat: src[p] and the bytes up to the first clear bit are equal.
      size_t q = static_cast<size_t>(__builtin_ctzll(~w));
      if (q >= 56) q = NextClear(eq, p) - p;
      const size_t k = std::min(kMaxRepeat, q + 1);
      out[0] = static_cast<uint8_t>(0x80 | (k - 1));
      out[1] = src[p];
      out += 2;
      p += k;
      continue;
    }
    // src[p] differs from src[p + 1], so the literal holds at least one byte.
    const size_t limit = std::min(kMaxLiteral, r - 1);
    size_t l = w ? static_cast<size_t>(__builtin_ctzll(w)) : 64;
    l = l < 56 ? std::min(l, limit) : NextSet(eq, p, limit);
    *out++ = static_cast<uint8_t>(l - 1);
    if (p + 128 <= n) {
      // Whole 16-byte blocks, two of them whatever the length: reads stay inside the
      // input, writes inside the slack.
      Copy16(out, src + p);
      Copy16(out + 16, src + p + 16);
      for (size_t i = 32; i < l; i += 16) Copy16(out + i, src + p + i);
    } else {
      std::memcpy(out, src + p, l);
    }
    out += l;
    p += l;
    // A literal that ended at a pair inside the window is followed by that pair's repeat,
    // whose length the same window shows.
    if (l < limit && l < 48) {
      const size_t q = static_cast<size_t>(__builtin_ctzll(~(w >> l)));
      if (l + q < 56) {
        const size_t k = std::min(kMaxRepeat, q + 1);
        out[0] = static_cast<uint8_t>(0x80 | (k - 1));
        out[1] = src[p];
        out += 2;
        p += k;
      }
    }
  }
  return static_cast<size_t>(out - dst);
}

long RunLengthCodec::Decode(const uint8_t* src, size_t length, uint8_t* dst, size_t capacity) {
  size_t in = 0, out = 0;
  // Runs of up to 32 bytes (nearly all runs of halftone lines) are stored as two whole
  // 16-byte blocks without a length-dependent branch; longer ones loop on.
  while (in < length) {
    const uint8_t c = src[in++];
    if (c < 0x80) {
      const size_t k = size_t(c) + 1;
      if (k > length - in || k > capacity - out) return -1;
      if (length - in >= 32) {
        Copy16(dst + out, src + in);
        Copy16(dst + out + 16, src + in + 16);
        if (k > 32) {
          if (length - in >= ((k + 15) & ~size_t(15))) {
            for (size_t i = 32; i < k; i += 16) Copy16(dst + out + i, src + in + i);
          } else {
            std::memcpy(dst + out + 32, src + in + 32, k - 32);
          }
        }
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
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out), vv);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out + 16), vv);
      for (size_t i = 32; i < k; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out + i), vv);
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
