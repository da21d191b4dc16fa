#include "safeguards/leftovers.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/pastecommand.h"
#include "base/cause.h"
#include "base/failure.h"
#include "base/notice.h"
#include "base/sha256.h"
#include "base/text.h"
#include "base/shellquote.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "dos/filewriter.h"
#include "dos/uniquefd.h"
#include "logreport/hostfiles.h"
#include "safeguards/handoffs.h"
#include "safeguards/safeguards.h"
#include "safeguards/stationstate.h"

namespace corvelan {

namespace {

constexpr std::string_view kStatsDirectory = "C:\\FBB\\STATS";
constexpr std::string_view kBbsDirectory = "C:\\FBB";
// What is kept of a line while a file is looked through: enough for a
// title line.
constexpr std::size_t kLineKept = 128;
// The kept reports a run tells one by one.

bool hasExtension(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot - 1 != extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (upperCase(name[dot + 1 + i]) != extension[i]) return false;
  }
  return true;
}

// Calls `line` for every line of the file (ended by LF, a CR before it
// dropped), each cut to kLineKept bytes; false when it cannot be read.
template <typename Visit>
bool eachLine(dos::FileSystem& fs, const std::string& path, Visit line) {
  const dos::UniqueFd fd(fs, fs.openForReading(path));
  if (!fd) return false;
  std::string current;
  bool any = false;
  char buffer[65536];
  for (;;) {
    const long got = fs.readBytes(fd.get(), buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) break;
    for (long i = 0; i < got; ++i) {
      any = true;
      if (buffer[i] == '\n') {
        if (!current.empty() && current.back() == '\r') current.pop_back();
        line(std::string_view(current));
        current.clear();
      } else if (current.size() < kLineKept) {
        current.push_back(buffer[i]);
      }
    }
  }
  if (any && !current.empty()) {
    if (current.back() == '\r') current.pop_back();
    line(std::string_view(current));
  }
  return true;
}

}  // namespace

bool sameFileBytes(dos::FileSystem& fs, const std::string& a, const std::string& b) {
  dos::EntryStatus sa, sb;
  if (fs.entryStatus(a, sa) != 0 || fs.entryStatus(b, sb) != 0 || sa.type != dos::HostEntry::Type::regular ||
      sb.type != dos::HostEntry::Type::regular || sa.size != sb.size) {
    return false;
  }
  const dos::UniqueFd fa(fs, fs.openForReading(a));
  const dos::UniqueFd fb(fs, fs.openForReading(b));
  if (!fa || !fb) return false;
  std::string ba(65536, '\0'), bb(65536, '\0');
  for (;;) {
    const long na = fs.readBytes(fa.get(), ba.data(), ba.size());
    if (na < 0) return false;
    long nb = 0;
    while (nb < na) {
      const long got = fs.readBytes(fb.get(), bb.data() + nb, static_cast<std::size_t>(na - nb));
      if (got <= 0) return false;
      nb += got;
    }
    if (na == 0) {
      char one;
      return fs.readBytes(fb.get(), &one, 1) == 0;
    }
    if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0) return false;
  }
}

