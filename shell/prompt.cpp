/*
 * Takes one reading of the local clock and turns it, or the facts of a prompt, into the text a DOS
 * user sees, and checks dates and times typed in. Both checks split their text with one digit
 * parser and then test the ranges themselves. The prompt expander borrows the date text for $D but
 * formats $T itself, since that has 24 hours and no letter.
 */
#include "shell/prompt.h"

#include <cstdio>
#include <ctime>

#include "base/text.h"

namespace corvelan::shell {

namespace {

constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table less one.
int daysIn(int month, int year) {
  constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDaysIn[month - 1];
}

// The numbers of `text` between the separators, each of 1 to `width`
// digits; false when anything else is there.
bool numbersOf(std::string_view text, std::string_view separators, int* out, int& count, int most, int width) {
  count = 0;
  std::size_t i = 0;
  while (count < most) {
    std::size_t digits = 0;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      ++i;
      // Counting digits inside the loop stops a long run at once, so the value stays far from
      // overflow: with a width of 4 it never passes 99999.
      if (++digits > static_cast<std::size_t>(width)) return false;
    }
    if (digits == 0) return false;
    out[count++] = value;
    if (i == text.size()) return true;
    if (separators.find(text[i]) == std::string_view::npos) return false;
    ++i;
  }
  return i == text.size();
}

}  // namespace

ClockReading readClock() {
  timespec ts{};
  // Seconds and hundredths come from this single reading, so they cannot disagree around the turn
  // of a second.
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm t{};
  localtime_r(&ts.tv_sec, &t);
  ClockReading now;
  now.year = t.tm_year + 1900;
  now.month = t.tm_mon + 1;
  now.day = t.tm_mday;
  now.weekday = t.tm_wday;
  now.hour = t.tm_hour;
  now.minute = t.tm_min;
  now.second = t.tm_sec;
  now.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return now;
}

std::string dateText(const ClockReading& now) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %02d-%02d-%04d", kDays[now.weekday % 7].data(), now.month % 100,
                now.day % 100, now.year % 10000);
  return text;
}

std::string timeText(const ClockReading& now) {
  // Hours 0 and 12 both show as 12, and 19 shows as 7; the letter at the end tells them apart.
  const int hour = now.hour % 12 == 0 ? 12 : now.hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%2d:%02d:%02d.%02d%c", hour, now.minute % 60, now.second % 60,
                now.hundredths % 100, now.hour < 12 ? 'a' : 'p');
  return text;
}

bool isValidDate(std::string_view text) {
  int n[3];
  int count = 0;
  if (!numbersOf(text, "-/.", n, count, 3, 4) || count != 3) return false;
  int year = n[2];
  // A year below 100 falls in 1980 to 2079: 80 gives 1980, 79 gives 2079.
  if (year < 100) year += year >= 80 ? 1900 : 2000;
  // The month is tested before daysIn uses it. 02-29-00 passes, as 2000 is a leap year.
  return year >= 1980 && year <= 2099 && n[0] >= 1 && n[0] <= 12 && n[1] >= 1 && n[1] <= daysIn(n[0], year);
}

bool isValidTime(std::string_view text) {
  bool afternoon = false, morning = false;
  if (!text.empty() && (upperCase(text.back()) == 'A' || upperCase(text.back()) == 'P')) {
    (upperCase(text.back()) == 'P' ? afternoon : morning) = true;
    text.remove_suffix(1);
  }
  // Parts left out count as zero, so "7p" is checked as 7:00:00.00.
  int n[4] = {0, 0, 0, 0};
  int count = 0;
  // hh:mm:ss.hh, "." also between the others as DOS takes it
  if (!numbersOf(text, ":.", n, count, 4, 2)) return false;
  const int highestHour = morning || afternoon ? 12 : 23;
  return n[0] <= highestHour && n[1] <= 59 && n[2] <= 59 && n[3] <= 99;
}

std::string promptText(std::string_view setting, const PromptFacts& facts) {
  std::string out;
  for (std::size_t i = 0; i < setting.size(); ++i) {
    if (setting[i] != '$') {
      out += setting[i];
      continue;
    }
    // A "$" at the very end has no code after it and shows nothing.
    if (++i >= setting.size()) break;
    switch (upperCase(setting[i])) {
      case 'P': out += facts.directory; break;
      case 'N': out += facts.directory.substr(0, 1); break;
      case 'G': out += '>'; break;
      case 'L': out += '<'; break;
      case 'B': out += '|'; break;
      case 'Q': out += '='; break;
      case '$': out += '$'; break;
      case 'T': {
        char text[16];
        std::snprintf(text, sizeof text, "%2d:%02d:%02d.%02d", facts.now.hour % 24, facts.now.minute % 60,
                      facts.now.second % 60, facts.now.hundredths % 100);
        out += text;
        break;
      }
      case 'D': out += dateText(facts.now); break;
      case 'V': out += facts.version; break;
      case 'E': out += '\x1b'; break;
      case '_': out += "\r\n"; break;
      case 'H':
        // Takes back from the text built so far, so $P$H with C:\FBB leaves C:\FB.
        if (!out.empty()) out.pop_back();
        break;
      default: break;
    }
  }
  return out;
}

}  // namespace corvelan::shell
