/*
 * Builds a file's new name by splitting pattern and source at their first dot and filling in each
 * half on its own.
 */
#include "shell/targetname.h"

namespace corvelan::shell {

namespace {

void split(std::string_view s, std::string_view& name, std::string_view& extension) {
  const std::size_t dot = s.find('.');
  name = s.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
}

std::string part(std::string_view pattern, std::string_view source) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      // The star copies the source from the star's own place, not from its start, and ends the
      // part: "?X*" with LOG gives LXG.
      if (i < source.size()) out.append(source.substr(i));
      break;
    }
    if (pattern[i] == '?') {
      if (i < source.size()) out += source[i];
    } else {
      out += pattern[i];
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string targetName(std::string_view pattern, std::string_view sourceName) {
  std::string_view patternName, patternExtension, name, extension;
  split(pattern, patternName, patternExtension);
  split(sourceName, name, extension);
  std::string out = part(patternName, name);
  const std::string ext = part(patternExtension, extension);
  // The dot is added only with an extension, so "*.*" with README gives README.
  if (!ext.empty()) out += "." + ext;
  return out;
}

}  // namespace corvelan::shell
