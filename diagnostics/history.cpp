#include "diagnostics/history.h"

#include <iterator>
#include <map>
#include <optional>

#include "base/notice.h"
#include "diagnostics/handoffrecord.h"
#include "diagnostics/stationfile.h"
#include "dos/drives.h"
#include "safeguards/handoffs.h"
#include "safeguards/leftovers.h"
#include "safeguards/once.h"
#include "safeguards/stationstate.h"

namespace corvelan {

namespace {

using logreport::Date;

// The days the reports handed over cover, as merged spans. A record of any
// length holds at most so many spans (one a month is a century of gaps);
// a period past them is not placed.
class Coverage {
 public:
  static constexpr std::size_t kMostSpans = 4096;
  void add(Date first, Date last) {
    auto next = spans_.upper_bound(first);
    if (next != spans_.begin()) {
      const auto before = std::prev(next);
      if (logreport::dayNumber(before->second) + 1 >= logreport::dayNumber(first)) {
        first = before->first;
        last = std::max(last, before->second);
        next = spans_.erase(before);
      }
    }
    while (next != spans_.end() && logreport::dayNumber(next->first) <= logreport::dayNumber(last) + 1) {
      last = std::max(last, next->second);
      next = spans_.erase(next);
    }
    if (spans_.size() < kMostSpans) spans_.emplace(first, last);
  }
  // The days no span covers between the first span and `until`, each as
  // first and last day.
  std::vector<std::pair<Date, Date>> gaps(const Date& until) const {
    std::vector<std::pair<Date, Date>> out;
    for (auto it = spans_.begin(); it != spans_.end(); ++it) {
      const auto next = std::next(it);
      if (next != spans_.end()) {
        out.emplace_back(dayAfter(it->second), dayBefore(next->first));
      } else if (it->second < until) {
        out.emplace_back(dayAfter(it->second), until);
      }
    }
    return out;
  }

