// corvelan: the forwarding report of the station, run once per period.
// Without arguments it is the run, exactly as it has always been; it works in
// the stats directory C:\FBB\STATS of the drives mapped by CORVELAN_DRIVE_<L>.
// The options (run/options.h) ask for help, the version, a preflight check
// or a trial run on a scratch copy.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/pastecommand.h"
#include "base/environmentsettings.h"
#include "base/failure.h"
#include "base/notice.h"
#include "base/stop.h"
#include "base/version.h"
#include "dos/drives.h"
#include "dos/filesystem.h"
#include "dos/process.h"
#include "dos/uniquefd.h"
#include "diagnostics/causes.h"
#include "diagnostics/check.h"
#include "diagnostics/diagnose.h"
#include "diagnostics/history.h"
#include "diagnostics/stationjob.h"
#include "sequence/command.h"
#include "run/options.h"
#include "diagnostics/reporter.h"
#include "safeguards/leftovers.h"
#include "safeguards/rootrun.h"
#include "safeguards/safeguards.h"
#include "safeguards/stationstate.h"
#include "diagnostics/scratch.h"
#include "diagnostics/setup.h"
#include "diagnostics/startup.h"
#include "run/handover.h"
#include "diagnostics/stationfile.h"
#include "sequence/sequence.h"
#include "textio/channels.h"
#include "textio/ending.h"

