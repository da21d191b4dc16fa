// Fuzzes parseNumericPrefix: any bytes. The only failures are "Overflow"
// and "Type mismatch", and the value is always finite. A plain decimal text
// of at most 19 significant digits (sign, digits, point, exponent, nothing
// else) gives the nearest 8-byte real or one of its neighbours.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "fuzz/harness.h"
#include "numbers/numparse.h"

using namespace corvelan;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits from the first nonzero one, when `text` is a plain decimal
// number as strtod reads it: [sign] digits [. digits] [E|e [sign] digits].
// -1 when it is not one.
int significantDigits(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  int significant = 0;
  bool nonzero = false;
  bool point = false;
  bool any = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
      continue;
    }
    if (!isDigit(text[i])) break;
    any = true;
    nonzero = nonzero || text[i] != '0';
    if (nonzero) ++significant;
  }
  if (!any) return -1;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digits = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    // strtod needs a digit after the letter; long exponents are left out.
    if (i == digits || i - digits > 4) return -1;
  }
  return i == text.size() ? significant : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytesOf(data, size);
  double value = 0;
  int failed = 0;
  try {
    value = parseNumericPrefix(text);
  } catch (const RunError& e) {
    failed = e.failure().number;
    FUZZ_CHECK(e.failure().kind == FailureKind::numbered);
    FUZZ_CHECK(failed == failure::overflow || failed == failure::typeMismatch);
  }
  FUZZ_CHECK(std::isfinite(value));

  const int significant = significantDigits(text);
  if (significant < 0 || significant > 19 || text.size() >= 128) return 0;
  const std::string terminated(text);
  const double nearest = std::strtod(terminated.c_str(), nullptr);
  if (std::isinf(nearest)) {
    FUZZ_CHECK(failed == failure::overflow);
    return 0;
  }
  const double largest = std::numeric_limits<double>::max();
  // Just below the top of the range the 64-bit intermediate may round over it.
  if (failed == failure::overflow) {
    FUZZ_CHECK(std::fabs(nearest) == largest);
    return 0;
  }
  FUZZ_CHECK(failed == 0);
  const double magnitude = std::fabs(nearest);
  FUZZ_CHECK(std::fabs(value) == magnitude || std::fabs(value) == std::nextafter(magnitude, 0.0) ||
             std::fabs(value) == std::nextafter(magnitude, largest));
  FUZZ_CHECK(value == 0 || std::signbit(value) == std::signbit(nearest));
  return 0;
}
