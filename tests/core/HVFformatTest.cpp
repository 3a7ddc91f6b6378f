/*
 * Compares HVFformat::Format with vsnprintf on the same arguments and buffer size, and checks
 * which formats TryFast handles itself. Both hands one argument list to Format, vsnprintf and
 * TryFast through three copies. FAST lines must match and take the fast path; SLOW lines must
 * match while TryFast declines them, so Format leaves the job to vsnprintf. Further tests cut
 * output at small buffer sizes and round random doubles.
 */
#include "framework/core/HVFformat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

// HVFformat::Format and vsnprintf on the same arguments, plus whether the fast path took it.
struct Result {
  std::string ours, reference;
  bool fast;
};

// Each consumer walks the argument list, so each gets its own va_copy; reading one list twice
// would misread the arguments.
Result RunV(size_t size, const char* format, va_list ap) {
  // These 512-byte buffers bound the size argument, and no caller passes more than 512.
  char ours[512], ref[512], scratch[512];
  va_list a, b, c;
  va_copy(a, ap);
  va_copy(b, ap);
  va_copy(c, ap);
  Result r;
  HVFformat::Format(ours, size, format, a);
  std::vsnprintf(ref, size, format, b);
  // TryFast writes into scratch and only its result is kept: whether the fast path accepted the
  // format.
  r.fast = HVFformat::TryFast(scratch, size, format, c);
  va_end(a);
  va_end(b);
  va_end(c);
  r.ours = ours;
  r.reference = ref;
  return r;
}

// The printf attribute lets the compiler check each literal format against its arguments.
__attribute__((format(printf, 2, 3))) Result Both(size_t size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  Result r = RunV(size, format, ap);
  va_end(ap);
  return r;
}

// Takes a format built at run time, with one double argument.
Result RunDynamic(const char* format, double v) { return Both(512, format, v); }

}  // namespace

// Every line of the first table takes the fast path and must equal vsnprintf exactly.
#define FAST(...)                                              \
  do {                                                         \
    Result r = Both(120, __VA_ARGS__);                          \
    EXPECT_EQ(r.ours, r.reference) << #__VA_ARGS__;            \
    EXPECT_TRUE(r.fast) << "not on the fast path: " << #__VA_ARGS__; \
  } while (0)
// The second table is handed to vsnprintf whole: same text, and not by the fast path.
#define SLOW(...)                                              \
  do {                                                         \
    Result r = Both(120, __VA_ARGS__);                          \
    EXPECT_EQ(r.ours, r.reference) << #__VA_ARGS__;            \
    EXPECT_FALSE(r.fast) << "fast path took: " << #__VA_ARGS__; \
  } while (0)

TEST(HVFformat, FastPathMatchesVsnprintf) {
  FAST("job %s line %d of %d", "1700000000-3", 42, 5000);
  FAST("plain text without conversions");
  FAST("%d %d %d %d %d", 0, -1, 7, INT_MIN, INT_MAX);
  FAST("%i|%5d|%-5d|%05d|%+d|% d|%+05d|%-+6d|% 05d|", -3, -42, -42, -42, 42, 42, -7, 7, 7);
  FAST("%u %lu %ld %ld %lld %lld %llu", UINT_MAX, ULONG_MAX, LONG_MIN, LONG_MAX, LLONG_MIN, LLONG_MAX, ULLONG_MAX);
  FAST("%zu %zd %jd %ju %td", SIZE_MAX, static_cast<ssize_t>(-5), INTMAX_MIN, UINTMAX_MAX, static_cast<ptrdiff_t>(-9));
  FAST("%x|%X|%08x|%-8X|%lx|%llX|%x|%2x", 0xdeadbeefu, 0xabcu, 0x1fu, 0xffu, ULONG_MAX, ULLONG_MAX, 0u, 0x12345u);
  // The h and hh conversions narrow the int first, so 70000 as %hd must wrap exactly as vsnprintf
  // wraps it.
  FAST("%hd|%hhd|%hu|%hhu|%hx", 70000, 300, -1, -1, 0x12345);
  FAST("%c|%3c|%-3c|%c", 'A', 'b', 'c', '%');
  FAST("[%s|%10s|%-10s|%.3s|%10.3s|%-10.3s|%.0s|%.10s|%s]", "hello", "hello", "hello", "hello", "hello", "hello",
       "hello", "hi", "");
  FAST("%%|100%%|%d%%", 5);
  FAST("%f|%F|%lf", 3.14159265358979, -2.5, 1e-7);
  // 0.5, 1.5, 2.5 and 3.5 are exact in binary, so these are true ties, and the fast path must
  // break them as vsnprintf does.
  FAST("%.0f %.0f %.0f %.0f %.0f", 0.5, 1.5, 2.5, -0.5, 3.5);
  // In binary, 1.005 and 2.675 lie just below the written value, so to two places they round down,
  // unlike schoolbook decimal rounding.
  FAST("%.2f %.2f %.2f %.2f %.1f %.1f", 0.125, 1.005, 2.675, 0.375, -0.04, 0.05);
  FAST("%.3f|%10.2f|%-10.2f|%010.2f|%+.2f|% .2f|%+010.1f", 999.9995, -3.14159, 2.5, -2.5, 2.0, 2.0, -0.0);
  FAST("%f %f %.17f %.1f", 0.0, -0.0, 0.1, 123456789012345.0);
  FAST("%d bytes %s %c %x %.1f%%", 512, "name", 'z', 255u, 99.95);
}

