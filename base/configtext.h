// The settings of a configuration text made of "key = value" lines, such as
// the BBS's fbb.conf: blanks and tabs around the key and the value, and a
// line's carriage return, are no part of them; empty lines, lines starting
// with "#" and lines without "=" are passed over.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvelan {

// A line without the blanks and tabs around it and without its carriage return.
inline std::string_view trimmedLine(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Whether a setting's key is `lowerName` (given in lower case), in any case.
inline bool settingKeyIs(std::string_view key, std::string_view lowerName) {
  if (key.size() != lowerName.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i] >= 'A' && key[i] <= 'Z' ? static_cast<char>(key[i] - 'A' + 'a') : key[i];
    if (c != lowerName[i]) return false;
  }
  return true;
}

// Calls visit(key, value) for each setting in turn, until it returns false.
template <class Visit>
void forEachSetting(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmedLine(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (!visit(trimmedLine(line.substr(0, equals)), trimmedLine(line.substr(equals + 1)))) return;
  }
}

}  // namespace corvelan
