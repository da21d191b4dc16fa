/*
 * Holds the calendar functions to known dates, chosen where day arithmetic slips: both sides of
 * the epoch, leap days and the turn of the year.
 */
#include "logreport/calendar.h"

#include <gtest/gtest.h>

namespace corvelan::logreport {
namespace {

TEST(Calendar, DayNumbers) {
  struct Case {
    Date date;
    long long days;
  };
  // 2000-02-29 and 2000-03-01 get neighbouring numbers, 11016 and 11017, so a century year
  // divisible by 400 must count its leap day.
  const Case cases[] = {
      {{1970, 1, 1}, 0},     {{1969, 12, 31}, -1},  {{2000, 2, 29}, 11016}, {{2000, 3, 1}, 11017},
      {{2026, 12, 23}, 20810}, {{2027, 1, 1}, 20819}, {{2100, 3, 1}, 47541},
  };
  for (const Case& c : cases) EXPECT_EQ(dayNumber(c.date), c.days) << dateText(c.date);
}

TEST(Calendar, ParsesOnlyRealDays) {
  EXPECT_EQ(parseDate("2024-02-29"), (Date{2024, 2, 29}));
  EXPECT_EQ(parseDate("2026-12-31"), (Date{2026, 12, 31}));
  // 2100 is no leap year, so its 29 February fails; the later entries have short fields, other
  // separators or a character too many.
  for (const char* bad : {"2026-02-29", "2100-02-29", "2026-13-01", "2026-00-10", "2026-04-31", "2026-1-01",
                          "26-12-01", "2026/12/01", "2026-12-01x", ""}) {
    EXPECT_FALSE(parseDate(bad)) << bad;
  }
}

TEST(Calendar, PreviousMonth) {
  struct Case {
    Date today;
    Period period;
  };
  // A long month must not spill over: 2024-03-31 gives 1 to 29 February.
  const Case cases[] = {
      {{2026, 12, 23}, {{2026, 11, 1}, {2026, 11, 30}}},
      {{2027, 1, 1}, {{2026, 12, 1}, {2026, 12, 31}}},
      {{2024, 3, 31}, {{2024, 2, 1}, {2024, 2, 29}}},
      {{2026, 3, 1}, {{2026, 2, 1}, {2026, 2, 28}}},
  };
  for (const Case& c : cases) {
    const Period p = previousMonth(c.today);
    EXPECT_EQ(p.first, c.period.first) << dateText(c.today);
    EXPECT_EQ(p.last, c.period.last) << dateText(c.today);
  }
  EXPECT_EQ(dayMonthText(Date{2026, 3, 1}), "01/03");
}

}  // namespace
}  // namespace corvelan::logreport
