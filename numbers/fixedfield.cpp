// Fixed numeric fields: a number right-aligned in the digit positions of a
// format such as "######.##", rounded half up on its decimal digits.
#include <algorithm>
#include <cmath>

#include "base/failure.h"
#include "numbers/fixedfield.h"
#include "numbers/freeformat.h"

namespace corvelan {

namespace {

constexpr int kMostPositions = 24;
// Rounding never looks further than the integer part of a field plus its
// decimals: beyond this many places the scientific field is written.
constexpr int kMostPlaces = 64;

// The first `keep` digits of `s` (zeros past its end), a half going up on
// the next digit. True when the carry runs out of the top: `out` then holds
// zeros and the rounded value is 1 followed by them.
bool roundHalfUp(const DigitString& s, int keep, std::uint8_t* out) {
  for (int i = 0; i < keep; ++i) out[i] = i < s.count ? s.digits[i] : 0;
  if (keep >= s.count || s.digits[keep] < 5) return false;
  int i = keep - 1;
  for (; i >= 0 && out[i] == 9; --i) out[i] = 0;
  if (i < 0) return true;
  ++out[i];
  return false;
}

void pushDigits(NumberText& text, const std::uint8_t* digits, int count) {
  for (int i = 0; i < count; ++i) text.push(static_cast<char>('0' + digits[i]));
}

void pushBlanks(NumberText& text, int count) {
  for (int i = 0; i < count; ++i) text.push(' ');
}

// "%", the sign, b = n - 1 digits, the decimals, and a "D" exponent of two
// characters, from the sixteen-digit string rather than the field rounding.
NumberText scientificField(const DigitString& s, bool negative, const FieldFormat& format, int decimals) {
  const int before = format.before - 1;
  const int total = before + decimals;
  std::uint8_t digits[kMostPositions + 1];
  int power = s.exponent;
  const std::uint8_t* kept = digits + 1;
  if (roundHalfUp(s, total, digits + 1)) {
    digits[0] = 1;
    kept = digits;
    ++power;
  }
  NumberText text;
  text.push('%');
  text.push(negative ? '-' : ' ');
  pushDigits(text, kept, before);
  if (format.point) {
    text.push('.');
    pushDigits(text, kept + before, decimals);
  }
  const int shown = power - before;
  text.push('D');
  text.push(shown < 0 ? '-' : '+');
  const int magnitude = shown < 0 ? -shown : shown;
  if (magnitude < 100) {
    text.push(static_cast<char>('0' + magnitude / 10));
  } else {
    text.push('%');
  }
  text.push(static_cast<char>('0' + magnitude % 10));
  return text;
}

}  // namespace

namespace {

bool isUsable(const FieldFormat& f) {
  const int positions = f.before + (f.point ? 1 + f.after : 0);
  return f.before >= 1 && f.after >= 0 && (f.point || f.after == 0) && positions <= kMostPositions;
}

}  // namespace

FieldFormat parseFieldFormat(std::string_view format) {
  FieldFormat f;
  std::size_t at = 0;
  while (at < format.size() && format[at] == '#') ++at;
  f.before = static_cast<int>(at);
  if (at < format.size() && format[at] == '.') {
    f.point = true;
    const std::size_t first = ++at;
    while (at < format.size() && format[at] == '#') ++at;
    f.after = static_cast<int>(at - first);
  }
  if (at != format.size() || !isUsable(f)) raiseFailure(failure::illegalFunctionCall);
  return f;
}

NumberText fixedFieldText(double value, const FieldFormat& format) {
  if (!isUsable(format)) raiseFailure(failure::illegalFunctionCall);
  if (!std::isfinite(value)) {
    // No figure of the run is ever infinite or not a number; such a value
    // is marked as not fitting and shown in free format.
    NumberText text;
    text.push('%');
    text.append(freeFormatText(value).view());
    return text;
  }
  const bool negative = value < 0;
  const int decimals = format.point ? format.after : 0;
  const DigitString s = sixteenDigitStage(value);

  // R x 10^decimals as a digit string without leading zeros (empty for 0).
  std::uint8_t rounded[kMostPlaces + 2];
  const std::uint8_t* digits = rounded + 1;
  int length = 0;
  if (value != 0) {
    const int keep = s.exponent + decimals;
    if (keep > kMostPlaces) return scientificField(s, negative, format, decimals);
    if (keep >= 0) {
      length = keep;
      if (roundHalfUp(s, keep, rounded + 1)) {
        rounded[0] = 1;
        digits = rounded;
        ++length;
      }
    }
  }

  const int integerDigits = std::max(0, length - decimals);
  const int spare = format.before - integerDigits - (negative ? 1 : 0);
  if (spare < -4) return scientificField(s, negative, format, decimals);

  NumberText text;
  if (spare > 0) pushBlanks(text, integerDigits > 0 ? spare : spare - 1);
  if (spare < 0) text.push('%');
  if (negative) text.push('-');
  pushDigits(text, digits, integerDigits);
  if (integerDigits == 0 && spare > 0) text.push('0');
  if (format.point) {
    text.push('.');
    for (int i = length - decimals; i < length; ++i) text.push(i < 0 ? '0' : static_cast<char>('0' + digits[i]));
  }
  return text;
}

}  // namespace corvelan
