#include "numbers/extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace corvelan::extended {
namespace {

// Whole numbers for checking the factors by multiplication, independently
// of the long division that makes them.
struct Big {
  std::vector<std::uint32_t> w{1};  // lowest word first

  // 2m - 1 or 2m + 1.
  static Big oddNeighbour(std::uint64_t m, int side) {
    const Wide v = 2 * static_cast<Wide>(m) + side;
    Big b;
    b.w.clear();
    for (int i = 0; i < 4; ++i) b.w.push_back(static_cast<std::uint32_t>(v >> (32 * i)));
    return b;
  }
  Big& times(std::uint32_t k) {
    std::uint64_t carry = 0;
    for (auto& x : w) {
      const std::uint64_t p = std::uint64_t{x} * k + carry;
      x = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) w.push_back(static_cast<std::uint32_t>(carry));
    return *this;
  }
  Big& shifted(int bits) {
    for (int i = 0; i < bits; ++i) times(2);
    return *this;
  }
  static int compare(Big a, Big b) {
    const std::size_t n = std::max(a.w.size(), b.w.size());
    a.w.resize(n);
    b.w.resize(n);
    for (std::size_t i = n; i-- > 0;) {
      if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    }
    return 0;
  }
};

Big tenTo(int n) {
  Big b;
  for (int i = 0; i < n; ++i) b.times(10);
  return b;
}

// m x 2^e is nearest to 10^n (n > 0) or to 10^-n (n < 0) when it lies
// within half a unit, 2^(e - 1): (2m - 1) x 2^(e - 1) <= 10^n <=
// (2m + 1) x 2^(e - 1), both sides scaled to whole numbers; on a bound m
// must be even.
void expectNearest(Extended f, int n) {
  ASSERT_GE(f.significand, std::uint64_t{1} << 63) << n;
  Big below = Big::oddNeighbour(f.significand, -1);
  Big above = Big::oddNeighbour(f.significand, +1);
  Big middle;
  if (n > 0) {
    middle = tenTo(n);
    const int e = f.exponent - 1;
    if (e >= 0) {
      below.shifted(e);
      above.shifted(e);
    } else {
      middle.shifted(-e);
    }
  } else {
    // Times 10^-n x 2^(1 - e): (2m +- 1) x 10^-n against 2^(1 - e).
    middle.shifted(1 - f.exponent);
    for (int i = 0; i < -n; ++i) {
      below.times(10);
      above.times(10);
    }
  }
  const int lo = Big::compare(below, middle);
  const int hi = Big::compare(middle, above);
  EXPECT_LE(lo, 0) << n;
  EXPECT_LE(hi, 0) << n;
  if (lo == 0 || hi == 0) {
    EXPECT_EQ(f.significand % 2, 0u) << n;
  }
}

TEST(Extended, PowerOfTenFactorsAreNearest) {
  for (int place = 0, scale = 1; place < 3; ++place, scale *= 8) {
    for (int digit = 1; digit <= 7; ++digit) {
      expectNearest(powerOfTenFactor(digit, place, false), digit * scale);
      expectNearest(powerOfTenFactor(digit, place, true), -digit * scale);
    }
  }
  // 10^19 fits 64 bits: exact, with nothing to round.
  EXPECT_EQ(powerOfTenFactor(3, 0, false).significand, 0xFA00000000000000u);
  EXPECT_EQ(powerOfTenFactor(3, 0, false).exponent, -54);
}

// The 80-bit hardware type, where there is one, rounds each operation to a
// 64-bit significand, ties to even, and its store to an 8-byte real rounds
// again: the same results as these integer steps must give.
constexpr bool kHardwareExtended = LDBL_MANT_DIG == 64;

long double asLong(Extended v) { return std::ldexp(static_cast<long double>(v.significand), v.exponent); }

Extended ofLong(long double x) {
  int e = 0;
  const long double frac = std::frexp(x, &e);
  return {static_cast<std::uint64_t>(std::ldexp(frac, 64)), e - 64};
}

void expectSame(Extended got, long double want, const char* what, Extended a, Extended b) {
  const Extended w = ofLong(want);
  EXPECT_TRUE(got.significand == w.significand && got.exponent == w.exponent)
      << what << " of " << std::hex << a.significand << "p" << std::dec << a.exponent << " and " << std::hex
      << b.significand << "p" << std::dec << b.exponent << ": got " << std::hex << got.significand << "p"
      << std::dec << got.exponent << ", want " << std::hex << w.significand << "p" << std::dec << w.exponent;
}

TEST(Extended, OperationsRoundLikeTheHardware) {
  if (!kHardwareExtended) GTEST_SKIP() << "no 80-bit long double on this machine";
  std::mt19937_64 random(20240611);
  auto any = [&] { return Extended{random() | (std::uint64_t{1} << 63), static_cast<int>(random() % 200) - 100}; };
  for (int i = 0; i < 200000; ++i) {
    Extended a = any(), b = any();
    if (i % 4 == 1) {
      // Exact ties: 3 x 2^62 times 2q, 3q odd and at least 2^64, leaves
      // exactly half a unit.
      a.significand = std::uint64_t{3} << 62;
      b.significand = (random() % (std::uint64_t{1} << 61) + (std::uint64_t{6} << 60)) | 1;
      b.significand <<= 1;
    }
    if (i % 4 == 2) b.exponent = a.exponent - static_cast<int>(random() % 140);  // close magnitudes, long shifts
    if (i % 4 == 3) b = {a.significand - (random() % 4096), a.exponent};          // cancellation
    expectSame(multiply(a, b), asLong(a) * asLong(b), "product", a, b);
    expectSame(divide(a, b), asLong(a) / asLong(b), "quotient", a, b);
    expectSame(addMagnitudes(a, b, false), asLong(a) + asLong(b), "sum", a, b);
    if (!lessThan(a, b) && asLong(a) != asLong(b)) {
      expectSame(addMagnitudes(a, b, true), asLong(a) - asLong(b), "difference", a, b);
    }
    if (HasFailure()) return;
  }
}

TEST(Extended, StoringAsDoubleRoundsLikeTheHardware) {
  if (!kHardwareExtended) GTEST_SKIP() << "no 80-bit long double on this machine";
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    Extended v{random() | (std::uint64_t{1} << 63), 0};
    // Around the normal range's bottom and the subnormal ones, then anywhere.
    v.exponent = i % 2 == 0 ? -1140 + static_cast<int>(random() % 90) : static_cast<int>(random() % 2200) - 1150;
    if (i % 8 == 0) v.significand &= ~std::uint64_t{0} << (random() % 64);  // ties and exact values
    if (i % 8 == 4) v.significand |= (std::uint64_t{1} << (random() % 64)) - 1;
    const double want = static_cast<double>(asLong(v));
    const double got = toDouble(v, i % 3 == 0);
    const double wantSigned = i % 3 == 0 ? -want : want;
    EXPECT_EQ(std::memcmp(&got, &wantSigned, sizeof got), 0) << std::hex << v.significand << "p" << std::dec << v.exponent;
    if (HasFailure()) return;
  }
}

