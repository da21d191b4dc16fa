// Stage 3 in process, on a station tree, with the command lines recorded
// instead of run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "stats/scan.h"
#include "testsupport/failures.h"
#include "testsupport/logt.h"
#include "testsupport/stage_fixture.h"

namespace corvelan {
namespace {

using testsupport::dosText;
using testsupport::kRecordEA4ABC;
using testsupport::LogPartner;
using testsupport::logReport;
using testsupport::record;

struct StageTest : testsupport::StageFixture {
  // Stage 3 and the close that starts stage 4.
  void scan() {
    scanPartners(run);
    // Tests read STATUS.SYS after this close; one that checks the channels as the scan leaves
    // them, or expects a failure, calls scanPartners itself.
    channels.closeAllChannels();
  }
};

TEST_F(StageTest, ScanWritesOneRecordPerPartnerFound) {
  put("LOG.T", logReport("EA4BBS", "01/03", "31/03",
                         {{"EA4ABC", "7", "3000", "5", "456", "789"}, {"EA1DEF", "", "", "", "", ""}}));
  // The blank line and EA9NOT add no record; 94 adds none either but, being last and under 5
  // characters, gives the suffix.
  put("STATUS.2SA", dosText("EA4ABC\n\nEA9NOT\nEA1DEF\n94\n"));
  scan();
  // The name is padded to 14 characters, here 6 plus 8 blanks, and an empty figure is written as
  // 0.
  EXPECT_EQ(stats("STATUS.SYS"), kRecordEA4ABC + "EA1DEF" + std::string(8, ' ') + " 0 " + std::string(11, ' ') +
                                     " 0 " + std::string(11, ' ') + " 0 \r\n");
  EXPECT_EQ(run.context.stationCallsign, "EA4BBS");
  EXPECT_EQ(run.context.periodStart, "01/03");
  EXPECT_EQ(run.context.periodEnd, "31/03");
  EXPECT_EQ(run.context.reportSuffix, "94");
}

TEST_F(StageTest, MatchIsAFixedWindowAtColumnThree) {
  put("LOG.T", logReport("EA4BBS", "01/03", "31/03",
                         {{"EA4ABC", "1", "10", "", "", "5"},
                          {"EA4ABC", "2", "20", "", "", "6"},
                          {" EA1XX", "3", "30", "", "", "7"},
                          {"EB2YY", " 1 2", "", "", "", ""}}));
  // EA4AB matches the EA4ABC line; a partner on two lines gets the first;
  // a leading blank is compared with its blank; blanks inside a figure pass.
  put("STATUS.2SA", dosText("EA4AB\nEA4ABC\n EA1XX\nEB2YY\n#\n"));
  scan();
  // The five characters of EA4AB are compared with five from column 3, so it takes the figures of
  // EA4ABC; the second EA4ABC line, with 2 and 20, appears in no record.
  EXPECT_EQ(stats("STATUS.SYS"), record("EA4AB", "1", "10", "5") + record("EA4ABC", "1", "10", "5") +
                                     record(" EA1XX", "3", "30", "7") + record("EB2YY", "12", "0", "0"));
  EXPECT_EQ(run.context.reportSuffix, "");
}

TEST_F(StageTest, ReportSuffixFromTheLastLine) {
  struct Case {
    std::string last;
    std::string suffix;
  };
  // EA4A, with 4 characters, is taken although it looks like a callsign; ABCDE, with 5, is just
  // too long.
  const Case cases[] = {{"94", "94"}, {"#", ""}, {"ABCDE", ""}, {"EA4A", "EA4A"}};
  for (const Case& c : cases) {
    run.context = RunContext{};
    put("LOG.T", logReport("EA4BBS", "01/03", "31/03", {{"EA4ABC", "1", "1", "1", "1", "1"}}));
    put("STATUS.2SA", dosText("EA4ABC\n" + c.last + "\n"));
    scan();
    EXPECT_EQ(run.context.reportSuffix, c.suffix) << c.last;
  }
}

TEST_F(StageTest, ShortHeaderLinesGiveEmptyTexts) {
  put("LOG.T", dosText("title\nshort line 2\n\n\n\nshort line 6\n  EA4ABC         1\n"));
  put("STATUS.2SA", dosText("EA4ABC\n"));
  run.context.stationCallsign = "OLD";
  scan();
  EXPECT_EQ(run.context.stationCallsign, "");
  EXPECT_EQ(run.context.periodStart, "");
  EXPECT_EQ(run.context.periodEnd, "");
  EXPECT_EQ(stats("STATUS.SYS").substr(0, 17), "EA4ABC         1 ");
}

TEST_F(StageTest, StationCallsignIsColumns26To33OfLine2) {
  struct Case {
    std::string written;
    std::string callsign;
  };
  // The window holds eight characters: the ninth, F, is cut off, and leading blanks inside it are
  // dropped.
  const Case cases[] = {{"EB1ABCDE", "EB1ABCDE"}, {"EA4ABCDEF", "EA4ABCDE"}, {"  EA4BBS", "EA4BBS"}};
  for (const Case& c : cases) {
    run.context = RunContext{};
    put("LOG.T", logReport(c.written, "01/03", "31/03", {{"EA4ABC", "1", "1", "1", "1", "1"}}));
    put("STATUS.2SA", dosText("EA4ABC\n"));
    scan();
    EXPECT_EQ(run.context.stationCallsign, c.callsign) << c.written;
  }
}

TEST_F(StageTest, EmptyLogEndsTheScanAtOnce) {
  put("LOG.T", "");
  put("STATUS.2SA", dosText("EA4ABC\nEA1DEF\n94\n"));
  // No close here, so that channels 1 and 3 can be seen still open; the scan stops at the first
  // partner and never reaches 94.
  scanPartners(run);
  EXPECT_TRUE(channels.isOpen(1));
  EXPECT_TRUE(channels.isOpen(3));
  channels.closeAllChannels();
  EXPECT_EQ(stats("STATUS.SYS"), "");
  EXPECT_EQ(run.context.reportSuffix, "");
  EXPECT_EQ(run.context.currentLine, "EA4ABC");
}

TEST_F(StageTest, ListWithAsManyLinesAsBytesEndsAsAtItsEnd) {
  put("LOG.T", logReport("EA4BBS", "01/03", "31/03", {{"X", "1", "1", "1", "1", "1"}}));
  // One byte allows one reading attempt, just enough for the one line, which must still serve as
  // partner and as suffix.
  put("STATUS.2SA", "X");
  scan();
  EXPECT_EQ(run.context.reportSuffix, "X");
  EXPECT_EQ(stats("STATUS.SYS").substr(0, 1), "X");

  run.context = RunContext{};
  run.context.currentLine = "07X";  // the last line of STATUS.BAT
  // No bytes, no attempts: nothing replaces the current line, so the text set above gives the
  // suffix.
  put("STATUS.2SA", "");
  scan();
  EXPECT_EQ(run.context.reportSuffix, "07X");
  EXPECT_EQ(stats("STATUS.SYS"), "");
}

TEST_F(StageTest, OverflowingFigureLeavesNoPartOfItsLine) {
  put("LOG.T", logReport("EA4BBS", "01/03", "31/03",
                         {{"EA4ABC", "1", "1", "1", "1", "1"}, {"EA1DEF", "1", "", "", "", "1E999"}}));
  // 1E999 is too large to hold, while the first figure of EA1DEF is good: writing figure by figure
  // would leave a piece of that line.
  put("STATUS.2SA", dosText("EA4ABC\nEA1DEF\n"));
  EXPECT_EQ(testsupport::failureOf([&] { scanPartners(run); }), failure::overflow);
  channels.closeAllChannels();
  EXPECT_EQ(stats("STATUS.SYS").find("EA1DEF"), std::string::npos);
  EXPECT_EQ(stats("STATUS.SYS").substr(0, 6), "EA4ABC");
}

}  // namespace
}  // namespace corvelan
