#include "numbers/extended.h"

#include <array>
#include <bit>

namespace corvelan::extended {

namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

constexpr int bitLength(Wide w) {
  const auto high = static_cast<std::uint64_t>(w >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(w));
}

// A nonnegative whole number of up to 26 x 64 bits, enough for 10^448 and
// twice it: only what the power-of-ten factors need, at compile time.
struct Whole {
  static constexpr int kWords = 26;
  std::array<std::uint64_t, kWords> word{};  // lowest word first

  constexpr int bitLength() const {
    for (int i = kWords - 1; i >= 0; --i) {
      if (word[i] != 0) return 64 * i + 64 - std::countl_zero(word[i]);
    }
    return 0;
  }
  constexpr bool bit(int i) const { return i >= 0 && ((word[i / 64] >> (i % 64)) & 1) != 0; }
  constexpr bool anyBitBelow(int i) const {
    if (i <= 0) return false;
    for (int j = 0; j < i / 64; ++j) {
      if (word[j] != 0) return true;
    }
    return i % 64 != 0 && (word[i / 64] & ((std::uint64_t{1} << (i % 64)) - 1)) != 0;
  }
  constexpr void setBit(int i) { word[i / 64] |= std::uint64_t{1} << (i % 64); }
  // The arithmetic below touches only the lowest `words` words: the callers
  // know how far their numbers reach, which keeps constant evaluation cheap.
  constexpr void multiplyBy(std::uint64_t k, int words = kWords) {
    Wide carry = 0;
    for (int i = 0; i < words; ++i) {
      const Wide p = static_cast<Wide>(word[i]) * k + carry;
      word[i] = static_cast<std::uint64_t>(p);
      carry = p >> 64;
    }
  }
  constexpr void doubleIt(int words = kWords) {
    std::uint64_t carry = 0;
    for (int i = 0; i < words; ++i) {
      const std::uint64_t next = word[i] >> 63;
      word[i] = (word[i] << 1) | carry;
      carry = next;
    }
  }
  constexpr bool lessThan(const Whole& o, int words = kWords) const {
    for (int i = words - 1; i >= 0; --i) {
      if (word[i] != o.word[i]) return word[i] < o.word[i];
    }
    return false;
  }
  constexpr void subtract(const Whole& o, int words = kWords) {
    std::uint64_t borrow = 0;
    for (int i = 0; i < words; ++i) {
      const std::uint64_t a = word[i];
      const std::uint64_t b = o.word[i];
      word[i] = a - b - borrow;
      borrow = (a < b || (a == b && borrow != 0)) ? 1 : 0;
    }
  }
};

// 10^n by factors of 10^19, the largest power of ten in 64 bits, so that
// the table below stays well inside a compiler's budget for constant
// evaluation.
constexpr Whole powerOfTen(int n) {
  constexpr std::uint64_t kTenToThe19 = 10'000'000'000'000'000'000u;
  Whole w;
  w.word[0] = 1;
  int words = 1;  // 10^19 < 2^64: each factor adds at most one word
  for (; n >= 19; n -= 19) w.multiplyBy(kTenToThe19, ++words);
  std::uint64_t rest = 1;
  for (; n > 0; --n) rest *= 10;
  w.multiplyBy(rest, words + 1);
  return w;
}

// Rounds the 64-bit significand up when the rest calls for it.
constexpr Extended roundedUp(Extended v, bool up) {
  if (!up) return v;
  if (++v.significand == 0) return {kTopBit, v.exponent + 1};
  return v;
}

// 10^n with a 64-bit significand: its top 64 bits, rounded by the rest.
constexpr Extended nearestPowerOfTen(int n) {
  const Whole w = powerOfTen(n);
  const int length = w.bitLength();
  const int low = length - 64;
  std::uint64_t top = 0;
  for (int i = 0; i < 64; ++i) top = (top << 1) | (w.bit(low + 63 - i) ? 1 : 0);
  const bool guard = w.bit(low - 1);
  const bool rest = w.anyBitBelow(low - 1);
  return roundedUp({top, low}, guard && (rest || (top & 1) != 0));
}

// 10^-n with a 64-bit significand: floor(2^(L + 63) / 10^n), L the bit
// length of 10^n, by long division, rounded by the remainder.
constexpr Extended nearestPowerOfTenInverse(int n) {
  const Whole divisor = powerOfTen(n);
  const int length = divisor.bitLength();
  // The dividend 2^(L + 63) down to its bit 65 leaves 2^(L - 2) < 10^n as
  // the remainder and no quotient bit yet; 65 bits remain to divide.
  // The remainder stays below twice the divisor: L + 1 bits.
  const int words = length / 64 + 1;
  Whole remainder;
  remainder.setBit(length - 2);
  std::uint64_t quotient = 0;
  for (int i = 0; i < 65; ++i) {
    remainder.doubleIt(words);
    quotient <<= 1;
    if (!remainder.lessThan(divisor, words)) {
      remainder.subtract(divisor, words);
      quotient |= 1;
    }
  }
  Whole twice = remainder;
  twice.doubleIt(words);
  const bool above = divisor.lessThan(twice, words);
  const bool half = !above && !twice.lessThan(divisor, words);
  return roundedUp({quotient, -(length + 63)}, above || (half && (quotient & 1) != 0));
}

struct FactorTable {
  Extended up[3][7];    // 10^(d x 8^k)
  Extended down[3][7];  // 10^-(d x 8^k)
};

constexpr FactorTable makeFactorTable() {
  FactorTable t{};
  int place = 1;
  for (int k = 0; k < 3; ++k, place *= 8) {
    for (int d = 1; d <= 7; ++d) {
      t.up[k][d - 1] = nearestPowerOfTen(d * place);
      t.down[k][d - 1] = nearestPowerOfTenInverse(d * place);
    }
  }
  return t;
}

constexpr FactorTable kFactors = makeFactorTable();

static_assert(kFactors.up[0][0].significand == 0xA000000000000000 && kFactors.up[0][0].exponent == -60);
static_assert(kFactors.down[0][0].significand == 0xCCCCCCCCCCCCCCCD && kFactors.down[0][0].exponent == -67);

}  // namespace

