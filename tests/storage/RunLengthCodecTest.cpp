#include "storage/RunLengthCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(RunLengthCodec::MaxEncodedSize(in.size()) + RunLengthCodec::kEncodeSlack);
  out.resize(RunLengthCodec::Encode(in.data(), in.size(), out.data()));
  return out;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& in, size_t capacity, long* result = nullptr) {
  std::vector<uint8_t> out(capacity + RunLengthCodec::kDecodeSlack);
  long n = RunLengthCodec::Decode(in.data(), in.size(), out.data(), capacity);
  if (result) *result = n;
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

std::vector<uint8_t> Repeat(uint8_t v, size_t n) { return std::vector<uint8_t>(n, v); }

// Runs `body` with every form of the codec the processor has, then goes back to the best.
template <typename F>
void WithEveryIsa(F body) {
  using Isa = RunLengthCodec::Isa;
  for (Isa isa : {Isa::kPlain, Isa::kSse2, Isa::kAvx2, Isa::kAvx512, Isa::kAvx512Vbmi2}) {
    if (!RunLengthCodec::UseIsa(isa)) continue;
    SCOPED_TRACE(static_cast<int>(isa));
    body();
  }
  RunLengthCodec::UseBestIsa();
}

}  // namespace

TEST(RunLengthCodec, EncodesTheFixedRunChoices) {
  struct Case {
    const char* name;
    std::vector<uint8_t> in, out;
  } cases[] = {
      {"literal, repeat, literal", {1, 0, 0, 0, 0, 7}, {0x00, 1, 0x83, 0, 0x00, 7}},
      {"one non-zero byte between pairs", {1, 0, 0, 5, 0, 0}, {0x00, 1, 0x81, 0, 0x00, 5, 0x81, 0}},
      {"single byte", {9}, {0x00, 9}},
      {"two different bytes", {1, 2}, {0x00, 1, 0x00, 2}},
      {"literal stops one before the end", {1, 2, 3}, {0x01, 1, 2, 0x00, 3}},
      {"two equal bytes", {4, 4}, {0x81, 4}},
      {"literal up to the pair", {1, 2, 3, 3}, {0x01, 1, 2, 0x81, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.in), c.out) << c.name;
    EXPECT_EQ(Decode(c.out, c.in.size()), c.in) << c.name;
  }
}

TEST(RunLengthCodec, SplitsLongRuns) {
  // 300 equal bytes: repeats of 128, 128 and 44.
  EXPECT_EQ(Encode(Repeat(0, 300)), (std::vector<uint8_t>{0xFF, 0, 0xFF, 0, 0xAB, 0}));
  // 129 equal bytes leave one for a literal.
  EXPECT_EQ(Encode(Repeat(3, 129)), (std::vector<uint8_t>{0xFF, 3, 0x00, 3}));
  // 200 distinct neighbours: literals of 127 and 72, then the last byte alone.
  std::vector<uint8_t> ramp(200);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> coded = Encode(ramp);
  ASSERT_EQ(coded.size(), 1 + 127 + 1 + 72 + 2u);
  EXPECT_EQ(coded[0], 126);
  EXPECT_EQ(coded[128], 71);
  EXPECT_EQ(coded[201], 0);
  EXPECT_EQ(coded[202], 199);
}

TEST(RunLengthCodec, DecoderAcceptsEveryRunLength) {
  // Literal of 128 and repeat of 1 are never written but are valid.
  std::vector<uint8_t> in = {0x7F};
  for (int i = 0; i < 128; ++i) in.push_back(static_cast<uint8_t>(i));
  in.push_back(0x80);
  in.push_back(42);
  WithEveryIsa([&] {
    std::vector<uint8_t> out = Decode(in, 129);
    ASSERT_EQ(out.size(), 129u);
    EXPECT_EQ(out[127], 127);
    EXPECT_EQ(out[128], 42);
  });
}

