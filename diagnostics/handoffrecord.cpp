#include "diagnostics/handoffrecord.h"

#include "logreport/calendar.h"

namespace corvelan {

namespace {

using logreport::Date;

void add(Findings& out, Level level, std::string text) { out.push_back(Finding{level, std::move(text)}); }

// "dd/mm" as day and month; false when it is not that.
bool dayMonth(std::string_view text, int& day, int& month) {
  if (text.size() != 5 || text[2] != '/') return false;
  const auto two = [&](std::size_t at, int& v) {
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return false;
    v = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
  };
  return two(0, day) && two(3, month) && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The days between the last period and the next that no period covers, as
// "first" and "last" days; false when the next begins the day after.
bool daysBetween(const HandOff& last, std::string_view nextStart, Date& first, Date& lastDay) {
  int whenYear = 0, whenMonth = 0, endDay = 0, endMonth = 0, startDay = 0, startMonth = 0;
  const std::string& when = last.when;  // YYYY-MM-DDT...
  if (when.size() < 8 || when[4] != '-' || when[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6}) {
    if (when[i] < '0' || when[i] > '9') return false;
    (i < 4 ? whenYear : whenMonth) = (i < 4 ? whenYear : whenMonth) * 10 + (when[i] - '0');
  }
  const std::size_t dash = last.period.find('-');
  if (dash == std::string::npos || !dayMonth(std::string_view(last.period).substr(dash + 1), endDay, endMonth) ||
      !dayMonth(nextStart, startDay, startMonth)) {
    return false;
  }
  // The last period ended before its hand-off: in that year, or the one before.
  const Date end{endMonth > whenMonth ? whenYear - 1 : whenYear, endMonth, endDay};
  if (!logreport::isValidDate(end)) return false;
  first = dayAfter(end);
  // The next period starts after the last one ended, within a year.
  Date start{first.year, startMonth, startDay};
  if (start < first) start.year += 1;
  if (!logreport::isValidDate(start) || start == first) return false;
  // A start back inside the last period is a period sent again, not a gap.
  const std::string_view lastStart = std::string_view(last.period).substr(0, dash);
  if (lastStart == nextStart) return false;
  lastDay = dayBefore(start);
  return true;
}

}  // namespace

Date dayAfter(const Date& d) {
  if (d.day < logreport::daysInMonth(d.year, d.month)) return Date{d.year, d.month, d.day + 1};
  return d.month == 12 ? Date{d.year + 1, 1, 1} : Date{d.year, d.month + 1, 1};
}

Date dayBefore(const Date& d) {
  if (d.day > 1) return Date{d.year, d.month, d.day - 1};
  const Date end = d.month == 1 ? Date{d.year - 1, 12, 1} : Date{d.year, d.month - 1, 1};
  return Date{end.year, end.month, logreport::daysInMonth(end.year, end.month)};
}

void assessAgainstRecord(const std::optional<HandOff>& last, const std::string& title, const std::string& periodStart,
                         const std::string& periodEnd, const std::string& recordPath, Findings& out,
                         bool sameDays) {
  if (!last) return;
  const std::string lastOne = "the last report handed over, " + quoted(last->title) + " on " + last->when;
  if (last->title == title) {
    // The same days again is the same report sent twice, whose number is
    // right (and on a station numbered from its period, a new number
    // written by hand would be set back to it).
    const bool samePeriod = !periodStart.empty() && last->period == periodStart + "-" + periodEnd;
    if (samePeriod && !sameDays) return;
    add(out, Level::warning,
        "report " + quoted(title) + " was handed over already, on " + last->when + " (" + recordPath +
            "): its partners get a second report of the same title" +
            (samePeriod ? " for the same days, " + last->period
                        : std::string("; a new report needs the next number at the end of STATUS.BAT's last line")));
  }
  Date first, lastDay;
  if (!periodStart.empty() && daysBetween(*last, periodStart, first, lastDay)) {
    add(out, Level::warning,
        lastOne + ", covered " + last->period + "; this one starts " + periodStart + ": the days " +
            logreport::dayMonthText(first) + " to " + logreport::dayMonthText(lastDay) +
            " are in no report (a run the timer missed?); their report is made by corvelan-logreport --first " +
            logreport::dateText(first) + " --last " + logreport::dateText(lastDay));
  }
}

}  // namespace corvelan
