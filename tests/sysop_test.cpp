// What the programs tell the sysop: the options of the three programs, the
// summary and warnings of a run, the causes of a failure, the preflight
// check and the dry run. Whole programs on temporary C: trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/logt.h"
#include "tests/station.h"

namespace corvelan {
namespace {

using testsupport::buildDirectory;
using testsupport::dosText;
using testsupport::logReport;
using testsupport::Station;

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class SysopTest : public ::testing::Test {
 protected:
  void standardStation() {
    station.writeStandardBatch();
    station.write("FBB/SYSTEM/LOG/FBBLOG.REP",
                  logReport("EA4BBS", "01/03", "31/03",
                            {{"EA4ABC", "7", "3000", "5", "456", "789"}, {"EB1ZZZ", "0", "0", "0", "0", "0"}}));
    station.write("FBB/STATS/STATUS.2SA", dosText("EA4ABC\nEB1ZZZ\n94\n"));
  }
  Station::Result runWith(const std::vector<std::string>& arguments) const { return station.run({}, "", arguments); }
  Station station;
};

TEST_F(SysopTest, OptionsOfTheProgramChangeNothing) {
  standardStation();
  const auto before = station.snapshot();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string outputStart;
    std::string errors;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: corvelan ", ""},
      {{"--help", "--dry-run"}, 0, "Usage: corvelan ", ""},
      {{"--version"}, 0, "corvelan ", ""},
      {{"--bogus"}, 2, "",
       "corvelan: unknown argument '--bogus'\n"
       "corvelan: usage: corvelan [--quiet] [--check [--config FILE] | --dry-run] | --help | --version\n"},
      {{"extra"}, 2, "", ""},
  };
  for (const Case& c : cases) {
    const Station::Result r = runWith(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments[0];
    EXPECT_TRUE(startsWith(r.output, c.outputStart)) << r.output;
    if (c.outputStart.empty()) {
      EXPECT_EQ(r.output, "");
    }
    if (!c.errors.empty()) {
      EXPECT_EQ(r.errors, c.errors);
    }
    EXPECT_EQ(station.snapshot(), before) << c.arguments[0];
  }
}

TEST_F(SysopTest, OptionsOfTheInterpreterAndTheLogReport) {
  const std::string command = buildDirectory() + "/corvelan-command";
  const std::string logreport = buildDirectory() + "/corvelan-logreport";
  Station::Result r = testsupport::runProgram({command}, {}, "/");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(startsWith(r.errors, "corvelan-command: no command line;")) << r.errors;
  r = testsupport::runProgram({command, "--help"}, {}, "/");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(startsWith(r.output, "Usage: corvelan-command /C")) << r.output;
  r = testsupport::runProgram({command, "--version"}, {}, "/");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(startsWith(r.output, "corvelan-command ")) << r.output;
  r = testsupport::runProgram({logreport, "--version"}, {}, "/");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(startsWith(r.output, "corvelan-logreport ")) << r.output;
}

}  // namespace
}  // namespace corvelan
