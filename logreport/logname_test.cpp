/*
 * Checks name parsing, the year of lines and wildcard matching, mostly by tables of cases. Each
 * failure prints its case, so a new row needs no further code.
 */
#include "logreport/logname.h"

#include <gtest/gtest.h>

namespace corvelan::logreport {
namespace {

TEST(LogFileName, WeeklyNames) {
  EXPECT_EQ(parseLogFileName("fbblog26.51"), (LogFileName{2026, 51}));
  EXPECT_EQ(parseLogFileName("FBBLOG27.00"), (LogFileName{2027, 0}));
  // 99 and 69 lie on either side of the change of century at 70. The week may have a single digit.
  EXPECT_EQ(parseLogFileName("FbbLog99.7"), (LogFileName{1999, 7}));
  EXPECT_EQ(parseLogFileName("fbblog69.53"), (LogFileName{2069, 53}));
  // Among these are a week above 53, a missing week, three week digits and a wrong separator.
  for (const char* other : {"fbblog26.54", "fbblog26.", "fbblog2.51", "fbblog26.511", "fbblog26_51", "FBBLOG.51",
                            "xbblog26.51", "fbblog26.5a", "LOG.T", "fbblog26.51.bak"}) {
    EXPECT_FALSE(parseLogFileName(other)) << other;
  }
}

TEST(LogFileName, YearOfLinesAtTheTurnOfTheYear) {
  struct Case {
    LogFileName file;
    int month;
    int year;
  };
  // Week 1 still takes December back a year and week 2 no longer does; January moves forward from
  // week 52 but not from 51.
  const Case cases[] = {
      {{2027, 0}, 12, 2026}, {{2027, 0}, 1, 2027},  {{2027, 1}, 12, 2026},  {{2027, 2}, 12, 2027},
      {{2026, 52}, 1, 2027}, {{2026, 53}, 1, 2027}, {{2026, 52}, 12, 2026}, {{2026, 51}, 1, 2026},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(yearOfLine(c.file, c.month), c.year) << c.file.year << "." << c.file.week << " month " << c.month;
  }
}

TEST(LogFileName, Wildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // "*.*" needs a real dot, unlike in DOS, so "LOGT" does not match. An empty pattern matches only
  // an empty name.
  const Case cases[] = {
      {"FBBLOG*.*", "fbblog26.51", true}, {"fbblog*.*", "FBBLOG26.51", true}, {"*", "anything", true},
      {"FBBLOG??.5?", "fbblog26.51", true}, {"FBBLOG??.5?", "fbblog26.41", false}, {"*.*", "LOGT", false},
      {"FBBLOG*.*", "fbblog", false},     {"*51", "fbblog26.51", true},        {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},         {"FBBLOG26.51", "fbblog26.51", true}, {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace corvelan::logreport
