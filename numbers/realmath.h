// The checked real arithmetic of the run. Fails only by throwing RunError.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace corvelan {

// Nearest 16-bit integer, ties to even; "Overflow" outside -32768..32767.
std::int16_t roundToInt16(double value);

// Exact order, -0 equal to +0; "Overflow" when an operand is not a number.
Ordering compareReals(double a, double b);

// Checked arithmetic of the run: an invalid operation or an overflow is
// "Overflow", a non-zero number divided by zero "Division by zero";
// underflow is silent. Each result is formed with a 64-bit significand and
// then rounded to an 8-byte real (two roundings, to nearest, ties to even);
// a result that is not a number is "Overflow" whatever its operands.
// The run adds (the partner figures and the totals) and divides (the
// average rate); it neither subtracts nor multiplies.
double realAdd(double a, double b);
double realDivide(double a, double b);

}  // namespace corvelan
