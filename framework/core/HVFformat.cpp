#include "framework/core/HVFformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Hot path rule: one pass over the format, byte loops rather than library calls (the
// pieces of a log line are a few bytes, where a call costs more than the copy), no
// allocation. Anything unusual returns false and vsnprintf formats the whole line.

namespace {

// A bounded output: writes stop silently at `end` (the place of the terminator).
struct Out {
  char* p;
  char* end;
  size_t Room() const { return static_cast<size_t>(end - p); }
  void Put(char c) {
    if (p != end) *p++ = c;
  }
  void Put(const char* s, size_t n) {
    if (n > Room()) n = Room();
    for (size_t i = 0; i < n; ++i) p[i] = s[i];
    p += n;
  }
  void Pad(char c, size_t n) {
    if (n > Room()) n = Room();
    for (size_t i = 0; i < n; ++i) p[i] = c;
    p += n;
  }
};

// Bytes that end a run of literal text.
struct StopTable {
  bool stop[256] = {};
  constexpr StopTable() {
    stop[0] = true;
    stop[static_cast<unsigned char>('%')] = true;
  }
};
constexpr StopTable kStops;

// Copies the run at `s` - literal text up to '%' or the end (kLiteral), or a %s string up
// to its end - into the room left; returns the byte that ended it. Bytes are read only up
// to that byte, never beyond. (Word-at-a-time scanning was tried and measured slower for
// runs this short.)
template <bool kLiteral>
inline const char* CopyRun(Out& o, const char* s) {
  for (;;) {
    if (o.Room() >= 16) {
      // Blocks of 16 without a room check each.
      int k = 0;
      for (; k < 16; ++k) {
        char c = s[k];
        if (kLiteral ? kStops.stop[static_cast<unsigned char>(c)] : c == 0) break;
        o.p[k] = c;
      }
      o.p += k;
      s += k;
      if (k < 16) return s;
    } else {
      while ((kLiteral ? !kStops.stop[static_cast<unsigned char>(*s)] : *s != 0) && o.p != o.end) *o.p++ = *s++;
      return s;
    }
  }
}

struct Spec {
  bool left = false, zero = false, plus = false, space = false;
  size_t width = 0;
  int precision = -1;
};

// Sign (or none), then digits, padded to the width as printf does: spaces before the sign,
// zeros between sign and digits, or spaces after with '-'.
inline void PutPadded(Out& o, const Spec& s, char sign, const char* digits, size_t n) {
  size_t len = n + (sign ? 1 : 0);
  size_t pad = s.width > len ? s.width - len : 0;
  if (s.left) {
    if (sign) o.Put(sign);
    o.Put(digits, n);
    o.Pad(' ', pad);
  } else if (s.zero) {
    if (sign) o.Put(sign);
    o.Pad('0', pad);
    o.Put(digits, n);
  } else {
    o.Pad(' ', pad);
    if (sign) o.Put(sign);
    o.Put(digits, n);
  }
}

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of `v`, written backwards ending just before `end`; returns the first.
template <class T>
inline char* DecimalOf(T v, char* end) {
  char* p = end;
  while (v >= 100) {
    unsigned r = static_cast<unsigned>(v % 100);
    v /= 100;
    p -= 2;
    p[0] = kPairs[2 * r];
    p[1] = kPairs[2 * r + 1];
  }
  if (v >= 10) {
    p -= 2;
    p[0] = kPairs[2 * v];
    p[1] = kPairs[2 * v + 1];
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return p;
}

inline char* Decimal(uint64_t v, char* end) {
  // 32-bit division is cheaper; most logged numbers fit.
  return v <= UINT32_MAX ? DecimalOf(static_cast<uint32_t>(v), end) : DecimalOf(v, end);
}

inline int DigitCount(uint32_t v) {
  int n = 1;
  for (;;) {
    if (v < 10) return n;
    if (v < 100) return n + 1;
    if (v < 1000) return n + 2;
    if (v < 10000) return n + 3;
    v /= 10000;
    n += 4;
  }
}

// A plain "%d" or "%u" of a 32-bit value: digits written in place when they fit.
inline void PutPlain(Out& o, bool negative, uint32_t mag) {
  int n = DigitCount(mag) + (negative ? 1 : 0);
  if (o.Room() >= static_cast<size_t>(n)) {
    DecimalOf(mag, o.p + n);
    if (negative) o.p[0] = '-';
    o.p += n;
  } else {
    char buf[12];
    char* end = buf + sizeof buf;
    char* p = DecimalOf(mag, end);
    if (negative) *--p = '-';
    o.Put(p, static_cast<size_t>(end - p));
  }
}

char* Hex(uint64_t v, char* end, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char* p = end;
  do {
    *--p = digits[v & 15];
    v >>= 4;
  } while (v);
  return p;
}

enum class Length { None, Char, Short, Long, LongLong, Size, Max, Ptrdiff };

int64_t SignedArg(Length len, va_list& ap) {
  switch (len) {
    case Length::None: return va_arg(ap, int);
    case Length::Char: return static_cast<signed char>(va_arg(ap, int));
    case Length::Short: return static_cast<short>(va_arg(ap, int));
    case Length::Long: return va_arg(ap, long);
    case Length::LongLong: return va_arg(ap, long long);
    case Length::Size: return va_arg(ap, ssize_t);
    case Length::Max: return va_arg(ap, intmax_t);
    case Length::Ptrdiff: return va_arg(ap, ptrdiff_t);
  }
  return 0;
}

uint64_t UnsignedArg(Length len, va_list& ap) {
  switch (len) {
    case Length::None: return va_arg(ap, unsigned);
    case Length::Char: return static_cast<unsigned char>(va_arg(ap, unsigned));
    case Length::Short: return static_cast<unsigned short>(va_arg(ap, unsigned));
    case Length::Long: return va_arg(ap, unsigned long);
    case Length::LongLong: return va_arg(ap, unsigned long long);
    case Length::Size: return va_arg(ap, size_t);
    case Length::Max: return va_arg(ap, uintmax_t);
    case Length::Ptrdiff: return static_cast<uint64_t>(va_arg(ap, ptrdiff_t));
  }
  return 0;
}

constexpr size_t kMaxWidth = 4096;  // wider fields are left to vsnprintf
constexpr int kMaxFloatPrecision = 17;
constexpr double kMaxFastFloat = 1e15;  // fixed notation stays short below this

// One conversion with flags, width, precision or length; `f` points after the '%'.
// Returns the position after the conversion, or nullptr when vsnprintf must do the line.
const char* Conversion(Out& o, const char* f, va_list& ap) {
  Spec s;
  for (;; ++f) {
    if (*f == '-') s.left = true;
    else if (*f == '0') s.zero = true;
    else if (*f == '+') s.plus = true;
    else if (*f == ' ') s.space = true;
    else break;
  }
  while (*f >= '0' && *f <= '9') {
    s.width = s.width * 10 + static_cast<size_t>(*f++ - '0');
    if (s.width > kMaxWidth) return nullptr;
  }
  if (*f == '.') {
    ++f;
    s.precision = 0;
    while (*f >= '0' && *f <= '9') {
      s.precision = s.precision * 10 + (*f++ - '0');
      if (s.precision > static_cast<int>(kMaxWidth)) return nullptr;
    }
  }
  if (s.left) s.zero = false;
  Length len = Length::None;
  switch (*f) {
    case 'h':
      ++f;
      if (*f == 'h') {
        ++f;
        len = Length::Char;
      } else {
        len = Length::Short;
      }
      break;
    case 'l':
      ++f;
      if (*f == 'l') {
        ++f;
        len = Length::LongLong;
      } else {
        len = Length::Long;
      }
      break;
    case 'z': ++f; len = Length::Size; break;
    case 'j': ++f; len = Length::Max; break;
    case 't': ++f; len = Length::Ptrdiff; break;
    default: break;
  }

  char buf[64];
  char* end = buf + sizeof buf;
  char c = *f++;
  switch (c) {
    case 'd':
    case 'i': {
      if (s.precision >= 0) return nullptr;
      int64_t v = SignedArg(len, ap);
      uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      char sign = v < 0 ? '-' : s.plus ? '+' : s.space ? ' ' : 0;
      char* p = Decimal(mag, end);
      PutPadded(o, s, sign, p, static_cast<size_t>(end - p));
      return f;
    }
    case 'u':
    case 'x':
    case 'X': {
      if (s.precision >= 0 || s.plus || s.space) return nullptr;
      uint64_t v = UnsignedArg(len, ap);
      char* p = c == 'u' ? Decimal(v, end) : Hex(v, end, c == 'X');
      PutPadded(o, s, 0, p, static_cast<size_t>(end - p));
      return f;
    }
    case 'c': {
      if (len != Length::None || s.zero || s.precision >= 0) return nullptr;
      char ch = static_cast<char>(va_arg(ap, int));
      PutPadded(o, s, 0, &ch, 1);
      return f;
    }
    case 's': {
      if (len != Length::None || s.zero) return nullptr;
      const char* str = va_arg(ap, const char*);
      if (!str) return nullptr;  // "(null)" or nothing, depending on the precision
      // Only as many characters as can show (or decide the padding) are looked at.
      size_t bound = std::max(o.Room(), s.width);
      if (s.precision >= 0 && static_cast<size_t>(s.precision) < bound) bound = static_cast<size_t>(s.precision);
      size_t n = 0;
      while (n < bound && str[n]) ++n;
      PutPadded(o, s, 0, str, n);
      return f;
    }
    case 'f':
    case 'F': {
      if (len != Length::None && len != Length::Long) return nullptr;
      double v = va_arg(ap, double);
      int precision = s.precision < 0 ? 6 : s.precision;
      if (!std::isfinite(v) || std::fabs(v) >= kMaxFastFloat || precision > kMaxFloatPrecision) return nullptr;
      // to_chars with a precision rounds exactly as printf does (on the binary value).
      auto r = std::to_chars(buf, end, v, std::chars_format::fixed, precision);
      if (r.ec != std::errc()) return nullptr;
      char* p = buf;
      char sign = s.plus ? '+' : s.space ? ' ' : 0;
      if (*p == '-') {
        sign = '-';
        ++p;
      }
      PutPadded(o, s, sign, p, static_cast<size_t>(r.ptr - p));
      return f;
    }
    case '%':
      if (s.left || s.zero || s.plus || s.space || s.width || s.precision >= 0 || len != Length::None) return nullptr;
      o.Put('%');
      return f;
    default:
      return nullptr;
  }
}

}  // namespace

bool HVFformat::FormatFast(char* out, size_t size, const char* format, va_list& ap, size_t& length) {
  Out o{out, out + size - 1};
  const char* f = format;
  for (;;) {
    f = CopyRun<true>(o, f);
    if (!*f || o.p == o.end) break;  // the end, or the rest is cut anyway
    ++f;
    // The common plain conversions first, without the general parse.
    switch (*f) {
      case 's': {
        const char* str = va_arg(ap, const char*);
        if (!str) return false;
        CopyRun<false>(o, str);
        ++f;
        continue;
      }
      case 'd':
      case 'i': {
        int v = va_arg(ap, int);
        PutPlain(o, v < 0, v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v));
        ++f;
        continue;
      }
      case 'u':
        PutPlain(o, false, va_arg(ap, unsigned));
        ++f;
        continue;
      default:
        f = Conversion(o, f, ap);
        if (!f) return false;
    }
  }
  *o.p = 0;
  length = static_cast<size_t>(o.p - out);
  return true;
}

bool HVFformat::TryFast(char* out, size_t size, const char* format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  size_t length;
  bool ok = FormatFast(out, size, format, ap, length);
  va_end(ap);
  return ok;
}

size_t HVFformat::Format(char* out, size_t size, const char* format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  size_t length;
  bool ok = FormatFast(out, size, format, ap, length);
  va_end(ap);
  return ok ? length : Slow(out, size, format, args);
}

size_t HVFformat::Slow(char* out, size_t size, const char* format, va_list args) {
  int n = std::vsnprintf(out, size, format, args);
  if (n < 0) {
    out[0] = 0;
    return 0;
  }
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}
