// The clock and the prompt as the interpreter shows them, with US country
// settings: "Sat 12-26-2026", " 7:12:33.45a", and the "$" codes of PROMPT.
#pragma once

#include <string>
#include <string_view>

namespace corvelan::shell {

// A moment of the local clock, to the hundredth of a second.
struct ClockReading {
  int year = 1980, month = 1, day = 1;  // month 1-12
  int weekday = 2;                       // 0 Sunday ... 6 Saturday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

ClockReading readClock();

// "Sat 12-26-2026", as DATE and $D show it.
std::string dateText(const ClockReading& now);
// " 7:12:33.45a": the hour of 12, in two places, as TIME shows it.
std::string timeText(const ClockReading& now);

// Whether a date as DATE takes it (mm-dd-yy or mm-dd-yyyy, "-", "/" or "."
// between) or a time as TIME takes it (hh[:mm[:ss[.hh]]] with an "a" or
// "p" after it or not) names a real moment.
bool isValidDate(std::string_view text);
bool isValidTime(std::string_view text);

// What the prompt shows.
struct PromptFacts {
  std::string directory;  // "C:\FBB\STATS"
  std::string version;    // "corvelan-command Version 1.1.0"
  ClockReading now;
};

// The text of a PROMPT setting: $P the current drive and directory, $N the
// drive, $G >, $L <, $B |, $Q =, $$ $, $T the time (24 hours), $D the date,
// $V the version, $E the escape byte, $_ a line end, $H takes back the
// character before it; "$" before anything else shows nothing.
std::string promptText(std::string_view setting, const PromptFacts& facts);

// The prompt when PROMPT is not set.
inline constexpr std::string_view kDefaultPrompt = "$P$G";

}  // namespace corvelan::shell