namespace {

void writeStandardOutput(std::string_view text) { corvelan::standardConsole().write(text); }

// A mapping one level off the station is said first: what fails after it
// fails for that.
void tellMappingOff(corvelan::dos::FileSystem& fs, const corvelan::dos::Drives& drives) {
  using namespace corvelan;
  if (!drives.isMapped('C')) return;
  const std::string off = mappingOffText(drives.root('C'), stationsOneLevelOff(fs, drives.root('C')));
  if (!off.empty()) tellSysop("warning: " + off);
}

struct JobResult {
  int status = 0;
  int stoppedBy = 0;          // the stop signal that ended it
  std::int64_t messages = 0;  // in C:\FBB\MAIL.IN at the normal end
  std::string handOffPath;    // its host path
};

// The run itself, on the drives given. A dry run names the real hand-off
// path in its summary.
// `runAs`: how the run was started, for the refusal of a run as root on a
// station others can change (none for the dry run's copy: the real station
// is looked at before it is copied).
JobResult runJob(bool quiet, bool once, const std::vector<std::string>& environment, corvelan::dos::Drives drives,
                 const std::string* dryRunHandOff, const corvelan::RunAs* runAs) {
  using namespace corvelan;
  Console& console = standardConsole();
  dos::FileSystem& fs = dos::hostFileSystemKeepingListings();
  ChannelTable channels(fs, drives);
  InterpreterCommandRunner commands(fs, drives, environment, commandTimeoutSeconds(environment));
  RunReporter reporter(fs, drives, quiet);
  // The kept listings serve the thousand opens of stage 5; the final
  // command lines and the summary look up a few names only, and letting
  // the listings go that early costs the program's exit nothing.
  struct Stages : StageObserver {
    Stages(RunReporter& r, dos::FileSystem& f) : reporter(r), fs(f) {}
    void beforeStage(const Run& run, Stage stage) override {
      if (stage == Stage::finalCommands) fs.stopKeepingListings();
      reporter.beforeStage(run, stage);
    }
    RunReporter& reporter;
    dos::FileSystem& fs;
  } stages(reporter, fs);
  if (dryRunHandOff != nullptr) reporter.setDryRun(*dryRunHandOff);
  reporter.setBbsConfig(bbsConfigPath("", environment));
  WatchedCommands watched(commands, reporter);
  Run run{channels, watched};
  watched.watch(run);
  Safeguards safeguards(fs, drives, handoffWaitSeconds(environment));
  reporter.watchHandOff(safeguards);
  safeguards.countPartnersWith([&fs, &drives] { return partnersToday(fs, drives); });
  if (once) {
    safeguards.handOverOnce();
    reporter.handOverOnce(safeguards);
  }
  // What a killed run left running still holds the station.
  commands.keepOpen([&safeguards] { return safeguards.stationLockDescriptor(); });
  if (runAs != nullptr) safeguards.refuseRootOnAStationOthersCanChange(environment, *runAs);
  if (runAs != nullptr) tellMappingOff(dos::hostFileSystem(), drives);
  // The exact failure report, then its cause in words on standard error:
  // on a terminal before the closing pause's prompt (the ending asks
  // whether the run is interactive right before it), so that it is read
  // before the key that ends the run.
  struct CauseFirst : Console {
    explicit CauseFirst(Console& c) : inner(c) {}
    void write(std::string_view bytes) override { inner.write(bytes); }
    bool interactive() override {
      const bool yes = inner.interactive();
      if (yes) tell();
      return yes;
    }
    void waitForKey() override { inner.waitForKey(); }
    void tell() {
      if (!cause.empty()) tellSysop(std::exchange(cause, std::string()));
    }
    Console& inner;
    std::string cause;
  } ending(console);
  const RunEnding end = runToEnd(
      run, ending, &stages,
      [&](const RunFailure& failure) {
        const FailureCause cause = failureCause();
        reporter.beforeFailureReport();
        ending.cause = failureCauseLine(failure, run.place, cause, fs, drives, environment);
      },
      &safeguards);
  if (end.stoppedBy != 0) {
    const char* name = sigabbrev_np(end.stoppedBy);
    tellSysop("stopped by SIG" + std::string(name != nullptr ? name : "?") + " in " +
              placeDescription(run.place, end.stoppedWhen == RunStopped::When::beforeStep) +
              (end.stoppedWhen == RunStopped::When::commandEnded
                   ? ": that command line was ended with every program it had started"
                   : end.stoppedWhen == RunStopped::When::afterCommand ? ", once that command line had ended" : "") +
              "; the BBS's lock and the copies' temporaries this run held are removed");
    safeguards.tellWhatIsKept();
    return JobResult{end.status, end.stoppedBy, 0, {}};
  }
  if (end.failure) {
    ending.tell();
  } else if (end.status == 0) {
    reporter.atNormalEnd(run);
    return JobResult{0, 0, reporter.messagesHandedOver(), reporter.handOffPath()};
  } else {
    tellSysop(failureCauseLine(RunFailure{}, run.place, failureCause(), fs, drives, environment));
  }
  return JobResult{end.status, 0, 0, {}};
}

// The whole job on a scratch copy of every mapped drive; its standard
// output (the interpreter's messages, a failure report) goes to standard
// error, and standard output gets the MAIL.IN it would hand over.
int dryRun(const corvelan::Options& options, const corvelan::RunAs& runAs) {
  using namespace corvelan;
  dos::FileSystem& fs = dos::hostFileSystem();
  const std::vector<std::string> environment = dos::processEnvironment();
  const dos::Drives real = dos::Drives::fromEnvironment(environment, dos::workingDirectory());
  if (::geteuid() == 0) {
    const std::vector<ChangeableEntry> found = changeableByOthers(fs, real, environment);
    if (!found.empty()) {
      tellSysop("dry run refused: it is root's, and another user can change what it would execute or trust: " +
                changeableList(found) + "; the station was not touched");
      tellSysop(runAsOwnerAdvice(fs, real, environment, found, runAs));
      return kBadUsage;
    }
  }
  tellMappingOff(fs, real);
  const std::string realHandOff = hostPathOf(fs, real, "C:\\FBB\\MAIL.IN");
  // The reports earlier runs left stay out of the copy (no run sends them);
  // they are told as a run would tell them.
  const std::string realStats = hostPathOf(fs, real, "C:\\FBB\\STATS");
  const std::vector<std::string> kept = {station::keptDirectory(realStats)};
  const char* tmp = std::getenv(std::string(settings::kTemporaryDirectory).c_str());
  ScratchCopy copy;
  std::string reason;
  {
    // The station's own lock while it is copied: a run under way would
    // change it in the middle of the copy.
    dos::UniqueFd lock;
    if (real.isMapped('C')) lock = dos::UniqueFd(fs, fs.lockExclusive(real.root('C')));
    if (!lock && lock.error() == -EWOULDBLOCK) {
      tellSysop("dry run refused: a run holds the station (C: is " + real.root('C') + "); try again when it has ended");
      return kBadUsage;
    }
    if (!makeScratchCopy(fs, real, environment, tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string(settings::kDefaultTemporaryDirectory), copy, reason,
                         realStats.empty() ? std::vector<std::string>() : kept)) {
      tellSysop("dry run refused: " + reason + "; the station was not touched");
      return kBadUsage;
    }
    if (!realStats.empty()) {
      for (const KeptReport& r : keptReports(fs, realStats, hostPathOf(fs, real, "C:\\FBB"))) {
        const bool whole = r.mailIn.empty() && !r.complete.empty();
        tellSysop("warning: " +
                  keptReportAdvice(r, hostPathOf(fs, real, "C:\\FBB"), whole ? partnersToday(fs, real) : -1));
      }
    }
  }
  // The copy's drives, with the current drive and directories of the real
  // start.
  dos::Drives drives = dos::Drives::fromEnvironment(copy.environment, "/");
  drives.setCurrentDrive(real.currentDrive());
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (real.isMapped(d)) drives.setCurrentDirectory(d, real.currentDirectory(d));
  }

