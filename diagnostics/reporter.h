// The sysop's view of a run: the warnings on its inputs, read as the
// partner scan begins (LOG.T is renamed at the end) and told before the
// report text or a failure report, and one summary line at the normal end,
// or a warning that says why no message was handed over. It reads the
// files through the DOS layer and never changes the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "diagnostics/diagnose.h"
#include "stage/run.h"
#include "diagnostics/stationfile.h"
#include "safeguards/safeguards.h"

namespace corvelan {

class RunReporter : public StageObserver {
 public:
  RunReporter(dos::FileSystem& fs, const dos::Drives& drives, bool quiet);
  void beforeStage(const Run& run, Stage stage) override;
  // Before a failure report: the warnings on the inputs not told yet.
  void beforeFailureReport();
  // After the last stage: the summary (unless quiet) and, when nothing
  // reached C:\FBB, the reason.
  void atNormalEnd(const Run& run);
  // A command line of stage 1 or 6 that the interpreter reports as failed
  // (but a DEL that found nothing) is a warning.
  void commandEnded(FailurePlace place, std::string_view commandLine, const dos::CommandOutcome& outcome);
  // A dry run hands nothing over: its summary names the real host path of
  // C:\FBB\MAIL.IN and says that the messages are on standard output.
  void setDryRun(std::string realHandOff) {
    dryRun_ = true;
    shownHandOff_ = std::move(realHandOff);
  }
  // The BBS's fbb.conf: before the messages are made, the partners whose
  // report its routing would not let leave the station are named.
  void setBbsConfig(std::string path) { bbsConfig_ = std::move(path); }
  // A run with --once: its title for the same days as a report handed
  // over is not warned of before the messages are made (the hand-off
  // decides, and says so), and a hand-off the safeguards left out is told
  // in the summary as one handed over already.
  void handOverOnce(const Safeguards& safeguards) { once_ = &safeguards; }
  // The hand-off of the run: a report its record holds as reached counts
  // as handed over although C:\FBB no longer holds it (the BBS may take it
  // the instant the lock goes).
  void watchHandOff(const Safeguards& safeguards) { handOff_ = &safeguards; }
  // After atNormalEnd: the messages in C:\FBB\MAIL.IN, and its host path.
  std::int64_t messagesHandedOver() const { return handedOver_; }
  const std::string& handOffPath() const { return handOffPath_; }

 private:
  void readInputs(const Run& run);
  // The findings on the inputs, told once LOG.T has been read.
  void tellInputFindings();
  void countRecords();
  // The names of the FBBLOG files of C:\FBB\SYSTEM\LOG, sorted.
  std::vector<std::string> logFolderLogs();
  // Before the messages are made: the title and period against the record
  // of hand-offs.
  void tellRecordFindings(const Run& run);
  // Before the messages are made: the partners getting one whose report
  // would not leave the station.
  void tellRouteFindings();
  void countJoinedMessages();
  void takeJoinedCount();

  dos::FileSystem& fs_;
  const dos::Drives& drives_;
  bool quiet_;
  std::string shownHandOff_;
  bool dryRun_ = false;
  const Safeguards* once_ = nullptr;
  const Safeguards* handOff_ = nullptr;
  std::int64_t handedOver_ = 0;
  std::string handOffPath_;
  bool inputsRead_ = false;
  PartnerList list_;
  // LOG.T is read for the findings while the partner scan runs, and
  // MAIL.IN is counted while the final command lines run.
  Findings inputFindings_;
  std::unique_ptr<LogScanner> logScanner_;
  std::unique_ptr<StationFileReading> logReading_;
  std::int64_t joinedCounted_ = 0;  // by mailReading_'s thread until its wait
  std::unique_ptr<StationFileReading> mailReading_;
  bool logEmpty_ = false;
  bool noPartnerToldAlready_ = false;  // LOG.T's one warning for every partner
  bool logPresent_ = false;
  std::string bbsConfig_;
  std::vector<std::string> messageCallsigns_;  // of the records that get a message the BBS takes
  std::int64_t records_ = 0;
  std::int64_t recordsWithMessage_ = 0;
  std::int64_t rows_ = 0;
  std::int64_t joined_ = 0;
  bool joinedFile_ = false;
  std::string joinCause_;  // the interpreter's cause when the join failed
};

// The run's command runner, with every outcome shown to the reporter.
class WatchedCommands : public CommandRunner {
 public:
  WatchedCommands(CommandRunner& inner, RunReporter& reporter) : inner_(inner), reporter_(reporter) {}
  void watch(const Run& run) { run_ = &run; }
  dos::CommandOutcome runCommand(std::string_view commandLine) override;
  dos::CommandOutcome runCommandWith(std::string_view commandLine, const std::vector<std::string>& environment) override;

 private:
  CommandRunner& inner_;
  RunReporter& reporter_;
  const Run* run_ = nullptr;
};

}  // namespace corvelan