namespace {

// A title line as it can be shown on one line: a byte outside printable
// ASCII (the 0xA7 of "Reporte N\xA7") as "?".
std::string shown(std::string_view bytes) {
  std::string out(bytes);
  std::replace_if(out.begin(), out.end(), [](char c) { return c < 0x20 || c > 0x7E; }, '?');
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The whole message files of a kept set as COPY *.PMI MAIL.IN in its folder
// would join them: the ones it sees (one per DOS name, valid 8.3 names
// only), in its order. Left as listed when the folder cannot be read again:
// reading the files then fails too.
void inJoinOrder(dos::FileSystem& fs, KeptReport& r) {
  std::vector<dos::FoundFile> found;
  if (r.complete.empty() || dos::findFilesIn(fs, r.folder, "*.PMI", found) < 0) return;
  std::vector<std::string> ordered;
  for (const dos::FoundFile& f : found) {
    const std::string name = f.hostPath.substr(f.hostPath.rfind('/') + 1);
    if (std::find(r.complete.begin(), r.complete.end(), name) != r.complete.end()) ordered.push_back(name);
  }
  r.complete = std::move(ordered);
}

// The identity of the MAIL.IN the whole message files of a kept set join
// into (in the order --hand-over --join joins them):
// title and period from the first, digest of them all. False when one
// cannot be read.
bool joinedContents(dos::FileSystem& fs, KeptReport& r) {
  MailContents joined;
  Sha256 digest;
  std::string buffer(65536, '\0');
  for (const std::string& name : r.complete) {
    const std::string path = r.folder + "/" + name;
    MailContents one;
    if (readMailContents(fs, path, one) != 0) return false;
    if (&name == &r.complete.front()) {
      joined.subject = one.subject;
      joined.title = one.title;
      joined.period = one.period;
      dos::EntryStatus made;
      if (fs.entryStatus(path, made) == 0) r.year = periodYear(one.period, handOffTime(made.modified));
    }
    joined.messages += one.messages;
    joined.bytes += one.bytes;
    joined.partners.insert(joined.partners.end(), one.partners.begin(), one.partners.end());
    const dos::UniqueFd fd(fs, fs.openForReading(path));
    if (!fd) return false;
    for (long got; (got = fs.readBytes(fd.get(), buffer.data(), buffer.size())) != 0;) {
      if (got < 0) return false;
      digest.add(buffer.data(), static_cast<std::size_t>(got));
    }
  }
  joined.digest = digest.finishHex();
  r.contents = std::move(joined);
  r.messages = r.contents.messages;
  r.title = r.contents.subject;
  return true;
}

}  // namespace

std::string keptFolderName(std::int64_t seconds) {
  const auto t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
}

std::string_view keptLabel(KeptVerdict verdict) {
  switch (verdict) {
    case KeptVerdict::handedOver:
    case KeptVerdict::waiting: return station::kHandedOverSuffix;
    case KeptVerdict::superseded: return station::kSupersededSuffix;
    case KeptVerdict::undecided: return station::kUndecidedSuffix;
    default: return {};
  }
}

std::string keptBaseName(std::string_view name) {
  for (const std::string_view label :
       {station::kHandedOverSuffix, station::kSupersededSuffix, station::kUndecidedSuffix}) {
    if (name.size() > label.size() && name.ends_with(label)) return std::string(name.substr(0, name.size() - label.size()));
  }
  return std::string(name);
}

HandOff keptHandOff(const KeptReport& r) {
  HandOff h;
  h.title = r.contents.title;
  h.period = r.contents.period;
  h.messages = r.contents.messages;
  h.bytes = r.contents.bytes;
  h.partners = r.contents.partners;
  h.year = r.year;
  h.digest = r.contents.digest;
  return h;
}

bool sameReport(const HandOff& line, const MailContents& mail) {
  if (!line.digest.empty()) return line.digest == mail.digest;
  return line.title == mail.title && line.period == mail.period && line.messages == mail.messages &&
         line.bytes == mail.bytes && line.partners == mail.partners;
}

KeptEvidence keptEvidence(dos::FileSystem& fs, const std::string& stats, const std::string& bbs) {
  KeptEvidence e;
  e.reading = readHandOffRecord(fs, stats, [&](const HandOff& h, std::int64_t line) {
    if (h.state == HandOffState::reached || h.state == HandOffState::undecided) e.outcomes.emplace_back(line, h);
    if (h.state == HandOffState::aboutTo && !h.digest.empty() && !h.title.empty() && !h.period.empty()) {
      e.aboutTo.push_back(h);
    }
  });
  if (!e.reading.read()) e.recordProblem = recordProblem(e.reading, stats);
  dos::EntryStatus waiting;
  MailContents mail;
  const std::string path = bbs + "/mail.in";
  if (fs.entryStatus(path, waiting) == 0 && waiting.type == dos::HostEntry::Type::regular &&
      readMailContents(fs, path, mail) == 0) {
    e.waitingDigest = mail.digest;
  }
  return e;
}

KeptJudgement judgeKeptReport(const KeptReport& r, const KeptEvidence& e) {
  KeptJudgement j;
  const auto decided = [&](KeptVerdict verdict, const std::pair<std::int64_t, HandOff>* line) {
    j.verdict = verdict;
    if (line != nullptr) {
      j.recordLine = line->first;
      j.line = line->second;
    }
    return j;
  };
  if (r.error != 0) {
    j.why = std::strerror(r.error);
    return decided(KeptVerdict::unreadable, nullptr);
  }
  if (r.mailIn.empty()) {
    // Whole message files are judged as the MAIL.IN they join into; a half
    // one is never sent.
    if (!r.incomplete.empty()) return decided(KeptVerdict::halfMessages, nullptr);
    if (r.contents.digest.empty()) return decided(KeptVerdict::wholeMessages, nullptr);
  } else if (r.contents.digest.empty()) {
    j.why = r.mailIn + " cannot be read";
    return decided(KeptVerdict::unreadable, nullptr);
  }
  const std::pair<std::int64_t, HandOff>* undecided = nullptr;  // its own hand-off, undecided
  const std::pair<std::int64_t, HandOff>* other = nullptr;      // another report of its title and period reached
  const std::pair<std::int64_t, HandOff>* otherUndecided = nullptr;  // ... may have reached
  for (const auto& outcome : e.outcomes) {
    const HandOff& h = outcome.second;
    if (sameReport(h, r.contents)) {
      if (h.state == HandOffState::reached) return decided(KeptVerdict::handedOver, &outcome);
      undecided = &outcome;
    } else if (!h.title.empty() && h.title == r.contents.title && !h.period.empty() && h.period == r.contents.period &&
               (h.year.empty() || r.year.empty() || h.year == r.year)) {
      (h.state == HandOffState::reached ? other : otherUndecided) = &outcome;
    }
  }
  if (!e.waitingDigest.empty() && e.waitingDigest == r.contents.digest) return decided(KeptVerdict::waiting, nullptr);
  if (!e.recordProblem.empty()) {
    j.why = e.recordProblem;
    return decided(KeptVerdict::unreadable, nullptr);
  }
  if (undecided != nullptr) return decided(KeptVerdict::undecided, undecided);
  if (other != nullptr) return decided(KeptVerdict::superseded, other);
  // A report of its title and period may have reached the BBS, which
  // --once counts as sent: this one is as undecided as that one.
  if (otherUndecided != nullptr) return decided(KeptVerdict::undecided, otherUndecided);
  return decided(r.mailIn.empty() ? KeptVerdict::wholeMessages : KeptVerdict::notHandedOver, nullptr);
}

std::vector<KeptReport> keptReports(dos::FileSystem& fs, const std::string& statsHostDirectory,
                                    const std::string& bbsHostDirectory, const KeptEvidence* known) {
  std::vector<KeptReport> reports;
  std::vector<dos::HostEntry> folders;
  const std::string kept = station::keptDirectory(statsHostDirectory);
  if (fs.listDirectory(kept, folders) < 0) return reports;
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  bool anyMail = false;
  for (const dos::HostEntry& folder : folders) {
    if (folder.type != dos::HostEntry::Type::directory) continue;
    KeptReport r;
    r.name = folder.name;
    r.base = keptBaseName(folder.name);
    r.folder = kept + "/" + folder.name;
    std::vector<dos::HostEntry> files;
    if (const int listed = fs.listDirectory(r.folder, files); listed < 0 && listed != -ENOENT) {
      r.error = -listed;  // still a kept report, though what it holds cannot be told
      reports.push_back(std::move(r));
      continue;
    }
    for (const dos::HostEntry& f : files) {
      if (f.type == dos::HostEntry::Type::regular) r.files.push_back(f.name);
    }
    std::sort(r.files.begin(), r.files.end());
    if (r.files.empty()) continue;  // dropped by hand but for its folder
    for (const std::string& f : r.files) {
      const std::string path = r.folder + "/" + f;
      if (fs.isSymbolicLink(path) == 1) {
        r.incomplete.push_back(f);  // a link planted at a message's name: not read, never sent
        continue;
      }
      if (hasExtension(f, "IN") && r.mailIn.empty()) {
        r.mailIn = f;
        anyMail = true;
        if (readMailContents(fs, path, r.contents) == 0) {
          r.messages = r.contents.messages;
          r.title = r.contents.subject;
          dos::EntryStatus made;
          if (fs.entryStatus(path, made) == 0) r.year = periodYear(r.contents.period, handOffTime(made.modified));
        } else {
          r.contents = MailContents{};
        }
      } else if (hasExtension(f, "PMI")) {
        std::string last;
        eachLine(fs, path, [&](std::string_view line) {
          if (!line.empty()) last = std::string(line);
        });
        (last == "/EX" ? r.complete : r.incomplete).push_back(f);
      }
    }
    inJoinOrder(fs, r);
    if (r.mailIn.empty() && r.incomplete.empty() && !r.complete.empty() && joinedContents(fs, r)) anyMail = true;
    reports.push_back(std::move(r));
  }
  // The record and C:\FBB's mail.in are read only when a kept MAIL.IN is
  // judged against them.
  const KeptEvidence evidence =
      known != nullptr ? *known : anyMail ? keptEvidence(fs, statsHostDirectory, bbsHostDirectory) : KeptEvidence{};
  for (KeptReport& r : reports) {
    // A subject line not of a report's form, or no "Fwd entre el" line:
    // the title and period the hand-off of these bytes was about to send.
    MailContents& c = r.contents;
    if (!c.digest.empty() && (c.period.empty() || c.title == c.subject)) {
      for (const HandOff& h : evidence.aboutTo) {
        if (h.digest != c.digest) continue;
        c.title = h.title;
        c.period = h.period;
        r.year = h.year.empty() ? periodYear(h.period, h.when) : h.year;
      }
    }
    r.judgement = judgeKeptReport(r, evidence);
  }
  return reports;
}

bool keptNotHandedOver(const KeptReport& r) {
  const KeptVerdict v = r.judgement.verdict;
  return v != KeptVerdict::handedOver && v != KeptVerdict::waiting && v != KeptVerdict::superseded &&
         v != KeptVerdict::undecided;
}

std::string olderKeptReports(const std::vector<KeptReport>& reports, std::size_t older, const std::string& stats) {
  const auto notHandedOver = std::count_if(reports.begin(), reports.begin() + static_cast<long>(older), keptNotHandedOver);
  const std::string text = std::to_string(older) + " older report(s) kept from earlier runs in " +
                           shownName(station::keptDirectory(stats));
  if (notHandedOver == 0) return text + ", none of them to be sent (each reached the BBS, or another report did)";
  return text + "; " + std::to_string(notHandedOver) + " of them not handed over, which corvelan --history lists";
}

std::string keptReportAdvice(const KeptReport& r, const std::string& bbsHostDirectory, std::int64_t partnersToday) {
  std::string text = "a report kept from an earlier run is in " + shownName(r.folder) + ": ";
  const std::string drop = "rm -r -- " + shellQuoted(r.folder);
  if (r.error != 0) {
    return text + "it cannot be read (" + std::strerror(r.error) + "), so what it holds is not known; to read it: " +
           "chmod -R u+rwX " + shellQuoted(r.folder) + ". To drop it: " + drop;
  }
  if (!r.mailIn.empty()) {
    text += r.mailIn + " with " + std::to_string(r.messages) + " message(s)";
    if (!r.title.empty()) text += " \"" + shown(r.title) + "\"";
    if (!r.contents.period.empty()) text += " for " + r.contents.period + (r.year.empty() ? "" : " " + r.year);
  } else if (!r.complete.empty() && r.incomplete.empty()) {
    text += "no import file but " + std::to_string(r.complete.size()) + " whole message file(s)";
    if (!r.contents.subject.empty()) text += " \"" + shown(r.contents.subject) + "\"";
    if (!r.contents.period.empty()) text += " for " + r.contents.period + (r.year.empty() ? "" : " " + r.year);
    if (partnersToday >= 0) text += " (STATUS.2SA lists " + std::to_string(partnersToday) + " partner(s) today)";
  } else {
    text += "no import file";
  }
  const std::size_t others =
      r.files.size() - (r.mailIn.empty() ? (r.incomplete.empty() ? r.complete.size() : 0) : 1);
  if (others > 0) text += ", " + std::to_string(others) + " other file(s)";
  if (!r.incomplete.empty()) text += " (" + joined(r.incomplete) + ": no whole message, without its closing /EX)";
  const KeptJudgement& j = r.judgement;
  const std::string line = j.recordLine > 0 ? "line " + std::to_string(j.recordLine) + " of the record of hand-offs, " +
                                                  j.line.when
                                            : std::string();
  switch (j.verdict) {
    case KeptVerdict::handedOver:
      return text + "; it was handed over to the BBS already (" + line + "): do not send it again. Drop it: " + drop;
    case KeptVerdict::waiting:
      return text + "; it was handed over to the BBS already: it is the mail.in " + bbsHostDirectory +
             " holds, not yet taken by the BBS; do not send it again. Drop it: " + drop;
    case KeptVerdict::superseded:
      return text + "; another report of the same title and period, " + shown(j.line.title) + " for " +
             j.line.period + ", reached the BBS (" + line + "): this one is not to be sent. Drop it: " + drop;
    case KeptVerdict::unreadable:
      return text + "; whether it was handed over cannot be told (" + j.why + "). To drop it: " + drop;
    default:
      break;
  }
  // Handed over through the same checked hand-off as a run's: never by a
  // path into C:\FBB that a link planted there could divert.
  const std::string handOver = corvelanCommand("--hand-over " + shellQuoted(r.name));
  switch (j.verdict) {
    case KeptVerdict::undecided:
      return text +
             (sameReport(j.line, r.contents)
                  ? "; whether it reached the BBS cannot be told ("
                  : "; another report of the same title and period, " + shown(j.line.title) + " for " + j.line.period +
                        ", may have reached the BBS, which --once counts as handed over (its hand-off could not be "
                        "decided, ") +
             line + "): look for the title \"" + shown(r.contents.title) +
             "\" in the BBS's message list first; when it is not there, hand it over: " + handOver +
             (r.mailIn.empty() ? " --join" : "") + ". Else drop it: " + drop;
    case KeptVerdict::wholeMessages:
      return text + "; no run sends it. To join its message files into one MAIL.IN and hand it over: " + handOver +
             " --join. To drop it: " + drop;
    case KeptVerdict::halfMessages:
      return text + "; no run sends it, and a half message file is never sent. To drop it: " + drop;
    default:
      return text + "; no run sends it. To hand it over: " + handOver + ". To drop it: " + drop;
  }
}

void Safeguards::keepLeftovers() {
  dos::HostName stats;
  if (!hostPathOf(kStatsDirectory, stats) || !stats.exists || stats.type != dos::HostEntry::Type::directory) return;
  // What a stopped renumbering of STATUS.BAT or STATUS.2SA left: no writer
  // holds its lock, as the station is this run's.
  dos::removeLeftTemporaries(fs_, stats.path, logreport::kTitleTemporaryPrefix);
  std::vector<dos::FoundFile> found, more;
  filesMatching(std::string(kStatsDirectory) + "\\*.PMI", found);
  filesMatching(std::string(kStatsDirectory) + "\\*.IN", more);
  found.insert(found.end(), more.begin(), more.end());

  dos::HostName bbs;
  const std::string bbsPath = hostPathOf(kBbsDirectory, bbs) ? bbs.path : std::string(kBbsDirectory);
  // What C:\FBB holds is looked at before anything is moved: the BBS may
  // take its mail.in meanwhile.
  std::optional<KeptEvidence> evidence;
  if (!found.empty()) {
    evidence = keptEvidence(fs_, stats.path, bbsPath);
    const std::string state = station::stateDirectory(stats.path);
    const std::string kept = station::keptDirectory(stats.path);
    const auto refuse = [&](const std::string& path, int error) {
      noteFailureFile(kStatsDirectory, stats.path);
      noteHostError(error);
      noteCauseText("the leftovers of an earlier run cannot be moved aside (" + path + ": " + std::strerror(error) + ")");
      notice("the message and import files an earlier run left in " + stats.path + " cannot be moved aside into " +
             kept + " (" + path + ": " + std::strerror(error) + "); this run stops before it changes anything");
      raiseFailure(dos::failureForHostError(dos::HostOperation::writeOut, error));
    };
    for (const std::string& d : {state, kept}) {
      if (const int r = fs_.createDirectory(d); r < 0 && r != -EEXIST) refuse(d, -r);
    }
    const std::string base = keptFolderName(clock_.wallSeconds());
    std::string folder;
    for (int n = 1;; ++n) {
      folder = kept + "/" + base + (n > 1 ? "-" + std::to_string(n) : "");
      const int r = fs_.createDirectory(folder);
      if (r == 0) break;
      if (r != -EEXIST || n == 100) refuse(folder, -r);
    }
    if (const int r = fs_.syncDirectory(kept); r < 0) refuse(kept, -r);
    for (const dos::FoundFile& f : found) {
      const std::string name = f.hostPath.substr(f.hostPath.rfind('/') + 1);
      if (const int r = fs_.renameNoReplace(f.hostPath, folder + "/" + name); r < 0) refuse(f.hostPath, -r);
    }
    // On the disk before the run goes on: a power cut leaves them kept, or
    // where they were, never lost. Where that cannot be promised the run
    // stops here, with nothing of the station changed but the move.
    if (const int r = fs_.syncDirectory(folder); r < 0) refuse(folder, -r);
    if (const int r = fs_.syncDirectory(stats.path); r < 0) refuse(stats.path, -r);
  }
  std::vector<KeptReport> reports = keptReports(fs_, stats.path, bbsPath, evidence ? &*evidence : nullptr);
  relabelKeptReports(stats.path, reports);
  if (!tellKept_) return;
  // A run's log stays readable: the newest are told, the rest counted.
  const std::size_t first = reports.size() > kKeptReportsTold ? reports.size() - kKeptReportsTold : 0;
  if (first > 0) notice("warning: " + olderKeptReports(reports, first, stats.path));
  std::int64_t partners = -1;
  if (countPartners_ && std::any_of(reports.begin() + static_cast<long>(first), reports.end(), [](const KeptReport& r) {
        return r.mailIn.empty() && !r.complete.empty();
      })) {
    partners = countPartners_();
  }
  for (std::size_t i = first; i < reports.size(); ++i) {
    notice("warning: " + keptReportAdvice(reports[i], bbsPath, partners));
  }
}

}  // namespace corvelan

