// The checked real arithmetic of the run. Each result is formed with a
// 64-bit significand and then stored as an 8-byte real, so it is rounded
// twice, as the run's floating-point settings do; an invalid operation or
// an overflow stops the run, an underflow does not.
#include <cmath>
#include <limits>

#include "base/failure.h"
#include "numbers/extended.h"
#include "numbers/realmath.h"

namespace corvelan {

namespace {

using extended::Extended;

// A result of operands that are zero, infinite or not a number is exact in
// any precision; not a number stops the run.
double checkedSpecial(double result) {
  if (std::isnan(result)) raiseFailure(failure::overflow);
  return result;
}

bool isOrdinary(double x) { return std::isfinite(x) && x != 0; }

double stored(Extended magnitude, bool negative) {
  const double result = extended::toDouble(magnitude, negative);
  if (std::isinf(result)) raiseFailure(failure::overflow);
  return result;
}

}  // namespace

double realAdd(double a, double b) {
  if (!isOrdinary(a) || !isOrdinary(b)) return checkedSpecial(a + b);
  Extended x = extended::fromDouble(a);
  Extended y = extended::fromDouble(b);
  bool negative = std::signbit(a);
  if (std::signbit(a) == std::signbit(b)) return stored(extended::addMagnitudes(x, y, false), negative);
  if (extended::lessThan(x, y)) {
    std::swap(x, y);
    negative = !negative;
  }
  const Extended difference = extended::addMagnitudes(x, y, true);
  if (difference.significand == 0) return 0.0;  // an exact cancellation is +0
  return stored(difference, negative);
}

double realDivide(double a, double b) {
  if (b == 0) {
    // 0 / 0 is an invalid operation, which decides over division by zero.
    if (a == 0 || std::isnan(a)) raiseFailure(failure::overflow);
    raiseFailure(failure::divisionByZero);
  }
  if (!isOrdinary(a) || !isOrdinary(b)) return checkedSpecial(a / b);
  return stored(extended::divide(extended::fromDouble(a), extended::fromDouble(b)),
                std::signbit(a) != std::signbit(b));
}

std::int16_t roundToInt16(double value) {
  if (!(value > -32769.0 && value < 32768.0)) raiseFailure(failure::overflow);
  double whole = std::floor(value);
  const double rest = value - whole;  // exact in this range
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  if (whole < -32768.0 || whole > 32767.0) raiseFailure(failure::overflow);
  return static_cast<std::int16_t>(whole);
}

Ordering compareReals(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) raiseFailure(failure::overflow);
  if (a < b) return Ordering::less;
  if (a > b) return Ordering::greater;
  return Ordering::equal;
}

}  // namespace corvelan
