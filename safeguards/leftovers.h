// The leftovers of an earlier run: message and import files (*.PMI, *.IN)
// that are in the stats directory before stage 1. This run did not make
// them, so they are never joined into its MAIL.IN, never handed over and
// never deleted: they are moved aside, together, into a folder of their own
// in the station's kept folder (safeguards/stationstate.h), named for when
// they were found, and told to the sysop on every run until the sysop hands
// them over (corvelan --hand-over) or drops them.
//
// Every kept set is judged again on every run from what its MAIL.IN is
// (its identity: title, period with its year, digest; safeguards/handoffs.h),
// against the record of hand-offs and the mail.in C:\FBB holds; its folder's
// name ends in a label of that judgement ("-handed-over", "-superseded",
// "-undecided"), renamed by a run when the judgement changes, and never
// read back as the judgement. Count, size and partners decide nothing alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/filesystem.h"
#include "safeguards/handoffs.h"
#include "safeguards/stationstate.h"

namespace corvelan {

// What a kept set is judged to be.
enum class KeptVerdict {
  notHandedOver,  // its identity is neither in the record as reached nor in C:\FBB's mail.in
  handedOver,     // the record has it as reached
  waiting,        // it is the mail.in C:\FBB holds, which the BBS has not taken yet
  superseded,     // another report of the same title and period reached the BBS
  undecided,      // whether it, or another report of its title and period, reached the BBS cannot be told
  wholeMessages,  // no MAIL.IN; message files, each ending with /EX, whose joined MAIL.IN is not handed over
  halfMessages,   // no MAIL.IN; a message file without its closing /EX (never sent)
  unreadable,     // the folder cannot be listed, or the record cannot be read
};

struct KeptJudgement {
  KeptVerdict verdict = KeptVerdict::notHandedOver;
  std::int64_t recordLine = 0;  // the record's line that decided it (from 1); 0: none
  HandOff line;                 // that line
  std::string why;              // unreadable: what cannot be read
};

// One folder of the kept folder.
struct KeptReport {
  std::string folder;              // host path
  std::string name;                // its own name, e.g. 2026-12-26-083512-handed-over
  std::string base;                // the name without its label, e.g. 2026-12-26-083512
  int error = 0;                   // errno when the folder cannot be listed
  std::vector<std::string> files;  // host names, in byte order
  std::string mailIn;              // host name of the kept import file; empty: none
  std::int64_t messages = 0;       // "SP " lines of that import file
  std::string title;               // the line after its first "SP " line, as it is
  MailContents contents;           // of the import file (or of the whole message files joined): its identity
  std::string year;                // the year of its period, placed from the import file's time
  std::vector<std::string> complete;    // message files that end with /EX, as COPY *.PMI joins them
  std::vector<std::string> incomplete;  // those that do not (a run that died writing them)
  KeptJudgement judgement;
};

// The label a kept folder's name ends in for a verdict: "-handed-over"
// (handed over, waiting), "-superseded", "-undecided", else empty.
std::string_view keptLabel(KeptVerdict verdict);
// The name of a kept folder without the label it ends in.
std::string keptBaseName(std::string_view name);

// What the kept sets are judged against: the record's lines of a
// hand-off's outcome (reached, undecided), and the digest of C:\FBB's mail.in.
struct KeptEvidence {
  std::vector<std::pair<std::int64_t, HandOff>> outcomes;
  // The record's "about to" lines with a digest: the title and period of a
  // kept MAIL.IN whose own lines do not give them.
  std::vector<HandOff> aboutTo;
  RecordReading reading;
  std::string recordProblem;  // the record cannot be read: why; nothing is judged handed over or not
  std::string waitingDigest;  // empty: C:\FBB holds no mail.in
};
KeptEvidence keptEvidence(dos::FileSystem& fs, const std::string& statsHostDirectory,
                          const std::string& bbsHostDirectory);
// The judgement of one kept set.
KeptJudgement judgeKeptReport(const KeptReport& report, const KeptEvidence& evidence);
// A record line of the kept report's identity (its time and state to be set).
HandOff keptHandOff(const KeptReport& report);
// True when a record line is the report of this import file: the same
// digest, or, on a line without one, the same title, period, messages,
// bytes and partners.
bool sameReport(const HandOff& line, const MailContents& mail);

// True when the two host files hold the same bytes.
bool sameFileBytes(dos::FileSystem& fs, const std::string& a, const std::string& b);

// The name of a kept folder found at `seconds` since 1970, in local time:
// 2026-12-26-083512.
std::string keptFolderName(std::int64_t seconds);

// The kept reports of the stats directory (host path), oldest first, each
// judged against the record and the mail.in of the BBS directory
// `bbsHostDirectory` (or against `evidence` read before).
std::vector<KeptReport> keptReports(dos::FileSystem& fs, const std::string& statsHostDirectory,
                                    const std::string& bbsHostDirectory, const KeptEvidence* evidence = nullptr);

// True for a kept report the BBS does not have nor counts as having:
// neither handed over, nor waiting in C:\FBB, superseded or undecided.
bool keptNotHandedOver(const KeptReport& report);

// A run and --check tell the newest kept reports, each with its advice,
// and count the rest in one line, with those of them not handed over
// (which --history lists). `reports` oldest first; the first `older` are
// counted.
inline constexpr std::size_t kKeptReportsTold = 5;
std::string olderKeptReports(const std::vector<KeptReport>& reports, std::size_t older,
                             const std::string& statsHostDirectory);

// What the sysop is told of one kept report: what it holds, and the
// commands (quoted for the shell) to hand it over with corvelan --hand-over
// or to drop it; a report handed over already, or the mail.in the BBS
// directory `bbsHostDirectory` still holds, is offered for dropping only.
// Whole message files are told with their count against `partnersToday`,
// the partners STATUS.2SA lists (not told when negative).
std::string keptReportAdvice(const KeptReport& report, const std::string& bbsHostDirectory,
                             std::int64_t partnersToday = -1);

}  // namespace corvelan
