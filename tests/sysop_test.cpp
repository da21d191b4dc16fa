// What the programs tell the sysop: the options of the three programs, the
// summary and warnings of a run, the causes of a failure, the preflight
// check and the dry run. Whole programs on temporary C: trees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/logt.h"
#include "tests/station.h"

namespace corvelan {
namespace {

using testsupport::buildDirectory;
using testsupport::dosText;
using testsupport::logReport;
using testsupport::Station;

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Fixture for tests that run the built programs on a station of their own and judge them by exit
// status, standard output, standard error and the files left behind. A test calls standardStation
// itself, because some of them build their tree in another way.
class SysopTest : public ::testing::Test {
 protected:
  // Two partners that are both in the log, report number 07 from STATUS.BAT and suffix 94 from the
  // list: a run reads 2 partner lines, finds 2 and hands over 2 messages titled 07/94. EB1ZZZ has
  // only zero figures, which does not cost it its message.
  void standardStation() {
    station.writeStandardBatch();
    station.write("FBB/SYSTEM/LOG/FBBLOG.REP",
                  logReport("EA4BBS", "01/03", "31/03",
                            {{"EA4ABC", "7", "3000", "5", "456", "789"}, {"EB1ZZZ", "0", "0", "0", "0", "0"}}));
    station.write("FBB/STATS/STATUS.2SA", dosText("EA4ABC\nEB1ZZZ\n94\n"));
    // (a station without mistakes: the summary is the only notice)
  }
  Station::Result runWith(const std::vector<std::string>& arguments) const { return station.run({}, "", arguments); }
  Station station;
};

TEST_F(SysopTest, OptionsOfTheProgramChangeNothing) {
  standardStation();
  // Compared again after each call, so an option that starts a run or leaves a file behind fails
  // the test.
  const auto before = station.snapshot();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string outputStart;
    std::string errors;
  };
  // An empty outputStart demands that nothing is printed, while an empty errors text only means
  // that standard error is not compared: for "extra" the status 2 is enough. With --help and
  // --dry-run together, the help text is the answer.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: corvelan ", ""},
      {{"--help", "--dry-run"}, 0, "Usage: corvelan ", ""},
      {{"--version"}, 0, "corvelan ", ""},
      {{"--bogus"}, 2, "",
       "corvelan: unknown argument '--bogus'\n"
       "corvelan: usage: corvelan [--quiet] [--once] [--check [--config FILE] | --dry-run] | --history [--json] | "
       "--setup [--config FILE] | --hand-over [KEPT] [--join] | --help | --version\n"},
      {{"extra"}, 2, "", ""},
  };
  for (const Case& c : cases) {
    const Station::Result r = runWith(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments[0];
    EXPECT_TRUE(startsWith(r.output, c.outputStart)) << r.output;
    // Any text starts with the empty string, so startsWith alone would let all output pass here.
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
  // Run from / without CORVELAN_DRIVE_C: the answers to these options must not depend on a
  // station. Started with nothing to do, the interpreter says so on standard error and ends with
  // 2, the status the main program gives for a wrong argument.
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

// The mistakes a sysop makes, each with the warning that names it; the run
// itself goes on as always and ends normally.
TEST_F(SysopTest, EveryMistakeGetsItsWarning) {
  const std::string log = logReport("EA4BBS", "01/03", "31/03",
                                    {{"EA4ABC", "7", "3000", "5", "456", "789"}, {"F6A", "1", "10", "0", "0", "5"},
                                     {"EB1ZZZ-7", "1", "10", "0", "0", "5"}});
  struct Case {
    std::string name;
    std::string list;   // STATUS.2SA
    std::string batch;  // STATUS.BAT; empty: the standard one
    // Two special values besides: "-" gives a log report that exists but is empty, "none" writes
    // no report at all, so that the COPY from the log folder finds nothing.
    std::string logT;   // the log report STATUS.BAT copies; empty: `log`
    // Texts to be found anywhere on standard error. Further warnings are allowed, since one
    // mistake can have several effects.
    std::vector<std::string> warnings;
  };
  const std::string batch = dosText("@ECHO OFF\nCOPY FBBLOG.REP LOG.T\nREM 07\n");
  const Case cases[] = {
      {"LF line ends in the list", "EA4ABC\nEB1ZZZ\n94\n", "", "",
       {"warning: STATUS.2SA line 1: 3 line feed(s) without carriage return (\"EA4ABC\\nEB1ZZZ\\n94\\n\"), so lines "
        "run together on reading; give the file CR LF line ends: unix2dos '",
        "no message handed over: none of the partner lines of STATUS.2SA is in LOG.T"}},
      {"lower case", dosText("ea4abc\n94\n"), "", "",
       {"warning: STATUS.2SA line 1: partner \"ea4abc\" is not in LOG.T, so it gets no message; LOG.T line 8 has "
        "\"EA4ABC\" (the same callsign but for case, SSID or blanks): write the partner line as \"EA4ABC\"\n"}},
      {"SSID", dosText("EA4ABC-1\n94\n"), "", "", {"partner \"EA4ABC-1\" is not in LOG.T", "LOG.T line 8 has \"EA4ABC\""}},
      {"leading blank", dosText(" EA4ABC\n94\n"), "", "", {"partner \" EA4ABC\" is not in LOG.T", "line 8 has \"EA4ABC\""}},
      {"byte-order mark", "\xEF\xBB\xBF" + dosText("EA4ABC\n94\n"), "", "",
       {"warning: STATUS.2SA line 1 begins with a UTF-8 byte-order mark (\\xEF\\xBB\\xBF)",
        "partner \"\\xEF\\xBB\\xBFEA4ABC\" is not in LOG.T"}},
      {"program not on PATH", dosText("EA4ABC\n94\n"), dosText("NOSUCHPG > LOG.T\nREM 07\n"), "",
       {"warning: stage 1, command line 6, STATUS.BAT, failed: Bad command or file name - NOSUCHPG (File not found)\n",
        "warning: LOG.T line 1 is a message of the command interpreter, \"Bad command or file name\": the STATUS.BAT "
        "step that should write LOG.T failed"}},
      {"empty log report", dosText("EA4ABC\n94\n"), "", "-",
       {"warning: LOG.T is empty", "warning: no message handed over: LOG.T was empty"}},
      {"empty log folder", dosText("EA4ABC\n94\n"), dosText("REM > LOG.T\nREM 07\n"), "none",
       {"warning: stage 1, command line 5, COPY C:\\FBB\\SYSTEM\\LOG\\*.* C:\\FBB\\STATS, failed: File not found - "
        "C:\\FBB\\SYSTEM\\LOG\\*.* (File not found)\n",
        "warning: LOG.T is empty"}},
      {"no header", dosText("EA4ABC\n94\n"), "", dosText("\n\n\n\n\n\n  EA4ABC          7\n"),
       {"warning: LOG.T has no header: line 2 holds no station callsign in columns 26-33"}},
      {"LF line ends in the batch", dosText("EA4ABC\n94\n"), "@ECHO OFF\nCOPY FBBLOG.REP LOG.T\nREM 07\n", "",
       {"warning: STATUS.BAT line 1: 3 line feed(s) without carriage return",
        "the report number, its last two characters, is \"7\\n\""}},
      {"blank after the number", dosText("EA4ABC\n94\n"), dosText("COPY FBBLOG.REP LOG.T\nREM 07 \n"), "",
       {"warning: STATUS.BAT line 2 \"REM 07 \": the report number, its last two characters, is \"7 \""}},
      {"empty last line", dosText("EA4ABC\n94\n"), dosText("COPY FBBLOG.REP LOG.T\nREM 07\n\n"), "",
       {"warning: STATUS.BAT line 3 \"\" is empty, so the report number is empty"}},
      {"prefix of a longer callsign", dosText("EA4AB\n94\n"), "", "",
       {"warning: STATUS.2SA line 1: partner \"EA4AB\" took the figures of LOG.T line 8 \"EA4ABC\""}},
      {"own line later", dosText("EA4AB\n94\n"), "",
       log + "  EA4AB           1        10\r\n",
       {"its own line is LOG.T line 11, which the scan never takes"}},
      {"short partner", dosText("F6A\n94\n"), "", "",
       {"warning: STATUS.2SA line 1: partner \"F6A\" has fewer than 4 characters: it gets no message",
        "warning: no message handed over: every partner found in LOG.T has fewer than 4 characters"}},
      {"SSID the BBS refuses", dosText("EB1ZZZ-7\n94\n"), "", "",
       {"warning: STATUS.2SA line 1: partner \"EB1ZZZ-7\": its message begins \"SP EB1ZZZ-7\", and the BBS refuses"}},
      {"no suffix line", dosText("EA4ABC\n"), "", "",
       {"warning: STATUS.2SA line 1 \"EA4ABC\" is the last line and has 5 or more characters, so the report has no "
        "suffix (the title shows \"07/\")"}},
      {"no partner line", dosText("94\n"), "", "",
       {"warning: STATUS.2SA holds no partner line", "warning: no message handed over: STATUS.2SA holds no partner line"}},
  };
  for (const Case& c : cases) {
    // A new station for each case: a second run on the same one would also warn that report 07/94
    // was handed over already.
    Station s;
    s.write("FBB/STATS/STATUS.BAT", c.batch.empty() ? batch : c.batch);
    // "none" is tested before anything is written; after that an empty text picks `log` and "-"
    // becomes an empty file.
    if (c.logT != "none") s.write("FBB/SYSTEM/LOG/FBBLOG.REP", c.logT.empty() ? log : c.logT == "-" ? "" : c.logT);
    s.write("FBB/STATS/STATUS.2SA", c.list);
    const Station::Result r = s.run();
    // None of these mistakes is a failure: the run ends with 0, and its notices go to standard
    // error, so that standard output stays free of them.
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.output.find("corvelan:"), std::string::npos) << c.name;
    for (const std::string& w : c.warnings) {
      EXPECT_NE(r.errors.find(w), std::string::npos) << c.name << ": " << w << "\n" << r.errors;
    }
    // Every added line is one notice.
    std::size_t at = 0;
    // Walks through the errors line by line. The 10 characters of "corvelan: " must open each one,
    // so an unmarked message of the host or of a program in the batch would be found here.
    while (at < r.errors.size()) {
      EXPECT_EQ(r.errors.compare(at, 10, "corvelan: "), 0) << c.name << ": " << r.errors.substr(at);
      at = r.errors.find('\n', at);
      if (at == std::string::npos) break;
      ++at;
    }
  }
}

// After the exact failure report, one line in words: what was being done,
// the DOS name, the host path and the host's error; for an interpreter that
// cannot start, the variable or path at fault.
TEST_F(SysopTest, FailureCausesInWords) {
  standardStation();
  station.makeDirectory("DOS");
  // Made executable by its mode, yet neither a binary nor a script with a #! line, so the host
  // refuses to run it.
  station.write("DOS/TEXT.COM", "not a program\n");
  chmod(station.path("DOS/TEXT.COM").c_str(), 0755);
  // The opposite case: a script in due form, but without execute permission.
  station.write("DOS/PLAIN.COM", "#!/bin/sh\n");
  // The link is there while its target is not, which the message must tell apart from a missing
  // file.
  ASSERT_EQ(symlink("/nonexistent/corvelan-command", station.path("DOS/GONE.COM").c_str()), 0);
  const std::string start = "corvelan: failed in stage 1, running command line 1, CD C:\\FBB: ";
  struct Case {
    std::vector<std::string> environment;
    std::string cause;
  };
  // A file that does not exist is shown with a lower-case host name, as cmd.exe is; one that
  // exists keeps the spelling it has on the disk, as GONE.COM does.
  const Case cases[] = {
      {{"CORVELAN_DRIVE_C="}, start + "CORVELAN_DRIVE_C is not set, so there is no drive C:"},
      {{"CORVELAN_DRIVE_C=/nonexistent/C"},
       start + "CORVELAN_DRIVE_C=/nonexistent/C names a directory that cannot be reached: No such file or directory"},
      {{"COMSPEC=C:\\DOS\\CMD.EXE"}, start + "the interpreter COMSPEC=C:\\DOS\\CMD.EXE is missing: C:\\DOS\\CMD.EXE (" +
                                           station.path("DOS/cmd.exe") + ") does not exist"},
      {{"COMSPEC=C:\\DOS\\GONE.COM"}, start + "the interpreter COMSPEC=C:\\DOS\\GONE.COM: C:\\DOS\\GONE.COM (" +
                                            station.path("DOS/GONE.COM") + ") is a symbolic link that leads nowhere"},
      {{"COMSPEC=C:\\DOS\\PLAIN.COM"}, start + "the interpreter COMSPEC=C:\\DOS\\PLAIN.COM: C:\\DOS\\PLAIN.COM (" +
                                             station.path("DOS/PLAIN.COM") + ") is not executable"},
      {{"COMSPEC=C:\\DOS\\TEXT.COM"}, start + "the interpreter COMSPEC=C:\\DOS\\TEXT.COM: C:\\DOS\\TEXT.COM (" +
                                            station.path("DOS/TEXT.COM") + ") is not a program the host can run"},
      {{"COMSPEC=D:\\CMD.EXE"}, start + "the interpreter COMSPEC=D:\\CMD.EXE is on drive D:, which is not mapped"},
  };
  for (const Case& c : cases) {
    const Station::Result r = station.run(c.environment);
    EXPECT_EQ(r.status, 255) << c.cause;
    // The failure report itself goes to standard output in its fixed wording; the cause in words
    // is the single line on standard error.
    EXPECT_NE(r.output.find("Illegal function call in module CORVELAN at address 0001:0001"), std::string::npos);
    EXPECT_EQ(r.errors.rfind(c.cause, 0), 0u) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
  }
  // Station::run passes no COMSPEC of its own, so the interpreter looked for is \COMMAND.COM, and
  // the message says that this is why.
  station.remove("COMMAND.COM");
  Station::Result r = station.run();
  EXPECT_EQ(r.errors.rfind(start + "the interpreter \\COMMAND.COM (no COMSPEC) is missing: C:\\COMMAND.COM (" +
                               station.path("command.com") + ") does not exist", 0), 0u) << r.errors;

  // With the interpreter linked in again the first stages succeed, and the missing partner list
  // comes to light only when stage 3 opens it.
  station.remove("FBB/STATS/STATUS.2SA");
  testsupport::runProgram({"/bin/ln", "-s", buildDirectory() + "/corvelan-command", station.path("COMMAND.COM")}, {}, "/");
  r = station.run();
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.errors.find("corvelan: failed in stage 3, opening STATUS.2SA: C:\\FBB\\STATS\\STATUS.2SA (" +
                          station.path("FBB/STATS/status.2sa") + "): No such file or directory\n"), std::string::npos)
      << r.errors;
}

// The preflight only reads: a good station passes, a broken one gets one
// problem line for each thing that would cost partners their message.
TEST_F(SysopTest, CheckOnAGoodAndOnABrokenStation) {
  standardStation();
  station.write("bbs/log/fbblog26.51", "log\r\n");
  // The folders agree: the data line names bbs, so the logs are in bbs/log, and that is where the
  // link made below in place of FBB/SYSTEM/LOG leads. The import line names the file the run hands
  // over. The zero counts expected below depend on both.
  station.write("fbb.conf", "# the BBS\ncallsign = EA4BBS\nimport = " + station.path("FBB/mail.in") +
                                "\nData = " + station.path("bbs") + "\n");
  // EB1ZZZ is forwarded in the block of EA4ABC, so the one numbered row in bbs.sys serves both
  // partners.
  station.write("forward.sys", "A EA4ABC\nF EA4ABC\nF EB1ZZZ\n--\n");
  station.write("bbs.sys", "01 EA4ABC\n");
  // The folder has to go before a link can take its name.
  station.remove("FBB/SYSTEM/LOG");
  ASSERT_EQ(symlink(station.path("bbs/log").c_str(), station.path("FBB/SYSTEM/LOG").c_str()), 0);
  // Taken after the last change made by hand and compared after the check, since --check may only
  // read.
  const auto before = station.snapshot();
  Station::Result r = station.run({}, "", {"--check", "--config", station.path("fbb.conf")});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.output, "");
  // Checks that pass are told too, with "ok:" and the thing that was looked at.
  EXPECT_NE(r.errors.find("corvelan: ok: the interpreter \\COMMAND.COM (no COMSPEC) is C:\\COMMAND.COM"),
            std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("is C:\\FBB\\MAIL.IN\n"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("is C:\\FBB\\SYSTEM\\LOG\n"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("corvelan: check: 0 problem(s), 0 warning(s)\n"), std::string::npos) << r.errors;
  EXPECT_EQ(station.snapshot(), before);

  station.write("FBB/STATS/STATUS.BAT", "@ECHO OFF\nNOSUCHPG > LOG.T\nREM 07\n");
  station.write("FBB/STATS/STATUS.2SA", dosText("ea4abc\nEB1ZZZ-7\nF6A\n EA1DEF\n94\n"));
  station.write("fbb.conf", "import = /var/ax25/fbb/mail/mail.in\n");
  auto broken = station.snapshot();
  r = station.run({}, "", {"--check"});
  EXPECT_EQ(station.snapshot(), broken);
  EXPECT_EQ(r.status, 1) << r.errors;
  for (const std::string& problem : {
           std::string("corvelan: problem: STATUS.BAT line 1: 3 line feed(s) without carriage return"),
           std::string("corvelan: problem: STATUS.BAT line 1 \"@ECHO OFF\\nNOSUCHPG > LOG.T\\nREM 07\\n\": the report "
                       "number"),
           std::string("corvelan: problem: STATUS.2SA line 1: partner \"ea4abc\" has lower case;"),
           std::string("corvelan: problem: STATUS.2SA line 2: partner \"EB1ZZZ-7\" has an SSID;"),
           std::string("corvelan: problem: STATUS.2SA line 3: partner \"F6A\" has fewer than 4 characters"),
           std::string("corvelan: problem: STATUS.2SA line 4: partner \" EA1DEF\" has blanks around it;"),
       }) {
    EXPECT_NE(r.errors.find(problem), std::string::npos) << problem << "\n" << r.errors;
  }
  // With CR LF ends the first line can be read as a command, and only now does the unknown program
  // NOSUCHPG come to light.
  station.write("FBB/STATS/STATUS.BAT", dosText("NOSUCHPG > LOG.T\nREM 07\n"));
  broken = station.snapshot();
  r = station.run({"FBBCONF=" + station.path("fbb.conf")}, "", {"--check"});
  EXPECT_EQ(r.status, 1) << r.errors;
  EXPECT_NE(r.errors.find("corvelan: problem: STATUS.BAT line 1 runs NOSUCHPG, which the interpreter does not find"),
            std::string::npos) << r.errors;
  // The file named by import is not the one the run writes, so the BBS would look for its messages
  // in the wrong place.
  EXPECT_NE(r.errors.find("fbb.conf: import = /var/ax25/fbb/mail/mail.in, but the run hands its messages to "
                          "C:\\FBB\\MAIL.IN"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("fbb.conf has no \"data =\" line"), std::string::npos) << r.errors;

  // The empty value replaces the one Station::run sets and counts as not set; the first line on
  // standard error must say so.
  r = station.run({"CORVELAN_DRIVE_C="}, "", {"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors.rfind("corvelan: problem: CORVELAN_DRIVE_C is not set", 0), 0u) << r.errors;
  EXPECT_EQ(station.snapshot(), broken);

  // A FIFO is not missing: the run refuses it as no regular file.
  station.remove("FBB/STATS/STATUS.2SA");
  // An ordinary open of a FIFO for reading waits for a writer, and none comes here, so a check
  // that opened it like a file would hang instead of reporting.
  ASSERT_EQ(mkfifo(station.path("FBB/STATS/STATUS.2SA").c_str(), 0644), 0);
  r = station.run({}, "", {"--check"});
  EXPECT_EQ(r.status, 1);
  // The message has to tell a file of the wrong kind from a missing one, and to name the error
  // with which the run would stop.
  EXPECT_NE(r.errors.find("corvelan: problem: STATUS.2SA (C:\\FBB\\STATS\\STATUS.2SA) cannot be read: not a regular "
                          "file (a FIFO, socket or device); the run stops with \"Path/File access error\"\n"),
            std::string::npos) << r.errors;
}

// What DOS would read otherwise is warned of: a partner named like a
// device, a batch line longer than DOS reads, a name that is now a DOS
// program, a DEL *.* that now asks. A tool found on the DOS PATH needs no
// host PATH. The run still works.
TEST_F(SysopTest, CheckWarnsWhereDosWouldReadTheStationOtherwise) {
  standardStation();
  // The BBS of fbb.conf, whose log folder the station's log folder leads to.
  station.remove("FBB/SYSTEM/LOG");
  station.makeDirectory("bbs/log");
  ASSERT_EQ(symlink(station.path("bbs/log").c_str(), station.path("FBB/SYSTEM/LOG").c_str()), 0);
  station.write("fbb.conf", "callsign = EA4BBS\nimport = " + station.path("FBB/mail.in") + "\ndata = " +
                                station.path("bbs") + "\n");
  // The other partners are forwarded in the block of EA4ABC, which has row 01, so the routing adds
  // nothing to the five warnings counted below.
  station.write("forward.sys", "A EA4ABC\n F EA4ABC\n F COM1\n F LPT1\n--\n");
  station.write("bbs.sys", "01 EA4ABC\n02\n");
  // Written through the link, so the file ends up in bbs/log.
  station.write("FBB/SYSTEM/LOG/FBBLOG.REP",
                logReport("EA4BBS", "01/03", "31/03",
                          {{"EA4ABC", "7", "3000", "5", "456", "789"}, {"COM1", "2", "100", "1", "50", "60"}}));
  // COM1 is also in the log and so gets a message in the real run; LPT1 is in the list only.
  station.write("FBB/STATS/STATUS.2SA", dosText("EA4ABC\nCOM1\nLPT1\n94\n"));
  // 28 characters of command and 110 blanks make the 138 that the warning names, more than the 127
  // DOS would read.
  const std::string longLine = "COPY FBBLOG.REP LOG.T > NUL " + std::string(110, ' ');
  station.write("FBB/STATS/STATUS.BAT",
                dosText("@ECHO OFF\n" + longLine + "\nTYPE FBBLOG.REP | sort > NUL\nDEL *.*\nTOOL\nREM 07\n"));
  // TOOLS is not on the host PATH that Station::run builds, only in CORVELAN_DOS_PATH, so finding
  // TOOL shows that the DOS path is searched as well.
  station.write("TOOLS/TOOL.COM", "#!/bin/sh\necho tool ran > TOOL.OUT\n");
  chmod(station.path("TOOLS/TOOL.COM").c_str(), 0755);
  const std::vector<std::string> dosPath = {"CORVELAN_DOS_PATH=C:\\TOOLS"};
  const Station::Result r = station.run(dosPath, "", {"--check"});
  // Warnings alone leave the status at 0; it takes a problem to make it 1.
  EXPECT_EQ(r.status, 0) << r.errors;
  for (const std::string& warning : {
           std::string("corvelan: warning: STATUS.2SA line 2: partner \"COM1\" is named like the DOS device COM1: its "
                       "message file COM1.PMI stays a file in the run"),
           std::string("corvelan: warning: STATUS.2SA line 3: partner \"LPT1\" is named like the DOS device LPT1"),
           std::string("corvelan: warning: STATUS.BAT line 2 has 138 characters: it runs whole here, but DOS would cut "
                       "it after 127\n"),
           std::string("corvelan: warning: STATUS.BAT line 3 runs sort: since this release it is the DOS program SORT "
                       "built into corvelan-command, no longer the host's sort; to keep the host program, name it "
                       "with its full path (/usr/bin/sort)\n"),
           std::string("corvelan: warning: STATUS.BAT line 4 runs DEL *.*, which now asks \"Are you sure (Y/N)?\" and "
                       "deletes nothing when no answer comes"),
           "corvelan: ok: STATUS.BAT line 5 runs TOOL: " + station.path("TOOLS/TOOL.COM") + "\n",
           std::string("corvelan: check: 0 problem(s), 5 warning(s)\n"),
       }) {
    EXPECT_NE(r.errors.find(warning), std::string::npos) << warning << "\n" << r.errors;
  }
  const Station::Result run = station.run(dosPath);
  EXPECT_EQ(run.status, 0) << run.errors;
  // The tool writes to a name without a path, so this also shows that it was started in the stats
  // directory.
  EXPECT_EQ(station.read("FBB/STATS/TOOL.OUT"), "tool ran\n");
  // COM1's message is handed over like any other.
  EXPECT_NE(station.readDos("FBB", "MAIL.IN").find("SP COM1    \r\n"), std::string::npos) << station.readDos("FBB", "MAIL.IN");
}

// Started with standard output closed (>&- in a crontab), the run and its
// interpreter still write what a redirection names: no file they open takes
// the place of standard output.
TEST_F(SysopTest, AClosedStandardOutputTakesNoFilesPlace) {
  standardStation();
  // The redirection makes the interpreter open LOG.T itself, one of the opens that could land on
  // the free descriptor.
  station.write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\nTYPE FBBLOG.REP > LOG.T\nREM 07\n"));
  // Absolute, because the program starts with the station's root as its working directory.
  const std::string build = std::filesystem::absolute(buildDirectory()).string();
  // The shell closes descriptor 1 and then becomes the program, whose path is $0, the first
  // argument after the script. An open takes the lowest free number, so without a precaution a
  // file opened early would become standard output and receive what is printed there.
  const Station::Result r =
      testsupport::runProgram({"/bin/sh", "-c", "exec \"$0\" >&-", build + "/corvelan"},
                              {"CORVELAN_DRIVE_C=" + station.root(), "PATH=" + build + ":/usr/bin:/bin"}, station.root());
  EXPECT_EQ(r.status, 0) << r.errors;
  // Two partners found and two messages handed over show that LOG.T was filled in spite of the
  // closed descriptor.
  EXPECT_NE(r.errors.find(", 2 found in LOG.T, 2 message(s) handed over"), std::string::npos) << r.errors;
}

// A dry run works on a scratch copy: the station and what its links lead to
// stay byte for byte, and what it prints is what the next real run hands
// over.
TEST_F(SysopTest, DryRunChangesNothingAndPrintsWhatTheNextRunHandsOver) {
  standardStation();
  // The BBS's own tree, reached through links as on a real station.
  Station bbs;
  // Read from the station before its log folder is removed; afterwards the copy in the BBS's tree
  // is the one the link leads to.
  bbs.write("log/FBBLOG.REP", station.read("FBB/SYSTEM/LOG/FBBLOG.REP"));
  bbs.write("mail/old.txt", "imported long ago\r\n");
  station.remove("FBB/SYSTEM/LOG");
  ASSERT_EQ(symlink(bbs.path("log").c_str(), station.path("FBB/SYSTEM/LOG").c_str()), 0);
  // A leftover that a run could touch; the snapshot shows whether the dry run did.
  station.write("FBB/STATS/LOG.WRI", "the report of last time\r\n");
  Station scratch;  // TMPDIR of the dry run, to see that the copy goes
  const std::vector<std::string> scratchBefore = scratch.list("");
  const auto before = station.snapshot();
  // The BBS's tree has a snapshot of its own, so that a write through the link into the logs is
  // caught as well.
  const auto bbsBefore = bbs.snapshot();

  // TMPDIR puts the scratch copy where the test can see whether it is gone afterwards.
  const Station::Result dry = station.run({"TMPDIR=" + scratch.root()}, "", {"--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.errors;
  EXPECT_EQ(station.snapshot(), before);
  EXPECT_EQ(bbs.snapshot(), bbsBefore);
  EXPECT_EQ(scratch.list(""), scratchBefore);  // the copy is gone
  // The notice gives the path of the station's own MAIL.IN, although the dry run works on the
  // copy.
  EXPECT_NE(dry.errors.find("2 message(s) would be handed over in C:\\FBB\\MAIL.IN (" + station.path("FBB/mail.in") +
                            "); this dry run printed them on standard output\n"), std::string::npos) << dry.errors;
  // Standard output holds the messages in the form of MAIL.IN, with CR LF line ends and the
  // partner padded to 8 characters.
  EXPECT_EQ(dry.output.rfind("SP EA4ABC  \r\nReporte N\xA7 07/94 de CORVELAN\r\n", 0), 0u) << dry.output;

  // Comes after the dry run, on a station shown to be unchanged, so equal bytes prove that the
  // preview was true.
  const Station::Result real = station.run();
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(station.readDos("FBB", "MAIL.IN"), dry.output);

  // Its advice names the station's files, never those of the copy.
  station.write("FBB/STATS/STATUS.2SA", "EA4ABC\nEB1ZZZ\n94\n");
  // The list now has LF line ends, which calls forth an advice with a path in it. The program
  // reads the copy in the scratch directory, yet the path it prints has to be the station's.
  const Station::Result advised = station.run({"TMPDIR=" + scratch.root()}, "", {"--dry-run"});
  EXPECT_NE(advised.errors.find("give the file CR LF line ends: unix2dos '" + station.path("FBB/STATS/STATUS.2SA") + "'"),
            std::string::npos)
      << advised.errors;
  EXPECT_EQ(advised.errors.find(scratch.root()), std::string::npos) << advised.errors;
}

TEST_F(SysopTest, DryRunRefusesAStationTooLargeToCopy) {
  standardStation();
  // Taken before BIG.DAT is added, so that it can be compared once that file is removed again, and
  // once more at the end.
  const auto before = station.snapshot();
  station.write("FBB/SYSTEM/LOG/BIG.DAT", "");
  // truncate only sets the length: 300 * 1048576 = 314572800 bytes, above the limit of 256 MiB
  // (268435456), while the file takes hardly any room on the disk.
  ASSERT_EQ(truncate(station.path("FBB/SYSTEM/LOG/BIG.DAT").c_str(), 300LL << 20), 0);
  Station scratch;
  const std::vector<std::string> scratchBefore = scratch.list("");
  const Station::Result r = station.run({"TMPDIR=" + scratch.root()}, "", {"--dry-run"});
  // A refusal has a status of its own, 2; it prints no message and leaves no half-made copy in the
  // scratch directory.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.errors, "corvelan: dry run refused: the mapped drives hold more than 256 MiB; the station was not touched\n");
  EXPECT_EQ(scratch.list(""), scratchBefore);
  station.remove("FBB/SYSTEM/LOG/BIG.DAT");
  EXPECT_EQ(station.snapshot(), before);

  // A run under way holds the station: its copy would be caught halfway.
  const int held = open(station.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // The station is held by an flock on the directory of C:. O_CLOEXEC keeps the descriptor out of
  // the program started next, so the close below is enough to give the lock back.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const Station::Result busy = station.run({"TMPDIR=" + scratch.root()}, "", {"--dry-run"});
  close(held);
  EXPECT_EQ(busy.status, 2);
  EXPECT_EQ(busy.errors.rfind("corvelan: dry run refused: a run holds the station", 0), 0u) << busy.errors;

  // A scratch directory inside a drive would change it while the copy lasts.
  const Station::Result inside = station.run({"TMPDIR=" + station.path("FBB")}, "", {"--dry-run"});
  EXPECT_EQ(inside.status, 2);
  EXPECT_EQ(inside.errors.rfind("corvelan: dry run refused: " + station.path("FBB") + " lies inside drive C:", 0), 0u)
      << inside.errors;
  EXPECT_EQ(station.snapshot(), before);
}

// A report an earlier run left is kept aside and told by every run, by
// --check and by --dry-run, whose copy leaves it out: its size counts for
// no limit.
TEST_F(SysopTest, AKeptReportIsToldEverywhereAndCostsTheDryRunNothing) {
  standardStation();
  // Reports are handed over in C:\FBB, so a MAIL.IN in the stats directory is one that did not get
  // there.
  station.write("FBB/STATS/MAIL.IN", dosText("SP EA4ABC\nReporte 06/94\nold\n/EX\n"));
  Station::Result r = station.run();
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::vector<std::string> kept = station.list("FBB/STATS/.corvelan/kept");
  // One folder is expected; the run chooses its name, so the test takes it from the listing.
  ASSERT_EQ(kept.size(), 1u);
  const std::string folder = station.path("FBB/STATS/.corvelan/kept/" + kept[0]);
  // The common start of the notice: the real run, --check and --dry-run must all give it, with the
  // same folder, the same number of messages and the same title.
  const std::string told = "warning: a report kept from an earlier run is in " + folder +
                           ": MAIL.IN with 1 message(s) \"Reporte 06/94\"";
  EXPECT_NE(r.errors.find("corvelan: " + told + "; no run sends it."), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("To drop it: rm -r -- '" + folder + "'\n"), std::string::npos) << r.errors;
  station.write("FBB/STATS/.corvelan/kept/" + kept[0] + "/BIG.DAT", "");
  // 300 MiB in the kept folder is more than a dry run may copy. That it still succeeds below shows
  // that the folder is left out of the count; --check tells of this file as one other file.
  ASSERT_EQ(truncate(station.path("FBB/STATS/.corvelan/kept/" + kept[0] + "/BIG.DAT").c_str(), 300LL << 20), 0);

  r = station.run({}, "", {"--check"});
  EXPECT_NE(r.errors.find("corvelan: " + told), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("1 other file(s)"), std::string::npos) << r.errors;

  // Takes away what the first run handed over, so that the kept report is the only message file
  // left from before.
  station.remove("FBB/mail.in");
  Station scratch;
  r = station.run({"TMPDIR=" + scratch.root()}, "", {"--dry-run"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.errors.find("corvelan: " + told), std::string::npos) << r.errors;
  EXPECT_EQ(r.output.rfind("SP EA4ABC  \r\nReporte N\xA7 07/94 de CORVELAN\r\n", 0), 0u) << r.output;
  // The old title must not appear: a kept report is told of, not sent again.
  EXPECT_EQ(r.output.find("06/94"), std::string::npos) << r.output;

  // A state folder that cannot take them would stop the next run that finds some.
  std::filesystem::remove_all(station.path("FBB/STATS/.corvelan"));
  // With a plain file in the place of the folder no kept report can be stored below it. --check
  // calls this a problem, with status 1, and not just a warning.
  station.write("FBB/STATS/.corvelan", "a file");
  r = station.run({}, "", {"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("corvelan: problem: " + station.path("FBB/STATS/.corvelan") + " is no directory"),
            std::string::npos)
      << r.errors;
}

// A STATUS.BAT that ends in another directory would stop the run before
// its deletes; --check says so first.
TEST_F(SysopTest, CheckFindsABatchFileThatLeavesTheStatsDirectory) {
  standardStation();
  // COPY names its target in full, so LOG.T does arrive; the complaint is only about the directory
  // that is current when the batch ends.
  station.write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\nCD C:\\FBB\\SYSTEM\\LOG\nCOPY FBBLOG.REP C:\\FBB\\STATS\\LOG.T\n"
                                                "REM 07\n"));
  Station::Result r = station.run({}, "", {"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("corvelan: problem: STATUS.BAT line 2 \"CD C:\\FBB\\SYSTEM\\LOG\" leaves another directory "
                          "or drive current"),
            std::string::npos)
      << r.errors;
  station.write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\nCD C:\\FBB\\SYSTEM\\LOG\nCOPY FBBLOG.REP C:\\FBB\\STATS\\LOG.T\n"
                                                "cd \\fbb\\stats\\\nREM 07\n"));
  r = station.run({}, "", {"--check"});
  EXPECT_EQ(r.errors.find("leaves another directory"), std::string::npos) << r.errors;
  // The real run bears out what the check said: it gets past its deletes and ends with 0.
  r = station.run();
  EXPECT_EQ(r.status, 0) << r.errors;
}

TEST_F(SysopTest, SummaryAtTheEndUnlessQuiet) {
  standardStation();
  Station::Result r = station.run();
  ASSERT_EQ(r.status, 0);
  // The whole of standard error is compared, so a station without mistakes gets this one line and
  // no other. The file is named twice, by its DOS name and by its path on the host.
  EXPECT_EQ(r.errors, "corvelan: report 07/94: 2 partner line(s) read, 2 found in LOG.T, 2 message(s) handed over in "
                      "C:\\FBB\\MAIL.IN (" + station.path("FBB/mail.in") + ")\n");
  // Removed so that the check at the end sees the file of the second run and not that of the
  // first.
  station.remove("FBB/mail.in");
  // --quiet drops the summary, not the warnings. The first run recorded 07/94, so the second, with
  // the same number and suffix, is told of as a repeat and handed over all the same.
  r = station.run({}, "", {"--quiet"});
  ASSERT_EQ(r.status, 0);
  // The one warning left: the same title went out already.
  EXPECT_EQ(r.errors.rfind("corvelan: warning: report \"07/94\" was handed over already, on ", 0), 0u) << r.errors;
  EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
  EXPECT_NE(station.find("FBB", "MAIL.IN"), "");
}

// A week's log of the BBS with one forwarding session with EA4ABC on the
// given day: "MMDD".
std::string weekLog(const std::string& day) {
  // The parts are joined without blanks: for "1210" the first line is "121010000002CA EA4ABC-0".
  return dosText(day + "100000" "02CA EA4ABC-0\n" + day + "100001" "02MF 101 V:EA4ABC [500]\n" + day +
                 "100010" "02XB\n");
}

// --setup on the real disk: the station from fbb.conf and forward.sys,
// modes whatever the umask, a second run that changes nothing, what
// exists kept and said so, and the refusals that make nothing.
TEST_F(SysopTest, SetupMakesTheStationAndKeepsWhatExists) {
  testsupport::TempDirectory top("setup");
  // Neither srv nor srv/C exists yet, so --setup has to make the way to C: as well as the station.
  const std::string bbs = top.path("bbs"), c = top.path("srv/C");
  testsupport::writeFile(bbs + "/data/log/fbblog26.50", "");
  // The import line already names the mail.in of the new station, so --setup has no such line to
  // advise; a check further down relies on that.
  testsupport::writeFile(bbs + "/etc/fbb.conf", "callsign = EA4BBS.MAD.ESP.EU\ndata = " + bbs + "/data\nconfig = " + bbs +
                                                    "/etc\nimport = " + c + "/FBB/mail.in\n");
  // The first line includes another file, by a path relative to the config folder. Its partner
  // EA1BBS must therefore come before EA7XYZ in the list.
  testsupport::writeFile(bbs + "/etc/forward.sys", "< fwd/ea1bbs\nA EA7XYZ\nF EA7XYZ\n--\n");
  testsupport::writeFile(bbs + "/etc/fwd/ea1bbs", "A EA1BBS\n P A\n F EA1BBS\n--------\n");
  testsupport::writeFile(bbs + "/etc/bbs.sys", "# the BBSes forwarded to\n01 EA1BBS\n02 EA7XYZ\n03\n");
  const std::string build = std::filesystem::absolute(buildDirectory()).string();
  // The shell sets umask 077 before it becomes the program; under that mask a plain mkdir or open
  // gives at most 0700 or 0600. "$0" and "$1" are the two arguments after the script.
  const auto setup = [&](const std::vector<std::string>& environment) {
    return testsupport::runProgram({"/bin/sh", "-c", "umask 077 && exec \"$0\" --setup --config \"$1\"",
                                    build + "/corvelan", bbs + "/etc/fbb.conf"},
                                   environment, "/");
  };
  // Without a mapping there is no place to build in: the program says so and makes nothing, not
  // even the parent folder.
  Station::Result r = setup({"PATH=/usr/bin:/bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors.rfind("corvelan: problem: CORVELAN_DRIVE_C is not set", 0), 0u) << r.errors;
  EXPECT_FALSE(testsupport::pathExists(top.path("srv")));

  r = setup({"PATH=/usr/bin:/bin", "CORVELAN_DRIVE_C=" + c});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.output, "");
  // The partners of forward.sys and its include file, then the suffix: two digits.
  const std::string list = testsupport::readFile(c + "/FBB/STATS/STATUS.2SA");
  // Two partner lines of 6 + 2 bytes make 16, and the suffix line of 2 + 2 brings the file to 20.
  // Which two digits stand there is not compared.
  EXPECT_EQ(list.substr(0, 16), "EA1BBS\r\nEA7XYZ\r\n") << list;
  EXPECT_EQ(list.size(), 20u) << list;
  EXPECT_EQ(list.substr(18), "\r\n") << list;
  const std::string batch = testsupport::readFile(c + "/FBB/STATS/STATUS.BAT");
  // The batch gives corvelan-logreport both files that hold the title's parts, deletes the copied
  // logs and goes on to the REM line. That line belongs at the end, since the report number is
  // read from the last line.
  EXPECT_NE(batch.find("\r\ncorvelan-logreport --callsign EA4BBS --report-number STATUS.BAT --report-suffix STATUS.2SA "
                       "FBBLOG*.* > LOG.T\r\nDEL FBBLOG??.*\r\nREM Reporte "),
            std::string::npos)
      << batch;
  struct stat st {};
  // The empty string stands for C: itself, which --setup makes like the folders below it.
  for (const char* d : {"", "/FBB", "/FBB/STATS", "/FBB/SYSTEM"}) {
    ASSERT_EQ(stat((c + d).c_str(), &st), 0) << d;
    // 07777 takes in the setuid, setgid and sticky bits too, so none of them may be set.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << d;
  }
  for (const char* f : {"/FBB/STATS/STATUS.BAT", "/FBB/STATS/STATUS.2SA"}) {
    ASSERT_EQ(stat((c + f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 07777, 0644u) << f;
  }
  // readlink writes no closing zero. The array starts filled with zeros and its last byte is held
  // back, so the text is always terminated.
  char target[4096] = {};
  ASSERT_GT(readlink((c + "/FBB/SYSTEM/LOG").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), bbs + "/data/log");
  EXPECT_EQ(r.errors.find("import ="), std::string::npos) << r.errors;  // the BBS imports from C:\FBB already
  // The command carries the directory, the mapping and the configuration in full, so it can be
  // given from any directory and in a shell where neither is set.
  EXPECT_NE(r.errors.find("corvelan: next: check the station: cd '" + c + "' && CORVELAN_DRIVE_C='" + c +
                          "' corvelan --check --config '" + bbs + "/etc/fbb.conf'\n"),
            std::string::npos)
      << r.errors;
  EXPECT_NE(r.errors.find("corvelan: next: a trial run that changes nothing: cd '" + c + "' && CORVELAN_DRIVE_C='" + c +
                          "' FBBCONF='" + bbs + "/etc/fbb.conf' corvelan --dry-run\n"),
            std::string::npos)
      << r.errors;
  EXPECT_NE(r.errors.find(", CORVELAN_DRIVE_C=" + c + " and FBBCONF=" + bbs + "/etc/fbb.conf, then as root: systemctl "
                          "start corvelan.service (the first report goes out: journalctl -u corvelan.service shows what "
                          "it said), then systemctl enable --now corvelan.timer\n"),
            std::string::npos)
      << r.errors;

  // A fresh station passes --check with no problem.
  const Station::Result checked = testsupport::runProgram(
      {build + "/corvelan", "--check", "--config", bbs + "/etc/fbb.conf"},
      {"PATH=" + build + ":/usr/bin:/bin", "CORVELAN_DRIVE_C=" + c}, c);
  // The PATH includes the build directory this time, because the new STATUS.BAT calls
  // corvelan-logreport and --check looks for the programs a batch runs.
  EXPECT_EQ(checked.status, 0) << checked.errors;
  EXPECT_NE(checked.errors.find("corvelan: check: 0 problem(s)"), std::string::npos) << checked.errors;

  // Again, with the log link changed by hand: nothing changes, all is kept.
  ASSERT_EQ(unlink((c + "/FBB/SYSTEM/LOG").c_str()), 0);
  ASSERT_EQ(symlink("/var/elsewhere", (c + "/FBB/SYSTEM/LOG").c_str()), 0);
  // A text unlike what --setup writes, to see that an existing file is left as it is; STATUS.BAT
  // is compared with what the first call wrote.
  testsupport::writeFile(c + "/FBB/STATS/STATUS.2SA", "mine\r\n");
  const std::string before = testsupport::readFile(c + "/FBB/STATS/STATUS.BAT");
  r = setup({"PATH=/usr/bin:/bin", "CORVELAN_DRIVE_C=" + c});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors.find("made:"), std::string::npos) << r.errors;
  // The message shows both where the kept link leads and where it was expected to lead. In the
  // command, -n makes ln replace the link itself instead of following it into a folder.
  EXPECT_NE(r.errors.find("corvelan: kept: C:\\FBB\\SYSTEM\\LOG (" + c + "/FBB/SYSTEM/LOG) as it is, though it leads to "
                          "/var/elsewhere, not to the BBS's log folder " + bbs + "/data/log; to change it: ln -sfn '" +
                          bbs + "/data/log' '" + c + "/FBB/SYSTEM/LOG'\n"),
            std::string::npos)
      << r.errors;
  EXPECT_NE(r.errors.find("corvelan: kept: C:\\FBB\\STATS\\STATUS.2SA (" + c + "/FBB/STATS/STATUS.2SA) as it is: it "
                          "exists, and --setup never changes a file that exists\n"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(testsupport::readFile(c + "/FBB/STATS/STATUS.2SA"), "mine\r\n");
  EXPECT_EQ(testsupport::readFile(c + "/FBB/STATS/STATUS.BAT"), before);

  // Run as root for a BBS of another user, it makes nothing.
  if (geteuid() == 0) {
    // Only root can give the folder to another user, so an ordinary test run skips this part.
    // 65534 is the user the message calls nobody. The data folder is now that user's, so a station
    // made by root would have the wrong owner.
    ASSERT_EQ(chown((bbs + "/data").c_str(), 65534, 65534), 0);
    r = setup({"PATH=/usr/bin:/bin", "CORVELAN_DRIVE_C=" + top.path("other")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("so the station must be that user's, and the job run as it (C:\\ made that user's "
                            "first, since it makes C:\\FBB there): install -d -o nobody '" + top.path("other") +
                            "' && runuser -u nobody -- env CORVELAN_DRIVE_C='" + top.path("other") + "' corvelan --setup"),
              std::string::npos)
        << r.errors;
    EXPECT_FALSE(testsupport::pathExists(top.path("other")));
  }
}

// --setup refuses what it cannot place, making nothing: a data or config
// folder given relative to the BBS's own directory, a C:\FBB that is a link
// leading nowhere. A relative --config is told in the next steps as an
// absolute path, so they work from the directory they cd to.
TEST_F(SysopTest, SetupRefusesWhatItCannotPlace) {
  testsupport::TempDirectory top("setup-odd");
  const std::string bbs = top.path("bbs"), c = top.path("C");
  testsupport::writeFile(bbs + "/data/log/fbblog26.50", "");
  // Five partners, two of which cannot be listed: EA4/AB, because of the stroke in what would be
  // its file name, and the one of 40000 characters, longer than the 32766 bytes a line may have.
  testsupport::writeFile(bbs + "/etc/forward.sys", "A EA7XYZ\n--\nA EA4/AB\n--\nA F6A\n--\nA EA4ABCDE\n--\nA " +
                                                    std::string(40000, 'X') + "\n--\n");
  const std::string build = std::filesystem::absolute(buildDirectory()).string();
  // Writes the configuration anew for each call and starts the program in the BBS's folder with a
  // relative --config. Problems and next steps must still show that file by its absolute path.
  const auto setup = [&](const std::string& conf) {
    testsupport::writeFile(bbs + "/etc/fbb.conf", "callsign = EA4BBS\n" + conf);
    return testsupport::runProgram({build + "/corvelan", "--setup", "--config", "etc/fbb.conf"},
                                   {"PATH=/usr/bin:/bin", "CORVELAN_DRIVE_C=" + c}, bbs);
  };
  struct Case {
    std::string conf;
    std::string problem;
  };
  // In the second case the data folder is in order, so the relative config folder alone is the
  // reason to refuse.
  const Case cases[] = {
      {"data = data\n", "corvelan: problem: " + bbs + "/etc/fbb.conf: \"data = data\" is no absolute path"},
      {"data = " + bbs + "/data\nconfig = etc\n",
       "corvelan: problem: " + bbs + "/etc/fbb.conf: \"config = etc\" is no absolute path"},
  };
  for (const Case& k : cases) {
    const Station::Result r = setup(k.conf);
    EXPECT_EQ(r.status, 1) << k.conf;
    EXPECT_EQ(r.errors.rfind(k.problem, 0), 0u) << r.errors;
    // C: does not exist up to here, so the refusal must come before the first folder is made.
    EXPECT_FALSE(testsupport::pathExists(c)) << k.conf;
  }

  ASSERT_EQ(mkdir(c.c_str(), 0755), 0);
  // The name C:\FBB is taken by the link, so no directory can be made there, and nothing can be
  // put behind it either.
  ASSERT_EQ(symlink("/nonexistent/fbb", (c + "/FBB").c_str()), 0);
  Station::Result r = setup("data = " + bbs + "/data\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("corvelan: problem: C:\\FBB (" + c + "/FBB) is a link to /nonexistent/fbb, which leads to "
                          "no directory: make that directory, or remove the link (rm '" + c + "/FBB'), and run "
                          "--setup again\n"),
            std::string::npos)
      << r.errors;

  // Doing what the message advises, removing the link, must be enough for --setup to succeed.
  ASSERT_EQ(unlink((c + "/FBB").c_str()), 0);
  r = setup("data = " + bbs + "/data\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.errors.find("corvelan --check --config '" + bbs + "/etc/fbb.conf'\n"), std::string::npos) << r.errors;
  // A partner whose message file would stop the run is left out; those
  // whose message goes nowhere are listed, and said so.
  const std::string list = testsupport::readFile(c + "/FBB/STATS/STATUS.2SA");
  // The last 4 bytes, two digits and CR LF, are the suffix line and are cut off. What is left are
  // the partners that can be listed, in the order of forward.sys, with F6A and EA4ABCDE among them
  // although their messages go nowhere.
  EXPECT_EQ(list.substr(0, list.size() - 4), "EA7XYZ\r\nF6A\r\nEA4ABCDE\r\n") << list;
  for (const char* warning :
       {"corvelan: warning: partner EA4/AB of forward.sys is left out of STATUS.2SA: it holds \\, / or :, and its "
        "message file would stop the run with \"Bad file name\"\n",
        "corvelan: warning: partner F6A of forward.sys has fewer than 4 characters: listed in STATUS.2SA, it gets no "
        "message\n",
        "corvelan: warning: partner EA4ABCDE of forward.sys has more than 6 characters: listed in STATUS.2SA, its "
        "message is refused by the BBS\n",
        "corvelan: warning: a partner of forward.sys of 40000 characters is left out of STATUS.2SA: a line of more "
        "than 32766 bytes would stop the run with \"Illegal function call\"\n"}) {
    EXPECT_NE(r.errors.find(warning), std::string::npos) << warning << r.errors;
  }
}

// Two --setup at once end as one would: the later waits for the station's
// lock, then finds all made and keeps it. A FIFO given as fbb.conf is said
// to be one, and never waited on.
TEST_F(SysopTest, SetupTwiceAtOnceAndAFifoForConfiguration) {
  testsupport::TempDirectory top("setup-twice");
  const std::string bbs = top.path("bbs"), c = top.path("C");
  testsupport::writeFile(bbs + "/data/log/fbblog26.50", "");
  testsupport::writeFile(bbs + "/etc/fbb.conf", "callsign = EA4BBS\ndata = " + bbs + "/data\n");
  testsupport::writeFile(bbs + "/etc/forward.sys", "A EA1BBS\n--\n");
  const std::string build = std::filesystem::absolute(buildDirectory()).string();
  const auto setup = [&](const std::string& conf) {
    return testsupport::runProgram({build + "/corvelan", "--setup", "--config", conf},
                                   {"PATH=/usr/bin:/bin", "CORVELAN_DRIVE_C=" + c}, "/");
  };
  // No writer opens this FIFO, so a program that waited for one would hang the test.
  ASSERT_EQ(mkfifo((bbs + "/etc/fifo.conf").c_str(), 0644), 0);
  Station::Result r = setup(bbs + "/etc/fifo.conf");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "corvelan: problem: the station is made from the BBS's fbb.conf, and " + bbs +
                          "/etc/fifo.conf is a FIFO, not a file; name it: corvelan --setup --config FILE\n");
  EXPECT_FALSE(testsupport::pathExists(c));

  // One --setup holds the station (its lock on C:) while another starts.
  ASSERT_EQ(mkdir(c.c_str(), 0755), 0);
  // O_CLOEXEC matters: if the started --setup inherited this descriptor, the lock would stay held
  // after the close below, and the program would wait for itself.
  const int held = open(c.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  // The release needs a thread of its own: setup() returns only when the program has ended, and
  // the program is waiting for this lock. Closing the descriptor gives the lock up after 0.4
  // seconds.
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    close(held);
  });
  r = setup(bbs + "/etc/fbb.conf");
  release.join();
  EXPECT_EQ(r.status, 0) << r.errors;
  // The notice proves that the program met the lock and waited; the status and the list show that
  // it then went on and made the station.
  EXPECT_NE(r.errors.find("corvelan: waiting for another --setup or a run, which holds the station (C: is " + c + ")\n"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(testsupport::readFile(c + "/FBB/STATS/STATUS.2SA").substr(0, 8), "EA1BBS\r\n");

  // And two started together, a few times over: both end well, and the
  // station is made once.
  for (int round = 0; round < 8; ++round) {
    // Which of the two gets the lock first is left to chance. A fresh station in each round lets
    // the race start from nothing again.
    const std::string station = top.path("race" + std::to_string(round));
    const auto race = [&] {
      return testsupport::runProgram({build + "/corvelan", "--setup", "--config", bbs + "/etc/fbb.conf"},
                                     {"PATH=/usr/bin:/bin", "CORVELAN_DRIVE_C=" + station}, "/");
    };
    Station::Result first, second;
    // `first` is written by the other thread, so it may be read only after the join.
    std::thread other([&] { first = race(); });
    second = race();
    other.join();
    for (const Station::Result* one : {&first, &second}) {
      EXPECT_EQ(one->status, 0) << one->errors;
      EXPECT_EQ(one->errors.find("problem:"), std::string::npos) << one->errors;
    }
    const std::string both = first.errors + second.errors;
    for (const std::string made : {"made: C:\\FBB\\STATS\\STATUS.2SA", "made: C:\\FBB\\SYSTEM\\LOG",
                                   "made: C:\\COMMAND.COM"}) {
      EXPECT_NE(both.find(made), std::string::npos) << made << both;
      // The same first and last position means that the text occurs once in both outputs together:
      // one --setup made the thing and the other found it there.
      EXPECT_EQ(both.find(made), both.rfind(made)) << made << both;
    }
  }
}

// A report leaves the station only when forward.sys routes it to a BBS
// with a numbered row in bbs.sys: the run warns before its hand-off,
// naming the partners it would not leave for, and hands over the same
// MAIL.IN either way; --setup names the row to add.
TEST_F(SysopTest, TheRunNamesThePartnersWhoseReportWouldNotLeave) {
  standardStation();
  station.write("fbb.conf", "callsign = EA4BBS\ndata = " + station.path("bbs") + "\n");
  // Each partner has its own block and is routed to itself, so each needs its own row in bbs.sys.
  // There, row 01 belongs to neither and row 02 is empty.
  station.write("forward.sys", "A EA4ABC\n  F EA4ABC\n--------\nA EB1ZZZ\n  F EB1ZZZ\n--------\n");
  station.write("bbs.sys", "01 AMSAT\n02\n");
  const std::vector<std::string> now = {"CORVELAN_HANDOFF_WAIT=0"};
  Station::Result r = station.run(now);
  ASSERT_EQ(r.status, 0) << r.errors;
  // Both partners are named in one warning, together with the two files to compare. It stays a
  // warning: the status is 0 and the messages are in mail.in.
  EXPECT_NE(r.errors.find("corvelan: warning: the report would not leave the station for 2 partner(s), EA4ABC "
                          "EB1ZZZ: " + station.path("forward.sys") + " routes it to no partner BBS with a numbered row "
                          "in " + station.path("bbs.sys") + " (its sign: the BBS mails its sysop \"*** PING-PONG *** "
                          "Duplicate reverse forward\"); corvelan --check names the lines to add\n"),
            std::string::npos)
      << r.errors;
  // Kept in memory and then removed from the disk, so that the second run starts without it and
  // its file can be compared with this one.
  const std::string handedOver = station.read("FBB/mail.in");
  ASSERT_NE(handedOver.find("SP EA4ABC"), std::string::npos) << handedOver;
  station.remove("FBB/mail.in");
  station.write("bbs.sys", "01 AMSAT\n02 EA4ABC\n03 EB1ZZZ\n");
  r = station.run(now);
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors.find("would not leave"), std::string::npos) << r.errors;
  // The new rows change what the run says, not what it hands over.
  EXPECT_EQ(station.read("FBB/mail.in"), handedOver);

  // --setup on the BBS without the rows: the lines to add, numbered.
  station.write("bbs.sys", "01 AMSAT\n02\n");
  station.makeDirectory("bbs/log");
  // The new mapping lies beside C:, where no station stands yet, so --setup has something to make;
  // the BBS's files are still those of the first station.
  const Station::Result setup = station.run({"CORVELAN_DRIVE_C=" + station.path("../new")}, "",
                                            {"--setup", "--config", station.path("fbb.conf")});
  EXPECT_EQ(setup.status, 0) << setup.errors;
  // The empty row 02 is used first, for EA4ABC. With no empty row left, EB1ZZZ gets a new one, 03.
  for (const std::string& row : {"write EA4ABC on its empty row 02 (" + station.path("bbs.sys") + " line 2):  02 EA4ABC ",
                                 "add the line  03 EB1ZZZ  to " + station.path("bbs.sys") + " (a new row"}) {
    EXPECT_NE(setup.errors.find(row), std::string::npos) << row << setup.errors;
  }
  EXPECT_NE(setup.errors.find("corvelan: next: partner EA4ABC: its report never leaves the station: forward.sys routes "
                              "it to EA4ABC (" + station.path("forward.sys") + " line 1 \"A EA4ABC\"), which has no "
                              "numbered row in " + station.path("bbs.sys")),
            std::string::npos)
      << setup.errors;
}

// CORVELAN_DRIVE_C one level above the station: the run, --check and
// --setup say so first and give the mapping to set, and no fix that would
// make a second station where the mapping points.
TEST_F(SysopTest, AMappingOneLevelOffIsSaidFirst) {
  standardStation();
  const std::string above = station.path("..");
  // canonical removes the ".." from the path, so the mapping given to the program and the text
  // expected back are both in plain form.
  const std::string top = std::filesystem::canonical(above).string();
  const std::string said = "CORVELAN_DRIVE_C=" + top + " holds no FBB\\STATS, but the directory one level below it "
                           "does (" + top + "/C): the mapping is one level too high; set CORVELAN_DRIVE_C='" + top +
                           "/C' (in /etc/default/corvelan or the crontab too), not a new station here";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string first;  // the first line on standard error
  };
  // All three ways to start the program begin with the same sentence; the ending and the status
  // differ. The run only warns and then fails with 255, while --check and --setup call it a
  // problem and end with 1.
  const Case cases[] = {
      {{}, 255, "corvelan: warning: " + said + "\n"},
      {{"--check"}, 1, "corvelan: problem: " + said + "; nothing else is checked at this mapping\n"},
      {{"--setup", "--config", station.path("fbb.conf")}, 1, "corvelan: problem: " + said + "; --setup made nothing\n"},
  };
  station.write("fbb.conf", "callsign = EA4BBS\ndata = " + station.path("bbs") + "\n");
  for (const Case& c : cases) {
    const Station::Result r = station.run({"CORVELAN_DRIVE_C=" + top}, top, c.arguments);
    EXPECT_EQ(r.status, c.status) << r.errors;
    // Only the first line is compared, since the run goes on to its failure and has more to say
    // after it.
    EXPECT_EQ(r.errors.substr(0, r.errors.find('\n') + 1), c.first) << r.errors;
    // Such advice suits a station that is missing; here it would build a second one above the real
    // one.
    for (const char* fix : {"ln -s", "mkdir", "corvelan --setup", "import = "}) {
      EXPECT_EQ(r.errors.find(fix), std::string::npos) << fix << "\n" << r.errors;
    }
    EXPECT_FALSE(testsupport::pathExists(top + "/FBB")) << r.errors;
  }
}

// A cause that costs every partner its message is told once, not once per
// partner, and a hand-off with nothing to copy is no failure to tell.
TEST_F(SysopTest, OneMessageForOneCause) {
  struct Case {
    std::string name;
    std::string batch;
    std::string list;
    std::string warning;  // the one warning
  };
  // In the first case the logs are of 1 and 10 December while the period is November, so LOG.T has
  // a header but no station. In the second the period fits and EA4ABC is in LOG.T, but the list
  // names two others.
  const Case cases[] = {
      {"a period without traffic",
       "corvelan-logreport -c EA4BBS -f 2026-11-01 -l 2026-11-30 FBBLOG*.* > LOG.T\nDEL FBBLOG??.*\nREM 11\n",
       "EA4ABC\nEA1DEF\n26\n",
       "corvelan: warning: LOG.T lists no station for its period \"01/11\" to \"30/11\", made from 2 log file(s) of "
       "C:\\FBB\\SYSTEM\\LOG, fbblog26.49 to fbblog26.50: no forwarding in that period (the logs of another period?), "
       "so no partner gets a message\n"},
      {"none of the partners in LOG.T",
       "corvelan-logreport -c EA4BBS -f 2026-12-01 -l 2026-12-31 FBBLOG*.* > LOG.T\nDEL FBBLOG??.*\nREM 12\n",
       "EA9NOT\nEB9NOT\n26\n",
       "corvelan: warning: LOG.T lists 1 station(s) (EA4ABC) but none of the 2 partner(s) of STATUS.2SA (EA9NOT, "
       "EB9NOT), so no partner gets a message; are they the partners of this station?\n"},
  };
  for (const Case& c : cases) {
    // A new station for each case, so that no record of an earlier report can add a warning.
    Station s;
    s.write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\n" + c.batch));
    s.write("FBB/STATS/STATUS.2SA", dosText(c.list));
    s.write("FBB/SYSTEM/LOG/fbblog26.49", weekLog("1201"));
    s.write("FBB/SYSTEM/LOG/fbblog26.50", weekLog("1210"));
    // --quiet leaves out the summary, so standard error can be compared whole: the line of
    // corvelan-logreport, then the one warning. A warning for each partner, or one about the
    // hand-off, would show at once.
    const Station::Result r = s.run({}, "", {"--quiet"});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.errors, "corvelan-logreport: 2 log file(s) read, 0 damaged line(s) skipped\n" + c.warning) << c.name;
    // Without a message no MAIL.IN is made, not even an empty one.
    EXPECT_EQ(s.find("FBB", "MAIL.IN"), "") << c.name;
  }
}

// On a terminal the cause of a failure is shown with the failure report,
// before the run waits for the key that ends it.
TEST_F(SysopTest, OnATerminalTheCauseComesBeforeTheKeyWait) {
  standardStation();
  // A missing partner list is a failure that comes late, in stage 3, with the interpreter in
  // working order.
  station.remove("FBB/STATS/STATUS.2SA");
  const std::string build = std::filesystem::absolute(buildDirectory()).string();
  const std::string program = build + "/corvelan";
  // Named strings and not temporaries: argv and envp in the child hold pointers into them up to
  // execve.
  const std::string drive = "CORVELAN_DRIVE_C=" + station.root();
  const std::string path = "PATH=" + build + ":/usr/bin:/bin";
  int master = -1;
  // The child gets the terminal as standard input, output and error at once, so failure report,
  // cause and prompt arrive in one stream and their positions can be compared.
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(station.root().c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    char* envp[] = {const_cast<char*>(drive.c_str()), const_cast<char*>(path.c_str()), nullptr};
    execve(argv[0], argv, envp);
    // _exit ends the child at once; a plain exit would run the test program's own cleanup a second
    // time.
    _exit(127);
  }
  // Everything up to the prompt, the cause among it.
  std::string shown;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (shown.find("Hit any key to return to system") == std::string::npos &&
         std::chrono::steady_clock::now() < until) {
    // Waits at most a tenth of a second, so that the deadline is looked at even while the program
    // prints nothing.
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) != 1) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    // On the master side a read fails once the child has gone and closed the terminal, so an error
    // counts as the end of the output here.
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t cause = shown.find("corvelan: failed in stage 3, opening STATUS.2SA");
  const std::size_t prompt = shown.find("Hit any key to return to system");
  EXPECT_NE(cause, std::string::npos) << shown;
  EXPECT_NE(prompt, std::string::npos) << shown;
  // With the check on the next line this fixes the whole order: failure report, cause, prompt.
  EXPECT_LT(cause, prompt) << shown;
  EXPECT_LT(shown.find("File not found in module CORVELAN"), cause) << shown;
  // The key, typed once the terminal no longer echoes, ends the run.
  int status = 0;
  // 300 turns of a tenth of a second give the program about 30 seconds to end. The key is typed
  // again in every turn that finds the echo off.
  for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i) {
    termios mode{};
    if (tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) == 0) {
      if (write(master, "y", 1) != 1) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // If the loop has already collected the child, waitpid returns -1 here, not 0, and `status`
  // keeps the exit status. Only a child that is still running is killed, and then the check for a
  // normal exit fails.
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

TEST_F(SysopTest, ReportsNumberThemselvesFromTheirPeriodAndTheRecordWarns) {
  // STATUS.BAT as --setup writes it, with the period given for the test.
  const auto batch = [&](const std::string& first, const std::string& last) {
    // The batch starts from number 00 each time, so the number in the title must come from the
    // period and cannot be left over from the run before.
    station.write("FBB/STATS/STATUS.BAT",
                  dosText("@ECHO OFF\ncorvelan-logreport --callsign EA4BBS --first " + first + " --last " + last +
                          " --report-number STATUS.BAT --report-suffix STATUS.2SA FBBLOG*.* > LOG.T\n"
                          "DEL FBBLOG??.*\nREM Reporte 00\n"));
  };
  // The suffix starts as 00 and is rewritten by the first run; from then on the file carries the
  // suffix of the last report.
  station.write("FBB/STATS/STATUS.2SA", dosText("EA4ABC\n00\n"));
  // Each month in the table has a log with traffic; the January one serves two runs.
  station.write("FBB/SYSTEM/LOG/fbblog26.46", weekLog("1112"));
  station.write("FBB/SYSTEM/LOG/fbblog26.50", weekLog("1210"));
  station.write("FBB/SYSTEM/LOG/fbblog27.02", weekLog("0107"));
  station.write("FBB/SYSTEM/LOG/fbblog27.10", weekLog("0303"));
  // Takes MAIL.IN away after reading it, so that the next title comes from a new file. The text
  // searched for is 11 bytes long, and the 5 after it are number, stroke and suffix, as in 11/26.
  const auto title = [&] {
    const std::string mail = station.readDos("FBB", "MAIL.IN");
    station.remove("FBB/" + station.find("FBB", "MAIL.IN"));
    const std::size_t at = mail.find("Reporte N\xA7 ");
    return at == std::string::npos ? std::string("<none>") : mail.substr(at + 11, 5);
  };
  struct Period {
    const char* first;
    const char* last;
    const char* title;
    const char* warning;  // the start of the one warning, or nothing
  };
  // The number is the month of the period and the suffix its year. From 12/26 to 01/27 the number
  // falls, yet there is no warning, because the two months follow each other. January a second
  // time is a repeat, and March after January leaves out February: both are handed over all the
  // same, each with one warning.
  const Period periods[] = {
      {"2026-11-01", "2026-11-30", "11/26", ""},
      {"2026-12-01", "2026-12-31", "12/26", ""},
      {"2027-01-01", "2027-01-31", "01/27", ""},
      {"2027-01-01", "2027-01-31", "01/27", "corvelan: warning: report \"01/27\" was handed over already, on "},
      {"2027-03-01", "2027-03-31", "03/27",
       "corvelan: warning: the last report handed over, \"01/27\" on "},
  };
  std::size_t lines = 0;
  for (const Period& p : periods) {
    batch(p.first, p.last);
    Station::Result r = station.run({}, "", {"--quiet"});
    // Each run copies the logs from SYSTEM\LOG, and the DEL in STATUS.BAT removes only the copies,
    // so four files are read every time, whatever the period.
    const std::string logReportLine = "corvelan-logreport: 4 log file(s) read, 0 damaged line(s) skipped\n";
    EXPECT_EQ(r.errors.rfind(logReportLine, 0), 0u) << r.errors;
    // What remains is what the run itself says, so an empty text means that it gave no warning.
    r.errors.erase(0, logReportLine.size());
    ASSERT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(title(), p.title);
    // p.title + 3 skips the number and the stroke: "11/26" leaves "26", which must now be the last
    // line of STATUS.2SA.
    EXPECT_EQ(station.readDos("FBB/STATS", "STATUS.2SA"), dosText("EA4ABC\n" + std::string(p.title + 3) + "\n"));
    if (*p.warning == '\0') {
      EXPECT_EQ(r.errors, "") << p.first;
    } else {
      EXPECT_EQ(r.errors.rfind(p.warning, 0), 0u) << r.errors;
      EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    }
    // Two more lines in the record for every hand-off: about to, and reached.
    const std::string record = station.read("FBB/STATS/.corvelan/handoffs");
    // Repeats add their two lines as well, and nothing is taken out of the record: 10 lines after
    // the five runs.
    lines += 2;
    EXPECT_EQ(static_cast<std::size_t>(std::count(record.begin(), record.end(), '\n')), lines);
  }
}

}  // namespace
}  // namespace corvelan
