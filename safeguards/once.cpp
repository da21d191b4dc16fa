/*
 * Decides, just before the hand-off, whether this run's report may go to the BBS under --once.
 * mayHandOver names the report by title, period and year, and findInRecord goes through the record
 * once for two answers: whether this report counts as sent, and which sent report's period ends
 * last. The checks then run in a fixed order: a record that cannot be read, a report sent already,
 * a period that ends too early. The outcome is true, false with the reason kept in skipped_, or a
 * stop through stopHandOff.
 */
#include "safeguards/once.h"

#include "base/failure.h"
#include "base/notice.h"
#include "base/text.h"
#include "dos/hosterrors.h"
#include "safeguards/safeguards.h"
#include "safeguards/stationstate.h"

namespace corvelan {

namespace {

// Doubt counts as sent, so that a report is not handed over twice. aboutTo is left out because a
// later line may still settle it; findInRecord looks at it after the whole record is read.
bool countsAsSent(HandOffState state) { return state == HandOffState::reached || state == HandOffState::undecided; }

int twoDigits(std::string_view text, std::size_t at) {
  if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return -1;
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

std::string yearOf(const HandOff& h) { return h.year.empty() ? periodYear(h.period, h.when) : h.year; }

// The period ends in the last of its years: "28/12-03/01" in "2025-2026" has its dash at 5 and its
// slash at 8, so the month is read at 9, the day at 6 and the year from the last four characters,
// giving 3 January 2026.
std::optional<logreport::Date> periodEndDay(const std::string& period, const std::string& year) {
  const std::size_t dash = period.find('-');
  if (dash == std::string::npos || period.size() != dash + 6 || period[dash + 3] != '/') return std::nullopt;
  const std::string_view endYear = std::string_view(year).substr(year.size() >= 4 ? year.size() - 4 : 0);
  // A year text shorter than four characters comes through whole and is refused here; the digit
  // check keeps std::stoi from throwing on other text.
  if (endYear.size() != 4 || endYear.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const logreport::Date end{std::stoi(std::string(endYear)), twoDigits(period, dash + 4), twoDigits(period, dash + 1)};
  if (!logreport::isValidDate(end)) return std::nullopt;
  return end;
}

RecordedReport findInRecord(dos::FileSystem& fs, const std::string& stats, const std::string& title,
                            const std::string& period, const std::string& year) {
  RecordedReport found;
  std::optional<RecordLine> lastOfIt;  // the last line of any state for this report
  std::optional<logreport::Date> latestEnd;
  found.reading = readHandOffRecord(fs, stats, [&](const HandOff& h, std::int64_t number) {
    const std::string y = yearOf(h);
    if (h.title == title && h.period == period && y == year) {
      // The last reached or undecided line wins, and a later notReached line does not clear it: a
      // failed second attempt does not undo a hand-off that arrived.
      if (countsAsSent(h.state)) found.sent = RecordLine{h, number};
      lastOfIt = RecordLine{h, number};
    }
    if (countsAsSent(h.state)) {
      const std::optional<logreport::Date> end = periodEndDay(h.period, y);
      // On equal end days the later line replaces the earlier one. A line whose period or year
      // does not read cannot be compared and is left out of latest, though it may still match as
      // sent.
      if (end && (!latestEnd || *end >= *latestEnd)) {
        latestEnd = end;
        found.latest = RecordLine{h, number};
      }
    }
  });
  // An "about to" line that nothing followed: whether its copy was placed
  // is not known.
  if (!found.sent && lastOfIt && lastOfIt->handOff.state == HandOffState::aboutTo) found.sent = lastOfIt;
  return found;
}

std::string reportName(const std::string& title, const std::string& period, const std::string& year) {
  std::string shown = "\"" + title + "\" for " + period + (year.empty() ? std::string() : " " + year);
  for (char& c : shown) {
    // Bytes from 0x80 up become '?' whether char is signed (then negative, below 0x20) or unsigned
    // (then above 0x7E).
    if (c < 0x20 || c > 0x7E) c = '?';  // one line of text, whatever STATUS.BAT's last line holds
  }
  return shown;
}

std::string recordLineName(const RecordLine& line, const std::string& stats) {
  return "line " + std::to_string(line.number) + " of " + station::handoffRecordPath(stats);
}

bool Safeguards::mayHandOver(const Run& run) {
  if (!once_) return true;
  dos::HostName stats, mail;
  if (!hostPathOf("C:\\FBB\\STATS", stats) || !hostPathOf("C:\\FBB\\STATS\\MAIL.IN", mail) || !mail.exists) {
    return true;  // nothing of this run's making to hand over: the line runs as it always did
  }
  const std::string title = run.context.reportNumber + "/" + trimLeadingBlanks(run.context.reportSuffix);
  const std::string period = run.context.periodStart + "-" + run.context.periodEnd;
  // The run has no year of its own to give, so it is placed from the clock; a wrong clock
  // therefore names another year's report, which the end-day check below is there to catch.
  const std::string year = periodYear(period, handOffTime(clock_.wallSeconds()));
  const std::string report = reportName(title, period, year);
  const RecordedReport recorded = findInRecord(fs_, stats.path, title, period, year);
  // This comes before any use of sent or latest: after a failed read, their being empty would
  // prove nothing.
  if (!recorded.reading.read()) {
    stopHandOff(recorded.reading.notRegular.empty()
                    ? dos::failureForHostError(dos::HostOperation::openForReading, -recorded.reading.error)
                    : failure::permissionDenied,
                recordProblem(recorded.reading, stats.path) + ": --once cannot tell whether report " + report +
                    " was handed over already, and hands nothing over");
  }
  if (recorded.reading.unread > 0) {
    notice(std::to_string(recorded.reading.unread) + " line(s) of " + station::handoffRecordPath(stats.path) +
           " do not read as hand-offs and are passed over");
  }
  if (recorded.sent) {
    const HandOff& h = recorded.sent->handOff;
    const std::string where = recordLineName(*recorded.sent, stats.path);
    skipped_ = h.state == HandOffState::reached
                   ? "--once: report " + report + " was handed over already, on " + h.when + " (" + where + ")"
                   : "--once: report " + report + " may have reached the BBS on " + h.when +
                         " (its hand-off could not be decided, " + where + "), which counts as handed over";
    skipped_ += ": this run hands nothing over, and its MAIL.IN and message files are deleted as after a hand-off";
    notice(skipped_);
    return false;
  }
  const std::optional<logreport::Date> end = periodEndDay(period, year);
  if (recorded.latest && end) {
    const HandOff& h = recorded.latest->handOff;
    const std::string latestYear = yearOf(h);
    // Equal end days pass, so another title for the same days may go out. Dereferencing is sound
    // because latest is set only for a line whose end day was read from this same period and year.
    if (*end < *periodEndDay(h.period, latestYear)) {
      stopHandOff(failure::permissionDenied,
                  "this run's report " + report + " ends before report " + reportName(h.title, h.period, latestYear) +
                      ", handed over on " + h.when + " (" + recordLineName(*recorded.latest, stats.path) +
                      "): is the clock set back? --once hands nothing over");
    }
  }
  return true;
}

}  // namespace corvelan