namespace corvelan {

void Safeguards::relabelKeptReports(const std::string& stats, std::vector<KeptReport>& reports) {
  const std::string kept = station::keptDirectory(stats);
  bool renamed = false;
  for (KeptReport& r : reports) {
    const KeptJudgement& j = r.judgement;
    if (j.verdict == KeptVerdict::unreadable) continue;  // nothing new is known of it
    if (j.verdict == KeptVerdict::waiting) {
      // Handed over, and the BBS will take it: the record says so, so that
      // it stays known as handed over once C:\FBB no longer holds it.
      HandOff h = keptHandOff(r);
      h.when = handOffTime(clock_.wallSeconds());
      if (const int wrote = appendHandOff(fs_, stats, h); wrote < 0) {
        notice("the kept report in " + shownName(r.folder) + " reached C:\\FBB, but its line in the record of hand-offs " +
               station::handoffRecordPath(stats) + " cannot be written: " + recordWriteError(fs_, stats, wrote));
      }
    }
    const std::string name = r.base + std::string(keptLabel(j.verdict));
    if (name == r.name) continue;
    const std::string folder = kept + "/" + name;
    if (const int moved = fs_.renameFile(r.folder, folder); moved < 0) {
      notice("the kept report in " + shownName(r.folder) + " cannot be renamed " + shownName(name) + ": " + std::strerror(-moved));
      continue;
    }
    r.folder = folder;
    r.name = name;
    renamed = true;
  }
  // The labels decide nothing, and every run judges the kept sets again: a
  // rename a power cut loses is made again by the next run.
  if (renamed) (void)fs_.syncDirectory(kept);
}

}  // namespace corvelan
