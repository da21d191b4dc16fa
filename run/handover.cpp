#include "run/handover.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "base/pastecommand.h"
#include "base/failure.h"
#include "base/notice.h"
#include "base/shellquote.h"
#include "diagnostics/diagnose.h"
#include "diagnostics/stationfile.h"
#include "dos/filewriter.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "dos/uniquefd.h"
#include "safeguards/handoffs.h"
#include "safeguards/leftovers.h"
#include "safeguards/safeguards.h"
#include "safeguards/stationstate.h"
#include "textio/channels.h"

namespace corvelan {

namespace {

// --hand-over runs no command line.
class NoCommands : public CommandRunner {
 public:
  dos::CommandOutcome runCommand(std::string_view) override { return dos::CommandOutcome::completed(); }
};

std::string describe(const KeptReport& r) {
  std::string text = r.name;
  if (!r.mailIn.empty()) {
    text += " (report \"" + r.contents.title + "\"";
    if (!r.contents.period.empty()) text += " for " + r.contents.period + (r.year.empty() ? "" : " " + r.year);
    text += ", " + std::to_string(r.contents.messages) + " message(s))";
  }
  return text;
}

// Oldest period first: its start, in the year it lies in; a report whose
// period is not known after the others, in the order they were kept.
std::int64_t periodOrder(const KeptReport& r) {
  const std::string& p = r.contents.period;
  if (r.year.size() < 4 || p.size() < 5) return std::numeric_limits<std::int64_t>::max();
  const auto digits = [](std::string_view t) {
    std::int64_t v = 0;
    for (char c : t) v = v * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    return v;
  };
  return digits(std::string_view(r.year).substr(0, 4)) * 10000 + digits(p.substr(3, 2)) * 100 + digits(p.substr(0, 2));
}

// A newer kept report of the same identity, or of the same title and
// period: only the newest of them is offered.
const KeptReport* newerOf(const KeptReport& r, const std::vector<KeptReport>& all) {
  if (r.mailIn.empty() || r.contents.digest.empty()) return nullptr;
  const KeptReport* newest = nullptr;
  for (const KeptReport& o : all) {
    if (o.base <= r.base || o.mailIn.empty() || o.contents.digest.empty()) continue;
    const bool same = o.contents.digest == r.contents.digest ||
                      (!r.contents.period.empty() && o.contents.title == r.contents.title &&
                       o.contents.period == r.contents.period && (o.year.empty() || r.year.empty() || o.year == r.year));
    if (same) newest = &o;
  }
  return newest;
}

std::string recordLine(const KeptJudgement& j) {
  return "line " + std::to_string(j.recordLine) + " of the record of hand-offs, " + j.line.when;
}

// Why the report cannot be handed over; empty when it can.
std::string refusal(const KeptReport& r, const std::vector<KeptReport>& all, bool join, std::int64_t partners) {
  const KeptJudgement& j = r.judgement;
  switch (j.verdict) {
    case KeptVerdict::handedOver:
      return "it was handed over already (" + recordLine(j) + ")";
    case KeptVerdict::waiting:
      return "it is the mail.in C:\\FBB holds, which the BBS has not taken yet";
    case KeptVerdict::superseded:
      return "another report of the same title and period, " + j.line.title + " for " + j.line.period +
             ", reached the BBS (" + recordLine(j) + ")";
    case KeptVerdict::unreadable:
      return "what it is cannot be told (" + j.why + ")";
    case KeptVerdict::halfMessages:
      return "it holds no MAIL.IN, and a message file without its closing /EX, which is never sent";
    case KeptVerdict::wholeMessages:
    case KeptVerdict::undecided:
      if (join || !r.mailIn.empty()) break;
      return "it holds no MAIL.IN but " + std::to_string(r.complete.size()) +
             " whole message file(s) (STATUS.2SA lists " + std::to_string(partners) +
             " partner(s) today); with --join they are joined into one MAIL.IN and handed over";
    case KeptVerdict::notHandedOver:
      break;
  }
  if (const KeptReport* newer = newerOf(r, all)) {
    return "a newer kept report of the same report, " + newer->name + ", is the one to hand over";
  }
  return std::string();
}

// The whole message files of the kept set joined, in the order the run's
// COPY *.PMI MAIL.IN joins them, into its MAIL.IN; 0 or the -errno.
int joinMessages(dos::FileSystem& fs, const KeptReport& r) {
  int failed = 0;
  const int made = dos::writeFile(fs, r.folder + "/MAIL.IN", false, false, [&](int out) {
    for (const std::string& name : r.complete) {
      if ((failed = dos::appendFileTo(fs, r.folder + "/" + name, out)) < 0) return false;
    }
    return true;
  });
  return made == dos::kFillRefused ? failed : made;
}

// The base of the kept report the sysop named, when it is there and may
// be handed over; nothing when not (told).
std::optional<std::string> namedReport(const std::vector<KeptReport>& reports, const HandOverRequest& request,
                                       std::int64_t partners, const std::string& stats) {
  std::string name = request.kept;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  if (name.find('/') != std::string::npos) name = name.substr(name.rfind('/') + 1);
  const auto found = std::find_if(reports.begin(), reports.end(),
                                  [&](const KeptReport& r) { return r.base == keptBaseName(name); });
  if (found == reports.end()) {
    tellSysop("--hand-over: no kept report " + shellQuoted(request.kept) + " in " + station::keptDirectory(stats));
    return std::nullopt;
  }
  if (const std::string why = refusal(*found, reports, request.join, partners); !why.empty()) {
    tellSysop("--hand-over: " + found->folder + " is not handed over: " + why);
    return std::nullopt;
  }
  return found->base;
}

// A kept report not handed over without the sysop's word: said, with the
// command that gives it.
void tellLeft(const KeptReport& r, const std::vector<KeptReport>& reports, bool join, std::int64_t partners) {
  const KeptVerdict v = r.judgement.verdict;
  const std::string why = refusal(r, reports, join, partners);
  tellSysop("--hand-over: " + r.folder + " is left: " +
         (v == KeptVerdict::undecided
              ? "whether it reached the BBS cannot be told (" + recordLine(r.judgement) +
                    "); look for the title \"" + r.contents.title +
                    "\" in the BBS's message list first, and when it is not there: " +
                    corvelanCommand("--hand-over " + shellQuoted(r.name) + (r.mailIn.empty() ? " --join" : ""))
              : why + (v == KeptVerdict::wholeMessages ? ": " + corvelanCommand("--hand-over " + shellQuoted(r.name) + " --join")
                                                       : std::string())));
}

// The bases of every kept report the BBS did not get, oldest period first;
// those left for the sysop's word are told.
std::vector<std::string> offeredReports(const std::vector<KeptReport>& reports, bool join, std::int64_t partners) {
  std::vector<const KeptReport*> offered;
  for (const KeptReport& r : reports) {
    const KeptVerdict v = r.judgement.verdict;
    if (v == KeptVerdict::notHandedOver || (v == KeptVerdict::wholeMessages && join)) {
      if (refusal(r, reports, join, partners).empty()) offered.push_back(&r);
    } else if (v == KeptVerdict::wholeMessages || v == KeptVerdict::undecided || v == KeptVerdict::halfMessages) {
      tellLeft(r, reports, join, partners);
    }
  }
  std::stable_sort(offered.begin(), offered.end(),
                   [](const KeptReport* a, const KeptReport* b) { return periodOrder(*a) < periodOrder(*b); });
  std::vector<std::string> bases;
  for (const KeptReport* r : offered) bases.push_back(r->base);
  return bases;
}

std::vector<KeptReport>::iterator keptWithBase(std::vector<KeptReport>& reports, const std::string& base) {
  return std::find_if(reports.begin(), reports.end(), [&](const KeptReport& r) { return r.base == base; });
}

// The message files of a kept report without MAIL.IN joined into one, and
// the kept reports judged again: the joined report may be one the BBS got.
// The joined report, or nothing when it is not to be handed over (told).
std::optional<std::vector<KeptReport>::iterator> joinAndJudgeAgain(dos::FileSystem& fs,
                                                                   std::vector<KeptReport>& reports,
                                                                   const std::string& base, const std::string& stats,
                                                                   const std::string& bbs, std::int64_t partners) {
  const auto kept = keptWithBase(reports, base);
  if (const int joined = joinMessages(fs, *kept); joined < 0) {
    tellSysop("--hand-over: the message files in " + kept->folder + " cannot be joined into MAIL.IN: " +
           std::strerror(-joined));
    return std::nullopt;
  }
  reports = keptReports(fs, stats, bbs);
  const auto at = keptWithBase(reports, base);
  if (const std::string why = refusal(*at, reports, false, partners); !why.empty() || at->mailIn.empty()) {
    tellSysop("--hand-over: " + at->folder + " is not handed over: " + why);
    return std::nullopt;
  }
  return at;
}

// The kept set renamed to say it was handed over; where it is now.
std::string labelHandedOver(dos::FileSystem& fs, const KeptReport& r, const std::string& stats) {
  const std::string labelled = station::keptDirectory(stats) + "/" + r.base + std::string(station::kHandedOverSuffix);
  if (labelled != r.folder && fs.renameFile(r.folder, labelled) == 0) {
    // The label decides nothing: every run judges the kept sets again.
    (void)fs.syncDirectory(station::keptDirectory(stats));
    return labelled;
  }
  return r.folder;
}

// One chosen kept report handed over and labelled; 0, or 1 when it is not
// (told).
int handOverOne(dos::FileSystem& fs, Safeguards& safeguards, std::vector<KeptReport>& reports, const std::string& base,
                const std::string& stats, const std::string& bbs, std::int64_t partners) {
  auto at = keptWithBase(reports, base);
  if (at->mailIn.empty()) {
    const auto joined = joinAndJudgeAgain(fs, reports, base, stats, bbs, partners);
    if (!joined) return 1;
    at = *joined;
  }
  const KeptReport& r = *at;
  tellSysop("--hand-over: handing over " + describe(r) + " from " + r.folder);
  try {
    safeguards.handOverMail(r.folder + "/" + r.mailIn, keptHandOff(r), r.folder);
  } catch (const RunError&) {
    return 1;  // told, with what stays kept
  }
  const std::string now = labelHandedOver(fs, r, stats);
  tellSysop("--hand-over: " + describe(r) + " reached " + bbs + "/mail.in and is recorded; it is kept in " + now);
  return 0;
}

}  // namespace

int handOverKept(dos::FileSystem& fs, const dos::Drives& drives, const std::vector<std::string>& environment,
                 const RunAs* runAs, const HandOverRequest& request, Clock& clock) {
  ChannelTable channels(fs, drives);
  NoCommands commands;
  Run run{channels, commands};
  Safeguards safeguards(fs, drives, handoffWaitSeconds(environment), clock);
  if (runAs != nullptr) safeguards.refuseRootOnAStationOthersCanChange(environment, *runAs);
  safeguards.tellKeptReports(false);
  try {
    // The station's lock, the root survey, the leftovers of a stopped run
    // kept aside as a run keeps them.
    safeguards.lockStation(run);
  } catch (const RunError&) {
    return 1;  // told
  }
  const std::string stats = hostPathOf(fs, drives, "C:\\FBB\\STATS");
  const std::string bbs = hostPathOf(fs, drives, "C:\\FBB");
  if (stats.empty() || bbs.empty()) {
    tellSysop("--hand-over: C:\\FBB\\STATS cannot be found (is CORVELAN_DRIVE_C the station's?)");
    return 1;
  }
  std::vector<KeptReport> reports = keptReports(fs, stats, bbs);
  const std::int64_t partners = partnersToday(fs, drives);
  std::vector<std::string> chosen;  // bases
  if (!request.kept.empty()) {
    const std::optional<std::string> named = namedReport(reports, request, partners, stats);
    if (!named) return 1;
    chosen.push_back(*named);
  } else {
    chosen = offeredReports(reports, request.join, partners);
    if (chosen.empty()) {
      tellSysop("--hand-over: nothing to hand over: no kept report in " + station::keptDirectory(stats) +
             " is one the BBS did not get");
      return 0;
    }
  }
  for (const std::string& base : chosen) {
    if (const int failed = handOverOne(fs, safeguards, reports, base, stats, bbs, partners); failed != 0) return failed;
  }
  return 0;
}

}  // namespace corvelan
