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
    case RunLengthCodec::Isa::kAvx512Vbmi2:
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

// The runs of src[0..n) from the list of edges, one run after the other.
size_t EncodeWithEdges(const uint8_t* src, size_t n, uint8_t* dst) {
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


#if BV_RLE_SSE2
// The whole run structure with 64-byte vectors, for lines of short runs (halftone).
//
// A repeat starts at a byte equal to the next that does not continue a repeat; a literal
// starts after a repeat's last byte (or at the line's start) unless a repeat starts there;
// the last byte starts a literal of its own unless a repeat covers it; the bytes of a
// repeat after its first are dropped. Each block of 64 bytes is coded once the next
// block's starts are known: as long as that block holds a start (or only ends the line),
// every run of this block is shorter than 128 bytes, so the reference's choices need no
// split, and each run's length is the distance to the next start, found for all of the
// block's runs at once from the compressed start positions. The controls are expanded to
// the bytes where runs start, interleaved with the bytes into 128 slots, and the slots
// present (a control where a run starts, every byte not dropped) compressed out. Loads
// and stores are masked, so nothing outside src[0..n) is read and nothing past the result
// is written.
//
// EncodeShortRuns stops before a block without a start (a long run: white space, a solid
// area), at the last start before it, which is a run boundary of the reference's choices;
// `next` is then the first repeat start after that block (n when none), another
// boundary. EncodeVbmi2 codes the long runs from the edge list and goes on with vectors.
// The search for `next` gives up after kResumeSearch blocks (lines of long literals, noise,
// are cheaper coded from the edge list to the end than searched twice).
constexpr size_t kResumeSearch = 16;
// Nor do lines whose long runs come close together: when the short runs and the long run
// after them took fewer bytes than this, the rest of the line goes from the edge list.
constexpr size_t kMinSegment = 256;
#define BV_RLE_VBMI2 "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"
struct BlockRuns {
  uint64_t starts = 0, kept = 0, repeats = 0;
};
__attribute__((target(BV_RLE_VBMI2), always_inline)) inline BlockRuns AnalyzeBlock(const uint8_t* src, size_t n,
                                                                                  size_t b, uint64_t& carryE,
                                                                                  uint64_t& carryD) {
  const size_t i0 = b * 64;
  const size_t left = n - i0;
  const uint64_t valid = left >= 64 ? ~uint64_t(0) : _bzhi_u64(~uint64_t(0), static_cast<unsigned>(left));
  const uint64_t pairs = left > 64 ? ~uint64_t(0) : _bzhi_u64(~uint64_t(0), static_cast<unsigned>(left - 1));
  const uint64_t equal = _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(valid, src + i0),
                                                _mm512_maskz_loadu_epi8(pairs, src + i0 + 1)) &
                         pairs;
  const uint64_t dropped = (equal << 1) | carryE;
  carryE = equal >> 63;
  const uint64_t afterDropped = (dropped << 1) | carryD;
  carryD = dropped >> 63;
  BlockRuns m;
  m.repeats = equal & ~dropped;
  m.starts = m.repeats | (~equal & ~dropped & afterDropped & valid);
  if (left <= 64) {
    const uint64_t last = uint64_t(1) << (left - 1);
    if (!(dropped & last)) m.starts |= last;
  }
  m.kept = ~dropped & valid;
  return m;
}

