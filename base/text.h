// Texts: byte strings of 0 to 32767 bytes with value semantics, and the
// operations the run uses to take lines apart at fixed columns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvelan {

// A text is a plain byte string; every byte value 0x00 to 0xFF may occur.
using Text = std::string;

constexpr std::size_t kMaxTextLength = 32767;

enum class Ordering { less, equal, greater };

int textLength(std::string_view s);

// Bytes from the 1-based position `start`, at most `length` of them.
// start < 1 or length < 0: "Illegal function call".
Text substring(std::string_view s, int start, int length);

// Column range a-b of a line: substring(line, a, b - a + 1).
Text columns(std::string_view line, int first, int last);
// The same range as a view into `line` (no copy), with the same failures.
std::string_view columnView(std::string_view line, int first, int last);

Text leftPart(std::string_view s, int n);
Text rightPart(std::string_view s, int n);

// Removes the run of 0x20 bytes at the start (only 0x20).
Text trimLeadingBlanks(std::string_view s);

// a followed by b; a result over 32767 bytes is "Illegal function call".
Text joinTexts(std::string_view a, std::string_view b);

// Byte-wise comparison, each byte unsigned; a shorter prefix sorts first.
Ordering compareTexts(std::string_view a, std::string_view b);

// A blank between words: a space or a tab.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Letters a to z as upper case; every other byte as it is.
inline char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// Letters A to Z as lower case; every other byte as it is.
inline char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with upperCase (lowerCase) applied to each byte.
inline std::string upperCased(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperCase(c);
  return out;
}
inline std::string lowerCased(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerCase(c);
  return out;
}

}  // namespace corvelan
