// One line of the BBS's system log: "MMDDHHMMSS", a two-digit channel, an
// event letter and the event's text.
#pragma once

#include <optional>
#include <string_view>

namespace corvelan::logreport {

struct LogLine {
  int month = 0, day = 0;                 // day 1..31, checked against the year later
  int hour = 0, minute = 0, second = 0;   // local time of the BBS
  int channel = 0;                        // 00 is the system
  char event = 0;                         // S, C, X, M, ...
  std::string_view text;                  // after the event letter
};

// Nothing for a line that does not start with twelve digits of a possible
// time and an event letter (a damaged or overwritten line).
std::optional<LogLine> parseLogLine(std::string_view line);

}  // namespace corvelan::logreport
