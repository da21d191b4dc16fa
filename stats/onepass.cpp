// The partner scan with one pass over LOG.T for the whole partner list.
//
// A part of the list is read first (the whole list, unless it is very
// long), then LOG.T once: for every distinct partner line the first line
// whose window matches it, and the "222" lines that partners record after
// their first match, each with its figures or the failure reading them
// gives. Then the list is gone through again in memory, and every partner
// line writes its records in LOG.T order, so STATUS.SYS gets the records
// partner by partner in list order, with the same output statements as a
// pass per partner would give. Every failure such a scan meets is met at
// the same point: a figure that fails among the records of its partner, a
// LOG.T that cannot be opened or read at the first partner line (after its
// records from the lines before), a list line that cannot be read after the
// records of the partners before it.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/textstarts.h"
#include "stats/scan.h"
#include "stats/partnermatch.h"
#include "stats/scansteps.h"

namespace corvelan {

namespace {

using namespace scan;

// The figures a matching line gives, or the failure reading them meets.
struct Figures {
  double messages = 0;
  double bytes = 0;
  double rate = 0;
  std::optional<RunFailure> failure;
};

Figures figuresOf(std::string_view line) {
  Figures f;
  try {
    const PartnerRecord record = recordOf(line, {});
    f.messages = record.messages;
    f.bytes = record.bytes;
    f.rate = record.rate;
  } catch (const RunError& e) {
    f.failure = e.failure();
  }
  return f;
}

// Lines of the partner list as the list loop reads them, and how the
// reading stopped.
struct ListPart {
  enum class End { more, endOfFile, attemptsOut, failure };
  std::vector<Text> lines;
  End end = End::more;
  RunFailure failure;
};

// Reads the next part of the list: reading attempt `attempt` of `attempts`
// on, at most the limits' lines and bytes. A failure ends the part; it is
// raised once the partners before it have their records.
ListPart readListPart(Run& run, std::int64_t& attempt, std::int64_t attempts, const ScanLimits& limits) {
  ChannelTable& ch = run.channels;
  ListPart part;
  std::size_t bytes = 0;
  try {
    while (part.lines.size() < limits.listLines && bytes < limits.listBytes) {
      if (attempt > attempts) {
        part.end = ListPart::End::attemptsOut;
        break;
      }
      ++attempt;
      run.at(step::PartnerScan::readList);
      if (ch.atEndOfFile(channel::kPartnerList)) {
        part.end = ListPart::End::endOfFile;
        break;
      }
      part.lines.push_back(ch.readLine(channel::kPartnerList));
      bytes += part.lines.back().size() + 1;
    }
  } catch (const RunError& e) {
    part.end = ListPart::End::failure;
    part.failure = e.failure();
  }
  return part;
}

// One distinct partner line of the part and its first match in LOG.T.
struct Partner {
  std::string_view text;
  std::int64_t firstLine = 0;  // 0: no line matched
  Figures figures;
};

// A line a partner records after its first match (isRepeat).
struct Repeat {
  std::int64_t line = 0;
  Figures figures;
};

// What the pass over LOG.T found for a part of the list.
struct Pass {
  enum class End { endOfFile, attemptsOut, openFailure, readFailure };
  End end = End::endOfFile;
  RunFailure failure;
  std::int64_t attempts = 0;   // the size of LOG.T
  std::int64_t linesRead = 0;  // before the end or the failure
  RunContext header;           // the texts the header lines give
  std::vector<Partner> partners;
  std::vector<std::size_t> partnerOfLine;  // for each non-empty list line
  std::vector<Repeat> repeatsOfThree;
  std::vector<Repeat> repeatsOfLonger;
  bool logOpen = false;      // at its end, until the first partner line closes it
  bool shared = false;       // LOG.T may be STATUS.SYS: nothing was read
  bool repeatsLost = false;  // more "222" lines than the limit: those kept are not all
};

// Finds, for each LOG.T line, the partners not matched yet whose text the
// window (partnerWindow) equals. Only lengths that still have an unmatched
// partner are looked at, and the first two bytes of the window must be
// those of some partner, so a line of a station nobody lists costs little.
class PartnerIndex {
 public:
  explicit PartnerIndex(std::vector<Partner>& partners) : partners_(partners) {
    for (std::size_t i = 0; i < partners.size(); ++i) {
      const std::string_view text = partners[i].text;
      if (text.size() >= unmatched_.size()) unmatched_.resize(text.size() + 1, 0);
      if (unmatched_[text.size()]++ == 0) lengths_.push_back(text.size());
      starts_.add(text);
      byText_.emplace(text, i);
    }
    std::sort(lengths_.begin(), lengths_.end());
  }