 private:
  std::map<Date, Date> spans_;  // first day -> last day
};

// The first and last day of a period "dd/mm-dd/mm" in its year(s).
std::optional<std::pair<Date, Date>> periodDays(const std::string& period, const std::string& year) {
  const std::optional<Date> last = periodEndDay(period, year);
  if (!last || year.size() < 4 || period.size() != 11) return std::nullopt;
  const Date first{std::stoi(year.substr(0, 4)), std::stoi(period.substr(3, 2)), std::stoi(period.substr(0, 2))};
  if (!logreport::isValidDate(first) || *last < first) return std::nullopt;
  return std::make_pair(first, *last);
}

std::string_view stateNote(HandOffState state) {
  switch (state) {
    case HandOffState::reached:
      return "";
    case HandOffState::notReached:
      return "[not handed over] ";
    case HandOffState::undecided:
      return "[undecided: it may have reached the BBS, and counts as handed over] ";
    case HandOffState::aboutTo:
      return "[about to be handed over, nothing recorded after it: counts as handed over] ";
  }
  return "";
}

bool sameReport(const HandOff& a, const HandOff& b) {
  return a.title == b.title && a.period == b.period && a.digest == b.digest;
}

}  // namespace

std::string jsonString(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b > 0x7E) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int writeHistory(dos::FileSystem& fs, const std::vector<std::string>& environment, const std::string& workingDirectory,
                 bool json, const Date& today, const std::function<void(std::string_view)>& write) {
  const dos::Drives drives = dos::Drives::fromEnvironment(environment, workingDirectory, fs);
  const std::string stats = drives.isMapped('C') ? hostPathOf(fs, drives, "C:\\FBB\\STATS") : std::string();
  dos::EntryStatus status;
  if (stats.empty() || fs.entryStatus(stats, status) != 0 || status.type != dos::HostEntry::Type::directory) {
    tellSysop("C:\\FBB\\STATS is missing (CORVELAN_DRIVE_C maps drive C:): there is no record of hand-offs to read");
    return 1;
  }
  const std::string record = station::handoffRecordPath(stats);
  Coverage coverage;
  bool started = false, firstReport = true;
  const auto start = [&] {
    if (started) return;
    started = true;
    write(json ? "{\"record\": " + jsonString(record) + ",\n \"reports\": [" : "the record of hand-offs " + oneLine(record) + ":\n");
  };
  const auto show = [&](const HandOff& h) {
    start();
    const std::string year = yearOf(h);
    if (json) {
      std::string line = std::string(firstReport ? "\n" : ",\n") + "  {\"when\": " + jsonString(h.when) +
                         ", \"state\": " + jsonString(stateWord(h.state)) + ", \"title\": " + jsonString(h.title) +
                         ", \"period\": " + jsonString(h.period) + ", \"year\": " + jsonString(year) +
                         ", \"messages\": " + std::to_string(h.messages) + ", \"bytes\": " + std::to_string(h.bytes) +
                         ", \"digest\": " + jsonString(h.digest) + ", \"partners\": [";
      for (std::size_t i = 0; i < h.partners.size(); ++i) line += (i > 0 ? ", " : "") + jsonString(h.partners[i]);
      write(line + "]}");
    } else {
      std::string line = h.when + "  " + printable(h.title, 64) + "  " + printable(h.period, 64) +
                         (year.empty() ? "" : " " + year) + "  " + std::to_string(h.messages) + " message(s)  " +
                         std::to_string(h.bytes) + " bytes  " + std::string(stateNote(h.state));
      for (std::size_t i = 0; i < h.partners.size(); ++i) line += (i > 0 ? " " : "") + printable(h.partners[i], 64);
      write(line + "\n");
    }
    firstReport = false;
  };
  // An "about to" line is shown only when no outcome of the same report
  // follows it.
  // An "about to" line nothing followed counts as handed over, as --once
  // counts it.
  std::optional<HandOff> pending;
  const auto cover = [&](const HandOff& h) {
    if (const auto days = periodDays(h.period, yearOf(h))) coverage.add(days->first, days->second);
  };
  const auto showPending = [&] {
    if (!pending) return;
    show(*pending);
    cover(*pending);
    pending.reset();
  };
  const RecordReading reading = readHandOffRecord(fs, stats, [&](const HandOff& h, std::int64_t) {
    if (pending && h.state != HandOffState::aboutTo && sameReport(*pending, h)) pending.reset();
    showPending();
    if (h.state == HandOffState::aboutTo) {
      pending = h;
      return;
    }
    show(h);
    if (h.state == HandOffState::reached || h.state == HandOffState::undecided) cover(h);
  });
  showPending();
  if (!reading.read()) {
    const std::string problem = recordProblem(reading, stats);
    tellSysop(problem);
    if (started) write(json ? "\n ],\n \"error\": " + jsonString(problem) + "}\n" : "");
    return 1;
  }
  start();
  if (json) write(std::string(firstReport ? "" : "\n ") + "],\n \"kept\": [");
  if (!json && firstReport) write("no report handed over yet\n");
  bool firstKept = true;
  const std::string bbs = hostPathOf(fs, drives, "C:\\FBB");
  for (const KeptReport& r : keptReports(fs, stats, bbs)) {
    // Those the BBS has, or counts as having, are not listed; an undecided
    // one is, as one to look for in the BBS's message list first.
    const bool undecided = r.judgement.verdict == KeptVerdict::undecided;
    if (!keptNotHandedOver(r) && !undecided) continue;
    if (json) {
      write(std::string(firstKept ? "\n" : ",\n") + "  {\"folder\": " + jsonString(r.folder) +
            ", \"importFile\": " + jsonString(r.mailIn) + ", \"messages\": " + std::to_string(r.messages) +
            ", \"subject\": " + jsonString(r.title) + ", \"files\": " + std::to_string(r.files.size()) +
            ", \"undecided\": " + (undecided ? "true" : "false") + "}");
    } else {
      write(std::string(undecided ? "kept, undecided (look for its title in the BBS's message list first, line " +
                                        std::to_string(r.judgement.recordLine) + " of the record): "
                                  : "kept, not handed over: ") +
            oneLine(r.folder) + ": " +
            (r.mailIn.empty() ? std::string("no import file") : r.mailIn + " with " + std::to_string(r.messages) +
                                                                   " message(s) " + quoted(r.title, 64)) +
            ", " + std::to_string(r.files.size()) + " file(s)\n");
    }
    firstKept = false;
  }
  if (json) write(std::string(firstKept ? "" : "\n ") + "],\n \"noReport\": [");
  bool firstGap = true;
  for (const auto& [first, last] : coverage.gaps(logreport::previousMonth(today).last)) {
    const std::string from = logreport::dateText(first), to = logreport::dateText(last);
    if (json) {
      write(std::string(firstGap ? "\n" : ",\n") + "  {\"first\": " + jsonString(from) + ", \"last\": " +
            jsonString(to) + "}");
    } else {
      write("no report: " + from + " to " + to + " (corvelan-logreport --first " + from + " --last " + to +
            " makes it)\n");
    }
    firstGap = false;
  }
  if (json) {
    write(std::string(firstGap ? "" : "\n ") + "],\n \"unreadLines\": " + std::to_string(reading.unread) + "}\n");
  }
  if (reading.unread > 0) {
    tellSysop(std::to_string(reading.unread) + " line(s) of " + record + " do not read as hand-offs and are passed over");
  }
  return 0;
}

}  // namespace corvelan
