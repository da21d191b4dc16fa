// Whole runs of build/corvelan on temporary C: trees, with the interpreter
// installed as C:\COMMAND.COM.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "base/sha256.h"
#include "safeguards/handoffs.h"
#include "testsupport/logt.h"
#include "tests/station.h"

namespace corvelan {
namespace {

using testsupport::dosText;
using testsupport::logReport;
using testsupport::Station;

std::string failureLine(const std::string& text, const std::string& place) {
  return "\r\n" + text + " in module CORVELAN at address " + place + "\r\n";
}

// The program writes nothing of its own on a normal run; the interpreter's
// messages ("File not found" for a DEL that finds nothing) may be there.
bool programWroteNothing(const std::string& output) { return output.find(" in module CORVELAN") == std::string::npos; }

// The failure report is the last thing written, after whatever the commands
// printed before.
bool endsWithReport(const std::string& output, const std::string& report) {
  return output.size() >= report.size() && output.compare(output.size() - report.size(), report.size(), report) == 0 &&
         output.find(" in module CORVELAN") == output.size() - report.size() + report.find(" in module CORVELAN");
}

class RunTest : public ::testing::Test {
 protected:
  void standardStation() { standardStation(station); }
  static void standardStation(Station& s) {
    s.writeStandardBatch();
    s.write("FBB/SYSTEM/LOG/FBBLOG.REP",
            logReport("EA4BBS", "01/03", "31/03",
                      {{"EA4ABC", "7", "3000", "5", "456", "789"}, {"EB1ZZZ", "0", "0", "0", "0", "0"}}));
    s.write("FBB/STATS/STATUS.2SA", dosText("EA4ABC\nEB1ZZZ\nEA9NOT\n94\n"));
  }
  Station station;
};

TEST_F(RunTest, WholeJobHandsOneMessagePerPartnerToTheBbs) {
  standardStation();
  // By-products of the batch file, an old LOG.WRI and old log copies go.
  station.write("FBB/STATS/OLD.A", "x");
  station.write("FBB/STATS/OLD.E", "x");
  station.write("FBB/STATS/OLD.@", "x");
  station.write("FBB/STATS/LOG.WRI", "old report");
  station.write("FBB/STATS/FBBLOG.001", "old log copy");

  const Station::Result r = station.run();
  EXPECT_EQ(r.status, 0);
  // Standard output holds what the interpreter said for each command line:
  // the logs copied, STATUS.BAT's own COPY, the by-products *.B to *.D not
  // there, the join and the hand-off.
  EXPECT_EQ(r.output,
            "C:\\FBB\\SYSTEM\\LOG\\FBBLOG.REP\r\n"
            "        1 file(s) copied\r\n"
            "        1 file(s) copied\r\n"
            "File not found\r\nFile not found\r\nFile not found\r\n"
            "EA4ABC.PMI\r\nEB1ZZZ.PMI\r\n"
            "        1 file(s) copied\r\n"
            "MAIL.IN\r\n"
            "        1 file(s) copied\r\n");

  const std::string head =
      "\r\n"
      "    ****************************************\r\n"
      "    *   -*<<< B B S    E A 4 B B S >>>*-   *\r\n"
      "    *--------------------------------------*\r\n"
      "    *    Fwd entre el: 01/03 y el 31/03    *\r\n"
      "************************************************\r\n"
      "* BBS/PMS  : Mensajes  :   Bytes   :   Rate    *\r\n"
      "*----------+-----------+-----------+-----------*\r\n"
      "* EA4ABC   :       12  :     3456  :   789     *\r\n"
      "*----------+-----------+-----------+-----------*\r\n"
      "*  TOTAL   :       12  :     3456  :   789.00  *\r\n"
      "************************************************\r\n"
      "/EX\r\n";
  const std::string title = "Reporte N\xA7 07/94 de CORVELAN\r\n";
  EXPECT_EQ(station.readDos("FBB", "MAIL.IN"),
            "SP EA4ABC  \r\n" + title + head + "SP EB1ZZZ  \r\n" + title + head);
  EXPECT_EQ(station.find("FBB", "MAIL.IN"), "mail.in");

  // What is left in the stats directory: the inputs, the log report, and
  // the station's own state with the hand-off's line in its record.
  EXPECT_EQ(station.list("FBB/STATS"),
            (std::vector<std::string>{".corvelan", "STATUS.2SA", "STATUS.BAT", "log.wri"}));
  EXPECT_EQ(station.read("FBB/STATS/log.wri"), station.read("FBB/SYSTEM/LOG/FBBLOG.REP"));
  // Two lines: the hand-off about to place the copy, naming its witness in
  // C:\FBB, and the copy reached. Each knows the report by its identity: the
  // period's year, placed from the line's date, and the digest of the bytes
  // the BBS got.
  const std::string record = station.read("FBB/STATS/.corvelan/handoffs");
  const std::size_t end = record.find('\n');
  ASSERT_NE(end, std::string::npos) << record;
  const std::string identity = "\t07/94\t01/03-31/03\t2\t" + std::to_string(2 * (13 + title.size() + head.size())) +
                               "\tEA4ABC EB1ZZZ\t";
  const std::string known = "\t" + periodYear("01/03-31/03", record) + "\t" + sha256Hex(station.readDos("FBB", "MAIL.IN"));
  const std::string aboutTo = record.substr(0, end + 1), reached = record.substr(end + 1);
  EXPECT_EQ(aboutTo.substr(aboutTo.find('\t')), identity + "about-to" + known + "\t" + station.path("FBB") + "/" +
                                                     aboutTo.substr(aboutTo.rfind("/.corvelan-handoff.") + 1));
  EXPECT_EQ(aboutTo.find("/.corvelan-handoff.") + 26, aboutTo.size());  // the name's six characters and its line end
  EXPECT_EQ(reached.substr(reached.find('\t')), identity + "reached" + known + "\t\n");
  EXPECT_EQ(station.list("FBB"), (std::vector<std::string>{"STATS", "SYSTEM", "mail.in"}));  // the witness became it
}

TEST_F(RunTest, NoPartnerFoundEndsAfterTheTableHeader) {
  standardStation();
  station.write("FBB/STATS/STATUS.2SA", dosText("EA9NOT\n#\n"));
  const Station::Result r = station.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(programWroteNothing(r.output)) << r.output;
  EXPECT_EQ(station.readDos("FBB/STATS", "STATUS.SYS"), "");
  const std::string report = station.readDos("FBB/STATS", "MSG.TXT");
  EXPECT_EQ(report.substr(report.size() - 50), "*----------+-----------+-----------+-----------*\r\n");
  EXPECT_EQ(station.find("FBB", "MAIL.IN"), "");
  EXPECT_NE(station.find("FBB/STATS", "LOG.WRI"), "");
}

// A renumbering of STATUS.BAT killed before its rename left its temporary
// beside it; the next run removes it before stage 1 and runs as before.
TEST_F(RunTest, ALeftTemporaryOfTheRenumberingIsRemoved) {
  standardStation();
  station.write("FBB/STATS/.corvelan-title.Ab12Cd", dosText("@ECHO OFF\nREM Reporte 0"));
  station.write("FBB/STATS/.corvelan-title.Ef34Gh", "");
  const Station::Result r = station.run();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(station.exists("FBB/STATS/.corvelan-title.Ab12Cd"));
  EXPECT_FALSE(station.exists("FBB/STATS/.corvelan-title.Ef34Gh"));
  EXPECT_NE(station.find("FBB", "MAIL.IN"), "");
}

TEST_F(RunTest, EmptyLogTakesTheShortRoad) {
  station.write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\nREM nothing logged 07\n"));
  station.write("FBB/STATS/LOG.T", "");
  station.write("FBB/STATS/STATUS.2SA", dosText("EA4ABC\n94\n"));
  const Station::Result r = station.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(station.readDos("FBB/STATS", "STATUS.SYS"), "");
  EXPECT_NE(station.readDos("FBB/STATS", "MSG.TXT"), "<missing>");
  EXPECT_EQ(station.find("FBB", "MAIL.IN"), "");
}

TEST_F(RunTest, ReportNumberFromTheLastLineOfTheBatch) {
  struct Case {
    std::string lastLine;
    std::string title;
  };
  const Case cases[] = {{"REM 07", "07/94"}, {"7", "7/94"}, {"", "/94"}, {"REM 1207", "07/94"}};
  for (const Case& c : cases) {
    Station s;
    s.write("FBB/STATS/STATUS.BAT", dosText("REM 99\nCOPY FBBLOG.REP LOG.T\n" + c.lastLine + "\n"));
    s.write("FBB/SYSTEM/LOG/FBBLOG.REP", logReport("EA4BBS", "01/03", "31/03", {{"EA4ABC", "1", "1", "1", "1", "1"}}));
    s.write("FBB/STATS/STATUS.2SA", dosText("EA4ABC\n94\n"));
    EXPECT_EQ(s.run().status, 0);
    const std::string mail = s.readDos("FBB", "MAIL.IN");
    EXPECT_EQ(mail.substr(0, mail.find("\r\n\r\n")),
              "SP EA4ABC  \r\nReporte N\xA7 " + c.title + " de CORVELAN")
        << c.lastLine;
  }
}

TEST_F(RunTest, AStationMistakeEndsWithItsFailureLine) {
  struct Case {
    const char* what;
    std::function<void(Station&)> tweak;
    const char* failure;
    const char* place;
  };
  const Case cases[] = {
      {"a STATUS.BAT with as many lines as bytes", [](Station& s) { s.write("FBB/STATS/STATUS.BAT", ""); },
       "File already open", "0003:0001"},
      {"no partner list", [](Station& s) { s.remove("FBB/STATS/STATUS.2SA"); }, "File not found", "0003:0001"},
      {"no interpreter", [](Station& s) { s.remove("COMMAND.COM"); }, "Illegal function call", "0001:0001"},
  };
  for (const Case& c : cases) {
    Station s;
    standardStation(s);
    c.tweak(s);
    const Station::Result r = s.run();
    EXPECT_EQ(r.status, 255) << c.what;
    EXPECT_TRUE(endsWithReport(r.output, failureLine(c.failure, c.place))) << c.what << ": " << r.output;
    EXPECT_EQ(s.find("FBB/STATS", "STATUS.SYS"), "") << c.what;
  }
}

TEST_F(RunTest, InterpreterThatCannotBeStarted) {
  standardStation();
  struct Case {
    std::string comspec;  // empty: none in the environment, and no C:\COMMAND.COM
  };
  station.write("FBB/STATS/PLAIN.TXT", "not a program");
  station.makeDirectory("FBB/STATS/ADIR");
  const std::string cases[] = {"COMSPEC=C:\\NOWHERE\\COMMAND.COM", "COMSPEC=C:\\FBB\\STATS\\PLAIN.TXT",
                               "COMSPEC=C:\\FBB\\STATS\\ADIR", "COMSPEC=Q:\\COMMAND.COM"};
  for (const std::string& comspec : cases) {
    const Station::Result r = station.run({comspec});
    EXPECT_EQ(r.status, 255) << comspec;
    EXPECT_TRUE(endsWithReport(r.output, failureLine("Illegal function call", "0001:0001"))) << r.output << comspec;
  }
}

TEST_F(RunTest, StartedInAnotherDirectoryOfDriveC) {
  standardStation();
  const Station::Result r = station.run({}, station.path("FBB/SYSTEM"));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(station.find("FBB", "MAIL.IN"), "");
}

TEST_F(RunTest, ComspecNamesTheInterpreter) {
  standardStation();
  station.remove("COMMAND.COM");
  station.makeDirectory("DOS");
  testsupport::runProgram({"/bin/ln", "-s", testsupport::buildDirectory() + "/corvelan-command", station.path("DOS/CMD.EXE")},
                      {}, "/");
  const Station::Result r = station.run({"COMSPEC=C:\\DOS\\CMD.EXE"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(station.find("FBB", "MAIL.IN"), "");
}

// A STATUS.BAT as sysops wrote them on DOS: variables, labels, IF and FOR.
TEST_F(RunTest, ABatchFileWithLabelsLoopsAndConditions) {
  standardStation();
  station.write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\n"
                                                "SET REPORT=LOG.T\n"
                                                "IF NOT EXIST FBBLOG.* GOTO NOLOG\n"
                                                "IF EXIST %REPORT% DEL %REPORT%\n"
                                                "FOR %%F IN (FBBLOG.*) DO COPY %%F %REPORT%\n"
                                                "GOTO END\n"
                                                ":NOLOG\n"
                                                "ECHO no logs > %REPORT%\n"
                                                ":END\n"
                                                "REM Reporte 07\n"));
  const Station::Result r = station.run();
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string mail = station.readDos("FBB", "MAIL.IN");
  const std::string head = "SP EA4ABC  \r\nReporte N\xA7 07/94 de CORVELAN\r\n";
  EXPECT_EQ(mail.substr(0, head.size()), head);
  EXPECT_NE(mail.find("* EA4ABC   :       12  :     3456  :   789     *\r\n"), std::string::npos);
  EXPECT_EQ(mail.find('\x1a'), std::string::npos);
  EXPECT_EQ(station.read("FBB/STATS/log.wri"), station.read("FBB/SYSTEM/LOG/FBBLOG.REP"));

  // Without logs the batch takes its other road.
  station.remove("FBB/SYSTEM/LOG/FBBLOG.REP");
  EXPECT_EQ(station.run().status, 0);
  EXPECT_EQ(station.readDos("FBB/STATS", "LOG.WRI"), "no logs \r\n");
}

// One current drive and one current directory per drive serve the program
// and every command: what a command leaves, the next command line and the
// program start from. A batch file that leaves another drive or directory
// current stops the run before "DEL *.A" would delete there.
TEST_F(RunTest, ADriveChangeInTheBatchCarriesOverToTheRest) {
  standardStation();
  station.makeDirectory("D");
  station.write("D/OLD.A", "by-product on D:");
  station.write("FBB/STATS/OLD.A", "by-product on C:");
  station.write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\nCOPY FBBLOG.REP LOG.T\nD:\nREM 07\n"));
  testsupport::runProgram({"/bin/ln", "-s", testsupport::buildDirectory() + "/corvelan-command", station.path("D/COMMAND.COM")},
                      {}, "/");
  const Station::Result r = station.run({"CORVELAN_DRIVE_D=" + station.path("D")});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(endsWithReport(r.output, failureLine("Path not found", "0001:0017"))) << r.output;
  EXPECT_NE(r.errors.find("the current directory is D:\\ (" + station.path("D") + "), not C:\\FBB\\STATS"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(station.read("D/OLD.A"), "by-product on D:");
  EXPECT_EQ(station.read("FBB/STATS/OLD.A"), "by-product on C:");
}

TEST_F(RunTest, AnInterpreterStartedByTheBatchSharesTheState) {
  standardStation();
  // The batch's own CD through a second interpreter holds for its next
  // lines and for the program.
  station.write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\n"
                                                "C:\\COMMAND.COM /C CD C:\\FBB\\SYSTEM\\LOG\n"
                                                "COPY FBBLOG.REP C:\\FBB\\STATS\\LOG.T\n"
                                                "C:\\COMMAND.COM /C CD C:\\FBB\\STATS\n"
                                                "REM 07\n"));
  Station::Result r = station.run();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(programWroteNothing(r.output)) << r.output;
  EXPECT_NE(station.find("FBB", "MAIL.IN"), "");

  // Left in C:\FBB, the program stops before it deletes there.
  station.write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\nCOPY FBBLOG.REP LOG.T\nC:\\COMMAND.COM /C CD C:\\FBB\n"));
  r = station.run();
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(endsWithReport(r.output, failureLine("Path not found", "0001:0017"))) << r.output;
}

// A STATUS.BAT without @ECHO OFF shows its lines on standard output as DOS
// lays them out, after the prompt PROMPT sets; what the run hands over and
// leaves is byte for byte what the same batch file hands over silently.
TEST_F(RunTest, TheEchoOfTheBatchChangesNoFile) {
  Station silent;
  standardStation(silent);
  silent.write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\nPROMPT $N$G\nCOPY FBBLOG.REP LOG.T > NUL\nREM 07\n"));
  ASSERT_EQ(silent.run().status, 0);
  standardStation();
  station.write("FBB/STATS/STATUS.BAT", dosText("PROMPT $N$G\nCOPY FBBLOG.REP LOG.T > NUL\nREM 07\n"));
  const Station::Result r = station.run();
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.output.find("\r\nC:\\FBB\\STATS>PROMPT $N$G\r\n\r\nC>COPY FBBLOG.REP LOG.T > NUL\r\n\r\nC>REM 07\r\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(station.readDos("FBB", "MAIL.IN"), silent.readDos("FBB", "MAIL.IN"));
  EXPECT_EQ(station.read("FBB/STATS/log.wri"), silent.read("FBB/STATS/log.wri"));
  EXPECT_EQ(station.list("FBB/STATS"), silent.list("FBB/STATS"));
}

TEST_F(RunTest, OnlyProgramsRunAndLongNamesAreHostPrograms) {
  standardStation();
  // CORVELAN.-LO is what corvelan-logreport would name as a DOS file: a
  // data file, no program.
  station.write("FBB/STATS/CORVELAN.-LO", "data");
  station.write("FBB/STATS/LOG.BAT", dosText("@ECHO OFF\nECHO not run > LOGBAT.TXT\n"));
  station.write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\n"
                                                "COPY FBBLOG.REP LOG.T\n"
                                                "corvelan-logreport --help > HELP.TXT\n"
                                                "LOG.T\n"
                                                "REM 07\n"));
  const Station::Result r = station.run();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(station.read("FBB/STATS/help.txt").substr(0, 26), "Usage: corvelan-logreport ");
  // LOG.T is no program: "Bad command or file name", and the batch goes on.
  EXPECT_NE(r.output.find("Bad command or file name\r\n"), std::string::npos) << r.output;
  EXPECT_FALSE(station.exists("FBB/STATS/logbat.txt"));
  EXPECT_NE(station.find("FBB", "MAIL.IN"), "");
}

// Started again with --once (a second start of the service, a catch-up
// after boot, a sysop's restart), the run hands its report over only once:
// the second start makes the same report, skips the hand-off's COPY and
// leaves nothing kept, exit status 0; a plain run would send it again.
TEST_F(RunTest, StartedAgainWithOnceTheReportIsHandedOverOnce) {
  standardStation();
  const Station::Result first = station.run({}, "", {"--once"});
  EXPECT_EQ(first.status, 0) << first.errors;
  const std::string handedOver = station.readDos("FBB", "MAIL.IN");
  EXPECT_EQ(handedOver.substr(0, 13), "SP EA4ABC  \r\n");
  const std::string record = station.read("FBB/STATS/.corvelan/handoffs");
  EXPECT_EQ(first.errors.find("--once"), std::string::npos) << first.errors;

  // The BBS has taken it, or not yet: either way nothing is sent again.
  for (const bool taken : {false, true}) {
    if (taken) station.remove("FBB/" + station.find("FBB", "MAIL.IN"));
    const Station::Result again = station.run({}, "", {"--once"});
    EXPECT_EQ(again.status, 0) << again.errors;
    // Standard output holds what the command lines printed, up to the join;
    // the hand-off's COPY did not run, and no failure report follows.
    EXPECT_TRUE(again.output.ends_with("EB1ZZZ.PMI\r\n        1 file(s) copied\r\n")) << again.output;
    EXPECT_EQ(again.output.find("MAIL.IN"), std::string::npos) << again.output;
    EXPECT_NE(again.errors.find("corvelan: --once: report \"07/94\" for 01/03-31/03 "), std::string::npos)
        << again.errors;
    EXPECT_NE(again.errors.find(" was handed over already, on "), std::string::npos) << again.errors;
    EXPECT_NE(again.errors.find("corvelan: report 07/94: 3 partner line(s) read, 2 found in LOG.T, 0 message(s) "
                                "handed over: it was handed over already (--once)\n"),
              std::string::npos)
        << again.errors;
    EXPECT_EQ(again.errors.find("warning: report"), std::string::npos) << again.errors;
    EXPECT_EQ(again.errors.find("warning: no message"), std::string::npos) << again.errors;
    EXPECT_EQ(station.readDos("FBB", "MAIL.IN"), taken ? "<missing>" : handedOver);
    EXPECT_EQ(station.read("FBB/STATS/.corvelan/handoffs"), record);
    // Nothing kept: the rest of the last stage deleted the messages.
    EXPECT_EQ(station.list("FBB/STATS"),
              (std::vector<std::string>{".corvelan", "STATUS.2SA", "STATUS.BAT", "log.wri"}));
  }
  // The dry run of the service's run tells the same, and prints no MAIL.IN.
  const Station::Result dry = station.run({}, "", {"--dry-run", "--once"});
  EXPECT_EQ(dry.status, 0) << dry.errors;
  EXPECT_EQ(dry.output, "");
  EXPECT_NE(dry.errors.find("corvelan: --once: report \"07/94\" for 01/03-31/03 "), std::string::npos) << dry.errors;
  EXPECT_NE(dry.errors.find("0 message(s) would be handed over: it was handed over already (--once)"), std::string::npos)
      << dry.errors;

  // What a run stopped before its hand-off left (here: one partner's
  // message of the same title and period) is kept aside by the next start,
  // and offered for dropping only: that report reached the BBS since.
  station.write("FBB/STATS/MAIL.IN", handedOver.substr(0, handedOver.size() / 2));
  const Station::Result superseding = station.run({}, "", {"--once"});
  EXPECT_EQ(superseding.status, 0) << superseding.errors;
  EXPECT_NE(superseding.errors.find("MAIL.IN with 1 message(s) \"Reporte N? 07/94 de CORVELAN\" for 01/03-31/03 "),
            std::string::npos)
      << superseding.errors;
  EXPECT_NE(superseding.errors.find("; another report of the same title and period, 07/94 for 01/03-31/03, reached the "
                                    "BBS (line "),
            std::string::npos)
      << superseding.errors;
  EXPECT_NE(superseding.errors.find("this one is not to be sent. Drop it: rm -r -- "), std::string::npos)
      << superseding.errors;
  EXPECT_NE(superseding.errors.find("corvelan: --once: report \"07/94\""), std::string::npos) << superseding.errors;

  // The record as a sysop reads it: the one report, handed over once.
  Station::Result history = station.run({}, "", {"--history"});
  EXPECT_EQ(history.status, 0) << history.errors;
  EXPECT_EQ(history.output.rfind("the record of hand-offs " + station.path("FBB/STATS/.corvelan/handoffs") + ":\n", 0), 0u)
      << history.output;
  const std::size_t reportLine = history.output.find("  07/94  01/03-31/03 ");
  ASSERT_NE(reportLine, std::string::npos) << history.output;
  EXPECT_EQ(history.output.find("  07/94  ", reportLine + 1), std::string::npos) << history.output;
  EXPECT_NE(history.output.find(" 2 message(s)  " + std::to_string(handedOver.size()) + " bytes  EA4ABC EB1ZZZ\n"),
            std::string::npos)
      << history.output;
  history = station.run({}, "", {"--history", "--json"});
  EXPECT_EQ(history.status, 0) << history.errors;
  EXPECT_EQ(history.output.rfind("{\"record\": ", 0), 0u) << history.output;
  EXPECT_NE(history.output.find("\"state\": \"reached\", \"title\": \"07/94\", \"period\": \"01/03-31/03\""),
            std::string::npos)
      << history.output;

  // --check asks systemd when the timer elapses next, and whether its
  // service runs --once (here a stand-in systemctl).
  station.write("../tools/systemctl",
                "#!/bin/sh\ncase \"$2\" in\n"
                "  corvelan.timer) echo 'NextElapseUSecRealtime=Fri 2027-01-01 00:30:00 CET' ;;\n"
                "  corvelan.service) echo 'ExecStart={ path=/bin/sh ; argv[]=/bin/sh -c exec corvelan --once ; }' ;;\n"
                "esac\n");
  ASSERT_EQ(chmod(station.path("../tools/systemctl").c_str(), 0755), 0);
  const Station::Result check =
      station.run({"PATH=" + station.path("../tools") + ":/usr/bin:/bin"}, "", {"--check"});
  EXPECT_NE(check.errors.find("corvelan: ok: the next run, at corvelan.timer's next elapse (Fri 2027-01-01 00:30:00 "
                              "CET), sends report \"07/94\""),
            std::string::npos)
      << check.errors;

  // A plain run sends it again, as it always did, and warns.
  const Station::Result plain = station.run();
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(station.readDos("FBB", "MAIL.IN"), handedOver);
  EXPECT_NE(plain.errors.find("warning: report \"07/94\" was handed over already"), std::string::npos) << plain.errors;
}

// The BBS may take mail.in the instant the run lets go of its lock (it
// does so within a second once it has found the two together): the
// summary tells what the record holds as reached, not what C:\FBB still
// holds when the run ends.
TEST_F(RunTest, AReportTheBbsTookAtOnceIsToldAsHandedOver) {
  standardStation();
  std::vector<std::string> env = {"LD_PRELOAD=" CORVELAN_TAKES_AT_UNLOCK_LIBRARY};
#if defined(__SANITIZE_ADDRESS__)
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
  const Station::Result r = station.run(env);
  EXPECT_EQ(r.status, 0) << r.errors;
  ASSERT_EQ(station.find("FBB", "MAIL.IN"), "") << "the BBS did not take it";
  EXPECT_EQ(station.read("FBB/mail.in.taken").substr(0, 13), "SP EA4ABC  \r\n");
  EXPECT_EQ(r.errors.find("warning: no message"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("corvelan: report 07/94: 3 partner line(s) read, 2 found in LOG.T, 2 message(s) handed over in "
                          "C:\\FBB\\MAIL.IN ("),
            std::string::npos)
      << r.errors;
}

}  // namespace
}  // namespace corvelan
