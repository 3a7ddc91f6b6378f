#pragma once
// The run-length code of plane lines in line records.
//
// A plane (presence byte + plane line) is coded as a sequence of runs:
//   literal run: control c in 0..127, then c + 1 bytes as they are;
//   repeat run:  control 0x80 | (k - 1), then one byte repeated k times.
// The encoder's choices are part of the stored format and are fixed: from position p
// with r bytes left, r == 1 gives a one-byte literal; otherwise L = the number of bytes
// before the first pair of equal neighbours (at most 127 and at most r - 1) and K = the
// number of bytes equal to the one at p (at most 128); L >= 1 writes a literal of L bytes,
// else a repeat of K bytes. The decoder accepts literals of 1..128 and repeats of 1..128.
//
// Hot path: the encoder builds a bit map of equal neighbours 64, 32 or 16 bytes at a time,
// lists the edges of its runs of set bits (the repeats) without a branch per edge, and
// writes the runs from that list; per-thread tables, grown once. Both copy runs as whole
// 16-byte (decoder with AVX2: 32-byte) blocks, so that short runs take no length-dependent
// branch. Neither allocates per call.
#include <cstddef>
#include <cstdint>

class RunLengthCodec {
 public:
  // Bytes the decoder may write past the end it reports (runs are stored as whole
  // 16-byte blocks, at least two): destination buffers of Decode have this many spare bytes.
  static constexpr size_t kDecodeSlack = 48;
  // Bytes the encoder may write past its result: destination buffers of Encode have
  // MaxEncodedSize(n) + kEncodeSlack bytes.
  static constexpr size_t kEncodeSlack = 32;

  // Upper bound of the coded size of n bytes: a one-byte literal is always followed by
  // a repeat of at least two bytes, except at the very end, so runs never take more than
  // 4 bytes per 3 bytes of input, plus the end.
  static constexpr size_t MaxEncodedSize(size_t n) { return (4 * n + 2) / 3 + 4; }

  // Codes `n` bytes of `src` into `dst`; returns the coded length.
  static size_t Encode(const uint8_t* src, size_t n, uint8_t* dst);

  // Decodes `length` coded bytes into `dst`, which holds `capacity` bytes plus
  // kDecodeSlack. Returns the decoded length, or -1 when the input is malformed (a run
  // cut short by the end of the input, or more output than `capacity`).
  static long Decode(const uint8_t* src, size_t length, uint8_t* dst, size_t capacity);

  // The instruction sets the encoder can use: the edge finder in 16, 32 or 64-byte steps,
  // or (kAvx512Vbmi2) the whole coding of lines of short runs in 64-byte vectors; the
  // decoder stores runs in 16-byte blocks, or from kAvx2 on in 32-byte ones. Both take the
  // best the processor has; UseIsa switches to another (false when the processor lacks
  // it), so that tests can check every form against the reference.
  enum class Isa { kPlain, kSse2, kAvx2, kAvx512, kAvx512Vbmi2 };
  static bool UseIsa(Isa isa);
  static void UseBestIsa();

  // The plain byte-at-a-time forms of both, kept as the reference the fast ones are
  // tested against.
  static size_t EncodeReference(const uint8_t* src, size_t n, uint8_t* dst);
  static long DecodeReference(const uint8_t* src, size_t length, uint8_t* dst, size_t capacity);
};
