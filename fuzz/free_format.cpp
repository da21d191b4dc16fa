// Fuzzes freeFormatText: any 8-byte pattern as a real. The text is the sign
// position and at most 21 more characters; parsed back with
// parseNumericPrefix (its "D" exponent included) it gives the value within
// one unit in the 15th significant digit, and that value prints as the
// same text. Values that are not finite give their four texts.
#include <cmath>
#include <cstring>
#include <limits>

#include "fuzz/harness.h"
#include "numbers/freeformat.h"
#include "numbers/numparse.h"

using namespace corvelan;

namespace {

bool isNonFiniteText(std::string_view digits) {
  return digits == "1.#INF" || digits == "1.#QNAN" || digits == "1.#SNAN" || digits == "1.#IND";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double x = 0;
  if (size < sizeof x) return 0;
  std::memcpy(&x, data, sizeof x);

  const NumberText text = freeFormatText(x);
  const std::string_view t = text.view();
  FUZZ_CHECK(t.size() >= 2 && t.size() <= 22);
  FUZZ_CHECK(t[0] == (std::signbit(x) && x != 0 ? '-' : ' '));
  if (!std::isfinite(x)) {
    FUZZ_CHECK(isNonFiniteText(t.substr(1)));
    return 0;
  }
  FUZZ_CHECK(t.find('#') == std::string_view::npos);

  double back = 0;
  try {
    back = parseNumericPrefix(t);
  } catch (const RunError& e) {
    // Fifteen digits rounded up from the very top of the range name a
    // number beyond it.
    FUZZ_CHECK(e.failure().number == failure::overflow);
    FUZZ_CHECK(t.substr(1) == "1.79769313486232D+308");
    return 0;
  }
  if (x == 0) {
    FUZZ_CHECK(back == 0);
    return 0;
  }
  const int digitsBeforePoint = sixteenDigitStage(x).exponent;
  const double unit = std::pow(10.0, digitsBeforePoint - 15);
  const double ulp = std::nextafter(std::fabs(x), std::numeric_limits<double>::infinity()) - std::fabs(x);
  FUZZ_CHECK(std::fabs(back - x) <= std::fmax(unit, ulp));
  FUZZ_CHECK(freeFormatText(back) == t);
  return 0;
}