  template <typename Found>
  void match(std::string_view line, Found found) {
    if (line.size() <= kWindowStart) return;
    const std::string_view rest = line.substr(kWindowStart);
    bool emptied = false;
    for (const std::size_t n : lengths_) {
      if (n > rest.size()) break;
      if (!starts_.mayEqual(rest.substr(0, n))) {
        if (n == 1) continue;
        break;  // the same two bytes start every longer window
      }
      const auto it = byText_.find(partnerWindow(line, n));
      if (it == byText_.end() || partners_[it->second].firstLine != 0) continue;
      found(partners_[it->second]);
      if (--unmatched_[n] == 0) emptied = true;
    }
    if (emptied) {
      std::erase_if(lengths_, [&](std::size_t n) { return unmatched_[n] == 0; });
    }
  }

 private:
  std::vector<Partner>& partners_;
  std::unordered_map<std::string_view, std::size_t> byText_;
  std::vector<std::size_t> lengths_;    // lengths with an unmatched partner, ascending
  std::vector<std::size_t> unmatched_;  // by length
  TextStarts starts_;
};

// The distinct partner lines of a part, and for each non-empty line its
// partner.
void gatherPartners(const ListPart& part, Pass& pass) {
  std::unordered_map<std::string_view, std::size_t> seen;
  for (const Text& line : part.lines) {
    if (line.empty()) continue;
    const auto [it, added] = seen.emplace(line, pass.partners.size());
    if (added) pass.partners.push_back(Partner{line, 0, {}});
    pass.partnerOfLine.push_back(it->second);
  }
}

class LogPass {
 public:
  LogPass(Run& run, const ScanLimits& limits, Pass& pass) : run_(run), limits_(limits), pass_(pass) {}

  // Opens LOG.T on channel 3 and reads it to its end, as the first partner's
  // pass would; its failures are kept in `pass` to be met in order.
  void run() {
    ChannelTable& ch = run_.channels;
    run_.at(step::PartnerScan::openLog);
    try {
      ch.openForReading(channel::kLog, "LOG.T");
    } catch (const RunError& e) {
      fail(Pass::End::openFailure, e);
      return;
    }
    if (ch.mayShareFile(channel::kLog, channel::kRecordsWritten)) {
      pass_.shared = true;
      return;
    }
    try {
      pass_.attempts = ch.fileSize(channel::kLog);
    } catch (const RunError& e) {
      fail(Pass::End::openFailure, e);
      return;
    }
    PartnerIndex index(pass_.partners);
    Text storage;
    std::string_view line;
    std::int64_t lineNumber = 1;
    try {
      for (; lineNumber <= pass_.attempts; ++lineNumber) {
        run_.at(step::PartnerScan::readLog);
        if (!ch.nextLine(channel::kLog, line, storage)) {
          // Closed after the records of the first partner line, as its
          // pass would close it.
          pass_.linesRead = lineNumber - 1;
          pass_.end = Pass::End::endOfFile;
          pass_.logOpen = true;
          return;
        }
        if (lineNumber <= kLastHeaderLine) takeHeaderLine(pass_.header, lineNumber, line);
        keepRepeat(lineNumber, line);
        index.match(line, [&](Partner& p) {
          p.firstLine = lineNumber;
          p.figures = figuresOf(line);
          if (p.text.size() == kRepeatLength) anyThree_ = true;
          if (p.text.size() > kRepeatLength) anyLonger_ = true;
        });
      }
      pass_.linesRead = pass_.attempts;
      pass_.end = Pass::End::attemptsOut;
    } catch (const RunError& e) {
      pass_.linesRead = lineNumber - 1;
      fail(Pass::End::readFailure, e);
    }
  }

