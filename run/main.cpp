// corvelan: the forwarding report of the station, run once per period.
// Without arguments it is the run, exactly as it has always been; it works in
// the stats directory C:\FBB\STATS of the drives mapped by CORVELAN_DRIVE_<L>.
// The options (run/options.h) ask for help, the version, a preflight check
// or a trial run on a scratch copy.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/notice.h"
#include "base/version.h"
#include "dos/drives.h"
#include "dos/filesystem.h"
#include "dos/process.h"
#include "run/causes.h"
#include "run/check.h"
#include "run/command.h"
#include "run/options.h"
#include "run/reporter.h"
#include "run/sequence.h"
#include "textio/channels.h"
#include "textio/ending.h"

namespace {

void writeStandardOutput(std::string_view text) { corvelan::standardConsole().write(text); }

int runJob(const corvelan::Options& options) {
  using namespace corvelan;
  Console& console = standardConsole();
  const std::vector<std::string> environment = dos::processEnvironment();
  dos::Drives drives = dos::Drives::fromEnvironment(environment, dos::workingDirectory());
  dos::FileSystem& fs = dos::hostFileSystem();
  ChannelTable channels(fs, drives);
  InterpreterCommandRunner commands(fs, drives, environment);
  RunReporter reporter(fs, drives, options.quiet);
  WatchedCommands watched(commands, reporter);
  Run run{channels, watched};
  watched.watch(run);
  // The exact failure report, then its cause in words on standard error.
  FailureCause cause;
  FailurePlace place;
  const RunEnding end = runToEnd(run, console, &reporter, [&](const RunFailure&) {
    cause = failureCause();
    place = run.place;
  });
  if (end.failure) {
    notice(failureCauseLine(*end.failure, place, cause, fs, drives, environment));
  } else if (end.status == 0) {
    reporter.atNormalEnd(run);
  } else {
    notice(failureCauseLine(RunFailure{}, run.place, failureCause(), fs, drives, environment));
  }
  return end.status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvelan;
  // Break never interrupts the program's own steps; an oversized file and a
  // closed standard output are refusals of a write, not signals.
  signal(SIGINT, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);

  const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (options.mode) {
    case Mode::help:
      writeStandardOutput(kHelpText);
      return 0;
    case Mode::version:
      writeStandardOutput("corvelan " + std::string(kVersion) + "\n");
      return 0;
    case Mode::usageError:
      notice(options.error);
      notice(kUsageLine);
      return kBadUsage;
    case Mode::check: {
      std::string config = options.configPath;
      if (config.empty()) {
        const char* fbbconf = std::getenv("FBBCONF");
        if (fbbconf != nullptr) config = fbbconf;
      }
      return reportCheck(checkStation(dos::hostFileSystem(), dos::processEnvironment(), dos::workingDirectory(), config));
    }
    case Mode::dryRun:
      notice("this build has no --dry-run yet");
      return kBadUsage;
    case Mode::run:
      break;
  }
  return runJob(options);
}
