// Host paths in the commands the sysop is told to paste: each in single
// quotes for a POSIX shell, so that blanks, quotes and other bytes of a
// path stay part of it.
#pragma once

#include <string>
#include <string_view>

namespace corvelan {

inline std::string shellQuoted(std::string_view path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

}  // namespace corvelan
