#include "diagnostics/diagnose.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "base/textstarts.h"
#include "base/shellquote.h"
#include "shell/console.h"

namespace corvelan {

namespace {

constexpr std::string_view kBatchName = "STATUS.BAT";
constexpr std::string_view kListName = "STATUS.2SA";
constexpr std::size_t kBatchLinesKept = 200;

// The messages of the command interpreter that land in LOG.T when the
// STATUS.BAT line redirected into it could not run.
constexpr std::array<std::string_view, 8> kInterpreterMessages = {
    shell::message::badCommand,  shell::message::fileNotFound,   shell::message::pathNotFound,
    shell::message::accessDenied, shell::message::invalidDrive,  shell::message::invalidDirectory,
    shell::message::readError,   shell::message::batchMissing,
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The position of an SSID ("-" and 1 or 2 digits at the end), or npos.
std::size_t ssidAt(std::string_view s) {
  const std::size_t dash = s.rfind('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == s.size() || s.size() - dash > 3) {
    return std::string_view::npos;
  }
  for (std::size_t i = dash + 1; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::string_view::npos;
  }
  return dash;
}

// A callsign as it is meant: without a byte-order mark, blanks, SSID, in
// capitals. Partner lines and LOG.T callsigns that give the same key are
// the same station written differently.
std::string stationKey(std::string_view s) {
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  s = trimmed(s);
  const std::size_t ssid = ssidAt(s);
  if (ssid != std::string_view::npos) s = s.substr(0, ssid);
  std::string key(s);
  for (char& c : key) c = upperCase(c);
  return key;
}

// The callsign of a LOG.T line from column `column`: up to the next blank.
std::string_view callsignFrom(std::string_view line, std::size_t column) {
  if (line.size() < column) return {};
  const std::string_view rest = line.substr(column - 1);
  // A plain loop: find_first_of searches its set once for every byte.
  std::size_t end = 0;
  while (end < rest.size() && !isBlank(rest[end])) ++end;
  return rest.substr(0, end);
}

std::string lineRef(std::string_view file, std::int64_t line) {
  return std::string(file) + " line " + std::to_string(line);
}

void add(Findings& out, Level level, std::string text) { out.push_back(Finding{level, std::move(text)}); }

// Bytes below 0x20 or blanks make the report number or suffix show wrong
// in the title line.
bool damagesTitle(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

void assessFileBytes(const StationFile& f, std::string_view shortName, std::string_view damage, Findings& out) {
  if (f.byteOrderMark && !damage.empty()) {
    add(out, Level::problem,
        std::string(shortName) + " line 1 begins with a UTF-8 byte-order mark (\\xEF\\xBB\\xBF): " + std::string(damage) +
            "; save the file without it, e.g. sed -i '1s/^\\xEF\\xBB\\xBF//' " + shellQuoted(f.hostPath));
  }
  if (f.bareLineFeeds > 0) {
    add(out, Level::problem,
        lineRef(shortName, f.firstBareLineFeedLine) + ": " + std::to_string(f.bareLineFeeds) +
            " line feed(s) without carriage return (" + quoted(f.firstBareLineFeedText) +
            "), so lines run together on reading; give the file CR LF line ends: unix2dos " + shellQuoted(f.hostPath) +
            ", or sed -i 's/\\r*$/\\r/' " + shellQuoted(f.hostPath));
  }
}

}  // namespace

namespace {

// What stage 5 makes of a partner's name: no message, a message the BBS
// refuses, or a name that stops the run.
void assessMessageField(const std::string& where, std::string_view name, Level level, Findings& out) {
  const MessageField field = messageFieldOf(name);
  if (field.badFileName) {
    add(out, Level::problem,
        where + " holds \\, / or :, so its message file would lie outside the stats directory; the run stops "
                "with \"Bad file name\"");
  } else if (!field.getsMessage) {
    add(out, level, where + " has fewer than 4 characters: it gets no message");
  } else if (field.refusedByBbs) {
    add(out, level,
        where + ": its message begins " + quoted("SP " + field.field) +
            ", and the BBS refuses callsigns of more than 6 characters (an SSID?) and throws the message away");
  }
}

}  // namespace

BatchFile readBatch(dos::FileSystem& fs, const dos::Drives& drives) {
  BatchFile batch;
  batch.file = readStationFile(fs, drives, kBatchName, [&](std::int64_t, std::string_view line) {
    if (batch.lines.size() < kBatchLinesKept) batch.lines.emplace_back(line);
  });
  return batch;
}

PartnerList readPartnerList(dos::FileSystem& fs, const dos::Drives& drives) {
  PartnerList list;
  std::int64_t lastNonEmpty = 0;
  list.file = readStationFile(fs, drives, kListName, [&](std::int64_t number, std::string_view line) {
    if (line.empty()) return;
    ++list.nonEmptyLines;
    lastNonEmpty = number;
    if (list.lines.size() < kPartnersChecked) list.lines.push_back(PartnerLine{number, std::string(line)});
  });
  const std::string& last = list.file.lastLine;
  list.lastLineIsSuffix = lastNonEmpty != 0 && lastNonEmpty == list.file.lines && (last == "#" || last.size() < 5);
  return list;
}

std::int64_t partnersToday(dos::FileSystem& fs, const dos::Drives& drives) {
  dos::Drives inStats = drives;
  inStats.setCurrentDrive('C');
  inStats.setCurrentDirectory('C', "FBB\\STATS");
  return readPartnerList(fs, inStats).partnerCount();
}

namespace {

// Texts hashed and compared as views, so that a line's window is looked up
// without being copied.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using PartnersByText = std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>>;

}  // namespace

// Partner lines by length: a LOG.T line matches a partner of length N when
// its columns 3 to 2+N hold it. Each length is looked up once per line, so
// the pass costs lines times distinct lengths, never lines times partners.
struct LogScanner::Lookups {
  explicit Lookups(const PartnerList& list) {
    for (std::size_t i = 0; i < list.lines.size(); ++i) {
      const std::string& p = list.lines[i].text;
      starts.add(p);
      byLength[p.size()][p].push_back(i);
      byExact[p].push_back(i);
      byKey[stationKey(p)].push_back(i);
    }
    for (const auto& [key, partners] : byKey) {
      if (key.empty()) {
        anyEmptyKey = true;
      } else {
        keyStarts[static_cast<unsigned char>(key.front())] = true;
      }
    }
  }
  std::unordered_map<std::size_t, PartnersByText> byLength;
  PartnersByText byExact, byKey;
  TextStarts starts;  // a text that no partner line starts like needs no look-up
  bool keyStarts[256] = {};
  bool anyEmptyKey = false;
};

LogScanner::LogScanner(const PartnerList& list) : lookups_(std::make_unique<Lookups>(list)) {
  log_.matches.resize(list.lines.size());
}

LogScanner::~LogScanner() = default;

template <typename Found>
void LogScanner::lookUp(std::string_view line, Found found) const {
  if (line.size() < 2) return;
  const Lookups& l = *lookups_;
  const std::string_view from3 = line.substr(2);
  for (const auto& [length, partners] : l.byLength) {
    if (from3.size() < length || !l.starts.mayEqual(from3.substr(0, length))) continue;
    const auto hit = partners.find(from3.substr(0, length));
    if (hit == partners.end()) continue;
    for (std::size_t i : hit->second) found(i);
  }
}

void LogScanner::visitAfterEnd(std::int64_t number, std::string_view line) {
  LogScan& log = log_;
  if (log.afterEnd.empty()) log.afterEnd.resize(log.matches.size());
  lookUp(line, [&](std::size_t i) {
    if (log.afterEnd[i] == 0) log.afterEnd[i] = number;
  });
}

void LogScanner::visit(std::int64_t number, std::string_view line) {
  const Lookups& l = *lookups_;
  LogScan& log = log_;
  if (number == 2) log.line2 = std::string(line.substr(0, 80));
  if (number == 6) log.line6 = std::string(line.substr(0, 80));
  if (log.firstTextLine == 0 && !trimmed(line).empty()) {
    log.firstTextLine = number;
    log.firstText = std::string(trimmed(line).substr(0, 80));
  }
  if (line.size() >= 16 && line.front() != '=' && !isBlank(line[2])) {
    bool figure = false;
    for (std::size_t i = 15; i < 20 && i < line.size(); ++i) figure = figure || (line[i] >= '0' && line[i] <= '9');
    if (figure && log.stationRows++ < static_cast<std::int64_t>(kRowCallsignsKept)) {
      log.rowCallsigns.emplace_back(callsignFrom(line, 3));
    }
  }
  lookUp(line, [&](std::size_t i) {
    if (log.matches[i].line == 0) {
      log.matches[i].line = number;
      log.matches[i].callsign = std::string(callsignFrom(line, 3));
    }
  });
  const std::string_view at3 = callsignFrom(line, 3);
  if (const auto own = l.starts.mayEqual(at3) ? l.byExact.find(at3) : l.byExact.end(); own != l.byExact.end()) {
    for (std::size_t i : own->second) {
      if (log.matches[i].ownLine == 0) log.matches[i].ownLine = number;
    }
  }
  const std::string_view body = trimmed(line);
  const std::string_view first = callsignFrom(body, 1);
  if (!first.empty()) {
    // The key of a callsign that starts with a character other than a
    // byte-order mark's starts with that character in capitals.
    const bool mayBeKey =
        l.anyEmptyKey || first.front() == '\xEF' || l.keyStarts[static_cast<unsigned char>(upperCase(first.front()))];
    if (const auto near = mayBeKey ? l.byKey.find(stationKey(first)) : l.byKey.end(); near != l.byKey.end()) {
      for (std::size_t i : near->second) {
        if (log.matches[i].nearLine == 0) {
          log.matches[i].nearLine = number;
          log.matches[i].nearCallsign = std::string(first);
        }
      }
    }
  }
}

LogScan scanLog(dos::FileSystem& fs, const dos::Drives& drives, const PartnerList& list) {
  LogScanner scanner(list);
  scanner.result().file =
      readStationFile(
          fs, drives, kLogFileName, [&](std::int64_t number, std::string_view line) { scanner.visit(number, line); },
          [&](std::int64_t number, std::string_view line) { scanner.visitAfterEnd(number, line); });
  return std::move(scanner.result());
}

MessageField messageFieldOf(std::string_view name) {
  // Stage 5 reads the first field of the record line: leading blanks
  // skipped, up to a comma or the line end, trailing blanks removed; a name
  // of fewer than 8 characters is followed by the blanks of its print zone.
  std::string_view s = name;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  std::string field;
  const std::size_t comma = s.find(',');
  for (char c : s.substr(0, comma)) {
    if (c != '\n' && c != '\0') field.push_back(c);
  }
  std::size_t first = 0;
  while (first < field.size() && isBlank(field[first])) ++first;
  field.erase(0, first);
  if (comma == std::string_view::npos) {
    field.append(8, ' ');
  } else {
    while (!field.empty() && field.back() == ' ') field.pop_back();
  }
  field = field.substr(0, 8);
  while (!field.empty() && field.front() == ' ') field.erase(0, 1);

  MessageField m;
  m.field = field;
  m.getsMessage = field.size() < 4 || field[3] != ' ';
  m.badFileName = field.find_first_of("\\/:") != std::string::npos;
  std::string_view sp = field;
  while (!sp.empty() && sp.back() == ' ') sp.remove_suffix(1);
  m.refusedByBbs = sp.size() > 6;
  return m;
}

std::string reportNumberOf(const BatchFile& batch) {
  const std::string& last = batch.file.lastLine;
  return last.size() <= 2 ? last : last.substr(last.size() - 2);
}

void assessBatch(const BatchFile& batch, Findings& out) {
  const StationFile& f = batch.file;
  if (!f.present) return;  // the run's own failure says so
  assessFileBytes(f, kBatchName, "the interpreter reads it as part of the first command", out);
  const std::string number = reportNumberOf(batch);
  const std::string where = lineRef(kBatchName, f.lines) + " " + quoted(f.lastLine);
  if (f.lines == 0) {
    add(out, Level::problem, std::string(kBatchName) + " holds no line: there is no report number to take");
  } else if (number.empty()) {
    add(out, Level::problem,
        where + " is empty, so the report number is empty (the title shows \"/\" alone); "
                "remove the empty last line, or end it with the number, e.g. REM Reporte 07");
  } else if (damagesTitle(number) || number.find(' ') != std::string::npos) {
    add(out, Level::problem,
        where + ": the report number, its last two characters, is " + quoted(number) +
            ", which breaks the title line; end the last line with the two-digit number and nothing after it");
  }
}

void assessPartnerList(const PartnerList& list, const std::string& reportNumber, Findings& out) {
  const StationFile& f = list.file;
  if (!f.present) return;
  assessFileBytes(f, kListName, "the first partner line holds it and matches nothing in LOG.T", out);
  if (list.partnerCount() == 0) {
    add(out, Level::problem, std::string(kListName) + " holds no partner line: nobody gets a message");
  }
  const std::string& last = f.lastLine;
  if (f.lines == 0) return;
  if (last != "#" && last.size() >= 5) {
    add(out, Level::warning,
        lineRef(kListName, f.lines) + " " + quoted(last) +
            " is the last line and has 5 or more characters, so the report has no suffix (the title shows " +
            quoted(reportNumber + "/") + "); end the list with a line holding the suffix (e.g. 94), or \"#\" for none");
  } else if (last.size() == 4 && std::any_of(last.begin(), last.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) &&
             std::any_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    add(out, Level::warning,
        lineRef(kListName, f.lines) + " " + quoted(last) +
            " is the last line and has fewer than 5 characters, so it is the report suffix (the title shows " +
            quoted(reportNumber + "/" + last) + "); if it is a partner, end the list with the suffix line (e.g. 94) "
            "or \"#\"");
  } else if (last != "#" && damagesTitle(last)) {
    add(out, Level::problem,
        lineRef(kListName, f.lines) + ": the report suffix " + quoted(last) +
            " holds control bytes, which break the title line");
  }
}

void assessPartnerNames(const PartnerList& list, Findings& out) {
  if (list.file.bareLineFeeds > 0) return;  // the lines are not what they seem; that is said already
  for (const PartnerLine& p : list.lines) {
    if (!list.isPartner(p)) continue;
    const std::string where = lineRef(kListName, p.lineNumber) + ": partner " + quoted(p.text);
    const std::string key = stationKey(p.text);
    std::vector<std::string> faults;
    if (p.text != trimmed(p.text)) faults.push_back("blanks around it");
    if (ssidAt(trimmed(p.text)) != std::string_view::npos) faults.push_back("an SSID");
    bool lower = false;
    for (char c : p.text) lower = lower || (c >= 'a' && c <= 'z');
    if (lower) faults.push_back("lower case");
    if (!faults.empty()) {
      std::string what;
      for (std::size_t k = 0; k < faults.size(); ++k) what += (k == 0 ? "" : ", ") + faults[k];
      add(out, Level::problem,
          where + " has " + what + "; LOG.T lists callsigns in capitals from column 3, without SSID, so it is not "
                                   "found and gets no message: write it as " + quoted(key));
      continue;
    }
    assessMessageField(where, p.text, Level::problem, out);
  }
}

void notePartnersUnchecked(const PartnerList& list, Findings& out) {
  if (list.nonEmptyLines <= static_cast<std::int64_t>(list.lines.size())) return;
  add(out, Level::ok,
      std::to_string(list.nonEmptyLines - static_cast<std::int64_t>(list.lines.size())) +
          " partner line(s) after the first " + std::to_string(list.lines.size()) + " are not checked one by one");
}

namespace {

// An empty LOG.T: the one thing to say of it.
bool assessEmptyLog(const StationFile& f, Findings& out) {
  if (f.size != 0) return false;
  add(out, Level::problem,
      std::string(kLogFileName) +
          " is empty: the STATUS.BAT step that writes it wrote nothing (an empty log folder, C:\\FBB\\SYSTEM\\LOG "
          "leading to the wrong place, or a program that failed); no partner gets a message");
  return true;
}

// A LOG.T whose first text is a message of the command interpreter.
void assessInterpreterMessage(const LogScan& log, Findings& out) {
  for (std::string_view message : kInterpreterMessages) {
    if (log.firstText.rfind(message, 0) == 0) {
      add(out, Level::problem,
          lineRef(kLogFileName, log.firstTextLine) + " is a message of the command interpreter, " + quoted(log.firstText) +
              ": the STATUS.BAT step that should write LOG.T failed (a program not on cron's PATH?)");
      return;
    }
  }
}

// The header: the station callsign on line 2, the period on line 6.
void assessHeader(const LogScan& log, Findings& out) {
  const std::string_view callsign = trimmed(log.line2.size() > 25 ? std::string_view(log.line2).substr(25, 8) : "");
  const bool noPeriod = log.line6.size() < 40 || trimmed(std::string_view(log.line6).substr(39, 5)).empty();
  if (!callsign.empty() && !noPeriod) return;
  add(out, Level::warning,
      std::string(kLogFileName) + " has no header: " +
          (callsign.empty() ? "line 2 holds no station callsign in columns 26-33 (" + quoted(log.line2) + ")"
                            : "line 6 holds no period in columns 40-44 (" + quoted(log.line6) + ")") +
          "; the report's banner will be empty. Is LOG.T a log report?");
}

// The partners LOG.T holds only after a 0x1A, where the run's reading ends.
std::vector<std::string> partnersAfterTheEnd(const LogScan& log, const PartnerList& list) {
  std::vector<std::string> hidden;
  for (std::size_t i = 0; i < list.lines.size() && i < log.afterEnd.size(); ++i) {
    if (list.isPartner(list.lines[i]) && log.matches[i].line == 0 && log.afterEnd[i] != 0) {
      hidden.push_back(list.lines[i].text);
    }
  }
  return hidden;
}

// A 0x1A with text after it: the run reads LOG.T only up to it. The
// partners found only after it are named here, once.
void assessEndOfData(const StationFile& f, const std::vector<std::string>& hidden, Findings& out) {
  if (f.endOfDataLine == 0 || !f.textAfterEnd) return;
  std::string text = lineRef(kLogFileName, f.endOfDataLine) +
                     " holds the byte 0x1A, where the run's reading of LOG.T ends: the " +
                     std::to_string(f.bytesAfterEnd) + " byte(s) after it are never read";
  if (!hidden.empty()) {
    std::string names;
    for (std::size_t k = 0; k < hidden.size() && k < 10; ++k) names += (k == 0 ? "" : ", ") + quoted(hidden[k]);
    if (hidden.size() > 10) names += ", ...";
    text += ", so " + std::to_string(hidden.size()) + " partner(s) found only after it get no message (" + names +
            ")";
  }
  add(out, hidden.empty() ? Level::warning : Level::problem,
      text + "; let the STATUS.BAT step that writes LOG.T write no 0x1A (e.g. pipe it through tr -d '\\032')");
}

// A LOG.T that lists no station, or none of the list: one cause, told
// once, in place of a line per partner. True when it is told.
bool assessNoPartnerFound(const LogScan& log, const PartnerList& list, const std::vector<std::string>& hidden,
                          Findings& out) {
  const std::string_view periodStart = log.line6.size() >= 44 ? std::string_view(log.line6).substr(39, 5) : "";
  const std::string_view periodEnd = log.line6.size() >= 49 ? std::string_view(log.line6).substr(48, 5) : "";
  bool anyFound = false;
  std::string partners;
  std::int64_t partnerCount = 0;
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    if (!list.isPartner(list.lines[i])) continue;
    anyFound = anyFound || log.matches[i].line != 0;
    if (partnerCount++ < static_cast<std::int64_t>(kRowCallsignsKept)) {
      partners += (partners.empty() ? "" : ", ") + printable(list.lines[i].text);
    }
  }
  if (partnerCount > static_cast<std::int64_t>(kRowCallsignsKept)) partners += ", ...";
  // (A list whose lines run together, or partners after a 0x1A, have
  // their own cause, told already.)
  // One partner has one warning of its own anyway.
  const bool oneCause = partnerCount >= 2 && !anyFound && list.file.bareLineFeeds == 0 && hidden.empty();
  if (oneCause && log.stationRows == 0) {
    std::string logs;
    if (log.logFiles.empty()) {
      logs = "no FBBLOG file in C:\\FBB\\SYSTEM\\LOG";
    } else {
      logs = std::to_string(log.logFiles.size()) + " log file(s) of C:\\FBB\\SYSTEM\\LOG, " + log.logFiles.front() +
             (log.logFiles.size() > 1 ? " to " + log.logFiles.back() : std::string());
    }
    add(out, Level::warning,
        std::string(kLogFileName) + " lists no station for its period " + quoted(periodStart) + " to " +
            quoted(periodEnd) + ", made from " + logs +
            ": no forwarding in that period (the logs of another period?), so no partner gets a message");
  } else if (oneCause) {
    std::string rows;
    for (const std::string& c : log.rowCallsigns) rows += (rows.empty() ? "" : ", ") + printable(c);
    if (log.stationRows > static_cast<std::int64_t>(log.rowCallsigns.size())) rows += ", ...";
    add(out, Level::warning,
        std::string(kLogFileName) + " lists " + std::to_string(log.stationRows) + " station(s) (" + rows +
            ") but none of the " + std::to_string(partnerCount) + " partner(s) of STATUS.2SA (" + partners +
            "), so no partner gets a message; are they the partners of this station?");
  }
  return oneCause;
}

// Each partner on its own: not in LOG.T (and the line it may have meant),
// the figures of a longer callsign taken, its message file's name. Those
// `toldOnce` covers, and those found only after a 0x1A, are passed over.
void assessEachPartner(const LogScan& log, const PartnerList& list, bool toldOnce, Findings& out) {
  const StationFile& f = log.file;
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    const PartnerLine& p = list.lines[i];
    if (!list.isPartner(p)) continue;
    const LogMatch& m = log.matches[i];
    if (toldOnce && m.nearLine == 0) continue;  // told above
    const std::string where = lineRef(kListName, p.lineNumber) + ": partner " + quoted(p.text);
    if (m.line == 0 && i < log.afterEnd.size() && log.afterEnd[i] != 0 && f.endOfDataLine != 0) continue;
    if (m.line == 0) {
      std::string text = where + " is not in LOG.T, so it gets no message";
      if (m.nearLine != 0) {
        text += "; " + lineRef(kLogFileName, m.nearLine) + " has " + quoted(m.nearCallsign) +
                " (the same callsign but for case, SSID or blanks): write the partner line as " +
                quoted(m.nearCallsign);
      }
      add(out, Level::warning, text);
      continue;
    }
    if (m.callsign.size() > p.text.size() && p.text.size() > 0 && p.text.front() != ' ') {
      std::string text = where + " took the figures of " + lineRef(kLogFileName, m.line) + " " + quoted(m.callsign) +
                         " (the scan compares only as many columns as the partner line has)";
      if (m.ownLine != 0) text += "; its own line is " + lineRef(kLogFileName, m.ownLine) + ", which the scan never takes";
      add(out, Level::warning, text);
    }
    assessMessageField(where, p.text, Level::warning, out);
  }
}

}  // namespace

void assessLog(const LogScan& log, const PartnerList& list, Findings& out) {
  if (!log.file.present) return;  // the run's own failure says so
  if (assessEmptyLog(log.file, out)) return;
  assessFileBytes(log.file, kLogFileName, "", out);
  assessInterpreterMessage(log, out);
  assessHeader(log, out);
  const std::vector<std::string> hidden = partnersAfterTheEnd(log, list);
  assessEndOfData(log.file, hidden, out);
  const bool toldOnce = assessNoPartnerFound(log, list, hidden, out);
  assessEachPartner(log, list, toldOnce, out);
}

}  // namespace corvelan
