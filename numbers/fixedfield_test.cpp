/*
 * Checks fixed numeric fields from format string to finished bytes. A format is first parsed into
 * its position counts, and those counts then drive the rendering of a value, which is compared as
 * a whole string so that blanks, signs and "%" marks count too. The tables cover accepted and
 * refused formats, then rounding, fit and the scientific form, and the last test covers values
 * that are not finite.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/failure.h"
#include "numbers/fixedfield.h"

namespace corvelan {
namespace {

// Copies the bytes into a string because the NumberText is a temporary that ends with the return
// statement. A refused format throws from here.
std::string field(double value, std::string_view format) {
  return std::string(fixedFieldText(value, parseFieldFormat(format)).view());
}

// Gives 0 when the format is accepted; an exception other than RunError passes through.
int formatFailure(std::string_view format) {
  try {
    parseFieldFormat(format);
  } catch (const RunError& e) {
    return e.failure().number;
  }
  return 0;
}

TEST(FixedField, Formats) {
  struct Case { std::string_view format; int before; bool point; int after; };
  const Case cases[] = {
      {"######", 6, false, 0},
      {"#######", 7, false, 0},
      {"########", 8, false, 0},
      {"######.##", 6, true, 2},
      {"#.", 1, true, 0},
      {"########################", 24, false, 0},
      {"##########.#############", 10, true, 13},
  };
  for (const Case& c : cases) {
    const FieldFormat f = parseFieldFormat(c.format);
    EXPECT_EQ(f.before, c.before) << c.format;
    EXPECT_EQ(f.point, c.point) << c.format;
    EXPECT_EQ(f.after, c.after) << c.format;
  }
  // The last two sit just past the limit of 24 positions: 25 marks, and 10 + 1 + 14 = 25, since
  // the point takes a position as well.
  for (std::string_view bad : {"", "abc", ".##", ".", "##x", "x##", "#.#.#", "##,##", "# #", "#########################",
                               "##########.##############"}) {
    EXPECT_EQ(formatFailure(bad), failure::illegalFunctionCall) << bad;
  }
  // A format built by hand is held to the same limits.
  EXPECT_THROW(fixedFieldText(1, FieldFormat{0, false, 0}), RunError);
  // These bypass the parser, so the renderer must check for itself: its scientific digit buffer is
  // sized for the 24-position limit.
  EXPECT_THROW(fixedFieldText(1, FieldFormat{30, false, 0}), RunError);
}

TEST(FixedField, Fields) {
  struct Case { double value; std::string_view format; std::string_view want; };
  // Up to four positions too many still give plain digits behind "%". 1234567890 in six positions
  // is four over; 12345678901 is five over and turns scientific: one position goes to the sign,
  // five digits round to 12346, and the exponent is 11 - 5 = 6.
  const Case cases[] = {
      {1234, "######", "  1234"},
      {0, "######", "     0"},
      {-7, "######", "    -7"},
      {12.5, "######", "    13"},
      {-2.5, "######", "    -3"},
      {0.4, "######", "     0"},
      {-0.4, "######", "    -0"},
      {999999, "######", "999999"},
      {99999.5, "######", "100000"},
      {999999.5, "######", "%1000000"},
      {-123456, "######", "%-123456"},
      {1234567890, "######", "%1234567890"},
      {12345678901, "######", "% 12346D+06"},
      {9999999, "#######", "9999999"},
      {10000000, "#######", "%10000000"},
      {99999999, "########", "99999999"},
      {123456789, "########", "%123456789"},
      {0, "######.##", "     0.00"},
      {-0.0, "######.##", "     0.00"},
      {0.5, "######.##", "     0.50"},
      {-0.5, "######.##", "    -0.50"},
      {7, "######.##", "     7.00"},
      {12.345, "######.##", "    12.35"},
      {2.675, "######.##", "     2.68"},
      {1.005, "######.##", "     1.01"},
      {1.0 / 3, "######.##", "     0.33"},
      {2.0 / 3, "######.##", "     0.67"},
      {0.004, "######.##", "     0.00"},
      {0.005, "######.##", "     0.01"},
      {-0.001, "######.##", "    -0.00"},
      {99.996, "######.##", "   100.00"},
      {999999.99, "######.##", "999999.99"},
      {999999.995, "######.##", "%1000000.00"},
      {1e10, "######.##", "% 10000.00D+06"},
      // Room: the "-" takes a position; Spare 0 with nothing before the point.
      {-99999, "######", "-99999"},
      {-0.5, "#.##", "-.50"},
      {0.5, "#.##", "0.50"},
      {7, "#.", "7."},
      {1000000, "######", "%1000000"},
      {-1234567, "######", "%-1234567"},
      {-123456789, "######", "%-123456789"},
      {-1234567890, "######", "%-12346D+05"},
      // The scientific field rounds the sixteen digits on its own, with a
      // carry of its own, and writes a 3-digit exponent as "%" and units.
      {99999500000, "######", "% 10000D+07"},
      {99999499999, "######", "% 99999D+06"},
      {1e300, "######", "% 10000D+%6"},
      {-1e300, "######.##", "%-10000.00D+%6"},
      {1.2345678901234567e200, "########.#", "% 1234567.9D+%4"},
      // Tiny values round to zero; digits far below the field do not count.
      {1e-300, "######.##", "     0.00"},
      {-1e-300, "######", "    -0"},
      {0.0049999999999999, "######.##", "     0.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(field(c.value, c.format), c.want) << c.value << " " << c.format;
}

TEST(FixedField, ValuesThatAreNotFinite) {
  // No figure of the run is ever one; shown marked, in free format.
  EXPECT_EQ(field(std::numeric_limits<double>::infinity(), "######"), "% 1.#INF");
  // Negating the NaN flips its sign bit, which the free-format text shows as "-". The field's
  // width and decimals play no part here.
  EXPECT_EQ(field(-std::numeric_limits<double>::quiet_NaN(), "######.##"), "%-1.#IND");
}

}  // namespace
}  // namespace corvelan
