// The first bytes of a set of texts, kept to pass over quickly a text that
// equals none of them: the first two bytes of each text of two bytes or
// more, the one byte of each text of one. A scan that looks many windows up
// among many texts asks this first, so a window that no text starts like
// costs two loads and no look-up.
#pragma once

#include <string_view>
#include <vector>

namespace corvelan {

class TextStarts {
 public:
  TextStarts() : two_(65536, false) {}

  // `text` is one of the set; an empty text is never equalled.
  void add(std::string_view text) {
    if (text.size() == 1) one_[byte(text, 0)] = true;
    if (text.size() >= 2) two_[byte(text, 0) << 8 | byte(text, 1)] = true;
  }

  // False when no text of the set can equal `s`.
  bool mayEqual(std::string_view s) const {
    if (s.empty()) return false;
    return s.size() == 1 ? one_[byte(s, 0)] : two_[byte(s, 0) << 8 | byte(s, 1)];
  }

 private:
  static unsigned byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

  bool one_[256] = {};
  std::vector<bool> two_;
};

}  // namespace corvelan