  // The notices name the station, not its copy: a path of a copied drive
  // is told as the path of the drive itself.
  std::vector<std::pair<std::string, std::string>> rewrites;
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (real.isMapped(d) && drives.isMapped(d)) rewrites.emplace_back(drives.root(d), real.root(d));
  }
  std::sort(rewrites.begin(), rewrites.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  setNoticeRewrites(rewrites);
  const int output = ::dup(STDOUT_FILENO);
  if (output < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    removeTree(fs, copy.top);
    tellSysop("dry run refused: standard output cannot be set aside");
    return kBadUsage;
  }
  const JobResult job = runJob(options.quiet, options.once, copy.environment, drives, &realHandOff, nullptr);
  ::dup2(output, STDOUT_FILENO);
  ::close(output);
  setNoticeRewrites({});
  if (job.stoppedBy != 0) {
    removeTree(fs, copy.top);
    endBySignal(job.stoppedBy);
  }

  std::string mail;
  if (job.status == 0 && job.messages > 0 && readHostFile(fs, job.handOffPath, mail)) writeStandardOutput(mail);
  removeTree(fs, copy.top);
  return job.status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvelan;
  // Break never interrupts the program's own steps (on a terminal the
  // command line that runs has it, and its break); an oversized file and a
  // closed standard output are refusals of a write, not signals. SIGTERM
  // and SIGHUP stop the run (base/stop.h).
  signal(SIGINT, SIG_IGN);
  catchStopSignals();
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  dos::openClosedStandardDescriptors();

  const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  RunAs runAs;
  if (dos::hostFileSystem().resolvePath("/proc/self/exe", runAs.program) != 0) runAs.program = argv[0];
  runAs.arguments.assign(argv + 1, argv + argc);
  runAs.workingDirectory = dos::workingDirectory();
  // The commands the sysop is told to paste run as this one did: from its
  // directory, with its drives and fbb.conf (--check's --config, else FBBCONF).
  std::string pastedConfig = options.mode == Mode::check ? options.configPath : std::string();
  if (!pastedConfig.empty() && pastedConfig.front() != '/') pastedConfig = runAs.workingDirectory + "/" + pastedConfig;
  setCommandPrefix(commandPrefix(dos::processEnvironment(), runAs.workingDirectory, pastedConfig));
  switch (options.mode) {
    case Mode::help:
      writeStandardOutput(std::string(kHelpText) + "\n" + corvelan::settings::environmentHelp(corvelan::settings::Program::corvelan));
      return 0;
    case Mode::version:
      writeStandardOutput("corvelan " + std::string(kVersion) + "\n");
      return 0;
    case Mode::usageError:
      tellSysop(options.error);
      tellSysop(kUsageLine);
      return kBadUsage;
    case Mode::check: {
      const std::vector<std::string> environment = dos::processEnvironment();
      return reportCheck(checkStation(dos::hostFileSystem(), environment, dos::workingDirectory(),
                                      bbsConfigPath(options.configPath, environment),
                                      thisMachinesJob(dos::hostFileSystem(), environment)));
    }
    case Mode::setup: {
      // The interpreter installed beside this program.
      dos::FileSystem& fs = dos::hostFileSystem();
      std::string self;
      std::string interpreter = "/usr/bin/corvelan-command";
      if (fs.readSymbolicLink("/proc/self/exe", self) == 0 && self.rfind('/') != std::string::npos) {
        interpreter = self.substr(0, self.rfind('/')) + "/corvelan-command";
      }
      const std::vector<std::string> environment = dos::processEnvironment();
      // Absolute, so that the next steps it tells work from any directory.
      std::string configPath = bbsConfigPath(options.configPath, environment);
      if (!configPath.empty() && configPath.front() != '/') configPath = dos::workingDirectory() + "/" + configPath;
      return setUpStation(fs, environment, configPath, interpreter, static_cast<std::uint32_t>(::geteuid()));
    }
    case Mode::dryRun:
      return dryRun(options, runAs);
    case Mode::history:
      return writeHistory(dos::hostFileSystem(), dos::processEnvironment(), dos::workingDirectory(), options.json,
                          localToday(), writeStandardOutput);
    case Mode::handOver: {
      const std::vector<std::string> environment = dos::processEnvironment();
      try {
        return handOverKept(dos::hostFileSystem(), dos::Drives::fromEnvironment(environment, dos::workingDirectory()),
                            environment, &runAs, HandOverRequest{options.kept, options.join});
      } catch (const RunStopped& stop) {
        tellSysop("--hand-over stopped by a signal; what is kept stays kept");
        endBySignal(stop.signal());
      }
    }
    case Mode::run:
      break;
  }
  const std::vector<std::string> environment = dos::processEnvironment();
  const JobResult job =
      runJob(options.quiet, options.once, environment, dos::Drives::fromEnvironment(environment, dos::workingDirectory()),
             nullptr, &runAs);
  if (job.stoppedBy != 0) endBySignal(job.stoppedBy);
  return job.status;
}