__attribute__((target(BV_RLE_VBMI2))) size_t EncodeShortRuns(const uint8_t* src, size_t n, uint8_t* dst,
                                                              size_t& stop, size_t& next) {
  stop = next = n;
  if (n == 0) return 0;
  const size_t blocks = (n + 63) / 64;
  uint64_t carryE = 0, carryD = 1;
  alignas(64) static const uint8_t kInterleave[128] = {
#define BV_RLE_PAIR(j) uint8_t(j), uint8_t(64 + (j))
      BV_RLE_PAIR(0),  BV_RLE_PAIR(1),  BV_RLE_PAIR(2),  BV_RLE_PAIR(3),  BV_RLE_PAIR(4),  BV_RLE_PAIR(5),
      BV_RLE_PAIR(6),  BV_RLE_PAIR(7),  BV_RLE_PAIR(8),  BV_RLE_PAIR(9),  BV_RLE_PAIR(10), BV_RLE_PAIR(11),
      BV_RLE_PAIR(12), BV_RLE_PAIR(13), BV_RLE_PAIR(14), BV_RLE_PAIR(15), BV_RLE_PAIR(16), BV_RLE_PAIR(17),
      BV_RLE_PAIR(18), BV_RLE_PAIR(19), BV_RLE_PAIR(20), BV_RLE_PAIR(21), BV_RLE_PAIR(22), BV_RLE_PAIR(23),
      BV_RLE_PAIR(24), BV_RLE_PAIR(25), BV_RLE_PAIR(26), BV_RLE_PAIR(27), BV_RLE_PAIR(28), BV_RLE_PAIR(29),
      BV_RLE_PAIR(30), BV_RLE_PAIR(31), BV_RLE_PAIR(32), BV_RLE_PAIR(33), BV_RLE_PAIR(34), BV_RLE_PAIR(35),
      BV_RLE_PAIR(36), BV_RLE_PAIR(37), BV_RLE_PAIR(38), BV_RLE_PAIR(39), BV_RLE_PAIR(40), BV_RLE_PAIR(41),
      BV_RLE_PAIR(42), BV_RLE_PAIR(43), BV_RLE_PAIR(44), BV_RLE_PAIR(45), BV_RLE_PAIR(46), BV_RLE_PAIR(47),
      BV_RLE_PAIR(48), BV_RLE_PAIR(49), BV_RLE_PAIR(50), BV_RLE_PAIR(51), BV_RLE_PAIR(52), BV_RLE_PAIR(53),
      BV_RLE_PAIR(54), BV_RLE_PAIR(55), BV_RLE_PAIR(56), BV_RLE_PAIR(57), BV_RLE_PAIR(58), BV_RLE_PAIR(59),
      BV_RLE_PAIR(60), BV_RLE_PAIR(61), BV_RLE_PAIR(62), BV_RLE_PAIR(63)
#undef BV_RLE_PAIR
  };
  alignas(64) static const uint8_t kNextLane[64] = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
      23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
      45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 63};
  const __m512i lowSlots = _mm512_load_si512(kInterleave);
  const __m512i highSlots = _mm512_load_si512(kInterleave + 64);
  const __m512i nextLane = _mm512_load_si512(kNextLane);
  const __m512i byteIota = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
                                           45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28,
                                           27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,
                                           8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i one = _mm512_set1_epi8(1), repeatFlag = _mm512_set1_epi8(static_cast<char>(0x80));
  const uint64_t evenBits = 0x5555555555555555ull, oddBits = 0xAAAAAAAAAAAAAAAAull;
  uint8_t* out = dst;
  BlockRuns cur = AnalyzeBlock(src, n, 0, carryE, carryD);
  for (size_t b = 0; b < blocks; ++b) {
    const size_t i0 = b * 64;
    const size_t left = n - i0;
    BlockRuns nxt;
    unsigned after = 0;  // where the run after the block's last start begins, from i0
    bool longRun = false;
    if (b + 1 < blocks) {
      nxt = AnalyzeBlock(src, n, b + 1, carryE, carryD);
      if (nxt.starts) {
        after = 64 + static_cast<unsigned>(__builtin_ctzll(nxt.starts));
      } else if (b + 2 == blocks && left < 128) {
        after = static_cast<unsigned>(left);  // a partial last block only ends the run
      } else {
        longRun = true;
      }
    } else {
      after = static_cast<unsigned>(left);
    }
    uint64_t s = cur.starts, k = cur.kept, r = cur.repeats;
    if (longRun) {
      const unsigned last = 63u - static_cast<unsigned>(__builtin_clzll(s));
      stop = i0 + last;
      const uint64_t before = _bzhi_u64(~uint64_t(0), last);
      s &= before;
      k &= before;
      r &= before;
      after = last;
    }
    const uint64_t valid = left >= 64 ? ~uint64_t(0) : _bzhi_u64(~uint64_t(0), static_cast<unsigned>(left));
    const __m512i x = _mm512_maskz_loadu_epi8(valid, src + i0);
    __m512i c = _mm512_setzero_si512();
    if (s) {
      const unsigned count = static_cast<unsigned>(__builtin_popcountll(s));
      const __m512i at = _mm512_maskz_compress_epi8(s, byteIota);
      __m512i to = _mm512_maskz_permutexvar_epi8(~__mmask64(0), nextLane, at);
      to = _mm512_mask_mov_epi8(to, uint64_t(1) << (count - 1), _mm512_set1_epi8(static_cast<char>(after)));
      __m512i control = _mm512_sub_epi8(_mm512_sub_epi8(to, at), one);
      control = _mm512_mask_mov_epi8(control, _pext_u64(r, s), _mm512_or_si512(control, repeatFlag));
      c = _mm512_maskz_expand_epi8(s, control);
    }
    const __m512i lo = _mm512_permutex2var_epi8(c, lowSlots, x);
    const __m512i hi = _mm512_permutex2var_epi8(c, highSlots, x);
    const uint64_t presentLo = _pdep_u64(s, evenBits) | _pdep_u64(k, oddBits);
    const uint64_t presentHi = _pdep_u64(s >> 32, evenBits) | _pdep_u64(k >> 32, oddBits);
    const unsigned nLo = static_cast<unsigned>(__builtin_popcountll(presentLo));
    const unsigned nHi = static_cast<unsigned>(__builtin_popcountll(presentHi));
    _mm512_mask_storeu_epi8(out, _bzhi_u64(~uint64_t(0), nLo), _mm512_maskz_compress_epi8(presentLo, lo));
    out += nLo;
    _mm512_mask_storeu_epi8(out, _bzhi_u64(~uint64_t(0), nHi), _mm512_maskz_compress_epi8(presentHi, hi));
    out += nHi;
    if (longRun) {
      for (size_t c2 = b + 2; c2 < blocks && c2 <= b + 1 + kResumeSearch && next == n; ++c2) {
        const uint64_t repeats = AnalyzeBlock(src, n, c2, carryE, carryD).repeats;
        if (repeats) next = c2 * 64 + static_cast<size_t>(__builtin_ctzll(repeats));
      }
      break;
    }
    cur = nxt;
  }
  return static_cast<size_t>(out - dst);
}

