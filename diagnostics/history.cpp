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

// The host folder of C:\FBB\STATS, or empty when drive C: is not mapped or
// the folder is not there.
std::string statsFolder(dos::FileSystem& fs, const dos::Drives& drives) {
  const std::string stats = drives.isMapped('C') ? hostPathOf(fs, drives, "C:\\FBB\\STATS") : std::string();
  dos::EntryStatus status;
  if (stats.empty() || fs.entryStatus(stats, status) != 0 || status.type != dos::HostEntry::Type::directory) {
    return std::string();
  }
  return stats;
}

// One hand-off of the record as a line of the listing.
std::string handOffLine(const HandOff& h, bool json, bool firstReport) {
  const std::string year = yearOf(h);
  if (json) {
    std::string line = std::string(firstReport ? "\n" : ",\n") + "  {\"when\": " + jsonString(h.when) +
                       ", \"state\": " + jsonString(stateWord(h.state)) + ", \"title\": " + jsonString(h.title) +
                       ", \"period\": " + jsonString(h.period) + ", \"year\": " + jsonString(year) +
                       ", \"messages\": " + std::to_string(h.messages) + ", \"bytes\": " + std::to_string(h.bytes) +
                       ", \"digest\": " + jsonString(h.digest) + ", \"partners\": [";
    for (std::size_t i = 0; i < h.partners.size(); ++i) line += (i > 0 ? ", " : "") + jsonString(h.partners[i]);
    return line + "]}";
  }
  std::string line = h.when + "  " + printable(h.title, 64) + "  " + printable(h.period, 64) +
                     (year.empty() ? "" : " " + year) + "  " + std::to_string(h.messages) + " message(s)  " +
                     std::to_string(h.bytes) + " bytes  " + std::string(stateNote(h.state));
  for (std::size_t i = 0; i < h.partners.size(); ++i) line += (i > 0 ? " " : "") + printable(h.partners[i], 64);
  return line + "\n";
}

// The listing of the record's hand-offs as it is read, and the days the
// reports handed over cover.
struct Listing {
  Listing(const std::string& record, bool json, const std::function<void(std::string_view)>& write)
      : record(record), json(json), write(write) {}
  const std::string& record;
  bool json;
  const std::function<void(std::string_view)>& write;
  bool started = false, firstReport = true;
  Coverage coverage;
  // An "about to" line is shown only when no outcome of the same report
  // follows it.
  std::optional<HandOff> pending;
};

void startListing(Listing& l) {
  if (l.started) return;
  l.started = true;
  l.write(l.json ? "{\"record\": " + jsonString(l.record) + ",\n \"reports\": ["
                 : "the record of hand-offs " + oneLine(l.record) + ":\n");
}

void showHandOff(Listing& l, const HandOff& h) {
  startListing(l);
  l.write(handOffLine(h, l.json, l.firstReport));
  l.firstReport = false;
}

void cover(Listing& l, const HandOff& h) {
  if (const auto days = periodDays(h.period, yearOf(h))) l.coverage.add(days->first, days->second);
}

// An "about to" line nothing followed counts as handed over, as --once
// counts it.
void showPending(Listing& l) {
  if (!l.pending) return;
  showHandOff(l, *l.pending);
  cover(l, *l.pending);
  l.pending.reset();
}

void takeHandOff(Listing& l, const HandOff& h) {
  if (l.pending && h.state != HandOffState::aboutTo && sameReport(*l.pending, h)) l.pending.reset();
  showPending(l);
  if (h.state == HandOffState::aboutTo) {
    l.pending = h;
    return;
  }
  showHandOff(l, h);
  if (h.state == HandOffState::reached || h.state == HandOffState::undecided) cover(l, h);
}

// One kept report as a line of the listing.
std::string keptLine(const KeptReport& r, bool json, bool firstKept, bool undecided) {
  if (json) {
    return std::string(firstKept ? "\n" : ",\n") + "  {\"folder\": " + jsonString(r.folder) +
           ", \"importFile\": " + jsonString(r.mailIn) + ", \"messages\": " + std::to_string(r.messages) +
           ", \"subject\": " + jsonString(r.title) + ", \"files\": " + std::to_string(r.files.size()) +
           ", \"undecided\": " + (undecided ? "true" : "false") + "}";
  }
  return std::string(undecided ? "kept, undecided (look for its title in the BBS's message list first, line " +
                                     std::to_string(r.judgement.recordLine) + " of the record): "
                               : "kept, not handed over: ") +
         oneLine(r.folder) + ": " +
         (r.mailIn.empty() ? std::string("no import file") : r.mailIn + " with " + std::to_string(r.messages) +
                                                                " message(s) " + quoted(r.title, 64)) +
         ", " + std::to_string(r.files.size()) + " file(s)\n";
}

// The kept reports the BBS did not get; true when none is listed.
bool writeKept(dos::FileSystem& fs, const dos::Drives& drives, const std::string& stats, bool json,
               const std::function<void(std::string_view)>& write) {
  bool firstKept = true;
  const std::string bbs = hostPathOf(fs, drives, "C:\\FBB");
  for (const KeptReport& r : keptReports(fs, stats, bbs)) {
    // Those the BBS has, or counts as having, are not listed; an undecided
    // one is, as one to look for in the BBS's message list first.
    const bool undecided = r.judgement.verdict == KeptVerdict::undecided;
    if (!keptNotHandedOver(r) && !undecided) continue;
    write(keptLine(r, json, firstKept, undecided));
    firstKept = false;
  }
  return firstKept;
}

// The days up to the end of last month no report handed over covers; true
// when there are none.
bool writeGaps(const Coverage& coverage, const Date& today, bool json,
               const std::function<void(std::string_view)>& write) {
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
  return firstGap;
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
  const std::string stats = statsFolder(fs, drives);
  if (stats.empty()) {
    tellSysop("C:\\FBB\\STATS is missing (CORVELAN_DRIVE_C maps drive C:): there is no record of hand-offs to read");
    return 1;
  }
  const std::string record = station::handoffRecordPath(stats);
  Listing listing(record, json, write);
  const RecordReading reading =
      readHandOffRecord(fs, stats, [&](const HandOff& h, std::int64_t) { takeHandOff(listing, h); });
  showPending(listing);
  if (!reading.read()) {
    const std::string problem = recordProblem(reading, stats);
    tellSysop(problem);
    if (listing.started) write(json ? "\n ],\n \"error\": " + jsonString(problem) + "}\n" : "");
    return 1;
  }
  startListing(listing);
  if (json) write(std::string(listing.firstReport ? "" : "\n ") + "],\n \"kept\": [");
  if (!json && listing.firstReport) write("no report handed over yet\n");
  const bool noKept = writeKept(fs, drives, stats, json, write);
  if (json) write(std::string(noKept ? "" : "\n ") + "],\n \"noReport\": [");
  const bool noGap = writeGaps(listing.coverage, today, json, write);
  if (json) {
    write(std::string(noGap ? "" : "\n ") + "],\n \"unreadLines\": " + std::to_string(reading.unread) + "}\n");
  }
  if (reading.unread > 0) {
    tellSysop(std::to_string(reading.unread) + " line(s) of " + record + " do not read as hand-offs and are passed over");
  }
  return 0;
}

}  // namespace corvelan
