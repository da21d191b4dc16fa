// Stages 4 and 5 in process, on a station tree, with the command lines
// recorded instead of run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "report/messages.h"
#include "report/reporttext.h"
#include "testsupport/failures.h"
#include "testsupport/stage_fixture.h"

namespace corvelan {
namespace {

using testsupport::dosText;
using testsupport::kRecordEA4ABC;
using testsupport::record;

struct StageTest : testsupport::StageFixture {
  // Stage 4 on the STATUS.SYS in place; true when the report was completed.
  bool writeReport() {
    const bool complete = writeReportText(run);
    // writeReportText leaves the report channel open, so it is closed before a test reads the file
    // back.
    channels.closeAllChannels();
    return complete;
  }
};

// Line 3 of MSG.TXT for a station callsign.
std::string bannerFor(StageTest& t, const std::string& callsign) {
  // An empty STATUS.SYS is enough: the report then ends after the table header, and the banner is
  // already written. The fresh context below keeps values of an earlier case out of this one.
  t.put("STATUS.SYS", "");
  t.run.context = RunContext{};
  t.run.context.stationCallsign = callsign;
  t.writeReport();
  const std::string text = t.stats("MSG.TXT");
  std::size_t start = 0;
  for (int i = 0; i < 2; ++i) start = text.find("\r\n", start) + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}

TEST_F(StageTest, BannerSpellsTheCallsign) {
  struct Case {
    std::string callsign;
    std::string line;
  };
  // The blanks follow from the columns. For six characters the lead is 19 long and spelling starts
  // in column 24, which leaves four blanks; the twelve characters spelled and ">>>*-" end in
  // column 40, so three blanks precede the star in column 44. Eight characters start in column 20,
  // after one blank.
  const Case cases[] = {
      {"EA4ABC", "    *   -*<<< B B S    E A 4 A B C >>>*-   *"},
      {"EA4ABC-1", "    *   -*<<< B B S    E A 4 A B C >>>*-   *"},
      {"EB1ABCDE", "    *  -*<<< B B S E B 1 A B C D E >>>*-   *"},
      {"EA4ABCDEF", "    *  -*<<< B B S E A 4 A B C D E >>>*-   *"},
      {"EA4A", "    *     -*<<< B B S    E A 4 A >>>*-     *"},
      {"EA4AB", "    *    -*<<< B B S    E A 4 A B >>>*-    *"},
      {"EA4ABCD", "    *   -*<<< B B S  E A 4 A B C D >>>*-   *"},
      {"AB1", "A B 1 >>>*-" + std::string(32, ' ') + "*"},
      {"", ">>>*-" + std::string(38, ' ') + "*"},
      {"-EA4ABC", ">>>*-" + std::string(38, ' ') + "*"},
      {"\xA7\xA7\xA7\xA7", "    *     -*<<< B B S    \xA7 \xA7 \xA7 \xA7 >>>*-     *"},
  };
  for (const Case& c : cases) EXPECT_EQ(bannerFor(*this, c.callsign), c.line) << c.callsign;
}

// Matches only a context filled by setHeader, as the callsign and both period dates are spelled
// out here; the two must be changed together.
const std::string kHead =
    "\r\n"
    "    ****************************************\r\n"
    "    *   -*<<< B B S    E A 4 B B S >>>*-   *\r\n"
    "    *--------------------------------------*\r\n"
    "    *    Fwd entre el: 01/03 y el 31/03    *\r\n"
    "************************************************\r\n"
    "* BBS/PMS  : Mensajes  :   Bytes   :   Rate    *\r\n"
    "*----------+-----------+-----------+-----------*\r\n";
const std::string kSeparator = "*----------+-----------+-----------+-----------*\r\n";
const std::string kTail = "************************************************\r\n/EX\r\n";

void setHeader(RunContext& context) {
  context.stationCallsign = "EA4BBS";
  context.periodStart = "01/03";
  context.periodEnd = "31/03";
}

TEST_F(StageTest, ReportOfOneRecord) {
  put("STATUS.SYS", kRecordEA4ABC);
  setHeader(run.context);
  EXPECT_TRUE(writeReport());
  EXPECT_EQ(stats("MSG.TXT"), kHead +
                                  "* EA4ABC   :       12  :     3456  :   789     *\r\n" + kSeparator +
                                  "*  TOTAL   :       12  :     3456  :   789.00  *\r\n" + kTail);
}

TEST_F(StageTest, PeriodLineWithEmptyTexts) {
  put("STATUS.SYS", "");
  EXPECT_FALSE(writeReport());
  const std::string text = stats("MSG.TXT");
  // The period text without its dates is 29 characters long, so 14 blanks reach the star in column
  // 44.
  EXPECT_NE(text.find("\r\n    *    Fwd entre el:  y el " + std::string(14, ' ') + "*\r\n"), std::string::npos);
  // No record: the report ends after the table header.
  EXPECT_EQ(text.substr(text.size() - kSeparator.size()), kSeparator);
}

// The average is (100 + 51) / 2 = 75.50. Were the record with 0 messages counted as well, it would
// be 1150 / 3, and its 999 bytes would show in the total.
TEST_F(StageTest, TableRowsTotalsAndAverage) {
  // Seven or more characters show seven; 0 messages give no row; the
  // average is over the rows shown.
  put("STATUS.SYS", record("EA4ABCDEFG", "3", "100", "100") + record("EB1ZZZ", "0", "999", "999") + record("F6ABC", "2", "50", "51"));
  setHeader(run.context);
  EXPECT_TRUE(writeReport());
  const std::string text = stats("MSG.TXT");
  EXPECT_EQ(text.substr(kHead.size()), "* EA4ABCD  :        3  :      100  :   100     *\r\n"
                                       "* F6ABC    :        2  :       50  :    51     *\r\n" +
                                           kSeparator + "*  TOTAL   :        5  :      150  :    75.50  *\r\n" + kTail);
}

// Whether a record gets a row is decided by the first character of its message count alone, so
// ".5" is passed over like "0". The report still counts as complete, unlike one from an empty
// STATUS.SYS, and the average is set to 0 without a division.
TEST_F(StageTest, TableWithRecordsButNoRowWritesZeroTotals) {
  put("STATUS.SYS", record("EB1ZZZ", "0", "999", "999") + record("EB2ZZZ", ".5", "999", "999"));
  setHeader(run.context);
  EXPECT_TRUE(writeReport());
  EXPECT_EQ(stats("MSG.TXT"), kHead + kSeparator + "*  TOTAL   :        0  :        0  :     0.00  *\r\n" + kTail);
}

TEST_F(StageTest, WideFiguresAreReadWholeAndMarked) {
  // Two 7-digit byte counts add up to 8 digits: read whole, the 7-position
  // field shows its overflow marker.
  put("STATUS.SYS", record("EA4ABC", "12", "12345678", "789"));
  setHeader(run.context);
  EXPECT_TRUE(writeReport());
  // The marker and eight digits fill columns 27 to 35, so the colon in column 36 follows at once.
  // The totals field has eight positions and starts one column earlier, so the same number fits
  // there without a marker.
  EXPECT_EQ(stats("MSG.TXT").substr(kHead.size()),
            "* EA4ABC   :       12  :  %12345678:   789     *\r\n" + kSeparator +
                "*  TOTAL   :       12  : 12345678  :   789.00  *\r\n" + kTail);
}

std::string messageHead(const std::string& field, const std::string& title) {
  return "SP " + field + "\r\nReporte N\xA7 " + title + "\r\n";
}

// The partner field is cut to 8 characters, which turns "EA4ABC-12" into "EA4ABC-1". Its padding
// blanks stay in the SP line but not in the file name. Unlike the table, the messages ignore the
// figures, so a record with 0 messages gets one too.
TEST_F(StageTest, MessagesForEveryLongEnoughRecord) {
  put("STATUS.SYS", kRecordEA4ABC + record("EA4ABC-12", "0", "0", "0") + record("F6A", "5", "5", "5") +
                        record("F6AB", "5", "5", "5") + record("EB1ZZZ", "0", "0", "0"));
  put("MSG.TXT", dosText("\nbody\n/EX\n"));
  run.context.reportNumber = "07";
  run.context.reportSuffix = "  94";
  writePartnerMessages(run);
  const std::string body = dosText("\nbody\n/EX\n");
  EXPECT_EQ(stats("EA4ABC.PMI"), messageHead("EA4ABC  ", "07/94 de CORVELAN") + body);
  EXPECT_EQ(stats("EA4ABC-1.PMI"), messageHead("EA4ABC-1", "07/94 de CORVELAN") + body);
  EXPECT_EQ(stats("EB1ZZZ.PMI"), messageHead("EB1ZZZ  ", "07/94 de CORVELAN") + body);
  EXPECT_EQ(station.find("FBB/STATS", "F6A.PMI"), "");
  // Four characters are the fewest that get a message.
  EXPECT_EQ(stats("F6AB.PMI"), messageHead("F6AB    ", "07/94 de CORVELAN") + body);
  EXPECT_EQ(station.find("FBB/STATS", "STATUS.SYS"), "");
  EXPECT_EQ(station.find("FBB/STATS", "MSG.TXT"), "");
  // The join is only recorded here, so the .PMI files are still there to be compared.
  EXPECT_EQ(commands.lines, std::vector<std::string>{"COPY *.PMI MAIL.IN"});
  EXPECT_EQ(station.find("FBB/STATS", "EA4ABC.PMI"), "ea4abc.pmi");
}

TEST_F(StageTest, MessageFileThatIsTheReportItselfChangesTheLaterCopies) {
  // EA1DEF.PMI is MSG.TXT under another name: writing that message cuts
  // MSG.TXT while it is copied, and the next message copies what it became.
  put("STATUS.SYS", kRecordEA4ABC + record("EA1DEF", "1", "1", "1") + record("EA9XYZ", "1", "1", "1"));
  std::string report = "\r\n";
  for (int i = 0; i < 30; ++i) report += "* line " + std::to_string(i) + std::string(30, '.') + "\r\n";
  report += "/EX\r\n";
  put("MSG.TXT", report);
  // A hard link gives one file two names, which the check for a shared file has to notice although
  // the names differ. The first message was copied before that and holds the whole report.
  ASSERT_EQ(link(station.path("FBB/STATS/MSG.TXT").c_str(), station.path("FBB/STATS/EA1DEF.PMI").c_str()), 0);
  run.context.reportNumber = "07";
  writePartnerMessages(run);
  const std::string changed = stats("EA1DEF.PMI");
  EXPECT_EQ(stats("EA4ABC.PMI"), messageHead("EA4ABC  ", "07/ de CORVELAN") + report);
  const std::string head = messageHead("EA1DEF  ", "07/ de CORVELAN");
  // How much of the report survives is left open: at least its first 100 characters, but not all
  // of it.
  EXPECT_EQ(changed.substr(0, head.size() + 100), head + report.substr(0, 100));
  EXPECT_LT(changed.size(), head.size() + report.size());
  // EA9XYZ.PMI is no link itself, but once a shared file has been met MSG.TXT is read anew for
  // every later message. This one therefore also carries the head written for EA1DEF.
  EXPECT_EQ(stats("EA9XYZ.PMI"), messageHead("EA9XYZ  ", "07/ de CORVELAN") + changed);
}

TEST_F(StageTest, EqualPartnerFieldsShareOneFile) {
  put("STATUS.SYS", record("EA4ABC", "1", "1", "1") + record("EA4ABC", "2", "2", "2"));
  put("MSG.TXT", dosText("\n/EX\n"));
  run.context.reportNumber = "07";
  writePartnerMessages(run);
  // Opening the file for the second record starts it afresh, so it holds one head and one body,
  // not two.
  EXPECT_EQ(stats("EA4ABC.PMI"), messageHead("EA4ABC  ", "07/ de CORVELAN") + dosText("\n/EX\n"));
}

TEST_F(StageTest, PartnerNameWithAPathStopsTheRun) {
  // The fourth character of this field is a dot, not a blank, so the record is not skipped as too
  // short and reaches the name check, which comes before the file is opened.
  put("STATUS.SYS", kRecordEA4ABC + record("..\\..\\X", "1", "1", "1"));
  put("MSG.TXT", dosText("\n/EX\n"));
  EXPECT_EQ(testsupport::failureOf([&] { writePartnerMessages(run); }), failure::badFileName);
  // The failure leaves the stage's channels open; they are closed before the files are examined.
  channels.closeAllChannels();
  EXPECT_NE(stats("EA4ABC.PMI"), "<missing>");
  EXPECT_NE(stats("STATUS.SYS"), "<missing>");
  EXPECT_TRUE(commands.lines.empty());
  EXPECT_EQ(station.list("FBB").size(), 2u);  // STATS and SYSTEM only
}

TEST_F(StageTest, MessageFileThatCannotBeCreated) {
  put("STATUS.SYS", kRecordEA4ABC + record("EA1DEF", "1", "1", "1") + record("EA2GHI", "1", "1", "1"));
  put("MSG.TXT", dosText("\n/EX\n"));
  // A directory of that name makes the open fail at the second record. The loop ends there, so the
  // third message is not begun, and the deletions and the join, which come after the loop, do not
  // happen: both input files remain.
  station.makeDirectory("FBB/STATS/EA1DEF.PMI");
  EXPECT_NE(testsupport::failureOf([&] { writePartnerMessages(run); }), 0);
  channels.closeAllChannels();
  EXPECT_NE(stats("EA4ABC.PMI"), "<missing>");
  EXPECT_EQ(stats("EA2GHI.PMI"), "<missing>");
  EXPECT_NE(stats("STATUS.SYS"), "<missing>");
  EXPECT_NE(stats("MSG.TXT"), "<missing>");
  EXPECT_TRUE(commands.lines.empty());
}

}  // namespace
}  // namespace corvelan
