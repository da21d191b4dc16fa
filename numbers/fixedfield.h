// Fixed numeric fields such as "######.##". Fails only by throwing RunError.
#pragma once

#include <string_view>

#include "numbers/numbertext.h"

namespace corvelan {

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

}  // namespace corvelan
