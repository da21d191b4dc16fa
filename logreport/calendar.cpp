/*
 * Checks, numbers and prints calendar dates, and finds the bounds of months. Validity rests on
 * daysInMonth: its 0 for a month outside 1 to 12 leaves no valid day, so parseDate gives nothing
 * for such a text. The other functions take their dates as valid and do not check them.
 */
#include "logreport/calendar.h"

#include <cstdio>

namespace corvelan::logreport {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidDate(const Date& d) { return d.day >= 1 && d.day <= daysInMonth(d.year, d.month); }

long long dayNumber(const Date& d) {
  // Days from civil: years counted from March so that February ends a year.
  const long long y = d.month <= 2 ? d.year - 1LL : d.year;
  // Division truncates toward zero, so negative years are shifted first to round down: y = -1
  // gives era -1 and yearOfEra 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yearOfEra = y - era * 400;
  const long long m = d.month;
  // Counts days from 1 March as 0; 1 April gives (153 + 2) / 5 = 31.
  const long long dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d.day - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // The offset makes 1970-01-01 day 0; 2000-03-01 gives 5 * 146097 - 719468 = 11017.
  return era * 146097 + dayOfEra - 719468;
}

namespace {

bool readDigits(std::string_view text, std::size_t from, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<Date> parseDate(std::string_view text) {
  // The length is tested first, since readDigits indexes the text without a bounds check.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  Date d;
  if (!readDigits(text, 0, 4, d.year) || !readDigits(text, 5, 2, d.month) || !readDigits(text, 8, 2, d.day)) {
    return std::nullopt;
  }
  if (!isValidDate(d)) return std::nullopt;
  return d;
}

std::string dateText(const Date& d) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year % 10000, d.month % 100, d.day % 100);
  return buffer;
}

std::string dayMonthText(const Date& d) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d/%02d", d.day % 100, d.month % 100);
  return buffer;
}

Date firstDayOfMonth(const Date& d) { return Date{d.year, d.month, 1}; }

Date lastDayOfMonth(const Date& d) { return Date{d.year, d.month, daysInMonth(d.year, d.month)}; }

Period previousMonth(const Date& today) {
  // January steps back to December of the year before; any day in March 2024 gives 2024-02-01 to
  // 2024-02-29.
  const Date before = today.month == 1 ? Date{today.year - 1, 12, 1} : Date{today.year, today.month - 1, 1};
  return Period{before, lastDayOfMonth(before)};
}

}  // namespace corvelan::logreport
