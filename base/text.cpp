/*
 * Cuts, joins and compares byte strings, with positions counted from 1. A start below 1 or a
 * negative length raises illegalFunctionCall, while a range that runs past the end is cut short or
 * comes out empty. Signs are checked before the casts to size_t, which would turn a negative count
 * into a huge one.
 */
#include "base/text.h"

#include <algorithm>

#include "base/failure.h"

namespace corvelan {

int textLength(std::string_view s) { return static_cast<int>(s.size()); }

Text substring(std::string_view s, int start, int length) {
  if (start < 1 || length < 0) raiseFailure(failure::illegalFunctionCall);
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  // Has to come before substr, which throws when its start lies beyond the end.
  if (from >= s.size()) return Text();
  return Text(s.substr(from, static_cast<std::size_t>(length)));
}

// The view is valid only as long as the bytes of line. A last of first - 1 gives length 0 and so
// an empty view, not a failure.
std::string_view columnView(std::string_view line, int first, int last) {
  const int length = last - first + 1;
  if (first < 1 || length < 0) raiseFailure(failure::illegalFunctionCall);
  const std::size_t from = static_cast<std::size_t>(first) - 1;
  if (from >= line.size()) return std::string_view();
  return line.substr(from, static_cast<std::size_t>(length));
}

Text columns(std::string_view line, int first, int last) { return Text(columnView(line, first, last)); }

Text leftPart(std::string_view s, int n) {
  if (n < 0) raiseFailure(failure::illegalFunctionCall);
  return Text(s.substr(0, static_cast<std::size_t>(n)));
}

Text rightPart(std::string_view s, int n) {
  if (n < 0) raiseFailure(failure::illegalFunctionCall);
  // Without the minimum the subtraction below would wrap: 5 bytes of "ABC" keeps 3 and starts at
  // 0.
  const std::size_t keep = std::min(s.size(), static_cast<std::size_t>(n));
  return Text(s.substr(s.size() - keep));
}

Text trimLeadingBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return Text();
  return Text(s.substr(first));
}

Text joinTexts(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > kMaxTextLength) raiseFailure(failure::illegalFunctionCall);
  Text out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

Ordering compareTexts(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Where char is signed, 0xA5 would otherwise sort before 0x5A.
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? Ordering::less : Ordering::greater;
  }
  if (a.size() == b.size()) return Ordering::equal;
  return a.size() < b.size() ? Ordering::less : Ordering::greater;
}

}  // namespace corvelan