Extended roundWide(Wide wide, int exponent, bool sticky) {
  const int top = bitLength(wide) - 1;
  if (top <= 63) {
    const int shift = 63 - top;
    return {static_cast<std::uint64_t>(wide) << shift, exponent - shift};
  }
  const int shift = top - 63;  // 1..64
  const auto significand = static_cast<std::uint64_t>(wide >> shift);
  const Wide rest = wide & ((Wide{1} << shift) - 1);
  const Wide half = Wide{1} << (shift - 1);
  const bool up = rest > half || (rest == half && (sticky || (significand & 1) != 0));
  return roundedUp({significand, exponent + shift}, up);
}

Extended fromDouble(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0) {
    const int shift = std::countl_zero(fraction);
    return {fraction << shift, -1074 - shift};
  }
  return {(fraction | (std::uint64_t{1} << 52)) << 11, field - 1075 - 11};
}

double toDouble(Extended v, bool negative) {
  const std::uint64_t sign = negative ? kTopBit : 0;
  const int power = v.exponent + 63;  // v lies in [2^power, 2^(power + 1))
  std::uint64_t bits = 0;
  if (power > 1023) {
    bits = std::uint64_t{0x7FF} << 52;
  } else if (power >= -1022) {
    std::uint64_t kept = v.significand >> 11;
    const std::uint64_t rest = v.significand & 0x7FF;
    kept += (rest > 0x400 || (rest == 0x400 && (kept & 1) != 0)) ? 1 : 0;
    int field = power + 1023;
    if (kept == (std::uint64_t{1} << 53)) {
      kept >>= 1;
      ++field;
    }
    bits = field > 2046 ? std::uint64_t{0x7FF} << 52
                        : (static_cast<std::uint64_t>(field) << 52) | (kept & ((std::uint64_t{1} << 52) - 1));
  } else {
    // Below the normal range: whole units of 2^-1074. A carry into bit 52
    // gives the smallest normal number, which has exactly these bits.
    const int shift = -v.exponent - 1074;  // at least 12
    if (shift <= 64) {
      const Wide wide = v.significand;
      const auto kept = static_cast<std::uint64_t>(wide >> shift);
      const Wide rest = wide & ((Wide{1} << shift) - 1);
      const Wide half = Wide{1} << (shift - 1);
      bits = kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
    }
  }
  return std::bit_cast<double>(bits | sign);
}

