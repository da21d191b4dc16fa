// The command line, the period it asks for, and the station callsign taken
// from the BBS's configuration.
#include "logreport/options.h"

#include <gtest/gtest.h>

#include "logreport/config.h"

namespace corvelan::logreport {
namespace {

// Values may follow as the next argument or after "=", and long and short names mix. The pattern
// reaches the inputs unexpanded, and "-odd" is an input only because "--" comes before it.
TEST(Options, Accepted) {
  const ParsedOptions p = parseOptions({"--first", "2026-11-01", "-l", "2026-11-15", "-c", "EA4BBS", "--config=/x/fbb.conf",
                                        "-o", "LOG.T", "FBBLOG*.*", "--", "-odd"});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.first, (Date{2026, 11, 1}));
  EXPECT_EQ(p.options.last, (Date{2026, 11, 15}));
  EXPECT_EQ(p.options.callsign, "EA4BBS");
  EXPECT_EQ(p.options.configPath, "/x/fbb.conf");
  EXPECT_EQ(p.options.outputPath, "LOG.T");
  EXPECT_EQ(p.options.inputs, (std::vector<std::string>{"FBBLOG*.*", "-odd"}));
  // Help needs no log argument, although an otherwise empty command line is refused below.
  EXPECT_TRUE(parseOptions({"--help"}).options.help);
  EXPECT_EQ(parseOptions({"-h"}).error, "");
}

TEST(Options, Refused) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  // The "." supplies a log argument, so that its absence is not the fault found. "--first" alone
  // goes without it, since "." would be taken as its value. The short -c is reported under its
  // long name; EA4BBSXYZ has 9 characters, one too many.
  const Case cases[] = {
      {{}, "no log file, directory or pattern given"},
      {{"-x", "."}, "unknown option '-x'"},
      {{"--first"}, "--first needs a value"},
      {{"--first", "2026-02-30", "."}, "--first: not a day of the form YYYY-MM-DD: '2026-02-30'"},
      {{"--last=30/11/2026", "."}, "--last: not a day of the form YYYY-MM-DD: '30/11/2026'"},
      {{"--first", "2026-11-02", "--last", "2026-11-01", "."},
       "the last day 2026-11-01 is before the first day 2026-11-02"},
      {{"-c", "EA4BBSXYZ", "."}, "--callsign: a callsign of 1 to 8 characters without blanks, not 'EA4BBSXYZ'"},
      {{"--help=yes"}, "--help takes no value"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseOptions(c.arguments).error, c.error) << c.error;
}

TEST(Options, Period) {
  // A day in January makes the default month cross into the year before.
  const Date today{2026, 1, 15};
  const auto period = [&](std::vector<std::string> args) {
    // The log argument only completes the command line; the period does not depend on it.
    args.push_back(".");
    return periodOf(parseOptions(args).options, today);
  };
  const Period defaulted = period({});
  EXPECT_EQ(defaulted.first, (Date{2025, 12, 1}));
  EXPECT_EQ(defaulted.last, (Date{2025, 12, 31}));
  // The end of the month follows the leap year: February 2024 ends on the 29th.
  const Period fromFirst = period({"-f", "2024-02-10"});
  EXPECT_EQ(fromFirst.first, (Date{2024, 2, 10}));
  EXPECT_EQ(fromFirst.last, (Date{2024, 2, 29}));
  // The given day lies after `today`, which plays no part once a day is given.
  const Period fromLast = period({"-l", "2026-03-20"});
  EXPECT_EQ(fromLast.first, (Date{2026, 3, 1}));
  EXPECT_EQ(fromLast.last, (Date{2026, 3, 20}));
}

TEST(Config, StationCallsign) {
  // The first callsign line wins over the later OTHER, and the value is cut at its first dot.
  EXPECT_EQ(stationFromConfig("# FBB Set-up file\nversion = FBB7.0.11\n\n# Callsign of BBS\n"
                              "callsign = EA4BBS.MAD.ESP.EU\nssid = 1\ncallsign = OTHER\n"),
            "EA4BBS");
  // The key matches in any case, the callsign comes out in capitals and the CR is dropped.
  EXPECT_EQ(stationFromConfig("Callsign=f6fbb\r\n"), "F6FBB");
  EXPECT_EQ(stationFromConfig("\tcallsign   =   EA1BBS-3.GAL  \n"), "EA1BBS");
  EXPECT_EQ(stationFromConfig("#callsign = EA4BBS\nsysop = EA4XYZ\n"), "");
  // The key must match whole: "callsigns" is another key.
  EXPECT_EQ(stationFromConfig("callsigns = EA4BBS\n"), "");
  // Null is what getenv gives for an unset variable; an empty value counts the same.
  EXPECT_EQ(defaultConfigPath(nullptr), "/etc/ax25/fbb/fbb.conf");
  EXPECT_EQ(defaultConfigPath(""), "/etc/ax25/fbb/fbb.conf");
  EXPECT_EQ(defaultConfigPath("/tmp/fbb.conf"), "/tmp/fbb.conf");
}

}  // namespace
}  // namespace corvelan::logreport
