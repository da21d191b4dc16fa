// Calendar days of the reporting period: dates, day numbers and months.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace corvelan::logreport {

struct Date {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  auto operator<=>(const Date&) const = default;
};

// The first and the last day of a reporting period, both included.
struct Period {
  Date first;
  Date last;
  bool contains(const Date& d) const { return first <= d && d <= last; }
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);
bool isValidDate(const Date& d);

// Days since 1970-01-01 (negative before it), for any valid date.
long long dayNumber(const Date& d);

// "YYYY-MM-DD", a real calendar day; nothing else.
std::optional<Date> parseDate(std::string_view text);
std::string dateText(const Date& d);  // "YYYY-MM-DD"
std::string dayMonthText(const Date& d);  // "dd/mm"

Date firstDayOfMonth(const Date& d);
Date lastDayOfMonth(const Date& d);
// The whole calendar month before the month of `today`.
Period previousMonth(const Date& today);

}  // namespace corvelan::logreport
