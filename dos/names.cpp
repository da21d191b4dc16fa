#include "dos/names.h"

#include "base/failure.h"
#include "base/text.h"

namespace corvelan::dos {

namespace {

constexpr std::size_t kMaxQualifiedLength = 129;
constexpr std::size_t kNamePartLength = 8;
constexpr std::size_t kExtensionLength = 3;
constexpr std::string_view kBadCharacters = "\"+,:;<=>[]|";

// One component as the file system stores it: upper case, a dot put in
// before a ninth character of the name part, the extension cut to three.
// False for a component no name may hold.
bool shapeComponent(std::string_view raw, bool& wildcard, std::string& out) {
  if (raw.size() > 1 && raw[0] == '.') return false;  // ".X", "..X", "..."
  bool dot = false;
  std::size_t namePart = 0;
  std::size_t extension = 0;
  for (char c : raw) {
    if (isBadNameCharacter(c)) return false;
    if (c == '.') {
      if (dot) return false;
      dot = true;
      out += '.';
      continue;
    }
    if (!dot && namePart == kNamePartLength) {
      dot = true;
      out += '.';
    }
    if (dot) {
      if (extension == kExtensionLength) continue;  // dropped
      ++extension;
    } else {
      ++namePart;
    }
    if (c == '*' || c == '?') wildcard = true;
    out += upperCase(c);
  }
  return true;
}

// One 8- or 3-character part of a pattern against the same part of a name,
// both read as padded with blanks to `width`.
bool partMatches(std::string_view pattern, std::string_view name, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const char p = i < pattern.size() ? pattern[i] : ' ';
    if (p == '*') return true;  // "?" for the rest of the part
    if (p == '?') continue;
    const char n = i < name.size() ? name[i] : ' ';
    if (p != n) return false;
  }
  return true;
}

void splitAtDot(std::string_view s, std::string_view& name, std::string_view& extension) {
  const std::size_t dot = s.find('.');
  name = s.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
}

}  // namespace

bool isBadNameCharacter(char c) {
  return static_cast<unsigned char>(c) < 0x20 || kBadCharacters.find(c) != std::string_view::npos;
}

std::vector<std::string> QualifiedName::components() const {
  // "C:" and the separator of the root come first.
  std::vector<std::string> out(1);
  for (std::size_t i = 3; i < text.size(); ++i) {
    if (isNameSeparator(text[i])) {
      out.emplace_back();
    } else {
      out.back() += text[i];
    }
  }
  return out;
}

int qualifyNameOrRefuse(std::string_view name, const Drives& drives, QualifiedName& q) {
  q = QualifiedName{};
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    q.drive = upperCase(name[0]);
    rest = name.substr(2);
  } else {
    q.drive = drives.currentDrive();
  }
  if (q.drive < 'A' || q.drive > 'Z' || !drives.isMapped(q.drive)) return failure::deviceUnavailable;

  // The path from the root: the drive's current directory first for a
  // relative name.
  std::string path;
  if (rest.empty() || !isNameSeparator(rest[0])) {
    path = "\\";
    const std::string& current = drives.currentDirectory(q.drive);
    if (!current.empty()) {
      path += current;
      path += '\\';
    }
  }
  path.append(rest);

  struct Part {
    char separator;  // the one written before it
    std::string text;
  };
  std::vector<Part> parts;
  std::size_t i = 1;
  char separator = path[0];
  for (;;) {
    std::size_t end = i;
    while (end < path.size() && !isNameSeparator(path[end])) ++end;
    const std::string_view raw = std::string_view(path).substr(i, end - i);
    if (raw == ".") {
      // dropped
    } else if (raw == "..") {
      if (parts.empty()) return failure::badFileName;
      parts.pop_back();
    } else {
      parts.push_back({separator, std::string()});
      if (!shapeComponent(raw, q.hasWildcard, parts.back().text)) return failure::badFileName;
    }
    if (end >= path.size()) break;
    separator = path[end];
    i = end + 1;
  }

  q.text.reserve(path.size() + 2);
  q.text += q.drive;
  q.text += ':';
  q.text += path[0];
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) q.text += parts[k].separator;
    q.text += parts[k].text;
  }
  if (q.text.size() > kMaxQualifiedLength) return failure::badFileName;
  return 0;
}

QualifiedName qualifyName(std::string_view name, const Drives& drives) {
  QualifiedName q;
  if (const int refused = qualifyNameOrRefuse(name, drives, q); refused != 0) raiseFailure(refused);
  return q;
}

bool matchesPattern(std::string_view pattern, std::string_view dosName) {
  std::string_view patternName, patternExtension, name, extension;
  splitAtDot(pattern, patternName, patternExtension);
  splitAtDot(dosName, name, extension);
  return partMatches(patternName, name, kNamePartLength) && partMatches(patternExtension, extension, kExtensionLength);
}

}  // namespace corvelan::dos
