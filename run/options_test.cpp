/*
 * Checks parseOptions against tables of command lines, one test for accepted lines, one for the
 * values of --hand-over and one for refusals. Each row holds the arguments without the program
 * name and the expected result, and a loop parses it and compares the fields. The parser keeps no
 * state between calls, so rows are independent and can be added or reordered freely.
 */
#include "run/options.h"

#include <gtest/gtest.h>

namespace corvelan {
namespace {

// Rows with the options in either order, such as `--config=/x/fbb.conf --check`, hold the parser
// to its promise that order does not matter.
TEST(Options, TheCommandLinesAndWhatTheyAskFor) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
    bool quiet;
    std::string config;
    // The defaults let a row stop after config. Initialisation goes by position, so a row that
    // expects json has to spell out once as well, as the `--json --history` row does.
    bool once = false, json = false;
  };
  const Case cases[] = {
      {{}, Mode::run, false, ""},
      {{"--quiet"}, Mode::run, true, ""},
      {{"--help"}, Mode::help, false, ""},
      {{"--check", "--help"}, Mode::help, false, ""},
      {{"--version"}, Mode::version, false, ""},
      {{"--check"}, Mode::check, false, ""},
      {{"--check", "--config", "/etc/fbb.conf"}, Mode::check, false, "/etc/fbb.conf"},
      {{"--config=/x/fbb.conf", "--check"}, Mode::check, false, "/x/fbb.conf"},
      {{"--dry-run", "--quiet"}, Mode::dryRun, true, ""},
      {{"--setup"}, Mode::setup, false, ""},
      {{"--setup", "--config", "/etc/fbb.conf"}, Mode::setup, false, "/etc/fbb.conf"},
      {{"--once"}, Mode::run, false, "", true},
      {{"--quiet", "--once"}, Mode::run, true, "", true},
      {{"--once", "--dry-run"}, Mode::dryRun, false, "", true},
      {{"--history"}, Mode::history, false, ""},
      {{"--json", "--history"}, Mode::history, false, "", false, true},
      {{"--hand-over"}, Mode::handOver, false, ""},
  };
  for (const Case& c : cases) {
    const Options o = parseOptions(c.arguments);
    // EXPECT_EQ lets the loop go on after a mismatch, so the arguments are added to the message to
    // tell which row failed.
    EXPECT_EQ(o.mode, c.mode) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(o.quiet, c.quiet) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(o.configPath, c.config) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(o.once, c.once) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(o.json, c.json) << ::testing::PrintToString(c.arguments);
  }
}

TEST(Options, HandOverTakesAKeptFolderAndJoin) {
  // The last row shows that "--join" after --hand-over is read as an option, not as the folder;
  // the third shows that --join may also come first.
  const struct {
    std::vector<std::string> arguments;
    std::string kept;
    bool join;
  } cases[] = {
      {{"--hand-over"}, "", false},
      {{"--hand-over", "2026-12-01-003005"}, "2026-12-01-003005", false},
      {{"--join", "--hand-over", "2026-12-01-003005"}, "2026-12-01-003005", true},
      {{"--hand-over", "--join"}, "", true},
  };
  for (const auto& c : cases) {
    const Options o = parseOptions(c.arguments);
    EXPECT_EQ(o.mode, Mode::handOver) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(o.kept, c.kept);
    EXPECT_EQ(o.join, c.join);
  }
}

// Covers both places of refusal: the loop, as for `--help -x` or an empty folder name, and the
// chain of combinations, as for `--config f`, where the file is read properly but no mode takes
// it.
TEST(Options, AnythingElseIsAUsageErrorThatSaysWhy) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"run"}, "unknown argument 'run'"},
      {{"--help", "-x"}, "unknown argument '-x'"},
      {{"--check", "--dry-run"}, "--check and --dry-run do not go together"},
      {{"--check", "--config"}, "--config needs a file"},
      {{"--config="}, "--config needs a file"},
      {{"--config", "f"}, "--config goes with --check or --setup"},
      {{"--setup", "--check"}, "--setup goes with --config only"},
      {{"--hand-over", ""}, "no kept report '' (--hand-over without KEPT hands over every one)"},
      {{"--setup", "--dry-run"}, "--setup goes with --config only"},
      {{"--quiet", "--setup"}, "--setup goes with --config only"},
      {{"--setup", "--once"}, "--setup goes with --config only"},
      {{"--history", "--check"}, "--history goes with --json only"},
      {{"--history", "--once"}, "--history goes with --json only"},
      {{"--json"}, "--json goes with --history"},
      {{"--check", "--once"}, "--once goes with the run or --dry-run"},
      {{"--hand-over", "--check"}, "--hand-over goes with KEPT and --join only"},
      {{"--hand-over", "a", "b"}, "unknown argument 'b'"},
      {{"--join"}, "--join goes with --hand-over"},
  };
  for (const auto& [arguments, error] : cases) {
    const Options o = parseOptions(arguments);
    // The expected message serves as the label of the row here.
    EXPECT_EQ(o.mode, Mode::usageError) << error;
    // Compares the whole text, so rewording a message in parseOptions means changing its rows here
    // too.
    EXPECT_EQ(o.error, error);
  }
}

}  // namespace
}  // namespace corvelan