TEST(Extended, StoringAsDoubleLimits) {
  // 2^1024 - 2^970 is where rounding reaches infinity; one unit less does not.
  const Extended threshold{0xFFFFFFFFFFFFFC00u, 1024 - 64};
  EXPECT_TRUE(std::isinf(toDouble(threshold, false)));
  EXPECT_EQ(toDouble({threshold.significand - 1, threshold.exponent}, false), DBL_MAX);
  // Half the smallest subnormal goes to even 0; anything above it does not.
  EXPECT_EQ(toDouble({std::uint64_t{1} << 63, -1075 - 63}, false), 0.0);
  EXPECT_EQ(toDouble({(std::uint64_t{1} << 63) + 1, -1075 - 63}, false), std::ldexp(1.0, -1074));
  EXPECT_EQ(toDouble({~std::uint64_t{0}, -1076 - 63}, false), 0.0);
  // A subnormal that rounds up into the smallest normal number.
  EXPECT_EQ(toDouble({~std::uint64_t{0}, -1022 - 64}, false), DBL_MIN);
  EXPECT_TRUE(std::signbit(toDouble({std::uint64_t{1} << 63, -1200}, true)));
  // Doubles convert exactly, subnormals included.
  for (double x : {1.0, 0.1, DBL_MAX, DBL_MIN, std::ldexp(1.0, -1074), 3 * std::ldexp(1.0, -1070)}) {
    EXPECT_EQ(toDouble(fromDouble(x), false), x);
  }
}

}  // namespace
}  // namespace corvelan::extended