size_t EncodeVbmi2(const uint8_t* src, size_t n, uint8_t* dst) {
  uint8_t* out = dst;
  size_t pos = 0;
  while (pos < n) {
    size_t stop, next;
    out += EncodeShortRuns(src + pos, n - pos, out, stop, next);
    if (stop == n - pos) break;
    if (next == n - pos || next < kMinSegment) {
      out += EncodeWithEdges(src + pos + stop, n - pos - stop, out);
      break;
    }
    // The long run and the runs after it up to the repeat at `next`, coded as if the line
    // ended just after that repeat's first byte, less the closing one-byte literal that
    // byte then gets; the vectors go on at the repeat.
    out += EncodeWithEdges(src + pos + stop, next + 1 - stop, out) - 2;
    pos += next;
  }
  return static_cast<size_t>(out - dst);
}
#endif

using EncodeFn = size_t (*)(const uint8_t*, size_t, uint8_t*);

bool HasVbmi2() {
#if BV_RLE_SSE2
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

// Chosen once, from the processor's features; tests may switch it.
std::atomic<EncodeFn>& Encoder() {
#if BV_RLE_SSE2
  static std::atomic<EncodeFn> encoder{HasVbmi2() ? EncodeVbmi2 : EncodeWithEdges};
#else
  static std::atomic<EncodeFn> encoder{EncodeWithEdges};
#endif
  return encoder;
}

}  // namespace

namespace {

using DecodeFn = long (*)(const uint8_t*, size_t, uint8_t*, size_t);

long DecodeBlocks(const uint8_t* src, size_t length, uint8_t* dst, size_t capacity) {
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

#if BV_RLE_SSE2
__attribute__((target("avx2"))) long DecodeAvx2(const uint8_t* src, size_t length, uint8_t* dst, size_t capacity) {
  size_t in = 0, out = 0;
  // As DecodeBlocks, with each run's first 32 bytes as one 32-byte block.
  while (in < length) {
    const uint8_t c = src[in++];
    if (c < 0x80) {
      const size_t k = size_t(c) + 1;
      if (k > length - in || k > capacity - out) return -1;
      if (length - in >= 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + out),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + in)));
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
      const __m256i vv = _mm256_set1_epi8(static_cast<char>(v));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + out), vv);
      const __m128i v16 = _mm256_castsi256_si128(vv);
      for (size_t i = 32; i < k; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out + i), v16);
      out += k;
    }
  }
  return static_cast<long>(out);
}
#endif

DecodeFn DecoderFor(RunLengthCodec::Isa isa) {
#if BV_RLE_SSE2
  __builtin_cpu_init();
  if (isa != RunLengthCodec::Isa::kPlain && isa != RunLengthCodec::Isa::kSse2 && __builtin_cpu_supports("avx2"))
    return DecodeAvx2;
#endif
  (void)isa;
  return DecodeBlocks;
}

// Chosen once, from the processor's features; tests may switch it.
std::atomic<DecodeFn>& Decoder() {
  static std::atomic<DecodeFn> decoder{DecoderFor(RunLengthCodec::Isa::kAvx2)};
  return decoder;
}

}  // namespace

long RunLengthCodec::Decode(const uint8_t* src, size_t length, uint8_t* dst, size_t capacity) {
  return Decoder().load(std::memory_order_relaxed)(src, length, dst, capacity);
}

bool RunLengthCodec::UseIsa(Isa isa) {
#if BV_RLE_SSE2
  // The decoder takes 32-byte blocks from kAvx2 on.
  const DecodeFn decoder = DecoderFor(isa);
  if (isa != Isa::kPlain && isa != Isa::kSse2 && decoder == DecodeBlocks) return false;
  if (isa == Isa::kAvx512Vbmi2) {
    if (!HasVbmi2() || !EdgeFinderFor(Isa::kAvx512)) return false;
    EdgeFinder().store(EdgeFinderFor(Isa::kAvx512));
    Encoder().store(EncodeVbmi2);
    Decoder().store(decoder);
    return true;
  }
  FindEdgesFn f = EdgeFinderFor(isa);
  if (!f) return false;
  EdgeFinder().store(f);
  Encoder().store(EncodeWithEdges);
  Decoder().store(decoder);
  return true;
#else
  return isa == Isa::kPlain;
#endif
}

void RunLengthCodec::UseBestIsa() {
  Decoder().store(DecoderFor(Isa::kAvx2));
#if BV_RLE_SSE2
  EdgeFinder().store(BestEdgeFinder());
  Encoder().store(HasVbmi2() ? EncodeVbmi2 : EncodeWithEdges);
#endif
}

size_t RunLengthCodec::Encode(const uint8_t* src, size_t n, uint8_t* dst) {
  return Encoder().load(std::memory_order_relaxed)(src, n, dst);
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
