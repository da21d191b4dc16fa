// Numeric prefix parsing: a text to a double, blanks inside passed over.
// Fails only by throwing RunError.
#pragma once

#include <string_view>

namespace corvelan {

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

}  // namespace corvelan
