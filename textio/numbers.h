// Number texts: the free format of number items, numeric prefix parsing,
// fixed numeric fields, and the checked real arithmetic of the run.
//
// All of these are pure functions: no I/O, no global state and no heap
// allocation per call. They fail only by throwing RunError.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/text.h"

namespace corvelan {

// A short number text held by value (no allocation); at most 47 bytes.
class NumberText {
 public:
  static constexpr std::size_t kCapacity = 47;
  std::string_view view() const { return std::string_view(bytes_.data(), size_); }
  std::size_t size() const { return size_; }
  void push(char c) { bytes_[size_++] = c; }  // callers stay within kCapacity
  void append(std::string_view s) {
    std::memcpy(bytes_.data() + size_, s.data(), s.size());
    size_ += s.size();
  }
  bool operator==(std::string_view s) const { return view() == s; }

 private:
  std::array<char, kCapacity> bytes_{};
  std::size_t size_ = 0;
};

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

// The number at the start of a text (blanks inside passed over, 0 when
// there is none). "Overflow" for a magnitude of 2^1024 - 2^970 or more,
// "Type mismatch" for a type suffix its value does not fit.
// A radix number (&H, &O, &) keeps the low 32 bits of its digits, a "-"
// after its prefix negates the whole unsigned value, and what follows it is
// not checked as a type suffix.
double parseNumericPrefix(std::string_view text);

// The number in columns first..last of a line (a column range, shorter or
// empty when the line is), as parseNumericPrefix reads it.
double parseColumnRange(std::string_view line, int first, int last);

// A fixed-field format such as "######" or "######.##".
struct FieldFormat {
  int before = 0;      // digit positions before the point
  bool point = false;  // whether the format holds the "."
  int after = 0;       // digit positions after the point
};
// "Illegal function call" for an empty format, one without a field, or a
// field of more than 24 positions.
FieldFormat parseFieldFormat(std::string_view format);

// The bytes of the field for `value`: right-aligned, rounded half up on the
// digit string, "%" in front when it does not fit, the scientific field
// when it is far too wide. A value that is not finite (no figure of the run
// is one) gives "%" and its free-format text. A format outside the limits
// of parseFieldFormat is "Illegal function call".
NumberText fixedFieldText(double value, const FieldFormat& format);

// Nearest 16-bit integer, ties to even; "Overflow" outside -32768..32767.
std::int16_t roundToInt16(double value);

// Exact order, -0 equal to +0; "Overflow" when an operand is not a number.
Ordering compareReals(double a, double b);

// Checked arithmetic of the run: an invalid operation or an overflow is
// "Overflow", a non-zero number divided by zero "Division by zero";
// underflow is silent. Each result is formed with a 64-bit significand and
// then rounded to an 8-byte real (two roundings, to nearest, ties to even);
// a result that is not a number is "Overflow" whatever its operands.
double realAdd(double a, double b);
double realSubtract(double a, double b);
double realMultiply(double a, double b);
double realDivide(double a, double b);
// Integer division, toward zero: a zero divisor is "Division by zero", the
// one quotient no 64-bit integer holds (the lowest divided by -1) "Overflow".
long long integerDivide(long long a, long long b);

}  // namespace corvelan