TEST(HVFformat, OtherFormatsFallBackToVsnprintf) {
  int x = 0;
  SLOW("%p", static_cast<void*>(&x));
  SLOW("%e %g", 1.5, 2.5);
  SLOW("%#x", 255u);
  SLOW("%*d|", 6, 42);
  SLOW("%.*s|", 2, "abc");
  SLOW("%.3d", 7);
  const char* volatile none = nullptr;  // hidden from the compiler's format check
  SLOW("%s", none);
  SLOW("%.3s", none);
  SLOW("%f", INFINITY);
  SLOW("%f", -NAN);
  // Values as large as 1e300, and more than the fast path's digits as in %.20f, go to vsnprintf.
  SLOW("%f", 1e300);
  SLOW("%.20f", 0.1);
  SLOW("%Lf", 1.5L);
  SLOW("%o", 8u);
  SLOW("a long prefix %s then %p", "text", static_cast<void*>(&x));
}

TEST(HVFformat, CutsLikeVsnprintf) {
  std::string longText(300, 'y');
  // Size 1 leaves room for the terminator alone, so every result is empty; 119 and 120 test the
  // edge of the 120-byte buffer used by the tables.
  for (size_t size : {1, 2, 8, 13, 20, 119, 120}) {
    for (const Result& r : {Both(size, "job %s line %d of %d", "1700000000-3", 123456, 5000),
                            Both(size, "%s", longText.c_str()), Both(size, "%200s|%d", "right", 5),
                            Both(size, "%-200s|%d", "left", 5), Both(size, "%0100d", -12),
                            Both(size, "%.3f and more", 3.14159)}) {
      EXPECT_EQ(r.ours, r.reference) << "size " << size;
      // At most size - 1 characters fit before the terminator.
      EXPECT_LE(r.ours.size(), size - 1);
    }
  }
}

TEST(HVFformat, RandomFloatsRoundLikeVsnprintf) {
  // Ties and near-ties in binary are where a formatter that multiplies and rounds goes
  // wrong; printf decides on the exact binary value.
  std::mt19937_64 rng(20240321);
  std::uniform_int_distribution<int> digits(0, 9), exponent(-8, 14);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int mismatches = 0;
  for (int i = 0; i < 20000; ++i) {
    double v = unit(rng) * std::pow(10.0, exponent(rng));
    // Every fourth value is snapped to three decimals and shifted by 0.0005 or 0.005, landing on
    // or near a decimal tie.
    if (i % 4 == 0) v = std::round(v * 1000.0) / 1000.0 + (i % 8 == 0 ? 0.0005 : 0.005);  // decimal ties
    char format[8];
    std::snprintf(format, sizeof format, "%%.%df", digits(rng));
    Result r = RunDynamic(format, v);
    // Only the first four mismatches are reported in detail; the total is checked at the end.
    if (r.ours != r.reference && ++mismatches < 5)
      ADD_FAILURE() << format << " of " << v << ": " << r.ours << " vs " << r.reference;
    // Values below 1e15 in magnitude must all take the fast path; larger ones may go either way.
    if (std::fabs(v) < 1e15) {
      EXPECT_TRUE(r.fast);
    }
  }
  EXPECT_EQ(mismatches, 0);
}
