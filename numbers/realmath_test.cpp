/*
 * Checks the exact results of the checked real arithmetic, first on chosen edge cases and then on
 * random operands against the processor's own extended format. Operations that may stop the run
 * are handed as callables to failureOf, whose result is compared with a failure code, 0 standing
 * for one that completes. The tests are independent and share only the constants and the bit view
 * below.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "base/failure.h"
#include "numbers/realmath.h"
#include "testsupport/failures.h"

namespace corvelan {
namespace {

// Equality on doubles takes -0 and +0 as the same, so a test that cares about the sign of zero
// compares bit patterns.
std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

TEST(RealMath, Failures) {
  struct Case { const char* what; std::function<void()> op; int failure; };
  const Case cases[] = {
      {"0/0", [] { realDivide(0, 0); }, failure::overflow},
      {"-0/0", [] { realDivide(-0.0, 0); }, failure::overflow},
      {"1/0", [] { realDivide(1, 0); }, failure::divisionByZero},
      {"-1/-0", [] { realDivide(-1, -0.0); }, failure::divisionByZero},
      {"tiny/0", [] { realDivide(kTiny, 0); }, failure::divisionByZero},
      {"max+max", [] { realAdd(DBL_MAX, DBL_MAX); }, failure::overflow},
      {"-max-max", [] { realAdd(-DBL_MAX, -DBL_MAX); }, failure::overflow},
      {"max/0.5", [] { realDivide(DBL_MAX, 0.5); }, failure::overflow},
      {"inf-inf", [] { realAdd(kInf, -kInf); }, failure::overflow},
      {"inf/inf", [] { realDivide(kInf, kInf); }, failure::overflow},
      {"nan+1", [] { realAdd(kNaN, 1); }, failure::overflow},
      {"compare nan", [] { compareReals(kNaN, 1); }, failure::overflow},
      {"compare to nan", [] { compareReals(1, kNaN); }, failure::overflow},
      // Sums that round to the largest real are no overflow.
      {"max+ulp/2", [] { realAdd(DBL_MAX, std::ldexp(1.0, 969)); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(testsupport::failureOf(c.op), c.failure) << c.what;
  // The table shows only that this sum does not fail. Its value is fixed here: less than half the
  // gap between neighbouring reals is added, so the sum falls back to DBL_MAX.
  EXPECT_EQ(realAdd(DBL_MAX, std::ldexp(1.0, 969)), DBL_MAX);
}

TEST(RealMath, UnderflowIsSilent) {
  EXPECT_EQ(realDivide(1e-320, 1e10), 0.0);
  EXPECT_EQ(realAdd(1e-320, 1e-320), 2e-320);
  EXPECT_EQ(realAdd(DBL_MIN, -std::nextafter(DBL_MIN, 0.0)), kTiny);
  EXPECT_EQ(realDivide(kTiny, 2), 0.0);                 // a tie, to even 0
  EXPECT_EQ(realDivide(3 * kTiny, 2), 2 * kTiny);       // a tie, to even 2
}

TEST(RealMath, SignsOfZeroAndSpecialOperands) {
  EXPECT_EQ(bitsOf(realAdd(-0.0, -0.0)), bitsOf(-0.0));
  EXPECT_EQ(bitsOf(realAdd(-0.0, 0.0)), 0u);
  EXPECT_EQ(bitsOf(realAdd(1.5, -1.5)), 0u);
  // With equal magnitudes realAdd does not swap and still holds the negative sign of -2.0; its
  // early return for a zero significand is what gives +0.
  EXPECT_EQ(bitsOf(realAdd(-2.0, 2.0)), 0u);
  EXPECT_EQ(bitsOf(realAdd(-0.0, -0.0)), bitsOf(-0.0));
  EXPECT_EQ(bitsOf(realDivide(0, -5)), bitsOf(-0.0));
  EXPECT_EQ(realAdd(kInf, 1), kInf);
  EXPECT_EQ(realDivide(1, kInf), 0.0);
  EXPECT_EQ(realAdd(0, 12.5), 12.5);
}

TEST(RealMath, ResultsAreRoundedTwice) {
  // 1 + 2^-53 + 2^-80: nearest to 1 + 2^-52 in one rounding, but the
  // 64-bit significand drops 2^-80 first and the tie then goes to even 1.
  const double b = std::ldexp(1.0, -53) + std::ldexp(1.0, -80);
  EXPECT_EQ(realAdd(1.0, b), 1.0);
  // Averages as the partner table forms them.
  EXPECT_EQ(realDivide(realAdd(realAdd(12.5, 7.25), 3.1), 3), (12.5 + 7.25 + 3.1) / 3);
}

// Where the hardware has an 80-bit type, its operations are formed with a
// 64-bit significand and rounded again when stored: the same results.
TEST(RealMath, SameResultsAsTheHardwareExtendedFormat) {
  if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "no 80-bit long double on this machine";
  std::mt19937_64 random(99);
  auto any = [&](int kind) {
    std::uint64_t bits = random();
    // The mask keeps the sign and the 52 fraction bits and clears the exponent; kinds 2 and 3 then
    // set an exponent field of 1023 to 1062 or 1 to 60. Kind 0 keeps all 64 random bits, so it can
    // be infinite or not a number.
    if (kind == 1) bits &= 0x800FFFFFFFFFFFFF;                                    // subnormal
    if (kind == 2) bits = (bits & 0x800FFFFFFFFFFFFF) | (std::uint64_t{1023 + (random() % 40)} << 52);  // near 1
    if (kind == 3) bits = (bits & 0x800FFFFFFFFFFFFF) | (std::uint64_t{1 + (random() % 60)} << 52);     // near the bottom
    return std::bit_cast<double>(bits);
  };
  for (int i = 0; i < 400000; ++i) {
    // Sixteen successive values of i pair each kind of a with each kind of b: i = 6 gives kind 2
    // with kind 1.
    const double a = any(i % 4);
    double b = any((i / 4) % 4);
    if (i % 7 == 0) b = std::bit_cast<double>(bitsOf(a) ^ (random() % 4096) ^ 0x8000000000000000);  // cancellation
    if (!std::isfinite(a) || !std::isfinite(b)) continue;
    const long double la = a, lb = b;
    auto check = [&](const char* what, auto op, long double exact) {
      // The long double already holds the first rounding, to 64 bits; this cast makes the second.
      const double want = static_cast<double>(exact);
      if (std::isinf(want) || std::isnan(want)) {
        EXPECT_NE(testsupport::failureOf([&] { op(); }), 0) << what << " " << a << " " << b;
      } else {
        EXPECT_EQ(bitsOf(op()), bitsOf(want)) << what << " " << std::hexfloat << a << " " << b;
      }
    };
    check("sum", [&] { return realAdd(a, b); }, la + lb);
    check("difference", [&] { return realAdd(a, -b); }, la - lb);
    if (b != 0) check("quotient", [&] { return realDivide(a, b); }, la / lb);
    if (HasFailure()) return;
  }
}

TEST(RealMath, RoundToInt16) {
  struct Case { double value; int want; };
  // -32768.5 shows why roundToInt16 first admits values below -32768: floor gives -32769 with rest
  // 0.5, and as that is odd the tie moves up to -32768, which fits.
  const Case cases[] = {{7, 7}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {-0.5, 0}, {1.5, 2},
                        {2.4999999999999996, 2}, {-32768.5, -32768}, {32767.4, 32767}, {-32768, -32768}, {32767, 32767}};
  for (const Case& c : cases) EXPECT_EQ(roundToInt16(c.value), c.want) << c.value;
  // 32767.5 passes the first range check but ties up to 32768, so only the second check stops it.
  // Not a number fails the first check because that is written as a negated comparison.
  for (double bad : {32767.5, 32768.0, -32768.50000000001, -32769.0, 1e300, -kInf, kNaN}) {
    EXPECT_EQ(testsupport::failureOf([&] { roundToInt16(bad); }), failure::overflow) << bad;
  }
}

TEST(RealMath, CompareReals) {
  EXPECT_EQ(compareReals(-0.0, 0.0), Ordering::equal);
  EXPECT_EQ(compareReals(1, std::nextafter(1.0, 2.0)), Ordering::less);
  EXPECT_EQ(compareReals(kTiny, 0), Ordering::greater);
  EXPECT_EQ(compareReals(-kInf, -DBL_MAX), Ordering::less);
  EXPECT_EQ(compareReals(3, 3), Ordering::equal);
}

}  // namespace
}  // namespace corvelan
