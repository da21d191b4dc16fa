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

// Where the window starts in each LOG.T line: the bytes before it (column
// 1 up to it) are never compared.
inline constexpr std::size_t kWindowStart = 2;

// The key a partner's window is compared with once it has its record.
inline constexpr std::string_view kSpentKey = "222";

// The key that follows a partner line's first record: only the first line
// of a partner counts, and the spent key, which no log line matches in
// practice, takes the partner line's place.
inline constexpr std::string_view keyAfterFirstMatch() { return kSpentKey; }

// Whether a partner line of `length` characters may get records after its
// first: its window can be the spent key. The partner lines as long as the
// key all take the same lines then, and so do all the longer ones.
inline constexpr bool mayRepeat(std::size_t length) { return length >= keyAfterFirstMatch().size(); }
// The two lengths that stand for all those that may repeat: as long as the
// spent key, and longer.
inline constexpr std::size_t kRepeatLength = keyAfterFirstMatch().size();
inline constexpr std::size_t kLongerRepeatLength = kRepeatLength + 1;

// The window a partner line of `length` characters is compared with.
inline std::string_view partnerWindow(std::string_view line, std::size_t length) {
  return line.size() <= kWindowStart ? std::string_view() : line.substr(kWindowStart, length);
}

// Whether the window of `line` for a partner line of `length` characters
// is `key`: the partner line itself before its first record,
// keyAfterFirstMatch() after it.
inline bool windowMatches(std::string_view line, std::size_t length, std::string_view key) {
  return partnerWindow(line, length) == key;
}

// Whether the line gives a record of the spent key to a partner line of
// `length` characters that has its first record already.
inline bool isRepeat(std::string_view line, std::size_t length) {
  return windowMatches(line, length, keyAfterFirstMatch());
}

}  // namespace corvelan::scan
