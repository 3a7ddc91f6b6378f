#pragma once
// printf-style formatting for log lines without the cost of vsnprintf in the common case,
// and the program's one hexadecimal-digit reader.
// Format() handles the conversions log lines use - %d %i %u %x %X %c %s %f %F %% with the
// flags '-' '0' '+' ' ', a width, a precision for %s and %f, and the lengths hh h l ll z
// j t - and gives exactly the text vsnprintf would; any other format (%p, %e, %g, '#',
// '*', positional arguments, an integer precision, a null %s, a non-finite or huge
// double) is handed to vsnprintf whole. Never allocates.
#include <cstdarg>
#include <cstddef>

class HVFformat {
 public:
  // Formats into `out` (`size` bytes, size >= 1), cutting the text at size - 1 characters
  // and always terminating it. Returns the number of characters stored.
  static size_t Format(char* out, size_t size, const char* format, va_list args);
  // The fast path alone: false (and `out` unspecified) when the format needs vsnprintf.
  // `args` is not consumed (a copy is read).
  static bool TryFast(char* out, size_t size, const char* format, va_list args);
  // The fast path reading `ap` itself (partly consumed on false; the caller starts a fresh
  // list for Slow). `length` receives the number of characters stored.
  static bool FormatFast(char* out, size_t size, const char* format, va_list& ap, size_t& length);
  // vsnprintf, with the result as Format's.
  static size_t Slow(char* out, size_t size, const char* format, va_list args);

  // The value of one hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
  static constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
};
