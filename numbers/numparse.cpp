// The number at the start of a text: lenient reading of decimal and radix
// numbers, the value formed with a 64-bit significand, and the checks of a
// type suffix.
#include <algorithm>
#include <cmath>

#include "base/failure.h"
#include "base/text.h"
#include "numbers/extended.h"
#include "numbers/numparse.h"

namespace corvelan {

namespace {

constexpr std::size_t kWindow = 128;
constexpr int kSignificantDigits = 19;
constexpr int kExponentLimit = 32767;
constexpr int kLowestPower = -346;
constexpr int kHighestPower = 314;

bool isLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isPassedOver(char c) { return isLeadingBlank(c) || c == '\r'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

std::string_view window(std::string_view text) {
  if (text.size() < kWindow) return text;
  std::size_t i = 0;
  while (i < text.size() && isLeadingBlank(text[i])) ++i;
  return text.substr(i, kWindow);
}

// Reads a decimal number byte by byte, passing over blanks, tabs, line
// feeds and carriage returns wherever they occur.
class DecimalReader {
 public:
  static constexpr int kEnd = -1;
  explicit DecimalReader(std::string_view text) : text_(text) {}

  // The next byte that is not passed over, upper-cased, or kEnd.
  int peek() {
    while (at_ < text_.size() && isPassedOver(text_[at_])) ++at_;
    if (at_ == text_.size()) return kEnd;
    return static_cast<unsigned char>(upperCase(text_[at_]));
  }
  void take() { ++at_; }
  // Takes an optional sign; true for "-".
  bool takeSign() {
    const int c = peek();
    if (c != '+' && c != '-') return false;
    take();
    return c == '-';
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

struct DecimalNumber {
  bool negative = false;
  bool point = false;
  bool exponentLetter = false;
  int digitsAfterPoint = 0;
  std::uint64_t significand = 0;  // the first significant digits, at most 19
  int significantDigits = 0;
  int power = 0;  // significand x 10^power is the cut mantissa
  int exponent = 0;
  int suffix = DecimalReader::kEnd;
};

DecimalNumber readDecimal(std::string_view text) {
  DecimalReader in(text);
  DecimalNumber n;
  n.negative = in.takeSign();
  bool nonzero = false;
  for (;;) {
    const int c = in.peek();
    if (c == '.' && !n.point) {
      in.take();
      n.point = true;
      continue;
    }
    if (!isDigit(c)) break;
    in.take();
    if (n.point) ++n.digitsAfterPoint;
    if (!nonzero && c == '0') {
      if (n.point) --n.power;
      continue;
    }
    nonzero = true;
    if (n.significantDigits < kSignificantDigits) {
      n.significand = n.significand * 10 + static_cast<std::uint64_t>(c - '0');
      ++n.significantDigits;
      if (n.point) --n.power;
    } else if (!n.point) {
      ++n.power;  // a dropped digit before the point still moves the point
    }
  }
  const int letter = in.peek();
  if (letter == 'E' || letter == 'D') {
    in.take();
    n.exponentLetter = true;
    const bool negativeExponent = in.takeSign();
    for (int c = in.peek(); isDigit(c); c = in.peek()) {
      in.take();
      n.exponent = std::min(n.exponent * 10 + (c - '0'), kExponentLimit);
    }
    if (negativeExponent) n.exponent = -n.exponent;
  }
  n.suffix = in.peek();
  return n;
}

double valueOf(DecimalNumber n) {
  if (n.significantDigits == 0) return 0.0;
  for (; n.significantDigits < kSignificantDigits; ++n.significantDigits) {
    n.significand *= 10;
    --n.power;
  }
  const int power = std::clamp(n.power + n.exponent, kLowestPower, kHighestPower);
  const extended::Extended magnitude =
      extended::scaleByPowerOfTen(extended::roundWide(n.significand, 0, false), power);
  const double value = extended::toDouble(magnitude, n.negative);
  if (std::isinf(value)) raiseFailure(failure::overflow);
  return value;
}

// Whether |value| x 10^4 < 2^63 (or = 2^63 when `negative`), exactly.
bool fitsCurrency(double value, bool negative) {
  if (value == 0) return true;
  const extended::Extended v = extended::fromDouble(value);
  const extended::Wide scaled = static_cast<extended::Wide>(v.significand) * 10000;  // < 2^78
  // scaled x 2^exponent against 2^63.
  const int limit = 63 - v.exponent;  // compare scaled with 2^limit
  if (limit >= 128) return true;
  if (limit < 0) return false;
  const extended::Wide bound = extended::Wide{1} << limit;
  return scaled < bound || (negative && scaled == bound);
}

void checkSuffix(const DecimalNumber& n, double value) {
  const bool whole = !n.point && !n.exponentLetter;
  bool fits = true;
  switch (n.suffix) {
    case '%':
      fits = whole && value >= -32768.0 && value <= 32767.0;
      break;
    case '&':
      fits = whole && value >= -2147483648.0 && value <= 2147483647.0;
      break;
    case '@':
      fits = !n.exponentLetter && n.digitsAfterPoint <= 4 && fitsCurrency(value, n.negative);
      break;
    default:  // "#", "!" and every other byte
      break;
  }
  if (!fits) raiseFailure(failure::typeMismatch);
}

// The digits after "&": "H" hexadecimal, "O" or anything else octal. The
// value keeps the low 32 bits of its digits; a "-" negates the whole
// unsigned value. A type suffix after it is not checked.
double radixNumber(std::string_view text) {
  std::size_t at = 0;
  unsigned radix = 8;
  if (at < text.size() && (text[at] == 'H' || text[at] == 'h')) {
    radix = 16;
    ++at;
  } else if (at < text.size() && (text[at] == 'O' || text[at] == 'o')) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint32_t u = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    unsigned digit = 16;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    if (digit >= radix) break;
    u = u * radix + digit;
  }
  if (negative) return -static_cast<double>(u);
  if (u < 65536) return static_cast<std::int16_t>(u);
  return static_cast<std::int32_t>(u);
}

}  // namespace

double parseNumericPrefix(std::string_view text) {
  text = window(text);
  std::size_t at = 0;
  while (at < text.size() && isLeadingBlank(text[at])) ++at;
  if (at < text.size() && text[at] == '&') return radixNumber(text.substr(at + 1));
  const DecimalNumber n = readDecimal(text.substr(at));
  const double value = valueOf(n);
  checkSuffix(n, value);
  return value;
}

double parseColumnRange(std::string_view line, int first, int last) {
  return parseNumericPrefix(columnView(line, first, last));
}

}  // namespace corvelan