TEST(RunLengthCodec, DecoderRejectsMalformedInput) {
  // Each fault also after a long valid start, where runs are stored as whole blocks.
  std::vector<uint8_t> start = {0x9F, 7};  // 32 sevens
  for (int i = 0; i < 40; ++i) start.insert(start.end(), {0x00, static_cast<uint8_t>(i)});
  struct Case {
    const char* name;
    std::vector<uint8_t> in;
    size_t capacity;
  } cases[] = {
      {"literal cut short", {0x05, 1, 2}, 100},
      {"repeat without its byte", {0x83}, 100},
      {"more output than room", {0xFF, 0}, 100},
      {"literal beyond room", {0x03, 1, 2, 3, 4}, 3},
  };
  WithEveryIsa([&] {
    for (const Case& c : cases) {
      for (bool late : {false, true}) {
        std::vector<uint8_t> in = c.in;
        size_t capacity = c.capacity;
        if (late) {
          in.insert(in.begin(), start.begin(), start.end());
          capacity += 72;
        }
        long n = 0;
        Decode(in, capacity, &n);
        EXPECT_EQ(n, -1) << c.name << (late ? " (late)" : "");
      }
    }
    // A long literal whose bytes run past the end of the input, with more than a block left.
    std::vector<uint8_t> longCut = {0x7F};
    longCut.resize(61, 5);
    long n = 0;
    Decode(longCut, 1000, &n);
    EXPECT_EQ(n, -1) << "long literal cut short";
  });
}

TEST(RunLengthCodec, RoundTripsRandomPlanesAndMatchesTheReference) {
  // Every edge finder the processor supports must give the reference's runs.
  using Isa = RunLengthCodec::Isa;
  for (Isa isa : {Isa::kPlain, Isa::kSse2, Isa::kAvx2, Isa::kAvx512, Isa::kAvx512Vbmi2}) {
    if (!RunLengthCodec::UseIsa(isa)) continue;
    SCOPED_TRACE(static_cast<int>(isa));
    std::mt19937 rng(20261213);
    for (int iteration = 0; iteration < 3000; ++iteration) {
      size_t n = 1 + rng() % (iteration < 2000 ? 300 : 12000);
      int alphabet = 1 + static_cast<int>(rng() % 4 == 0 ? 256 : 1 + rng() % 3);
      std::vector<uint8_t> plane(n);
      size_t i = 0;
      const size_t longest = iteration % 4 == 0 ? 700 : 200;  // long runs now and then
      while (i < n) {  // runs of random lengths over a small or full alphabet
        uint8_t v = static_cast<uint8_t>(rng() % alphabet);
        const bool noise = rng() % 16 != 0;  // else a clean run of one value
        for (size_t k = 1 + rng() % (rng() % 2 ? 3 : longest); k && i < n; --k, ++i)
          plane[i] = (noise && rng() % 3 == 0) ? static_cast<uint8_t>(rng() % alphabet) : v;
        if (rng() % 32 == 0)  // a long stretch without equal neighbours
          for (size_t k = rng() % 400; k && i < n; --k, ++i) plane[i] = static_cast<uint8_t>(i % 251 + 1);
      }
      std::vector<uint8_t> coded = Encode(plane);
      ASSERT_LE(coded.size(), RunLengthCodec::MaxEncodedSize(n));
      std::vector<uint8_t> reference(RunLengthCodec::MaxEncodedSize(n) + 16);
      reference.resize(RunLengthCodec::EncodeReference(plane.data(), n, reference.data()));
      ASSERT_EQ(coded, reference) << "iteration " << iteration;
      ASSERT_EQ(Decode(coded, n), plane) << "iteration " << iteration;
      std::vector<uint8_t> slow(n + 1);
      ASSERT_EQ(RunLengthCodec::DecodeReference(coded.data(), coded.size(), slow.data(), n), static_cast<long>(n));
    }
  }
  RunLengthCodec::UseBestIsa();
}

TEST(RunLengthCodec, WorstCaseStaysWithinTheBound) {
  // A single byte between pairs costs 4 bytes per 3: the bound must hold on long lines.
  std::vector<uint8_t> plane;
  for (int i = 0; i < 10000; ++i) {
    plane.push_back(static_cast<uint8_t>(2 * i + 1));
    plane.push_back(0);
    plane.push_back(0);
  }
  std::vector<uint8_t> coded = Encode(plane);
  EXPECT_GT(coded.size(), plane.size() * 4 / 3 - 1);
  EXPECT_LE(coded.size(), RunLengthCodec::MaxEncodedSize(plane.size()));
  EXPECT_EQ(Decode(coded, plane.size()), plane);
}
