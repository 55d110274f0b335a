/*
 * Text helpers: printf-style formatting into a bounded stack buffer, fixed-width decimal
 * formatting, character counting that treats code page 932 double-byte pairs as one character, and
 * a per-thread linear congruential random generator. FormatString and AppendFormat both go through
 * VFormatString, so their results are cut to the capped buffer size minus one.
 */
#include "base/Text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/CodePage.h"

namespace {
thread_local uint32_t t_randomState = 1;
}  // namespace

std::string VFormatString(const char* format, va_list args, size_t bufferSize) {
  char buf[kFormatBufferSize];
  const size_t size = bufferSize < sizeof buf ? bufferSize : sizeof buf;
  if (size == 0) return {};
  const int n = std::vsnprintf(buf, size, format, args);
  if (n < 0) return {};
  // When vsnprintf reports more characters than fit, only the size - 1 characters written before
  // its terminating NUL are kept.
  return std::string(buf, static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1);
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormatString(format, args);
  va_end(args);
  return s;
}

std::string& AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  out += VFormatString(format, args);
  va_end(args);
  return out;
}

int CountDigits(int value) {
  int n = 1;
  // Division truncates toward zero, so a negative value counts its digits without the sign; 10 is
  // the digit count of the largest int.
  while (value / 10 != 0 && n < 10) {
    value /= 10;
    ++n;
  }
  return n;
}

void FormatNumber(std::string& out, int value, int minimumDigits, bool leadingZeros, bool plusSign) {
  int width = CountDigits(value);
  if (minimumDigits <= 0 || minimumDigits < width) minimumDigits = width;
  out.clear();
  bool negative = value < 0;
  // 64 bits so that the smallest int has a magnitude.
  int64_t magnitude = negative ? -static_cast<int64_t>(value) : value;
  // Digits are prepended least significant first. For value 7 with minimumDigits 3, out becomes
  // "007", then "  7" without leading zeros, then "+  7" with plusSign.
  for (int i = 0; i < minimumDigits; ++i) {
    out.insert(out.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  }
  if (!leadingZeros) {
    // The last digit is never blanked, so a zero value keeps one "0".
    for (size_t i = 0; i + 1 < out.size() && out[i] == '0'; ++i) out[i] = ' ';
  }
  if (negative) out.insert(out.begin(), '-');
  if (plusSign && value >= 0) out.insert(out.begin(), '+');
}

int IsDoubleByteChar(const char* text) {
  if (!text || !*text) return 0;
  // The byte after a non-NUL byte can be read: at worst it is the end's NUL.
  return platform::Cp932CharSize(std::string_view(text, 2), 0) == 2 ? 1 : 0;
}

int CountChars(const char* text) {
  int n = 0;
  if (!text) return 0;
  for (const char* p = text; *p;) {
    if (IsDoubleByteChar(p)) {
      p += 2;
      ++n;
    } else {
      // Newlines are stepped over without being counted.
      if (*p != '\n') ++n;
      ++p;
    }
  }
  return n;
}

void SeedRandom(uint32_t seed) { t_randomState = seed; }

uint32_t RandomState() { return t_randomState; }

int RandomRaw() {
  // The state is per thread, so seeding one thread leaves other threads' sequences alone. Bits 16
  // to 30 are returned, giving 0 to 32767.
  t_randomState = t_randomState * 214013u + 2531011u;
  return static_cast<int>((t_randomState >> 16) & 0x7FFF);
}

int Random(int a, int b) {
  if (b < a) std::swap(a, b);
  // The range is computed in 64 bits so that a span from the smallest to the largest int does not
  // overflow.
  int64_t range = static_cast<int64_t>(b) - a + 1;
  return static_cast<int>(a + RandomRaw() % range);
}

const double kSqrt2 = 1.4142135623730951;
const double kSqrt2Inverse = 0.7071067811865476;
