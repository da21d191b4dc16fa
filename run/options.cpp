/*
 * Turns the command line into an Options value and holds the usage and help texts. parseOptions
 * works in two steps: a loop notes which options occur and takes their values, then one if/else
 * chain refuses combinations that do not fit and picks the mode. Options may therefore come in any
 * order, and a malformed argument ends the parse before combinations are looked at. Nothing is
 * printed here: a refusal comes back as Mode::usageError with its reason in `error`.
 */
#include "run/options.h"

namespace corvelan {

// The extern declaration in the header gives this const object external linkage; without that
// include it would be local to this file. The text has no line feed at its end, unlike kHelpText.
const std::string_view kUsageLine =
    "usage: corvelan [--quiet] [--once] [--check [--config FILE] | --dry-run] | --history [--json] | --setup [--config FILE] | "
    "--hand-over [KEPT] [--join] | --help | --version";

// The adjacent literals join into one text, so each line needs its own \n. The synopsis and the
// "with --check or --setup" kind of remark restate what the chain in parseOptions enforces, so a
// changed combination has to be changed in both, and in kUsageLine.
const std::string_view kHelpText =
    "Usage: corvelan [--quiet] [--once] [--check [--config FILE] | --dry-run]\n"
    "       corvelan --history [--json]\n"
    "       corvelan --setup [--config FILE]\n"
    "       corvelan --hand-over [KEPT] [--join]\n"
    "       corvelan --help | --version\n"
    "\n"
    "Without options: the run of the station. It works in C:\\FBB\\STATS of the\n"
    "drives mapped by CORVELAN_DRIVE_<L>, makes the forwarding report from\n"
    "LOG.T (which STATUS.BAT writes), and hands one message to every partner of\n"
    "STATUS.2SA through C:\\FBB\\MAIL.IN. Standard output and the files are\n"
    "those of the DOS program; what it adds for the sysop goes to standard\n"
    "error, one line each, beginning \"corvelan: \": a summary at the end,\n"
    "warnings about the inputs, the cause of a failure in words.\n"
    "\n"
    "  --quiet         no summary line; warnings and causes are still written\n"
    "  --once          the run, but a report whose title and period the record of\n"
    "                  hand-offs holds as handed over (or undecided) for the same\n"
    "                  year is not handed over again: the rest of the last stage\n"
    "                  runs, nothing is kept, exit status 0. A record that cannot\n"
    "                  be read, or a period that ends before the last one handed\n"
    "                  over (a clock set back), stops the run before the hand-off.\n"
    "                  corvelan.service runs it so\n"
    "  --check         a preflight that only reads: drives, the interpreter,\n"
    "                  STATUS.BAT, STATUS.2SA, the log folder, the directories\n"
    "                  the run writes, the host programs STATUS.BAT names, the\n"
    "                  time limit, a run as root, the BBS's fbb.conf and user,\n"
    "                  reports earlier runs left, the title the next run sends.\n"
    "                  One line per finding (ok, warning, problem); exit status\n"
    "                  0 without problems, 1 with\n"
    "  --config FILE   with --check or --setup: the BBS's fbb.conf (default:\n"
    "                  $FBBCONF, else /etc/ax25/fbb/fbb.conf); its import path,\n"
    "                  log folder and callsign must be the station's\n"
    "  --dry-run       the whole job on a scratch copy of every mapped drive,\n"
    "                  then the MAIL.IN it would hand to the BBS on standard\n"
    "                  output; the copy is removed and the station is not\n"
    "                  touched. Refused (exit 2) when the drives hold more than\n"
    "                  256 MiB or 100000 entries, or a run holds the station.\n"
    "                  The isolation ends where STATUS.BAT runs a host\n"
    "                  program with an absolute host path or one that writes\n"
    "                  outside the DOS drives: such a program writes where it\n"
    "                  writes\n"
    "  --history       the record of hand-offs on standard output, one line a\n"
    "                  report (when, title, period and year, messages, bytes,\n"
    "                  partners), then the reports kept and not handed over and\n"
    "                  the months no report covers; with --json, one JSON object\n"
    "  --json          with --history: its fields named as doc/running.md says\n"
    "  --setup         makes what is missing of the station at CORVELAN_DRIVE_C\n"
    "                  from the BBS's fbb.conf and forward.sys: C:\\FBB,\n"
    "                  C:\\FBB\\STATS, the links C:\\FBB\\SYSTEM\\LOG and\n"
    "                  C:\\COMMAND.COM, STATUS.BAT (numbered from the period) and\n"
    "                  STATUS.2SA; never changes what exists, nor the BBS's\n"
    "                  files; ends with the next steps\n"
    "  --hand-over [KEPT]  hands a report kept from an earlier run (a folder of\n"
    "                  C:\\FBB\\STATS/.corvelan/kept) that the BBS did not get\n"
    "                  to the BBS as a run hands over its own: the station's\n"
    "                  lock, the wait for the BBS and its lock, no mail.in\n"
    "                  replaced; it is recorded and its folder labelled handed\n"
    "                  over. Without KEPT: every such report, oldest period\n"
    "                  first. A report handed over or superseded is refused\n"
    "  --join          with --hand-over: a kept set of whole message files\n"
    "                  without MAIL.IN is joined into one and handed over\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "Exit status: 0 the run reached its end; 255 a failure stopped it (the\n"
    "failure report is on standard output); 1 --check found a problem, or\n"
    "--setup could not read or make something, or --hand-over refused or\n"
    "stopped; 2 the command line is not understood or the dry run refused.\n"
    "Stopped by SIGTERM or SIGHUP, the run ends by that signal.\n";

namespace {

// Starts from a fresh Options, so nothing parsed so far survives a refusal: `--quiet --bogus`
// comes back with quiet false.
Options usageError(std::string message) {
  Options o;
  o.mode = Mode::usageError;
  o.error = std::move(message);
  return o;
}

}  // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
  // Plain flags, so repeating an option changes nothing. Of several --config values the last one
  // stays.
  bool help = false, version = false, check = false, dryRun = false, quiet = false, config = false, setup = false;
  bool once = false, history = false, json = false, handOver = false, join = false;
  std::string configPath, kept;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--help") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--dry-run") {
      dryRun = true;
    } else if (a == "--setup") {
      setup = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--once") {
      once = true;
    } else if (a == "--history") {
      history = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--hand-over") {
      handOver = true;
      // Its folder, when one follows.
      if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
        // Advancing i consumes the folder, so the loop does not meet it again as an unknown
        // argument. With `--hand-over a b`, i goes from 0 to 1 for "a", and "b" is then refused on
        // its own. A following "--join" is left for the next turn and kept stays empty.
        kept = arguments[++i];
        // An empty name names no kept report; it is not "every one".
        if (kept.empty()) return usageError("no kept report '' (--hand-over without KEPT hands over every one)");
      }
    } else if (a == "--join") {
      join = true;
    } else if (a == "--config" || a.rfind("--config=", 0) == 0) {
      if (a == "--config") {
        if (i + 1 >= arguments.size()) return usageError("--config needs a file");
        // Whatever follows is taken as the file, even a text that begins with "--", unlike the
        // folder of --hand-over.
        configPath = arguments[++i];
      } else {
        // 9 is the length of "--config=", so "--config=/x/fbb.conf" leaves "/x/fbb.conf". For a
        // bare "--config=" the position equals the length, which substr answers with an empty
        // string rather than an exception.
        configPath = a.substr(9);
      }
      // Catches the empty name of both spellings, `--config=` and `--config ''`.
      if (configPath.empty()) return usageError("--config needs a file");
      config = true;
    } else {
      // Returns from within the loop, so the first bad argument wins even over --help: `--help -x`
      // is a usage error.
      return usageError("unknown argument '" + a + "'");
    }
  }
  // The mode starts as Mode::run and stays so when no branch below matches, as for `--quiet
  // --once`.
  Options o;
  o.quiet = quiet;
  o.once = once;
  o.json = json;
  o.configPath = configPath;
  // Help, then version, come before the combination checks, so `--check --help` shows the help and
  // so would `--help --check --dry-run`.
  if (help) {
    o.mode = Mode::help;
  } else if (version) {
    o.mode = Mode::version;
  } else if (check && dryRun) {
    // The chain stops at its first match, so the order of the checks decides which message a line
    // with several conflicts gets: `--setup --check --dry-run` is told about this pair, not about
    // --setup.
    return usageError("--check and --dry-run do not go together");
  } else if (setup && (check || dryRun || quiet || once || history || json)) {
    return usageError("--setup goes with --config only");
  } else if (history && (check || dryRun || quiet || once || config)) {
    return usageError("--history goes with --json only");
  } else if (json && !history) {
    // Reached with history unset or in a permitted combination, so `--json` alone or with --check
    // ends here.
    return usageError("--json goes with --history");
  } else if (once && check) {
    return usageError("--once goes with the run or --dry-run");
  } else if (handOver && (check || dryRun || setup || config || quiet || once || history || json)) {
    // Stands before the --config check further down, so `--hand-over --config f` is answered in
    // terms of --hand-over.
    return usageError("--hand-over goes with KEPT and --join only");
  } else if (join && !handOver) {
    return usageError("--join goes with --hand-over");
  } else if (handOver) {
    // Conflicts are ruled out by now. kept and join are copied in this branch alone; in the other
    // modes they hold their defaults. An empty kept asks for every report the BBS did not get.
    o.mode = Mode::handOver;
    o.kept = kept;
    o.join = join;
  } else if (config && !check && !setup) {
    // Refuses a file for the plain run and for --dry-run, which take none.
    return usageError("--config goes with --check or --setup");
  } else if (setup) {
    // At most one of setup, history, check and dryRun can still be set here, since the checks
    // above refuse every pair of them. The order of these last four branches therefore does not
    // matter.
    o.mode = Mode::setup;
  } else if (history) {
    o.mode = Mode::history;
  } else if (check) {
    o.mode = Mode::check;
  } else if (dryRun) {
    o.mode = Mode::dryRun;
  }
  return o;
}

}  // namespace corvelan
