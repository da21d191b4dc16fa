// --check's findings on what now stops a station that ran before: a root
// crontab that runs corvelan, a STATUS.BAT that never ends.
#include "diagnostics/upgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvelan {
namespace {

TEST(Upgrade, RootCronLinesThatRunCorvelan) {
  struct Case {
    std::string crontab;
    bool systemWide;
    // The expected line numbers, from 1. The first case expects 3 because the comment and the
    // SHELL= setting are counted though they run nothing.
    std::vector<int> lines;
  };
  // The crontabs with systemWide false have no user field, so their command begins right after the
  // time fields or the "@reboot" word.
  const Case cases[] = {
      {"# m h dom mon dow user command\nSHELL=/bin/sh\n30 0 1 * * root cd /srv/C && /usr/bin/corvelan\n", true, {3}},
      {"30 0 1 * * bbs cd /srv/C && corvelan\n", true, {}},                 // another user
      {"@monthly root corvelan --quiet\n", true, {1}},
      {"30 0 1 * * root /usr/bin/corvelan-logreport -o LOG.T\n", true, {}},  // not the run
      {"30 0 1 * * root echo corvelans\n", true, {}},
      {"30 0 1 * * cd /srv/C && corvelan\n#30 0 1 * * corvelan\n", false, {1}},  // root's own crontab
      {"@reboot corvelan", false, {1}},
      {"", true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rootCronLines(c.crontab, c.systemWide), c.lines) << c.crontab;
}

// Covers both results of the check: a jump back with nothing to leave the loop is a problem, while
// a forward jump, a GOTO behind an IF, or a loop holding another GOTO is ok.
TEST(Upgrade, AStatusBatThatNeverEndsWithinTheTimeLimit) {
  struct Case {
    std::vector<std::string> lines;
    bool problem;
  };
  const Case cases[] = {
      {{"@ECHO OFF", ":AGAIN", "COPY A B", "goto again", "REM 07"}, true},
      {{":TOP", "GOTO :TOP"}, true},
      {{"GOTO END", "COPY A B", ":END", "REM 07"}, false},                       // forward
      {{":AGAIN", "IF NOT EXIST LOG.T GOTO AGAIN", "REM 07"}, false},           // it may end
      {{":AGAIN", "IF EXIST DONE GOTO OUT", "GOTO AGAIN", ":OUT", "REM 07"}, false},
      {{"@ECHO OFF", "CORVELAN-LOGREPORT -o LOG.T", "REM 07"}, false},
  };
  for (const Case& c : cases) {
    BatchFile batch;
    batch.lines = c.lines;
    Findings out;
    checkTimeLimit(batch, {"CORVELAN_COMMAND_TIMEOUT=60"}, out);
    // One finding is due in either case, and out[0] is read next, so a wrong count has to end the
    // test here.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].level, c.problem ? Level::problem : Level::ok) << out[0].text;
    // The limit is part of the problem text as well as of the ok text.
    EXPECT_NE(out[0].text.find("60 s (CORVELAN_COMMAND_TIMEOUT)"), std::string::npos) << out[0].text;
  }
}

}  // namespace
}  // namespace corvelan
