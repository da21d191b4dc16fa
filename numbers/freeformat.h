// The free format of number items: the sixteen-digit stage of a value and
// its text. Pure functions: no I/O, no global state, no allocation.
#pragma once

#include <array>
#include <cstdint>

#include "numbers/numbertext.h"

namespace corvelan {

// The sixteen-digit stage of a nonzero finite value: |x| ~ 0.d1...dk x 10^P,
// 1 <= k <= 16, d1 never 0, no trailing zero. digits[i] holds 0..9.
// Zero and values that are not finite have no digits: count 0.
struct DigitString {
  std::array<std::uint8_t, 16> digits{};
  int count = 0;
  int exponent = 0;  // P: the number of digits before the decimal point
};
DigitString sixteenDigitStage(double x);

// Free-format text of an 8-byte real: the sign position ("-" or a blank) and
// the digits, without the blank that a number item appends.
// 12 -> " 12", -0.25 -> "-.25", 1e15 -> " 1D+15". A value that is not
// finite is "1.#INF", "1.#SNAN" (quiet bit clear), "1.#IND" (the quiet one
// with sign set and no payload, the one the hardware makes) or "1.#QNAN"
// (every other quiet one), after the sign position.
NumberText freeFormatText(double x);

}  // namespace corvelan
