// Which LOG.T lines a partner line takes its records from, the one rule
// both scans of the partner list follow.
//
// A partner line of n characters is compared with the window of n columns
// from column 3 of each LOG.T line (shorter where the line ends first). The
// first line whose window is the partner line gives its record; from then
// on the partner's key is "222", so a later line gives a record named
// "222" when its window is exactly that: any line with "222" in columns 3
// to 5 for a 3-character partner, for a longer one only a line that ends
// at column 5 with it.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvelan::scan {

// The key a partner's window is compared with once it has its record.
inline constexpr std::string_view kSpentKey = "222";

// The window a partner line of `length` characters is compared with.
inline std::string_view partnerWindow(std::string_view line, std::size_t length) {
  return line.size() <= 2 ? std::string_view() : line.substr(2, length);
}

// Whether the window of `line` for a partner line of `length` characters
// is `key`: the partner line itself before its first record, kSpentKey
// after it.
inline bool windowMatches(std::string_view line, std::size_t length, std::string_view key) {
  return partnerWindow(line, length) == key;
}

// Whether the line is the first record of the partner line `partner`.
inline bool isFirstMatch(std::string_view line, std::string_view partner) {
  return windowMatches(line, partner.size(), partner);
}

// Whether the line gives a "222" record to a partner line of `length`
// characters that has its first record already.
inline bool isRepeat(std::string_view line, std::size_t length) { return windowMatches(line, length, kSpentKey); }

}  // namespace corvelan::scan
