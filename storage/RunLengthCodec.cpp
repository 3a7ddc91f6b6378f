#include "storage/RunLengthCodec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#define BV_RLE_SSE2 1
#endif

namespace {

constexpr size_t kMaxLiteral = 127;  // the encoder's longest literal
constexpr size_t kMaxRepeat = 128;

// The equal-neighbour map of src[0..n): bit i set when i + 1 < n and src[i] == src[i + 1].
// A run of k set bits from bit s is a run of k + 1 equal bytes from byte s. FindEdges
// lists the edges of those runs in order: the bit where a run starts and the clear bit
// that ends it, alternately (every run ends: the bits from n - 1 on are clear). It builds
// the map 64 bits at a time and never stores it; the vector forms do 64 bytes a step and
// leave the rest to the tail.

// Appends the edges in word `w` of the map (`carry`: the top bit of the word before) to
// edges[count..]; returns the new count. Eight entries are written whatever the word
// holds (most hold fewer), so that the count takes no branch; `edges` has room for 64
// entries past the last edge, and the surplus is overwritten later.
__attribute__((always_inline)) inline size_t AppendEdges(uint64_t bits, size_t w, uint64_t& carry, uint32_t* edges,
                                                         size_t count) {
  uint64_t change = bits ^ ((bits << 1) | carry);
  carry = bits >> 63;
  if (!change) return count;
  const size_t found = static_cast<size_t>(__builtin_popcountll(change));
  const uint32_t base = static_cast<uint32_t>(w * 64);
  uint32_t* to = edges + count;
  for (size_t i = 0; i < found; i += 8) {
    for (size_t k = 0; k < 8; ++k) {
      to[i + k] = base + static_cast<uint32_t>(__builtin_ctzll(change | (uint64_t(1) << 63)));
      change &= change - 1;
    }
  }
  return count + found;
}

// The map words from bit i (a multiple of 64) to the end, a byte at a time.
inline size_t AppendTailEdges(const uint8_t* src, size_t n, size_t i, uint64_t& carry, uint32_t* edges,
                              size_t count) {
  for (; i < n; i += 64) {
    uint64_t bits = 0;
    for (size_t k = 0; k < 64 && i + k + 1 < n; ++k)
      if (src[i + k] == src[i + k + 1]) bits |= uint64_t(1) << k;
    count = AppendEdges(bits, i / 64, carry, edges, count);
  }
  return count;
}

#if BV_RLE_SSE2
__attribute__((target("popcnt"))) size_t FindEdgesSse2(const uint8_t* src, size_t n, uint32_t* edges) {
  size_t i = 0, count = 0;
  uint64_t carry = 0;
  for (; i + 65 <= n; i += 64) {
    uint64_t bits = 0;
    for (int b = 0; b < 4; ++b) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16 * b));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16 * b + 1));
      bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * b);
    }
    count = AppendEdges(bits, i / 64, carry, edges, count);
  }
  return AppendTailEdges(src, n, i, carry, edges, count);
}

size_t FindEdgesPlain(const uint8_t* src, size_t n, uint32_t* edges) {
  uint64_t carry = 0;
  return AppendTailEdges(src, n, 0, carry, edges, 0);
}

__attribute__((target("avx2,popcnt,bmi"))) size_t FindEdgesAvx2(const uint8_t* src, size_t n, uint32_t* edges) {
  size_t i = 0, count = 0;
  uint64_t carry = 0;
  for (; i + 65 <= n; i += 64) {
    __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 1));
    __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
    __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 33));
    uint64_t lo = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x0, y0)));
    uint64_t hi = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x1, y1)));
    count = AppendEdges(lo | (hi << 32), i / 64, carry, edges, count);
  }
  return AppendTailEdges(src, n, i, carry, edges, count);
}


