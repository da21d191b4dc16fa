// The command line of corvelan. Without arguments it is the run itself,
// exactly as the station has always had it; the options only ask for help,
// a preflight check or a trial run on a scratch copy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvelan {

enum class Mode {
  run,         // no option but --quiet: the job itself
  help,        // --help: the usage on standard output, exit 0
  version,     // --version: exit 0
  check,       // --check: reads the station, changes nothing
  dryRun,      // --dry-run: the job on a scratch copy of the station
  setup,       // --setup: makes the station from the BBS's configuration
  history,     // --history: the record of hand-offs as a sysop reads it
  handOver,    // --hand-over [KEPT] [--join]: a kept report the BBS did not get handed over
  usageError,  // anything else: a notice and the usage line, exit 2
};

struct Options {
  Mode mode = Mode::run;
  bool quiet = false;       // --quiet: no summary line (warnings stay)
  bool once = false;        // --once: a report handed over already is not handed over again
  bool json = false;        // --json, with --history
  std::string configPath;   // --config FILE, for --check and --setup
  std::string kept;         // --hand-over KEPT: the kept folder; empty: every report the BBS did not get
  bool join = false;        // --join, with --hand-over
  std::string error;        // for usageError: what is wrong
};

// Arguments without the program name.
Options parseOptions(const std::vector<std::string>& arguments);

// The one-line usage and the full help text.
extern const std::string_view kUsageLine;
extern const std::string_view kHelpText;

// Exit status of a command line that is not understood.
inline constexpr int kBadUsage = 2;

}  // namespace corvelan
