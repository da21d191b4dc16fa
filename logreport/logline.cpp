/*
 * Reads the fixed columns of one log line and refuses it whole if a field is out of range.
 * "122310000102MF 1" gives 23 December, 10:00:01, channel 2, event M and text "F 1".
 */
#include "logreport/logline.h"

namespace corvelan::logreport {

namespace {

bool twoDigits(std::string_view s, std::size_t at, int& value) {
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  value = (a - '0') * 10 + (b - '0');
  return true;
}

}  // namespace

std::optional<LogLine> parseLogLine(std::string_view line) {
  // Twelve digits and the letter; the fixed offsets below rely on this length.
  if (line.size() < 13) return std::nullopt;
  LogLine l;
  if (!twoDigits(line, 0, l.month) || !twoDigits(line, 2, l.day) || !twoDigits(line, 4, l.hour) ||
      !twoDigits(line, 6, l.minute) || !twoDigits(line, 8, l.second) || !twoDigits(line, 10, l.channel)) {
    return std::nullopt;
  }
  if (l.month < 1 || l.month > 12 || l.day < 1 || l.day > 31 || l.hour > 23 || l.minute > 59 || l.second > 59) {
    return std::nullopt;
  }
  const char e = line[12];
  if (e < 'A' || e > 'Z') return std::nullopt;
  l.event = e;
  // A view into the caller's line, valid only while that buffer lives.
  l.text = line.substr(13);
  return l;
}

}  // namespace corvelan::logreport
