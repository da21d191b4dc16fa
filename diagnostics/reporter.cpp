/*
 * Watches a run from the side and tells the sysop what looks wrong, then sums the run up in one
 * line. beforeStage reads the inputs ahead of the partner scan, tells their findings before the
 * report text, and later counts the partner records and joined messages. Those counts stay in
 * members until atNormalEnd uses them to name the cause when no message went out. WatchedCommands
 * wraps the command runner and passes outcomes to commandEnded, which also keeps the cause of a
 * failed join for that summary.
 */
#include "diagnostics/reporter.h"

#include <algorithm>
#include <new>

#include "base/failure.h"
#include "base/notice.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "diagnostics/bbsfiles.h"
#include "diagnostics/handoffrecord.h"
#include "safeguards/stationstate.h"
#include "stage/places.h"

namespace corvelan {

namespace {

// A run's warnings stay readable in a log: after this many, the rest are
// counted.
constexpr std::size_t kWarningsShown = 40;
// Partners named in the warning of reports the BBS would keep; the rest counted.
constexpr std::size_t kRouteNamesTold = 20;

// Findings of level ok are skipped before the limit is tested, so they use up none of it: 45
// warnings among them give 40 lines and one that says 5 more.
void tell(const Findings& findings) {
  std::size_t shown = 0, left = 0;
  for (const Finding& f : findings) {
    if (f.level == Level::ok) continue;
    if (shown == kWarningsShown) {
      ++left;
      continue;
    }
    tellSysop("warning: " + f.text);
    ++shown;
  }
  if (left > 0) tellSysop("warning: " + std::to_string(left) + " more warning(s) like these; corvelan --check lists them");
}

}  // namespace

RunReporter::RunReporter(dos::FileSystem& fs, const dos::Drives& drives, bool quiet)
    : fs_(fs), drives_(drives), quiet_(quiet) {}

// Reading LOG.T is begun before the partner scan and waited for before the report text, so the two
// calls belong together; stages not named here do nothing.
void RunReporter::beforeStage(const Run& run, Stage stage) {
  // Nothing the diagnostics meet may stop or change the run: a file they
  // cannot read, or memory they cannot have, only costs the warnings.
  try {
    if (stage == Stage::partnerScan) readInputs(run);
    if (stage == Stage::reportText) tellInputFindings();
    if (stage == Stage::partnerMessages) {
      // Has to come before tellRouteFindings, which goes through the callsigns collected here.
      countRecords();
      tellRecordFindings(run);
      tellRouteFindings();
    }
    // Opened before the final command lines run, since they delete the joined MAIL.IN.
    if (stage == Stage::finalCommands) countJoinedMessages();
  } catch (const std::exception&) {
  }
}

// Lets a run that fails before the report text still tell its input findings. If they were told
// already, no reading is left and nothing is repeated.
void RunReporter::beforeFailureReport() {
  try {
    tellInputFindings();
  } catch (const std::exception&) {
  }
}

void RunReporter::commandEnded(FailurePlace place, std::string_view commandLine,
                               const dos::CommandOutcome& outcome) {
  if (!outcome.failed()) return;
  const FailurePlace join = placeOf(step::PartnerMessages::joinMessages);
  // Kept ahead of the stage filter below, so the join's cause reaches atNormalEnd even when its
  // stage gets no warning here.
  if (place.high == join.high && place.low == join.low) joinCause_ = outcome.cause;
  const bool watched = place.high == static_cast<std::uint16_t>(Stage::preparation) ||
                       place.high == static_cast<std::uint16_t>(Stage::finalCommands);
  if (!watched) return;
  // A DEL that finds no file had nothing to remove, so it is no reason for a warning.
  if (commandLine.rfind("DEL ", 0) == 0 && outcome.failure == failure::fileNotFound) return;
  // The hand-off's copy finds nothing when the run made no MAIL.IN: the
  // summary says why.
  if (commandLine.rfind("COPY *.IN ", 0) == 0 && outcome.failure == failure::fileNotFound) return;
  try {
    tellSysop("warning: stage " + std::to_string(place.high) + ", command line " + std::to_string(place.low) + ", " +
           printable(commandLine) + ", failed: " + printable(outcome.cause, 200) + " (" +
           std::string(failureText(RunFailure{FailureKind::numbered, outcome.failure})) + ")");
  } catch (const std::exception&) {
  }
}

dos::CommandOutcome WatchedCommands::runCommand(std::string_view commandLine) { return runCommandWith(commandLine, {}); }

dos::CommandOutcome WatchedCommands::runCommandWith(std::string_view commandLine,
                                                    const std::vector<std::string>& environment) {
  const dos::CommandOutcome outcome =
      environment.empty() ? inner_.runCommand(commandLine) : inner_.runCommandWith(commandLine, environment);
  // The place is read from the run after the command has ended. Without a run the command is
  // passed on unreported; the outcome goes back unchanged either way.
  if (run_ != nullptr) reporter_.commandEnded(run_->place, commandLine, outcome);
  return outcome;
}

void RunReporter::readInputs(const Run& run) {
  const BatchFile batch = readBatch(fs_, drives_);
  list_ = readPartnerList(fs_, drives_);
  assessBatch(batch, inputFindings_);
  assessPartnerList(list_, run.context.reportNumber, inputFindings_);
  // The partner list must be read by now, since the scanner is built from it.
  logScanner_ = std::make_unique<LogScanner>(list_);
  // The callbacks hold this plain pointer, so logScanner_ may be reset only once the reading has
  // been waited for, as tellInputFindings does.
  LogScanner* scanner = logScanner_.get();
  logReading_ = std::make_unique<StationFileReading>(
      fs_, drives_, kLogFileName, [scanner](std::int64_t number, std::string_view line) { scanner->visit(number, line); },
      // LOG.T as STATUS.SYS (a link) changes while the scan writes it.
      sameStationFile(fs_, drives_, kLogFileName, "STATUS.SYS"),
      [scanner](std::int64_t number, std::string_view line) { scanner->visitAfterEnd(number, line); });
}

void RunReporter::tellInputFindings() {
  if (!logReading_) return;
  // Taking the reading out of the member makes a second call return at once.
  const std::unique_ptr<StationFileReading> reading = std::move(logReading_);
  LogScan& log = logScanner_->result();
  // A reference into the scanner, valid until the reset below. Presence and emptiness are copied
  // to members because atNormalEnd needs them later.
  log.file = reading->wait();
  logPresent_ = log.file.present;
  logEmpty_ = log.file.present && log.file.size == 0;
  log.logFiles = logFolderLogs();
  const std::size_t before = inputFindings_.size();
  assessLog(log, list_, inputFindings_);
  // Looks just at what assessLog added and recognises its finding by the opening words, so
  // rewording that text there would make atNormalEnd repeat the warning.
  for (std::size_t i = before; i < inputFindings_.size(); ++i) {
    const std::string& text = inputFindings_[i].text;
    if (text.rfind(std::string(kLogFileName) + " lists ", 0) == 0) noPartnerToldAlready_ = true;
  }
  logScanner_.reset();
  tell(inputFindings_);
  inputFindings_.clear();
  // Set last, so atNormalEnd blames an empty partner list only when the inputs were really read
  // and told.
  inputsRead_ = true;
}

void RunReporter::tellRecordFindings(const Run& run) {
  const std::string stats = hostPathOf(fs_, drives_, "C:\\FBB\\STATS");
  if (stats.empty()) return;
  Findings findings;
  // The title must be put together as the record holds it, because it is compared as text: number
  // 09 and suffix " 26" give 09/26. With --once the same report for the same days is not warned of
  // here; the summary mentions it.
  assessAgainstRecord(lastHandOff(fs_, stats), run.context.reportNumber + "/" + trimLeadingBlanks(run.context.reportSuffix),
                      run.context.periodStart, run.context.periodEnd, station::handoffRecordPath(stats), findings,
                      once_ == nullptr);
  tell(findings);
}

void RunReporter::tellRouteFindings() {
  if (messageCallsigns_.empty()) return;
  const BbsRouting routing = readBbsRouting(fs_, bbsConfig_);
  if (!routing.conf.present || !routing.forward.present) return;  // nothing to go by: --check says it
  std::string kept;
  std::size_t count = 0;
  for (const std::string& callsign : messageCallsigns_) {
    if (routeOf(routing.forward, routing.rows, routing.ownCallsign, callsign).kind == PartnerRoute::Kind::leaves) {
      continue;
    }
    // The count goes on past the names shown: with 23 such partners, 20 are named and "and 3 more"
    // follows.
    if (++count <= kRouteNamesTold) kept += (kept.empty() ? "" : " ") + callsign;
  }
  if (count == 0) return;
  if (count > kRouteNamesTold) kept += " and " + std::to_string(count - kRouteNamesTold) + " more";
  tellSysop("warning: the report would not leave the station for " + std::to_string(count) + " partner(s), " + kept +
            ": " + routing.forwardFile + " routes it to no partner BBS with a numbered row in " + routing.rows.file.path +
            " (its sign: the BBS mails its sysop \"*** PING-PONG *** Duplicate reverse forward\"); corvelan --check "
            "names the lines to add");
}

// Gives bare file names in sorted order, whatever order the search found them in, and an empty
// list when the pattern is refused or the search fails.
std::vector<std::string> RunReporter::logFolderLogs() {
  std::vector<std::string> names;
  std::vector<dos::FoundFile> files;
  dos::QualifiedName pattern;
  if (dos::qualifyNameOrRefuse("C:\\FBB\\SYSTEM\\LOG\\FBBLOG*.*", drives_, pattern) == 0 &&
      dos::findFiles(fs_, drives_, pattern, files) == 0) {
    for (const dos::FoundFile& f : files) names.push_back(f.hostPath.substr(f.hostPath.rfind('/') + 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void RunReporter::countRecords() {
  // STATUS.SYS is complete here: stage 4 has closed its channel.
  readStationFile(fs_, drives_, "STATUS.SYS", [&](std::int64_t, std::string_view record) {
    ++records_;
    // A digit from 1 to 9 in the 16th byte marks a partner with messages in the period; shorter
    // records are counted above but never as a row.
    if (record.size() >= 16 && record[15] >= '1' && record[15] <= '9') ++rows_;
    if (messageFieldOf(record.substr(0, 14)).getsMessage) ++recordsWithMessage_;
    // Callsigns serve only the route warning, so without a BBS configuration none are collected
    // and tellRouteFindings returns at once.
    if (!bbsConfig_.empty()) {
      std::string callsign = messageCallsign(record.substr(0, 14));
      if (!callsign.empty()) messageCallsigns_.push_back(std::move(callsign));
    }
  });
}

void RunReporter::countJoinedMessages() {
  // Nothing writes the joined MAIL.IN in the final command lines: it is
  // copied into C:\FBB and deleted, and a deleted file open here is read
  // to its end all the same.
  mailReading_ = std::make_unique<StationFileReading>(fs_, drives_, "MAIL.IN", [this](std::int64_t, std::string_view line) {
    if (line.rfind("SP ", 0) == 0) ++joinedCounted_;
  });
}

// The callback raises joinedCounted_ while the file is read, so the number is copied only after
// wait() returns. If the final commands were never reached, there is no reading and joined_ is
// left alone.
void RunReporter::takeJoinedCount() {
  if (!mailReading_) return;
  const std::unique_ptr<StationFileReading> reading = std::move(mailReading_);
  joinedFile_ = reading->wait().present;
  joined_ = joinedCounted_;
}

void RunReporter::atNormalEnd(const Run& run) {
  try {
    takeJoinedCount();
    const std::string title = run.context.reportNumber + "/" + trimLeadingBlanks(run.context.reportSuffix);
    const StationFile handedOver = findStationFile(fs_, drives_, "C:\\FBB\\MAIL.IN");
    const bool skipped = once_ != nullptr && !once_->handOffSkipped().empty();
    // A MAIL.IN no longer in C:\FBB still counts as handed over when the hand-off's own outcome
    // says it reached the BBS.
    const bool reached = handedOver.present || (handOff_ != nullptr && handOff_->handOffOutcome() == HandOffState::reached);
    const std::int64_t messages = reached && !skipped ? joined_ : 0;
    handedOver_ = messages;
    handOffPath_ = handedOver.hostPath;
    const std::string where = handedOver.dosName + " (" +
                              (shownHandOff_.empty() ? handedOver.hostPath : shownHandOff_) + ")";
    const std::string handed = dryRun_ ? " would be handed over" : " handed over";
    if (messages == 0 && !skipped) {
      std::string why;
      // The causes are tested in the order the data flows, from partner list to final copy, and
      // the first that holds is told. An empty list also leaves records_ at 0, so testing that
      // first would blame LOG.T.
      if (inputsRead_ && list_.partnerCount() == 0) {
        why = "STATUS.2SA holds no partner line";
      } else if (logEmpty_) {
        why = "LOG.T was empty";
      } else if (records_ == 0) {
        why = "none of the partner lines of STATUS.2SA is in LOG.T";
      } else if (recordsWithMessage_ == 0) {
        why = "every partner found in LOG.T has fewer than 4 characters";
      } else if (!joinedFile_) {
        why = "COPY *.PMI MAIL.IN made no MAIL.IN";
        if (!joinCause_.empty()) why += " (" + printable(joinCause_, 200) + ")";
      } else {
        why = "MAIL.IN did not reach " + where;
      }
      // A LOG.T without a partner of the list has had its one warning.
      if (records_ != 0 || !noPartnerToldAlready_) tellSysop("warning: no message" + handed + ": " + why);
    } else if (rows_ == 0) {
      tellSysop("warning: no partner found in LOG.T has messages in the period: the report's table has no row");
    }
    // Quiet drops just the summary; the warnings above have been told by now.
    if (quiet_) return;
    std::string summary = "report " + printable(title) + ": " + std::to_string(list_.partnerCount()) +
                          " partner line(s) read, " + std::to_string(records_) + " found in LOG.T, " +
                          std::to_string(messages) + " message(s)" + handed;
    if (messages > 0) summary += " in " + where;
    if (skipped) summary += ": it was handed over already (--once)";
    if (messages > 0 && dryRun_) summary += "; this dry run printed them on standard output";
    tellSysop(summary);
  } catch (const std::exception&) {
  }
}

}  // namespace corvelan
