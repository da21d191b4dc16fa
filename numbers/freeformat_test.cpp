#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "numbers/freeformat.h"

namespace corvelan {
namespace {

std::string text(double x) { return std::string(freeFormatText(x).view()); }

std::string digitsOf(const DigitString& s) {
  std::string out;
  for (int i = 0; i < s.count; ++i) out += static_cast<char>('0' + s.digits[i]);
  return out;
}

double bitsToDouble(std::uint64_t bits) { return std::bit_cast<double>(bits); }

TEST(FreeFormat, WorkedNumberItems) {
  struct Case { double value; const char* want; };
  const Case cases[] = {
      {12, " 12"},
      {-3.5, "-3.5"},
      {0.25, " .25"},
      {-0.25, "-.25"},
      {0.0, " 0"},
      {-0.0, " 0"},
      {12.34, " 12.34"},
      {1.0 / 3, " .333333333333333"},
      {2.0 / 3, " .666666666666667"},
      {0.1 + 0.2, " .3"},
      {0.9999999999999999, " 1"},
      {123456789012345.0, " 123456789012345"},
      {1234567890123456.0, " 1.23456789012346D+15"},
      {1e15, " 1D+15"},
      {999999999999999.9, " 1D+15"},
      {0.000000000000001, " .000000000000001"},
      {1.5e-15, " 1.5D-15"},
      {1e100, " 1D+100"},
      {std::numeric_limits<double>::denorm_min(), " 4.94065645841247D-324"},
      {DBL_MAX, " 1.79769313486232D+308"},
      {3784589952053624.5, " 3.78458995205362D+15"},
      // The place of the point and the two forms.
      {100, " 100"},
      {0.001, " .001"},
      {-12.5, "-12.5"},
      {123456789012345.6, " 123456789012346"},
      {12345678901234.56, " 12345678901234.6"},
      {0.1234567890123456, " .123456789012346"},
      {0.01234567890123456, " 1.23456789012346D-02"},
      {1e-16, " 1D-16"},
      {-1e-5, "-.00001"},
      {2.5e-99, " 2.5D-99"},
      {DBL_MIN, " 2.2250738585072D-308"},
      {1e-320, " 9.99988867182683D-321"},
      {-1e300, "-1D+300"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.value), c.want) << c.value;
}

TEST(FreeFormat, ValuesThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { double value; const char* want; };
  const Case cases[] = {
      {inf, " 1.#INF"},
      {-inf, "-1.#INF"},
      {bitsToDouble(0xFFF8000000000000), "-1.#IND"},  // what 0/0 makes
      {bitsToDouble(0x7FF8000000000000), " 1.#QNAN"},
      {bitsToDouble(0xFFF8000000000001), "-1.#QNAN"},
      {bitsToDouble(0x7FFC000000000000), " 1.#QNAN"},
      {bitsToDouble(0x7FF0000000000001), " 1.#SNAN"},
      {bitsToDouble(0xFFF4000000000000), "-1.#SNAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.value), c.want) << std::bit_cast<std::uint64_t>(c.value);
}

TEST(FreeFormat, SixteenDigitStage) {
  struct Case { double value; const char* digits; int exponent; };
  const Case cases[] = {
      // Exactly halfway between two 16-digit neighbours: not raised.
      {3784589952053624.5, "3784589952053624", 16},
      {0.9999999999999999, "9999999999999999", 0},
      {2.675, "2675", 1},
      {1.005, "1005", 1},
      {-12.5, "125", 2},
      {1e15, "1", 16},
      {0.001, "1", -2},
      {std::numeric_limits<double>::denorm_min(), "4940656458412465", -323},
  };
  for (const Case& c : cases) {
    const DigitString s = sixteenDigitStage(c.value);
    EXPECT_EQ(digitsOf(s), c.digits) << c.value;
    EXPECT_EQ(s.exponent, c.exponent) << c.value;
  }
}

// The sixteen digits are those of |x| raised by 922 x 2^-64 of the scaled
// value and cut: the 16th digit goes up when the rest of the exact decimal
// expansion is 0.50018 of a unit or more. Only values within a hair of that
// point depend on the rounding of the products, and are passed over.
void expectSixteenDigitsOf(double x) {
  char exact[64];
  std::snprintf(exact, sizeof exact, "%.30e", x);  // 31 digits, exact enough
  char digits[32] = {exact[0]};
  std::memcpy(digits + 1, exact + 2, 30);
  const int decimalExponent = std::atoi(exact + 33);
  char fraction[20] = {'0', '.'};
  std::memcpy(fraction + 2, digits + 16, 15);
  const double rest = std::strtod(fraction, nullptr);
  const std::string all(digits, 31);
  if (std::fabs(rest - 0.50018) < 0.005) return;
  std::uint64_t want = std::stoull(all.substr(0, 16)) + (rest > 0.50018 ? 1 : 0);
  int wantExponent = decimalExponent + 1;
  if (want == 10000000000000000) {
    want = 1000000000000000;
    ++wantExponent;
  }
  while (want % 10 == 0) want /= 10;
  const DigitString s = sixteenDigitStage(x);
  ASSERT_EQ(digitsOf(s), std::to_string(want)) << exact;
  ASSERT_EQ(s.exponent, wantExponent) << exact;
  ASSERT_NE(s.digits[0], 0) << exact;
}

TEST(FreeFormat, SixteenDigitsInEveryBinadeAndTopByte) {
  // The exponent estimate depends only on the binary exponent and the top
  // 8 bits of the significand: both ends of every such range, normal and
  // subnormal, and a random sample between them.
  for (std::uint64_t field = 1; field <= 2046; ++field) {
    for (std::uint64_t top = 0; top < 128; ++top) {
      const std::uint64_t low = (field << 52) | (top << 45);
      expectSixteenDigitsOf(bitsToDouble(low));
      expectSixteenDigitsOf(bitsToDouble(low | ((std::uint64_t{1} << 45) - 1)));
    }
  }
  for (int lead = 0; lead < 52; ++lead) {
    const std::uint64_t one = std::uint64_t{1} << lead;
    expectSixteenDigitsOf(bitsToDouble(one));
    expectSixteenDigitsOf(bitsToDouble(one | (one - 1)));
    for (int shift = 1; shift <= 7 && shift <= lead; ++shift) {
      expectSixteenDigitsOf(bitsToDouble(one | (one >> shift)));
    }
  }
  std::mt19937_64 random(1);
  for (int i = 0; i < 200000; ++i) {
    const double x = bitsToDouble(random() & 0x7FFFFFFFFFFFFFFF);
    if (std::isfinite(x) && x != 0) expectSixteenDigitsOf(x);
  }
  // Powers of ten, and their neighbours, where the estimate is closest.
  for (int p = -323; p <= 308; ++p) {
    const std::string power = "1e" + std::to_string(p);
    const double x = std::strtod(power.c_str(), nullptr);
    expectSixteenDigitsOf(x);
    expectSixteenDigitsOf(std::nextafter(x, 0.0));
    expectSixteenDigitsOf(std::nextafter(x, DBL_MAX));
  }
}

TEST(FreeFormat, WholeNumbersBelowTenTo15AreWrittenInFull) {
  std::mt19937_64 random(15);
  for (int i = 0; i < 100000; ++i) {
    // Whole numbers of every length from 1 to 15 digits.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::pow(10.0, 1 + i % 15));
    const std::uint64_t n = random() % limit;
    std::string digits = std::to_string(n);
    EXPECT_EQ(text(static_cast<double>(n)), std::string(" ").append(digits));
    digits = std::to_string(n + 1);
    EXPECT_EQ(text(-static_cast<double>(n + 1)), std::string("-").append(digits));
    if (HasFailure()) return;
  }
  EXPECT_EQ(text(999999999999999.0), " 999999999999999");
  EXPECT_EQ(text(1000000000000001.0), " 1D+15");
}

}  // namespace
}  // namespace corvelan