// 64 bytes compared in one instruction into a mask, and the edges listed 16 at a time
// by compressing a vector of their positions.
__attribute__((target("avx512f,avx512bw,popcnt,bmi"))) size_t FindEdgesAvx512(const uint8_t* src, size_t n,
                                                                               uint32_t* edges) {
  size_t i = 0, count = 0;
  uint64_t carry = 0;
  const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i sixteen = _mm512_set1_epi32(16);
  for (; i + 65 <= n; i += 64) {
    const __m512i x = _mm512_loadu_si512(src + i);
    const __m512i y = _mm512_loadu_si512(src + i + 1);
    const uint64_t bits = _mm512_cmpeq_epi8_mask(x, y);
    const uint64_t change = bits ^ ((bits << 1) | carry);
    carry = bits >> 63;
    if (!change) continue;  // inside a run, or no equal neighbours at all
    __m512i index = _mm512_add_epi32(iota, _mm512_set1_epi32(static_cast<int>(i)));
    for (int q = 0; q < 4; ++q) {
      const __mmask16 m = static_cast<__mmask16>(change >> (16 * q));
      _mm512_storeu_si512(edges + count, _mm512_maskz_compress_epi32(m, index));
      count += static_cast<size_t>(__builtin_popcount(m));
      index = _mm512_add_epi32(index, sixteen);
    }
  }
  return AppendTailEdges(src, n, i, carry, edges, count);
}

using FindEdgesFn = size_t (*)(const uint8_t*, size_t, uint32_t*);

FindEdgesFn EdgeFinderFor(RunLengthCodec::Isa isa) {
  __builtin_cpu_init();  // harmless when the features are known already
  const bool popcnt = __builtin_cpu_supports("popcnt");
  const bool bmi = __builtin_cpu_supports("bmi");
  switch (isa) {
    case RunLengthCodec::Isa::kAvx512:
      return popcnt && bmi && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                 ? FindEdgesAvx512
                 : nullptr;
    case RunLengthCodec::Isa::kAvx2: return popcnt && bmi && __builtin_cpu_supports("avx2") ? FindEdgesAvx2 : nullptr;
    case RunLengthCodec::Isa::kSse2: return popcnt ? FindEdgesSse2 : nullptr;
    case RunLengthCodec::Isa::kPlain: return FindEdgesPlain;
  }
  return nullptr;
}

FindEdgesFn BestEdgeFinder() {
  for (RunLengthCodec::Isa isa : {RunLengthCodec::Isa::kAvx512, RunLengthCodec::Isa::kAvx2, RunLengthCodec::Isa::kSse2})
    if (FindEdgesFn f = EdgeFinderFor(isa)) return f;
  return FindEdgesPlain;
}

// Chosen once, from the processor's features; tests may switch it.
std::atomic<FindEdgesFn>& EdgeFinder() {
  static std::atomic<FindEdgesFn> finder{BestEdgeFinder()};
  return finder;
}

size_t FindEdges(const uint8_t* src, size_t n, uint32_t* edges) {
  return EdgeFinder().load(std::memory_order_relaxed)(src, n, edges);
}
#else
inline size_t FindEdges(const uint8_t* src, size_t n, uint32_t* edges) {
  uint64_t carry = 0;
  return AppendTailEdges(src, n, 0, carry, edges, 0);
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

bool RunLengthCodec::UseIsa(Isa isa) {
#if BV_RLE_SSE2
  FindEdgesFn f = EdgeFinderFor(isa);
  if (!f) return false;
  EdgeFinder().store(f);
  return true;
#else
  return isa == Isa::kPlain;
#endif
}

void RunLengthCodec::UseBestIsa() {
#if BV_RLE_SSE2
  EdgeFinder().store(BestEdgeFinder());
#endif
}

size_t RunLengthCodec::Encode(const uint8_t* src, size_t n, uint8_t* dst) {
  if (n == 0) return 0;
  // 1. The edges of the runs of equal bytes (per-thread list, grown once).
  thread_local std::vector<uint32_t> edgeList;
  if (edgeList.size() < n + 64) edgeList.resize(n + 64);
  const uint32_t* edges = edgeList.data();
  const size_t edgeCount = FindEdges(src, n, edgeList.data());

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
