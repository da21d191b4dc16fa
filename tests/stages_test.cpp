// Stages 3 to 5 in process, on a temporary C: tree, with the command lines
// recorded instead of run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "dos/drives.h"
#include "dos/filesystem.h"
#include "report/messages.h"
#include "report/reporttext.h"
#include "stats/scan.h"
#include "tests/logt.h"
#include "tests/station.h"
#include "testsupport/failures.h"

namespace corvelan {
namespace {

using testsupport::dosText;
using testsupport::LogPartner;
using testsupport::logReport;
using testsupport::Station;

// Takes the place of the command interpreter: each line is kept in the order of the calls and
// reported as completed, so a stage goes on as though it had worked. Nothing is carried out, so
// the files a command would read or make are as the stage left them.
class RecordedCommands : public CommandRunner {
 public:
  dos::CommandOutcome runCommand(std::string_view line) override {
    lines.emplace_back(line);
    return dos::CommandOutcome::completed();
  }
  std::vector<std::string> lines;
};

// A STATUS.SYS line with the figures' texts at their usual columns.
std::string record(const std::string& name, const std::string& messages, const std::string& bytes,
                   const std::string& rate) {
  // The figures start at columns 16, 30 and 44. The blank after the rate is added by hand, since
  // no later column pads the line there.
  return testsupport::ColumnLine().at(1, name).at(16, messages).at(30, bytes).at(44, rate + " ").str() + "\r\n";
}

// Members are built in the order of their declarations: the drives need the station's root, the
// channels need the drives, and the run needs channels and commands. Keep that order when adding
// one. They are public because bannerFor, a free function, works on them.
struct StageTest : public ::testing::Test {
  StageTest()
      : drives(dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=" + station.root()}, station.root() + "/FBB/STATS")),
        channels(dos::hostFileSystem(), drives),
        run{channels, commands} {}

  void put(std::string_view name, std::string_view bytes) { station.write("FBB/STATS/" + std::string(name), bytes); }
  std::string stats(std::string_view name) { return station.readDos("FBB/STATS", name); }
  // Stage 3 and the close that starts stage 4.
  void scan() {
    scanPartners(run);
    // A test that must see which channels the scan leaves open calls scanPartners itself, since
    // this close would hide them.
    channels.closeAllChannels();
  }
  // Stage 4 on the STATUS.SYS in place; true when the report was completed.
  bool writeReport() {
    // False when STATUS.SYS holds no record; records that give no table row still make a completed
    // report.
    const bool complete = writeReportText(run);
    channels.closeAllChannels();
    return complete;
  }

  Station station;
  dos::Drives drives;
  ChannelTable channels;
  RecordedCommands commands;
  corvelan::Run run;
};

// Counted out: the name and 8 blanks fill columns 1 to 14, so "12" lands on 16; 10 more blanks
// bring "3456" to 30, and 8 more bring "789" to 44.
const std::string kRecordEA4ABC = "EA4ABC" + std::string(8, ' ') + " 12 " + std::string(10, ' ') + " 3456 " +
                                  std::string(8, ' ') + " 789 \r\n";

TEST_F(StageTest, ScanWritesOneRecordPerPartnerFound) {
  // The record adds the two pairs of figures: 7 + 5 = 12 messages and 3000 + 456 = 3456 bytes; the
  // rate is taken as it is. Blank figures, as for EA1DEF, count as 0.
  put("LOG.T", logReport("EA4BBS", "01/03", "31/03",
                         {{"EA4ABC", "7", "3000", "5", "456", "789"}, {"EA1DEF", "", "", "", "", ""}}));
  // The empty line and EA9NOT, which the log lacks, give no record and do not stop the scan.
  put("STATUS.2SA", dosText("EA4ABC\n\nEA9NOT\nEA1DEF\n94\n"));
  scan();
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
  // A record carries the name as the list has it: EA4AB stays five characters long though its
  // figures are those of EA4ABC.
  EXPECT_EQ(stats("STATUS.SYS"), record("EA4AB", "1", "10", "5") + record("EA4ABC", "1", "10", "5") +
                                     record(" EA1XX", "3", "30", "7") + record("EB2YY", "12", "0", "0"));
  EXPECT_EQ(run.context.reportSuffix, "");
}

TEST_F(StageTest, ReportSuffixFromTheLastLine) {
  struct Case {
    std::string last;
    std::string suffix;
  };
  // Four characters are still taken whole, even when they look like a callsign; five give no
  // suffix, and neither does a lone "#".
  const Case cases[] = {{"94", "94"}, {"#", ""}, {"ABCDE", ""}, {"EA4A", "EA4A"}};
  for (const Case& c : cases) {
    // Without a fresh context the suffix of the case before could pass for this one's.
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

TEST_F(StageTest, EmptyLogEndsTheScanAtOnce) {
  put("LOG.T", "");
  put("STATUS.2SA", dosText("EA4ABC\nEA1DEF\n94\n"));
  scanPartners(run);
  EXPECT_TRUE(channels.isOpen(1));
  EXPECT_TRUE(channels.isOpen(3));
  channels.closeAllChannels();
  EXPECT_EQ(stats("STATUS.SYS"), "");
  EXPECT_EQ(run.context.reportSuffix, "");
  // One list line was read before the empty log ended the scan, so the last line, 94, was not
  // reached.
  EXPECT_EQ(run.context.currentLine, "EA4ABC");
}

TEST_F(StageTest, ListWithAsManyLinesAsBytesEndsAsAtItsEnd) {
  put("LOG.T", logReport("EA4BBS", "01/03", "31/03", {{"X", "1", "1", "1", "1", "1"}}));
  // One line and one byte: the only line serves twice, as a partner to look up and as the report
  // suffix.
  put("STATUS.2SA", "X");
  scan();
  EXPECT_EQ(run.context.reportSuffix, "X");
  EXPECT_EQ(stats("STATUS.SYS").substr(0, 1), "X");

  run.context = RunContext{};
  run.context.currentLine = "07X";  // the last line of STATUS.BAT
  put("STATUS.2SA", "");
  // The empty list has no line to replace currentLine, so the text left there before the scan
  // becomes the suffix.
  scan();
  EXPECT_EQ(run.context.reportSuffix, "07X");
  EXPECT_EQ(stats("STATUS.SYS"), "");
}

TEST_F(StageTest, OverflowingFigureLeavesNoPartOfItsLine) {
  // 1E999 is too large for a number, so EA1DEF fails with an overflow after the record of EA4ABC
  // has been written.
  put("LOG.T", logReport("EA4BBS", "01/03", "31/03",
                         {{"EA4ABC", "1", "1", "1", "1", "1"}, {"EA1DEF", "1", "", "", "", "1E999"}}));
  put("STATUS.2SA", dosText("EA4ABC\nEA1DEF\n"));
  EXPECT_EQ(testsupport::failureOf([&] { scanPartners(run); }), failure::overflow);
  channels.closeAllChannels();
  EXPECT_EQ(stats("STATUS.SYS").find("EA1DEF"), std::string::npos);
  EXPECT_EQ(stats("STATUS.SYS").substr(0, 6), "EA4ABC");
}

// Line 3 of MSG.TXT for a station callsign.
std::string bannerFor(StageTest& t, const std::string& callsign) {
  // An empty STATUS.SYS is enough: the header is written before the report finds that there is no
  // record.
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
  // The callsign ends at the first "-" or after 8 characters, so EA4ABCDEF shows E A 4 A B C D E
  // and -EA4ABC shows nothing. With fewer than four characters the left part of the line is
  // missing and blanks fill it up, which keeps the width of 44: for AB1, 11 + 32 + 1.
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

// Shows the texts of setHeader, so a test that compares with it calls that first. Its last line
// equals kSeparator, which is why a table without rows has that line twice.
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
  // Both dates are empty, so 14 blanks stand before the closing star instead of the 4 in kHead,
  // and the line keeps its 44 characters.
  EXPECT_NE(text.find("\r\n    *    Fwd entre el:  y el " + std::string(14, ' ') + "*\r\n"), std::string::npos);
  // No record: the report ends after the table header.
  EXPECT_EQ(text.substr(text.size() - kSeparator.size()), kSeparator);
}

TEST_F(StageTest, TableRowsTotalsAndAverage) {
  // Seven or more characters show seven; 0 messages give no row; the
  // average is over the rows shown.
  put("STATUS.SYS", record("EA4ABCDEFG", "3", "100", "100") + record("EB1ZZZ", "0", "999", "999") + record("F6ABC", "2", "50", "51"));
  setHeader(run.context);
  EXPECT_TRUE(writeReport());
  const std::string text = stats("MSG.TXT");
  // 3 + 2 = 5 messages, 100 + 50 = 150 bytes and (100 + 51) / 2 = 75.50: the average counts a row
  // once, however many messages it has. EB1ZZZ and its 999s add nothing.
  EXPECT_EQ(text.substr(kHead.size()), "* EA4ABCD  :        3  :      100  :   100     *\r\n"
                                       "* F6ABC    :        2  :       50  :    51     *\r\n" +
                                           kSeparator + "*  TOTAL   :        5  :      150  :    75.50  *\r\n" + kTail);
}

TEST_F(StageTest, TableWithRecordsButNoRowWritesZeroTotals) {
  // Half a message gives no row either. With no row to average, the total line shows 0.00.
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
  // The marker and eight digits take 9 positions, those of seven digits and the two blanks after
  // them, so the colons stay in line. The total line has room for all eight digits.
  EXPECT_EQ(stats("MSG.TXT").substr(kHead.size()),
            "* EA4ABC   :       12  :  %12345678:   789     *\r\n" + kSeparator +
                "*  TOTAL   :       12  : 12345678  :   789.00  *\r\n" + kTail);
}

// `field` must come padded to 8 characters.
std::string messageHead(const std::string& field, const std::string& title) {
  return "SP " + field + "\r\nReporte N\xA7 " + title + "\r\n";
}

TEST_F(StageTest, MessagesForEveryLongEnoughRecord) {
  // The partner is the first 8 characters of the record, so EA4ABC-12 becomes EA4ABC-1 in the SP
  // line and in the file name. F6A is too short and gets no file; zero messages are no obstacle.
  put("STATUS.SYS", kRecordEA4ABC + record("EA4ABC-12", "0", "0", "0") + record("F6A", "5", "5", "5") +
                        record("EB1ZZZ", "0", "0", "0"));
  put("MSG.TXT", dosText("\nbody\n/EX\n"));
  run.context.reportNumber = "07";
  // The title shows 07/94, so the leading blanks are dropped.
  run.context.reportSuffix = "  94";
  writePartnerMessages(run);
  const std::string body = dosText("\nbody\n/EX\n");
  EXPECT_EQ(stats("EA4ABC.PMI"), messageHead("EA4ABC  ", "07/94 de CORVELAN") + body);
  EXPECT_EQ(stats("EA4ABC-1.PMI"), messageHead("EA4ABC-1", "07/94 de CORVELAN") + body);
  EXPECT_EQ(stats("EB1ZZZ.PMI"), messageHead("EB1ZZZ  ", "07/94 de CORVELAN") + body);
  EXPECT_EQ(station.find("FBB/STATS", "F6A.PMI"), "");
  EXPECT_EQ(station.find("FBB/STATS", "STATUS.SYS"), "");
  EXPECT_EQ(station.find("FBB/STATS", "MSG.TXT"), "");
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
  // A hard link makes both names lead to one file, so opening EA1DEF.PMI for writing empties
  // MSG.TXT too.
  ASSERT_EQ(link(station.path("FBB/STATS/MSG.TXT").c_str(), station.path("FBB/STATS/EA1DEF.PMI").c_str()), 0);
  run.context.reportNumber = "07";
  writePartnerMessages(run);
  const std::string changed = stats("EA1DEF.PMI");
  EXPECT_EQ(stats("EA4ABC.PMI"), messageHead("EA4ABC  ", "07/ de CORVELAN") + report);
  const std::string head = messageHead("EA1DEF  ", "07/ de CORVELAN");
  // How far the copy gets is left open: at least 100 bytes of the report follow the head, but not
  // all of it.
  EXPECT_EQ(changed.substr(0, head.size() + 100), head + report.substr(0, 100));
  EXPECT_LT(changed.size(), head.size() + report.size());
  EXPECT_EQ(stats("EA9XYZ.PMI"), messageHead("EA9XYZ  ", "07/ de CORVELAN") + changed);
}

TEST_F(StageTest, EqualPartnerFieldsShareOneFile) {
  put("STATUS.SYS", record("EA4ABC", "1", "1", "1") + record("EA4ABC", "2", "2", "2"));
  put("MSG.TXT", dosText("\n/EX\n"));
  run.context.reportNumber = "07";
  writePartnerMessages(run);
  // The second message replaces the first in full: one head and one body, not two of each.
  EXPECT_EQ(stats("EA4ABC.PMI"), messageHead("EA4ABC  ", "07/ de CORVELAN") + dosText("\n/EX\n"));
}

TEST_F(StageTest, PartnerNameWithAPathStopsTheRun) {
  put("STATUS.SYS", kRecordEA4ABC + record("..\\..\\X", "1", "1", "1"));
  put("MSG.TXT", dosText("\n/EX\n"));
  // The run stops at the second record: the message already written stays, STATUS.SYS is not
  // deleted and no COPY is given.
  EXPECT_EQ(testsupport::failureOf([&] { writePartnerMessages(run); }), failure::badFileName);
  channels.closeAllChannels();
  EXPECT_NE(stats("EA4ABC.PMI"), "<missing>");
  EXPECT_NE(stats("STATUS.SYS"), "<missing>");
  EXPECT_TRUE(commands.lines.empty());
  EXPECT_EQ(station.list("FBB").size(), 2u);  // STATS and SYSTEM only
}

TEST_F(StageTest, MessageFileThatCannotBeCreated) {
  put("STATUS.SYS", kRecordEA4ABC + record("EA1DEF", "1", "1", "1") + record("EA2GHI", "1", "1", "1"));
  put("MSG.TXT", dosText("\n/EX\n"));
  // A directory of that name stands in the way of the file. Which failure number results is left
  // open.
  station.makeDirectory("FBB/STATS/EA1DEF.PMI");
  EXPECT_NE(testsupport::failureOf([&] { writePartnerMessages(run); }), 0);
  channels.closeAllChannels();
  EXPECT_NE(stats("EA4ABC.PMI"), "<missing>");
  // The failure ends the whole loop, so EA2GHI, after the blocked partner, gets no file either.
  EXPECT_EQ(stats("EA2GHI.PMI"), "<missing>");
  EXPECT_NE(stats("STATUS.SYS"), "<missing>");
  EXPECT_NE(stats("MSG.TXT"), "<missing>");
  EXPECT_TRUE(commands.lines.empty());
}

}  // namespace
}  // namespace corvelan
