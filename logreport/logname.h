// The names of the BBS's weekly system logs, "fbblogYY.WW", and the year of
// their lines, which carry only month and day.
#pragma once

#include <optional>
#include <string_view>

namespace corvelan::logreport {

struct LogFileName {
  int year = 0;  // four digits: YY 70..99 is 19YY, else 20YY
  int week = 0;  // 0..53
  auto operator<=>(const LogFileName&) const = default;
};

// "fbblog" (any case), two year digits, ".", one or two week digits.
std::optional<LogFileName> parseLogFileName(std::string_view name);

// The year of a line of month `month` in that file. A week file at the turn
// of the year may hold the last days of December in week 0 or 1 of the new
// year, or the first days of January in week 52 or 53 of the old one.
int yearOfLine(const LogFileName& file, int month);

// Case-insensitive match of a whole name against a pattern of "*" (any run
// of bytes) and "?" (one byte).
bool matchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace corvelan::logreport