 private:
  void fail(Pass::End end, const RunError& e) {
    pass_.end = end;
    pass_.failure = e.failure();
  }

  // Keeps a "222" line for the partners matched on the lines before it, up
  // to the limit.
  void keepRepeat(std::int64_t lineNumber, std::string_view line) {
    if (pass_.repeatsLost || !isRepeat(line, kRepeatLength)) return;
    const bool forThree = anyThree_;
    const bool forLonger = anyLonger_ && isRepeat(line, kLongerRepeatLength);
    if (!forThree && !forLonger) return;
    if (pass_.repeatsOfThree.size() + pass_.repeatsOfLonger.size() >= limits_.repeatLines) {
      pass_.repeatsLost = true;
      return;
    }
    const Repeat repeat{lineNumber, figuresOf(line)};
    if (forThree) pass_.repeatsOfThree.push_back(repeat);
    if (forLonger) pass_.repeatsOfLonger.push_back(repeat);
  }

  Run& run_;
  const ScanLimits& limits_;
  Pass& pass_;
  bool anyThree_ = false;   // a 3-character partner has matched
  bool anyLonger_ = false;  // a longer one has
};

// The records of one partner line, and the end of its pass, as a pass over
// LOG.T for it gives them. False when the scan ends with it.
bool replayPartner(Run& run, Pass& pass, const Partner& partner) {
  ChannelTable& ch = run.channels;
  run.at(step::PartnerScan::openLog);
  if (pass.end == Pass::End::openFailure) throw RunError(pass.failure);
  std::int64_t lastRecordLine = 0;
  int headerTaken = 0;
  // The header texts as the pass has them once it has read `line` lines.
  const auto takeHeader = [&](std::int64_t line) {
    if (line >= 2 && headerTaken < 2) {
      run.context.stationCallsign = pass.header.stationCallsign;
      headerTaken = 2;
    }
    if (line >= 6 && headerTaken < 6) {
      run.context.periodStart = pass.header.periodStart;
      run.context.periodEnd = pass.header.periodEnd;
      headerTaken = 6;
    }
  };
  const auto record = [&](std::int64_t line, const Figures& f, std::string_view name) {
    takeHeader(line);
    run.at(step::PartnerScan::readFigures);
    if (f.failure) throw RunError(*f.failure);
    run.at(step::PartnerScan::writeRecord);
    writePartnerRecord(ch, channel::kRecordsWritten, PartnerRecord{Text(name), f.messages, f.bytes, f.rate});
    lastRecordLine = line;
  };
  if (partner.firstLine != 0) {
    record(partner.firstLine, partner.figures, partner.text);
    const std::size_t n = partner.text.size();
    if (mayRepeat(n) && pass.repeatsLost) {
      // Not all kept: LOG.T read again for this partner's "222" lines, up to
      // where the pass stopped, on a channel of its own.
      ch.openForReading(channel::kLogAgain, "LOG.T");
      Text line;
      for (std::int64_t lineNumber = 1; lineNumber <= pass.linesRead; ++lineNumber) {
        ch.readLine(channel::kLogAgain, line);
        if (lineNumber > partner.firstLine && isRepeat(line, n)) {
          record(lineNumber, figuresOf(line), keyAfterFirstMatch());
        }
      }
      ch.closeChannels({channel::kLogAgain});
    } else if (mayRepeat(n)) {
      const std::vector<Repeat>& repeats = n == kRepeatLength ? pass.repeatsOfThree : pass.repeatsOfLonger;
      auto it = std::upper_bound(repeats.begin(), repeats.end(), partner.firstLine,
                                 [](std::int64_t line, const Repeat& r) { return line < r.line; });
      for (; it != repeats.end(); ++it) record(it->line, it->figures, keyAfterFirstMatch());
    }
  }
  takeHeader(pass.linesRead);
  switch (pass.end) {
    case Pass::End::readFailure:
      run.at(step::PartnerScan::readLog);
      throw RunError(pass.failure);
    case Pass::End::attemptsOut:
      // The place the pass's last attempt left.
      if (pass.attempts > 0) {
        run.at(lastRecordLine == pass.attempts ? step::PartnerScan::writeRecord : step::PartnerScan::readLog);
      }
      return false;
    case Pass::End::openFailure:
    case Pass::End::endOfFile:
      break;
  }
  run.at(step::PartnerScan::closeLog);
  if (pass.logOpen) {
    pass.logOpen = false;
    ch.closeChannels({channel::kLog});
  }
  return true;
}

// The list lines of a part with the records the pass found. False when the
// scan ends within the part.
bool replayPart(Run& run, const ListPart& part, Pass& pass) {
  std::size_t partner = 0;
  for (const Text& line : part.lines) {
    run.at(step::PartnerScan::readList);
    run.context.currentLine = line;
    if (line.empty()) continue;
    if (!replayPartner(run, pass, pass.partners[pass.partnerOfLine[partner++]])) return false;
  }
  return true;
}

// The list lines of a part with a pass over LOG.T each, the first finding
// LOG.T open already. False when the scan ends within the part.
bool scanPartPassPerPartner(Run& run, const ListPart& part) {
  bool logOpen = true;
  for (const Text& line : part.lines) {
    run.at(step::PartnerScan::readList);
    run.context.currentLine = line;
    if (line.empty()) continue;
    const bool more = logOpen ? passOverOpenLog(run, line) : scanLogForPartner(run, line);
    logOpen = false;
    if (!more) return false;
  }
  return true;
}

// The way a part of the list ends: true when the list goes on.
bool endOfPart(Run& run, const ListPart& part) {
  switch (part.end) {
    case ListPart::End::more:
      return true;
    case ListPart::End::failure:
      run.at(step::PartnerScan::readList);
      throw RunError(part.failure);
    case ListPart::End::endOfFile:
      run.at(step::PartnerScan::readList);
      break;
    case ListPart::End::attemptsOut:
      break;
  }
  takeReportSuffix(run.context);
  return false;
}

bool anyPartner(const ListPart& part) {
  return std::any_of(part.lines.begin(), part.lines.end(), [](const Text& line) { return !line.empty(); });
}

}  // namespace

void scanPartners(Run& run, const ScanLimits& limits) {
  const std::int64_t attempts = openListAndRecords(run);
  // A list that is STATUS.SYS itself changes as records are written out.
  if (run.channels.mayShareFile(channel::kPartnerList, channel::kRecordsWritten)) {
    scanListFrom(run, 1, attempts);
    return;
  }
  std::int64_t attempt = 1;
  for (;;) {
    const ListPart part = readListPart(run, attempt, attempts, limits);
    if (!anyPartner(part)) {
      Pass none;
      if (!replayPart(run, part, none)) return;
    } else {
      Pass pass;
      gatherPartners(part, pass);
      LogPass(run, limits, pass).run();
      if (pass.shared) {
        // LOG.T changes as STATUS.SYS is written out: a pass per partner
        // from here on, the first finding LOG.T open.
        if (!scanPartPassPerPartner(run, part) || !endOfPart(run, part)) return;
        scanListFrom(run, attempt, attempts);
        return;
      }
      if (!replayPart(run, part, pass)) return;
    }
    if (!endOfPart(run, part)) return;
  }
}

}  // namespace corvelan
