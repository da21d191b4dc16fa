/*
 * Reads year and week from a log's file name, works out the year of its lines, and matches names
 * against patterns. Letters are compared by ASCII case alone, whatever the locale.
 */
#include "logreport/logname.h"

namespace corvelan::logreport {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<LogFileName> parseLogFileName(std::string_view name) {
  constexpr std::string_view kStem = "fbblog";
  // Stem, year and dot take nine characters and the week one or two, so the indexes below stay in
  // range.
  if (name.size() < 10 || name.size() > 11) return std::nullopt;
  for (std::size_t i = 0; i < kStem.size(); ++i) {
    if (lower(name[i]) != kStem[i]) return std::nullopt;
  }
  if (!isDigit(name[6]) || !isDigit(name[7]) || name[8] != '.') return std::nullopt;
  LogFileName file;
  const int yy = (name[6] - '0') * 10 + (name[7] - '0');
  file.year = yy >= 70 ? 1900 + yy : 2000 + yy;
  for (std::size_t i = 9; i < name.size(); ++i) {
    if (!isDigit(name[i])) return std::nullopt;
    file.week = file.week * 10 + (name[i] - '0');
  }
  if (file.week > 53) return std::nullopt;
  return file;
}

int yearOfLine(const LogFileName& file, int month) {
  // December in week 0 or 1 of 2027 is December 2026.
  if (file.week <= 1 && month == 12) return file.year - 1;
  if (file.week >= 52 && month == 1) return file.year + 1;
  return file.year;
}

bool matchesWildcard(std::string_view pattern, std::string_view name) {
  // Greedy match with one backtracking point: the last "*" seen.
  std::size_t p = 0, n = 0, starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      // Lets the last "*" take one more byte and tries the rest of the pattern again. With "*51"
      // and "26.51" the star grows until "51" is left.
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace corvelan::logreport
