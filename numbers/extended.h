// The 64-bit-significand reals behind the number texts and the checked
// arithmetic: the magnitude a conversion or an operation forms before it is
// stored as an 8-byte real. Done with exact integers so that every machine
// gives the same bits; each step rounds to nearest, ties to even.
#pragma once

#include <cstdint>

namespace corvelan::extended {

using Wide = unsigned __int128;

// A positive magnitude significand x 2^exponent, the significand normalised
// to 2^63 <= significand < 2^64. The exponent range is wide enough for every
// intermediate value of the run, so no step overflows or underflows here.
struct Extended {
  std::uint64_t significand = 0;
  int exponent = 0;
};

// The value (wide + a fraction of one unit, present when `sticky`) x
// 2^exponent rounded to a 64-bit significand. `wide` is nonzero; when it
// has fewer than 64 bits, sticky must be false (the value is then exact).
Extended roundWide(Wide wide, int exponent, bool sticky);

// The exact magnitude of a nonzero finite 8-byte real.
Extended fromDouble(double x);

// The 8-byte real nearest to `v` (ties to even), subnormal or 0 below the
// normal range; infinity when `v` is 2^1024 - 2^970 or more.
double toDouble(Extended v, bool negative);

Extended multiply(Extended a, Extended b);
Extended divide(Extended a, Extended b);
// a + b when `subtract` is false, |a - b| otherwise (a >= b required then);
// an exact zero difference has significand 0.
Extended addMagnitudes(Extended a, Extended b, bool subtract);

// Whether a < b.
bool lessThan(Extended a, Extended b);

// The 64-bit-significand value nearest to 10^(digit x 8^place) when
// `negative` is false, to 10^-(digit x 8^place) when it is true;
// digit 1..7, place 0..2.
Extended powerOfTenFactor(int digit, int place, bool negative);

// v x 10^power the way the conversions scale: one rounded product per
// nonzero octal digit of |power|, lowest digit first. |power| < 512.
Extended scaleByPowerOfTen(Extended v, int power);

}  // namespace corvelan::extended