Extended multiply(Extended a, Extended b) {
  // Two normalised significands give 127 or 128 bits: 63 or 64 to drop.
  // Without branches on the product, which is as good as random.
  const Wide product = static_cast<Wide>(a.significand) * b.significand;
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const auto low = static_cast<std::uint64_t>(product);
  const auto wide = static_cast<unsigned>(high >> 63);  // 1 for 128 bits
  const std::uint64_t significand = (high << (1 - wide)) | ((low >> 63) & (1 - wide));
  const std::uint64_t rest = low & (~kTopBit | (std::uint64_t{wide} << 63));
  const std::uint64_t half = kTopBit >> (1 - wide);
  const bool up = (rest > half) | ((rest == half) & ((significand & 1) != 0));
  return roundedUp({significand, a.exponent + b.exponent + 63 + static_cast<int>(wide)}, up);
}

Extended divide(Extended a, Extended b) {
  // Two steps of 64 quotient bits: a x 2^63 / b has 63 or 64 bits, the
  // remainder gives 64 more, and what is left over is the sticky part.
  const Wide numerator = static_cast<Wide>(a.significand) << 63;
  const auto high = static_cast<std::uint64_t>(numerator / b.significand);
  const auto remainder = static_cast<std::uint64_t>(numerator % b.significand);
  const Wide next = static_cast<Wide>(remainder) << 64;
  const auto low = static_cast<std::uint64_t>(next / b.significand);
  const bool sticky = next % b.significand != 0;
  return roundWide((static_cast<Wide>(high) << 64) | low, a.exponent - b.exponent - 127, sticky);
}

Extended addMagnitudes(Extended a, Extended b, bool subtract) {
  if (!subtract && lessThan(a, b)) std::swap(a, b);
  // a at bits 63..126 leaves one bit of headroom for the carry and 63
  // guard bits below it; what is shifted out of b is the sticky part.
  const Wide x = static_cast<Wide>(a.significand) << 63;
  const int distance = a.exponent - b.exponent;
  Wide y = 0;
  bool sticky = true;
  if (distance < 127) {
    const Wide shifted = static_cast<Wide>(b.significand) << 63;
    y = shifted >> distance;
    sticky = distance > 0 && (shifted & ((Wide{1} << distance) - 1)) != 0;
  }
  if (!subtract) return roundWide(x + y, a.exponent - 63, sticky);
  // With a sticky part the exact difference lies strictly between
  // x - y - 1 and x - y.
  const Wide difference = x - y - (sticky ? 1 : 0);
  if (difference == 0) return {0, 0};
  return roundWide(difference, a.exponent - 63, sticky);
}

bool lessThan(Extended a, Extended b) {
  return a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand);
}

Extended powerOfTenFactor(int digit, int place, bool negative) {
  return negative ? kFactors.down[place][digit - 1] : kFactors.up[place][digit - 1];
}

Extended scaleByPowerOfTen(Extended v, int power) {
  const bool negative = power < 0;
  const int magnitude = negative ? -power : power;
  for (int place = 0; place < 3; ++place) {
    const int digit = (magnitude >> (3 * place)) & 7;
    if (digit != 0) v = multiply(v, powerOfTenFactor(digit, place, negative));
  }
  return v;
}

}  // namespace corvelan::extended
