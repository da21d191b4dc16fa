#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "base/failure.h"
#include "numbers/freeformat.h"
#include "numbers/numparse.h"
#include "testsupport/failures.h"

namespace corvelan {
namespace {

// The failure number a parse stops with, 0 when it does not stop.
int failureOf(std::string_view text) {
  return testsupport::failureOf([&] { parseNumericPrefix(text); });
}

std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(NumericPrefix, Values) {
  struct Case { std::string_view text; double want; };
  const Case cases[] = {
      {"   42", 42},
      {"1 2", 12},
      {"12 34  ", 1234},
      {"- 5", -5},
      {"-   5", -5},
      {"+7", 7},
      {"007", 7},
      {"12.50", 12.5},
      {".5", 0.5},
      {"1,5", 1},
      {"1.2.3", 1.2},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"     ", 0},
      {"1e3", 1000},
      {"2D-2", 0.02},
      {"1E", 1},
      {"1EX", 1},
      {"  1 2", 12},
      {"12%", 12},
      // Blanks, tabs, line feeds and carriage returns inside the number.
      {"\t1\n2\r3", 123},
      {"1 . 5 e + 2", 150},
      {"1e-\t2", 0.01},
      {"-.", 0},
      {"+-5", 0},
      {"1.5d1", 15},
      {"12#", 12},
      {"12!", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(parseNumericPrefix(c.text), c.want) << c.text;
  // Zero mantissas are +0 whatever the sign and the exponent.
  for (std::string_view zero : {"-0", "-0.000", "0E99999", "-0e-99999", "-"}) {
    EXPECT_EQ(bitsOf(parseNumericPrefix(zero)), 0u) << zero;
  }
  // A "-" number too small for any real is -0.
  EXPECT_EQ(bitsOf(parseNumericPrefix("-1E-400")), bitsOf(-0.0));
  EXPECT_EQ(parseNumericPrefix("1E-99999"), 0.0);
}

TEST(NumericPrefix, Window) {
  // Columns 30 to 36 of a line holding 12345678 in columns 30 to 37.
  const std::string line = std::string(29, 'x') + "12345678";
  EXPECT_EQ(parseNumericPrefix(std::string_view(line).substr(29, 7)), 1234567);
  // Of a long text, the leading blanks go and then 128 bytes are used.
  EXPECT_EQ(parseNumericPrefix(std::string(300, ' ') + "42"), 42);
  EXPECT_EQ(parseNumericPrefix(std::string(200, '\t') + "1" + std::string(140, '0')), 1e127);
  EXPECT_EQ(parseNumericPrefix("1" + std::string(126, '0')), 1e126);  // 127 bytes: whole
  // The blanks inside the number count towards the 128.
  EXPECT_EQ(parseNumericPrefix("1" + std::string(126, ' ') + "23"), 12);
  // A short text keeps its leading blanks, still passed over.
  EXPECT_EQ(parseNumericPrefix(std::string(120, ' ') + "7"), 7);
}

TEST(NumericPrefix, RadixNumbers) {
  struct Case { std::string_view text; double want; };
  const Case cases[] = {
      {"&HFF", 255},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0},
      {"&17", 15},
      {"&O17", 15},
      {"&o17", 15},
      {"&hff", 255},
      {"&B101", 0},
      {"&", 0},
      {"&H", 0},
      {" \t&H10", 16},
      {"&H 10", 0},   // nothing passed over inside a radix number
      {"&H1 0", 1},
      {"&H-10", -16},
      {"&O+17", 15},
      {"&19", 1},  // 9 is no octal digit
      {"&H-80000000", -2147483648.0},
      // Beyond the range: the low 32 bits of the digits; "-" negates the
      // whole unsigned value.
      {"&H123456789", 0x23456789},
      {"&H-FFFFFFFF", -4294967295.0},
      {"&HFF%", 255},  // a suffix after a radix number is not checked
  };
  for (const Case& c : cases) EXPECT_EQ(parseNumericPrefix(c.text), c.want) << c.text;
}

TEST(NumericPrefix, TypeSuffixes) {
  struct Case { std::string_view text; int failure; };
  const Case cases[] = {
      {"12%", 0},
      {"12 %", 0},
      {"32767%", 0},
      {"-32768%", 0},
      {"32768%", failure::typeMismatch},
      {"12.5%", failure::typeMismatch},
      {"12.%", failure::typeMismatch},
      {"1E2%", failure::typeMismatch},
      {"2147483647&", 0},
      {"-2147483648&", 0},
      {"2147483648&", failure::typeMismatch},
      {"1.0&", failure::typeMismatch},
      {"1.23456@", failure::typeMismatch},
      {"1.23450@", failure::typeMismatch},
      {"1.2345@", 0},
      {"922337203685477@", 0},
      {"922337203685478@", failure::typeMismatch},
      {"-922337203685477.5@", 0},
      {"1D1@", failure::typeMismatch},
      {"12#", 0},
      {"1E400", failure::overflow},
      {"1E32767", failure::overflow},
      {"1.79769313486232D+308", failure::overflow},  // the free format of the largest real
      {"-1E400", failure::overflow},
      {"12$", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf(c.text), c.failure) << c.text;
}

TEST(NumericPrefix, SignificantDigitsAndRange) {
  // Past 19 significant digits the rest is dropped, not rounded.
  EXPECT_EQ(parseNumericPrefix("12345678901234567899"), parseNumericPrefix("12345678901234567890"));
  EXPECT_EQ(parseNumericPrefix("0.000123456789012345678999"), parseNumericPrefix("0.0001234567890123456789"));
  EXPECT_EQ(parseNumericPrefix("9007199254740993"), 9007199254740992.0);  // 2^53 + 1, a tie, to even
  EXPECT_EQ(parseNumericPrefix("9007199254740992"), 9007199254740992.0);
  // Whole numbers up to 2^53 are exact, whatever their length.
  std::mt19937_64 random(53);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t n = random() >> (11 + i % 53);
    ASSERT_EQ(parseNumericPrefix(std::to_string(n)), static_cast<double>(n)) << n;
  }
  EXPECT_EQ(parseNumericPrefix("1.7976931348623157E308"), DBL_MAX);
  EXPECT_EQ(parseNumericPrefix("2.2250738585072014E-308"), DBL_MIN);
  EXPECT_EQ(parseNumericPrefix("4.94065645841247D-324"), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(parseNumericPrefix("1E-320"), 1e-320);
  // Half the smallest subnormal: just above gives it, just below gives 0.
  EXPECT_EQ(parseNumericPrefix("2.4703282292062328E-324"), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(parseNumericPrefix("2.47032822920623E-324"), 0.0);
  // Powers of ten far out of the range of q are held to it.
  EXPECT_EQ(parseNumericPrefix("0.00000000001E-320"), 0.0);
  EXPECT_EQ(parseNumericPrefix("1" + std::string(100, '0') + "E-400"), 1e-300);
}

// The free-format text of a real read back gives the 8-byte real nearest to
// that text, or its neighbour: the 64-bit intermediate may be one unit off.
TEST(NumericPrefix, ReadsBackTheFreeFormat) {
  std::mt19937_64 random(4);
  int notNearest = 0;
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    if (i % 4 == 0) bits &= 0x800FFFFFFFFFFFFF;  // subnormal
    if (i % 4 == 1) bits |= 0x7FE0000000000000;  // huge
    const double x = std::bit_cast<double>(bits);
    if (!std::isfinite(x)) continue;
    std::string t(freeFormatText(x).view());
    if (i % 4 == 1 && std::fabs(x) > 1.797693134862315e308) continue;  // its text overflows
    const double got = parseNumericPrefix(t);
    for (char& c : t) {
      if (c == 'D') c = 'E';
    }
    const double nearest = std::strtod(t.c_str(), nullptr);
    if (got != nearest) {
      ++notNearest;
      ASSERT_TRUE(got == std::nextafter(nearest, 0.0) || got == std::nextafter(nearest, 2 * nearest)) << t;
    }
    ASSERT_LE(std::fabs(got - x), 6e-15 * std::fabs(x) + 2 * std::numeric_limits<double>::denorm_min()) << t;
  }
  EXPECT_LT(notNearest, 500);  // about 1 in 3000
}

}  // namespace
}  // namespace corvelan
