// The free format of number items: sixteen decimal digits formed with a
// 64-bit significand, cut to fifteen, then written plain or with a "D"
// exponent.
#include <bit>
#include <cmath>
#include <cstring>

#include "numbers/extended.h"
#include "numbers/freeformat.h"

namespace corvelan {

namespace {

using extended::Extended;
using extended::Wide;

constexpr std::uint64_t kTenTo14 = 100000000000000;
constexpr std::uint64_t kTenTo15 = 1000000000000000;
constexpr std::uint64_t kTenTo16 = 10000000000000000;

// 922 x 2^-64, just under half a unit of the sixteenth decimal place: the
// amount added before the digits are cut.
constexpr std::uint64_t kBias = 922;
// 1 - 922 x 2^-64: a scaled value from here on would give seventeen digits.
constexpr Extended kTooLarge{~std::uint64_t{0} - kBias + 1, -64};

// The sixteen-digit stage as one number: 10^15 <= digits < 10^16 holds
// d1 ... d16, and |x| ~ 0.d1...d16 x 10^exponent.
struct SixteenDigits {
  std::uint64_t digits;
  int exponent;
};

SixteenDigits sixteenDigits(double x) {
  const Extended v = extended::fromDouble(x);
  // Estimate of the decimal exponent from the 80-bit biased exponent and
  // the top 8 bits of the significand, rounded toward minus infinity.
  const std::int64_t biased = v.exponent + 63 + 16383;
  const std::int64_t top = static_cast<std::int64_t>(v.significand >> 56);
  int power =
      static_cast<int>((19728 * biased + 77 * (biased / 256) + 154 * top - 323162868) >> 16);
  Extended f = extended::scaleByPowerOfTen(v, -power);
  if (!extended::lessThan(f, kTooLarge)) {
    f = extended::multiply(f, extended::powerOfTenFactor(1, 0, true));
    ++power;
  }
  // f < 1 as a fixed-point fraction of 128 bits, plus the bias, exactly.
  const int shift = 128 + f.exponent;
  const Wide fraction = shift >= 0 && shift <= 64 ? static_cast<Wide>(f.significand) << shift : 0;
  const Wide bias = static_cast<Wide>(kBias) << 64;
  if (fraction > ~Wide{0} - bias) return {kTenTo15, power + 1};  // the sum reaches 1
  const Wide sum = fraction + bias;
  // The first sixteen decimal places of the sum: floor(sum x 10^16 / 2^128).
  const auto high = static_cast<std::uint64_t>(sum >> 64);
  const auto low = static_cast<std::uint64_t>(sum);
  const Wide lowPart = (static_cast<Wide>(low) * kTenTo16) >> 64;
  const auto digits = static_cast<std::uint64_t>((static_cast<Wide>(high) * kTenTo16 + lowPart) >> 64);
  return {digits, power};
}

}  // namespace

DigitString sixteenDigitStage(double x) {
  DigitString out;
  if (x == 0 || !std::isfinite(x)) return out;
  const SixteenDigits s = sixteenDigits(x);
  std::uint64_t digits = s.digits;
  int count = 16;
  while (count > 1 && digits % 10 == 0) {
    digits /= 10;
    --count;
  }
  for (int i = count - 1; i >= 0; --i) {
    out.digits[i] = static_cast<std::uint8_t>(digits % 10);
    digits /= 10;
  }
  out.count = count;
  out.exponent = s.exponent;
  return out;
}

namespace {

void pushZeros(NumberText& text, int count) {
  for (int i = 0; i < count; ++i) text.push('0');
}

void pushDigits(NumberText& text, const char* digits, int count) {
  text.append(std::string_view(digits, static_cast<std::size_t>(count)));
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The `count` (even) last decimal digits of v, leading zeros included.
void writeDigitPairs(std::uint32_t v, char* out, int count) {
  for (int i = count - 2; i >= 0; i -= 2) {
    std::memcpy(out + i, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
}

// v < 10^15 as exactly 15 digits, in two independent halves.
void writeFifteenDigits(std::uint64_t v, char* out) {
  const auto high = static_cast<std::uint32_t>(v / 100000000);  // 7 digits
  const auto low = static_cast<std::uint32_t>(v % 100000000);   // 8 digits
  out[0] = static_cast<char>('0' + high / 1000000);
  writeDigitPairs(high % 1000000, out + 1, 6);
  writeDigitPairs(low, out + 7, 8);
}

// The text after the sign position of a value that is not finite.
std::string_view notFiniteText(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  constexpr std::uint64_t kQuiet = std::uint64_t{1} << 51;
  const std::uint64_t payload = bits & (kQuiet - 1);
  if ((bits & ((std::uint64_t{1} << 52) - 1)) == 0) return "1.#INF";
  if ((bits & kQuiet) == 0) return "1.#SNAN";
  // The indefinite value is the one quiet not-a-number the hardware makes
  // itself: sign set and no payload. Every other quiet one is QNAN.
  if (std::signbit(x) && payload == 0) return "1.#IND";
  return "1.#QNAN";
}

}  // namespace

NumberText freeFormatText(double x) {
  NumberText text;
  text.push(std::signbit(x) && x != 0 ? '-' : ' ');
  if (!std::isfinite(x)) {
    text.append(notFiniteText(x));
    return text;
  }
  if (x == 0) {
    text.push('0');
    return text;
  }

  // Fifteen-digit stage: the sixteenth digit rounds the fifteenth half up.
  const SixteenDigits s = sixteenDigits(x);
  std::uint64_t value = s.digits / 10 + (s.digits % 10 >= 5 ? 1 : 0);
  int power = s.exponent;
  if (value == kTenTo15) {
    value = kTenTo14;
    ++power;
  }
  char digits[15];
  writeFifteenDigits(value, digits);
  int count = 15;
  while (digits[count - 1] == '0') --count;

  if (power <= 15 && count - power <= 15) {
    if (power <= 0) {
      text.push('.');
      pushZeros(text, -power);
      pushDigits(text, digits, count);
    } else if (power >= count) {
      pushDigits(text, digits, count);
      pushZeros(text, power - count);
    } else {
      pushDigits(text, digits, power);
      text.push('.');
      pushDigits(text, digits + power, count - power);
    }
    return text;
  }

  text.push(digits[0]);
  if (count > 1) {
    text.push('.');
    pushDigits(text, digits + 1, count - 1);
  }
  text.push('D');
  const int shown = power - 1;
  text.push(shown < 0 ? '-' : '+');
  const int magnitude = shown < 0 ? -shown : shown;
  if (magnitude >= 100) text.push(static_cast<char>('0' + magnitude / 100));
  text.push(static_cast<char>('0' + magnitude / 10 % 10));
  text.push(static_cast<char>('0' + magnitude % 10));
  return text;
}

}  // namespace corvelan
