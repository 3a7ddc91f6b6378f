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

inline void Copy16(uint8_t* dst, const uint8_t* src) {
#if BV_RLE_SSE2
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
#else
  std::memcpy(dst, src, 16);
#endif
}

// Writes `length` bytes from `from` as literal runs of at most 127 bytes at `out`; returns
// the end of what it wrote. Bytes are copied as whole 16-byte blocks where the input
// allows (`end` is the end of the input), so short runs take no length-dependent branch;
// the blocks may write up to 32 bytes past the result, into the encoder's slack. An empty
// literal writes nothing that counts (the next run overwrites it).
__attribute__((always_inline)) inline uint8_t* PutLiteral(uint8_t* out, const uint8_t* from, size_t length,
                                                          const uint8_t* end) {
  while (length > kMaxLiteral) {
    out[0] = static_cast<uint8_t>(kMaxLiteral - 1);
    if (from + 128 <= end) {
      for (size_t i = 0; i < 128; i += 16) Copy16(out + 1 + i, from + i);
    } else {
      std::memcpy(out + 1, from, kMaxLiteral);
    }
    out += kMaxLiteral + 1;
    from += kMaxLiteral;
    length -= kMaxLiteral;
  }
  if (length <= 32 && from + 32 <= end) {
    out[0] = static_cast<uint8_t>(length - 1);
    Copy16(out + 1, from);
    Copy16(out + 17, from + 16);
    return out + ((length + 1) & (size_t(0) - static_cast<size_t>(length != 0)));
  }
  if (length == 0) return out;
  out[0] = static_cast<uint8_t>(length - 1);
  if (from + ((length + 15) & ~size_t(15)) <= end) {
    for (size_t i = 0; i < length; i += 16) Copy16(out + 1 + i, from + i);
  } else {
    std::memcpy(out + 1, from, length);
  }
  return out + length + 1;
}

}  // namespace

size_t RunLengthCodec::Encode(const uint8_t* src, size_t n, uint8_t* dst) {
  if (n == 0) return 0;
  // Bit i of `eq` is set when src[i] == src[i + 1] (i + 1 < n). A run of k set bits from
  // bit s is a run of k + 1 equal bytes from s; the bytes between such runs are literals.
  thread_local std::vector<uint64_t> eqWords;
  thread_local std::vector<uint32_t> edgeList;
  const size_t words = n / 64 + 2;
  if (eqWords.size() < words) eqWords.resize(words);
  if (edgeList.size() < n + 64) edgeList.resize(n + 64);
  uint64_t* eq = eqWords.data();
  BuildPairMap(src, n, eq, words);

  // 1. The edges of the map: where a run of set bits starts and the clear bit that ends
  //    it, alternately (every run ends: the bits from n - 1 on are clear).
  uint32_t* edges = edgeList.data();
  size_t edgeCount = 0;
  uint64_t carry = 0;
  for (size_t w = 0; w < words; ++w) {
    const uint64_t bits = eq[w];
    uint64_t change = bits ^ ((bits << 1) | carry);
    carry = bits >> 63;
    if (!change) continue;
    // Eight edges are written whatever the word holds (most words hold fewer), so that
    // the count of edges takes no branch; the entries past it are overwritten later.
    const size_t count = static_cast<size_t>(__builtin_popcountll(change));
    const uint32_t base = static_cast<uint32_t>(w * 64);
    uint32_t* to = edges + edgeCount;
    for (size_t i = 0; i < count; i += 8) {
      for (int k = 0; k < 8; ++k) {
        to[i + k] = base + static_cast<uint32_t>(__builtin_ctzll(change | (uint64_t(1) << 63)));
        change &= change - 1;
      }
    }
    edgeCount += count;
  }

  // 2. Runs from the edges. A literal takes at most 127 bytes, a repeat at most 128; a
  //    repeat split so that one equal byte is left over hands that byte to the literal
  //    after it.
  uint8_t* out = dst;
  const uint8_t* const srcEnd = src + n;
  size_t a = 0;  // first byte of the literal bytes not yet written
  for (size_t e = 0; e < edgeCount; e += 2) {
    const size_t start = edges[e], end = edges[e + 1];
    out = PutLiteral(out, src + a, start - a, srcEnd);
    a = start;
    size_t k = end - start + 1;  // equal bytes start..end
    const uint8_t v = src[start];
    while (k > kMaxRepeat) {
      out[0] = static_cast<uint8_t>(0x80 | (kMaxRepeat - 1));
      out[1] = v;
      out += 2;
      k -= kMaxRepeat;
    }
    if (k >= 2) {
      out[0] = static_cast<uint8_t>(0x80 | (k - 1));
      out[1] = v;
      out += 2;
      a = end + 1;
    } else {
      a = end;
    }
  }
  // 3. The bytes after the last repeat: literals that stop one byte before the end, then
  //    that byte alone.
  if (a < n) {
    out = PutLiteral(out, src + a, n - 1 - a, srcEnd);
    out[0] = 0;
    out[1] = src[n - 1];
    out += 2;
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
