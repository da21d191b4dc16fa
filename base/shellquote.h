// Host paths as the sysop is shown them and pastes them. Shown: a byte
// below 0x20 or 0x7F (a line feed, an escape sequence's ESC) as \xHH, so
// that a name cannot forge a line or drive the terminal. Pasted: in single
// quotes for a POSIX shell, so that blanks, quotes and other bytes stay
// part of the path; a path with such a byte in bash's $'...', which holds
// it as \xHH and still names the real path. A value of a systemd
// EnvironmentFile (/etc/default/corvelan) as systemd reads it.
#pragma once

#include <string>
#include <string_view>

namespace corvelan {

inline bool isControlByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

inline void appendHexByte(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(c);
  out += "\\x";
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0xF]);
}

inline std::string shownName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (isControlByte(c)) {
      appendHexByte(out, c);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

inline std::string shellQuoted(std::string_view path) {
  bool control = false;
  for (char c : path) control = control || isControlByte(c);
  std::string out = control ? "$'" : "'";
  for (char c : path) {
    if (control && (c == '\'' || c == '\\')) {
      out.push_back('\\');
      out.push_back(c);
    } else if (control && isControlByte(c)) {
      appendHexByte(out, c);
    } else if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// A value for a line NAME=VALUE of a systemd EnvironmentFile: as it is
// when systemd takes it so (no blank, quote, backslash, ` or $), else in
// double quotes with \ before each " \ ` $, which systemd reads back as
// written (systemd.exec(5)).
inline std::string environmentFileValue(std::string_view value) {
  bool plain = !value.empty();
  for (char c : value) plain = plain && !isControlByte(c) && std::string_view(" \"'\\`$#;").find(c) == std::string_view::npos;
  if (plain) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\' || c == '`' || c == '$') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace corvelan
