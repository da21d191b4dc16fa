// --check on stations in memory: a good station has no problem, and each
// finding about what breaks a run is shown on both sides of its bound.
#include "diagnostics/check.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "base/sha256.h"
#include "diagnostics/startup.h"
#include "safeguards/handoffs.h"
#include "safeguards/stationstate.h"
#include "testsupport/memory_filesystem.h"

namespace corvelan {
namespace {

using testsupport::MemoryFileSystem;

// Serves as both user id and group id in TheBbsUserTakesWhatIsHandedOver, whose expected texts
// name "nobody" and "nogroup"; another number here would no longer fit them.
constexpr std::uint32_t kNobody = 65534;  // Debian's nobody and nogroup

// The fixture builds a complete, sound station in memory before each test. A test then spoils or
// adds one thing, runs the check and counts the findings of a level that hold a given text. Tests
// that loop over cases keep the same station through the loop, so a case has to overwrite or
// remove what the one before it wrote.
class CheckTest : public ::testing::Test {
 protected:
  // The station as --setup makes it; the BBS's data folder is /c/FBB/SYSTEM,
  // so that its log folder is C:\FBB\SYSTEM\LOG (the memory has no links).
  void SetUp() override {
    fs.write("/c/COMMAND.COM", "#!/bin/sh\n", true);
    fs.write("/usr/bin/corvelan-logreport", "#!/bin/sh\n", true);
    // The callsign stands on the command line as well as in fbb.conf, so a test may take the
    // fbb.conf away without also raising the finding about a missing callsign.
    batch("corvelan-logreport --callsign EA4BBS FBBLOG*.* > LOG.T");
    // Two partners and then the report suffix. Its "94" joins the "07" at the end of STATUS.BAT's
    // last line into the title 07/94 that the first test expects.
    fs.write("/c/FBB/STATS/STATUS.2SA", "EA4ABC\r\nEA1DEF\r\n94\r\n");
    // The folder is "log" in lower case here, while findings write it as C:\FBB\SYSTEM\LOG: names
    // on the DOS side match in any case.
    fs.write("/c/FBB/SYSTEM/log/fbblog26.50", "log\r\n");
    config("callsign = EA4BBS.MAD.ESP.EU\ndata = /c/FBB/SYSTEM\nimport = /c/FBB/mail.in\n");
    // The two partners are routed in different ways on purpose: EA4ABC by a block in forward.sys
    // itself, EA1DEF by a file that the "<" line includes. The include path is relative and is met
    // by /bbs/fwd/ea1def, beside forward.sys.
    fs.write("/bbs/forward.sys", "A EA4ABC\n  F EA4ABC\n--------\n< fwd/ea1def\n");
    fs.write("/bbs/fwd/ea1def", "A EA1DEF\n  P A\n  B EA1DEF\n  F EA1DEF\n--------\n");
    // Both partners have a numbered row, without which a report counts as never leaving the
    // station. Row 04 has a number and no callsign, so a good station also shows that an empty row
    // is no fault.
    fs.write("/bbs/bbs.sys", "# the BBSes forwarded to\n01 AMSAT\n02 EA4ABC\n03 EA1DEF\n04\n");
  }
  void batch(const std::string& logReportLine, const std::string& last = "REM Reporte 07") {
    fs.write("/c/FBB/STATS/STATUS.BAT", "@ECHO OFF\r\n" + logReportLine + "\r\nDEL FBBLOG??.*\r\n" + last + "\r\n");
  }
  void config(const std::string& text) { fs.write("/bbs/fbb.conf", text); }

  // Runs the check with a small fixed environment and the default StationJob, so no timer, cron
  // line or date is given. Tests that need another environment or job call checkStation
  // themselves.
  Findings check(const std::string& configPath = "/bbs/fbb.conf") {
    return checkStation(fs, {"CORVELAN_DRIVE_C=/c", "PATH=/usr/bin"}, "/c", configPath);
  }
  // The findings of that level whose text holds `part`.
  static std::size_t count(const Findings& findings, Level level, const std::string& part) {
    std::size_t n = 0;
    // The comparison yields 0 or 1, so a finding counts once however often it holds `part`. An
    // empty `part` is found in every text, which makes count(findings, level, "") the number of
    // all findings of that level.
    for (const Finding& f : findings) n += f.level == level && f.text.find(part) != std::string::npos;
    return n;
  }
  // Lists the findings in their order with the prefixes of the real output. The tests stream it
  // into their expectations, so that a failure shows the whole check and not just a wrong count.
  static std::string all(const Findings& findings) {
    std::string text;
    for (const Finding& f : findings) {
      text += (f.level == Level::ok ? "ok: " : f.level == Level::warning ? "warning: " : "problem: ") + f.text + "\n";
    }
    return text;
  }

  // A new one for each test, since gtest constructs the fixture anew. Within a test it keeps its
  // state from one check to the next.
  MemoryFileSystem fs;
};

TEST_F(CheckTest, AStationAsSetUpHasNoProblem) {
  const Findings findings = check();
  // The empty text matches all problems, so a new finding that a sound station wrongly gets fails
  // here even when no other test knows its words.
  EXPECT_EQ(count(findings, Level::problem, ""), 0u) << all(findings);
  EXPECT_EQ(count(findings, Level::warning, ""), 0u) << all(findings);
  // The doubled backslash makes the expected text hold the four characters \xA7 and not the byte
  // itself: the finding writes that byte of the title as an escape.
  EXPECT_EQ(count(findings, Level::ok, "the next run sends report \"07/94\" (title \"Reporte N\\xA7 07/94 de CORVELAN\")"),
            1u)
      << all(findings);
  // The user is told from who owns the BBS's data folder. Nothing sets an owner in SetUp, so this
  // expects root; TheBbsUserTakesWhatIsHandedOver changes the owner of that folder to get another
  // user.
  EXPECT_EQ(count(findings, Level::ok, "the BBS runs as root"), 1u) << all(findings);
}

// A mail.lck that no run of ours made stops every hand-off: the BBS never
// removes one without a mail.in under it.
TEST_F(CheckTest, ALockInTheBbsFolderThatNoRunMade) {
  // Made by station::lockContent and not typed out, so that this case follows the format should it
  // change. The content is what tells a lock of a run from a foreign one.
  const std::string ours = station::lockContent(station::LockOwner{1, 1, "b"});
  struct Case {
    const char* lock;  // mail.lck's content; nullptr: none
    std::size_t warned;
  };
  // An empty lock file is still a lock and is warned of, unlike no file at all; "1234" stands for
  // one that some other program wrote. Only content in the form of a run's own lock keeps the
  // check quiet.
  for (const Case& c : {Case{nullptr, 0}, Case{"", 1}, Case{"1234\n", 1}, Case{ours.c_str(), 0}}) {
    if (c.lock != nullptr) fs.write("/c/FBB/mail.lck", c.lock);
    const Findings findings = check();
    EXPECT_EQ(count(findings, Level::warning,
                    "the BBS's import lock /c/FBB/mail.lck is there and no run of corvelan made it: the BBS takes no "
                    "mail.in under it, and removes it only over one; every run's hand-off waits for it "
                    "(CORVELAN_HANDOFF_WAIT) and stops. When nothing is writing the BBS's import file, remove it: "
                    "rm -- '/c/FBB/mail.lck'"),
              c.warned)
        << (c.lock != nullptr ? c.lock : "none") << "\n" << all(findings);
    // Counts by the bare file name as well, so that neither a second warning about the lock nor
    // one in other words can slip in beside the expected one.
    EXPECT_EQ(count(findings, Level::warning, "mail.lck"), c.warned) << all(findings);
    // Without this the lock of one case would still lie there for the next. The call is also made
    // after the first case, which wrote none.
    fs.removeFile("/c/FBB/mail.lck");
  }
}

// A data folder given relative to where the BBS starts: said, and no link
// is advised that would lead nowhere.
TEST_F(CheckTest, ARelativeDataFolderGetsNoLinkAdvice) {
  config("callsign = EA4BBS.MAD.ESP.EU\ndata = FBB/SYSTEM\nimport = /c/FBB/mail.in\n");
  fs.removeFile("/c/FBB/SYSTEM/log/fbblog26.50");
  // The log file goes first, then the folder that held it. With the folder missing the check has a
  // reason to advise a link, and the test can show that it holds back.
  fs.removeDirectory("/c/FBB/SYSTEM/log");
  const Findings findings = check();
  EXPECT_EQ(count(findings, Level::problem, "/bbs/fbb.conf: \"data = FBB/SYSTEM\" is no absolute path, and the BBS "
                                            "takes it from the directory it is started in"),
            1u)
      << all(findings);
  EXPECT_EQ(count(findings, Level::problem, "C:\\FBB\\SYSTEM\\LOG is missing or no directory"), 1u) << all(findings);
  // The missing folder is still a problem, but its text must carry no link command: a link to the
  // relative FBB/SYSTEM/log would not lead to the BBS's logs. TheLogFolderHoldsTheBbsLogs shows
  // the same finding with the advice, for an absolute data path.
  EXPECT_EQ(count(findings, Level::problem, "ln -s"), 0u) << all(findings);
}

TEST_F(CheckTest, TheCallsignTheLogReportNeeds) {
  struct Case {
    std::string line;
    std::string conf;
    std::size_t problems;
  };
  // The callsign may come from the command line or from fbb.conf, and one of the two is enough.
  // The first case has neither and is the one problem. The last has neither too, but its line runs
  // no log report that would need one.
  const Case cases[] = {
      {"corvelan-logreport FBBLOG*.* > LOG.T", "data = /c/FBB/SYSTEM\nimport = /c/FBB/mail.in\n", 1},
      {"corvelan-logreport FBBLOG*.* > LOG.T", "callsign = EA4BBS\ndata = /c/FBB/SYSTEM\nimport = /c/FBB/mail.in\n", 0},
      {"corvelan-logreport -c EA4BBS FBBLOG*.* > LOG.T", "data = /c/FBB/SYSTEM\nimport = /c/FBB/mail.in\n", 0},
      {"COPY FBBLOG.REP LOG.T", "data = /c/FBB/SYSTEM\nimport = /c/FBB/mail.in\n", 0},  // no log report run
  };
  for (const Case& c : cases) {
    batch(c.line);
    config(c.conf);
    const Findings findings = check();
    EXPECT_EQ(count(findings, Level::problem, "has no \"callsign =\" line"), c.problems) << c.line << "\n" << all(findings);
  }
}

TEST_F(CheckTest, TheLogReportFoundWhereCronLooks) {
  struct Case {
    std::string directory;  // of corvelan-logreport on this PATH
    Level level;
    std::string part;
  };
  const Case cases[] = {
      {"/usr/bin", Level::ok, "STATUS.BAT line 2 runs corvelan-logreport: /usr/bin/corvelan-logreport"},
      {"/bin", Level::ok, "STATUS.BAT line 2 runs corvelan-logreport: /bin/corvelan-logreport"},
      {"/usr/local/bin", Level::warning, "cron's default PATH (/usr/bin:/bin) does not find it"},
  };
  // The copy from SetUp has to go first. While /usr/bin holds one, cron's default PATH would find
  // it, and the /usr/local/bin case could not get its warning.
  fs.removeFile("/usr/bin/corvelan-logreport");
  for (const Case& c : cases) {
    fs.write(c.directory + "/corvelan-logreport", "#!/bin/sh\n", true);
    // PATH is just the directory under test, so the program is found in each case. What differs is
    // whether cron would find it too: /usr/bin and /bin are in its default PATH, /usr/local/bin is
    // not, and that gives a warning although the run here works.
    const Findings findings =
        checkStation(fs, {"CORVELAN_DRIVE_C=/c", "PATH=" + c.directory}, "/c", "/bbs/fbb.conf");
    EXPECT_EQ(count(findings, c.level, c.part), 1u) << c.directory << "\n" << all(findings);
    // Removed again so that the /usr/local/bin case is not met by the copy left in /usr/bin or
    // /bin.
    fs.removeFile(c.directory + "/corvelan-logreport");
  }
}

// %COMSPEC% stands for the interpreter as the run's interpreter names it
// (C:\COMMAND.COM without a COMSPEC); a line that expands anything else
// depends on the run's environment and is not looked up.
TEST_F(CheckTest, ComspecInStatusBatIsTheInterpreter) {
  struct Case {
    std::string line;
    std::vector<std::string> environment;
    Level level;
    std::string part;  // of the one finding about line 2; empty: none
  };
  // The name is matched in any case, and a COMSPEC in the environment takes the place of
  // C:\COMMAND.COM even when it leads to no file, which is then the problem. The level in the
  // %TOOLS% case is not used, as its text is empty.
  const Case cases[] = {
      {"%COMSPEC% /C CH.BAT", {}, Level::ok, "STATUS.BAT line 2 runs C:\\COMMAND.COM: /c/COMMAND.COM"},
      {"%comspec% /c CH.BAT", {}, Level::ok, "STATUS.BAT line 2 runs C:\\COMMAND.COM: /c/COMMAND.COM"},
      {"%COMSPEC% /C CH.BAT", {"COMSPEC=C:\\DOS\\X.COM"}, Level::problem,
       "STATUS.BAT line 2 runs C:\\DOS\\X.COM, which the interpreter does not find"},
      {"%TOOLS%\\X.EXE", {}, Level::ok, ""},
  };
  for (const Case& c : cases) {
    batch(c.line);
    std::vector<std::string> environment = {"CORVELAN_DRIVE_C=/c", "PATH=/usr/bin"};
    // Added behind the usual variables, so that the drive mapping and PATH stay the same and
    // COMSPEC is the only difference between the cases.
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    const Findings findings = checkStation(fs, environment, "/c", "/bbs/fbb.conf");
    EXPECT_EQ(count(findings, Level::ok, "STATUS.BAT line 2 runs") + count(findings, Level::problem, "STATUS.BAT line 2 runs") +
                  count(findings, Level::warning, "STATUS.BAT line 2 runs"),
              c.part.empty() ? 0u : 1u)
        << c.line << "\n" << all(findings);
    if (!c.part.empty()) {
      EXPECT_EQ(count(findings, c.level, c.part), 1u) << c.line << "\n" << all(findings);
    }
  }
}

TEST_F(CheckTest, TheBbsConfigurationAtTheSystemsPlace) {
  const std::string system(kSystemBbsConfig);
  // These three calls fix the order of choice: the option wins over $FBBCONF, and $FBBCONF over
  // the system's own place. None of the files named has to exist, since only the path is decided
  // here.
  EXPECT_EQ(bbsConfigPath("", {"PATH=/bin"}), system);
  EXPECT_EQ(bbsConfigPath("", {"FBBCONF=/x/fbb.conf"}), "/x/fbb.conf");
  EXPECT_EQ(bbsConfigPath("/y.conf", {"FBBCONF=/x/fbb.conf"}), "/y.conf");

  // None there: nothing to check while STATUS.BAT names the callsign; a
  // problem when corvelan-logreport would look for it there.
  Findings findings = check(system);
  EXPECT_EQ(count(findings, Level::ok, "and none at " + system), 1u) << all(findings);
  // Takes the callsign off the command line. The log report would now look for it in the system's
  // fbb.conf, so the same missing file turns from an ok finding into a problem.
  batch("corvelan-logreport FBBLOG*.* > LOG.T");
  findings = check(system);
  EXPECT_EQ(count(findings, Level::problem, system + " cannot be read"), 1u) << all(findings);

  // The file now exists, but its import path is not the host path of C:\FBB\MAIL.IN. The BBS would
  // watch /var/ax25/fbb/mail/mail.in while a run hands over at /c/FBB/mail.in, so the check gives
  // the line to set.
  fs.write(system, "callsign = EA4BBS\ndata = /c/FBB/SYSTEM\nimport = /var/ax25/fbb/mail/mail.in\n");
  findings = check(system);
  EXPECT_EQ(count(findings, Level::ok, "the BBS's configuration is " + system), 1u) << all(findings);
  EXPECT_EQ(count(findings, Level::problem, "set the line  import = /c/FBB/mail.in  and restart the BBS"), 1u)
      << all(findings);
}

TEST_F(CheckTest, TheLogFolderHoldsTheBbsLogs) {
  struct Case {
    std::vector<std::string> entries;  // below the log folder; a trailing "/" is a directory
    Level level;
    std::string part;
  };
  // One log file is enough for ok, even with a folder "log" beside it, as the last case shows.
  // Folders are taken as the sign of a wrongly linked data folder when no log is there. A file
  // that is no log gives a warning, and an empty folder a problem.
  const Case cases[] = {
      {{"fbblog26.50"}, Level::ok, "holds 1 log file(s)"},
      {{"notes.txt"}, Level::warning, "holds 1 file(s) but no FBBLOG* log"},
      {{}, Level::problem, "holds no file"},
      // The whole data folder linked by mistake.
      {{"dirmes.sys", "log/", "mail/"}, Level::problem,
       "holds no BBS log but the folders log, mail: it is the BBS's data folder"},
      {{"fbblog26.50", "log/"}, Level::ok, "holds 1 log file(s)"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem& f = fs;
    // Clears every name that a case may create, whether or not the case before made it. A case
    // with a new entry name needs that name in these lists too, or it stays behind and changes the
    // counts of the cases after it.
    for (const char* e : {"fbblog26.50", "notes.txt", "dirmes.sys"}) f.removeFile("/c/FBB/SYSTEM/log/" + std::string(e));
    for (const char* d : {"log", "mail"}) f.removeDirectory("/c/FBB/SYSTEM/log/" + std::string(d));
    f.makeDirectory("/c/FBB/SYSTEM/log");
    for (const std::string& e : c.entries) {
      // The closing "/" is how a case marks a directory; everything else becomes a small file.
      if (e.back() == '/') {
        f.makeDirectory("/c/FBB/SYSTEM/log/" + e);
      } else {
        f.write("/c/FBB/SYSTEM/log/" + e, "x");
      }
    }
    const Findings findings = check();
    EXPECT_EQ(count(findings, c.level, c.part), 1u) << c.part << "\n" << all(findings);
  }
  // The fix names the station's own paths.
  fs.removeDirectory("/c/FBB/SYSTEM/log/log");
  fs.removeFile("/c/FBB/SYSTEM/log/fbblog26.50");
  fs.removeDirectory("/c/FBB/SYSTEM/log");
  // The data folder now lies outside drive C. The advised link therefore leads from the station's
  // /c/FBB/SYSTEM/log to /var/lib/ax25/fbb/log, the "log" below the path that fbb.conf gives.
  config("callsign = EA4BBS\ndata = /var/lib/ax25/fbb\nimport = /c/FBB/mail.in\n");
  const Findings findings = check();
  EXPECT_EQ(count(findings, Level::problem,
                  "C:\\FBB\\SYSTEM\\LOG is missing or no directory: the run copies the BBS's logs from there; "
                  "mkdir -p '/c/FBB/SYSTEM' && ln -sfn '/var/lib/ax25/fbb/log' '/c/FBB/SYSTEM/log'"),
            1u)
      << all(findings);
}

TEST_F(CheckTest, ALastLineOfFourCharactersIsTheSuffix) {
  struct Case {
    std::string last;
    std::size_t suffixWarnings;  // "is the report suffix"
    std::size_t noSuffix;        // "has 5 or more characters"
  };
  // The length decides, and at four characters the kind as well. "94" and "F6A" are short enough
  // to be a suffix without a word, and "2026" is four digits. "F6AB" has four too but could be a
  // partner's callsign, so the check warns that it is taken as the suffix. "EA4AB" has five and is
  // taken as no suffix, which is warned of in its own words.
  const Case cases[] = {
      {"94", 0, 0}, {"F6A", 0, 0}, {"2026", 0, 0}, {"F6AB", 1, 0}, {"EA4AB", 0, 1}, {"#", 0, 0},
  };
  for (const Case& c : cases) {
    // Rewrites the whole file with one partner above the line under test, so that line is the last
    // one and nothing of the case before remains.
    fs.write("/c/FBB/STATS/STATUS.2SA", "EA4ABC\r\n" + c.last + "\r\n");
    const Findings findings = check();
    EXPECT_EQ(count(findings, Level::warning, "so it is the report suffix"), c.suffixWarnings) << c.last;
    EXPECT_EQ(count(findings, Level::warning, "has 5 or more characters"), c.noSuffix) << c.last;
  }
}

TEST_F(CheckTest, LeftoversAndAMailInTheBbsHasNotTaken) {
  // Run before anything is added, to show that the warning comes from the leftovers written below
  // and not from the station as set up.
  EXPECT_EQ(count(check(), Level::warning, "left by an earlier run"), 0u);
  // A message file and an import file lie in the working folder C:\FBB\STATS, and another mail.in
  // in C:\FBB, where the BBS takes it. The first two are told in one warning as leftovers, the
  // last in one of its own.
  fs.write("/c/FBB/STATS/EA4ABC.PMI", "SP EA4ABC\r\n");
  fs.write("/c/FBB/STATS/MAIL.IN", "SP EA4ABC\r\n");
  fs.write("/c/FBB/mail.in", "SP EA4ABC\r\n");
  const Findings findings = check();
  EXPECT_EQ(count(findings, Level::warning, "C:\\FBB\\STATS holds EA4ABC.PMI, MAIL.IN, left by an earlier run"),
            1u)
      << all(findings);
  EXPECT_EQ(count(findings, Level::warning, "C:\\FBB\\MAIL.IN (/c/FBB/mail.in) is there: the BBS has not taken it"), 1u)
      << all(findings);
  // One that is no file: every hand-off stops on it.
  fs.removeFile("/c/FBB/mail.in");
  // Takes the place of the file under the same name. A file there waits for the BBS and is a
  // warning; a directory can never be imported, so it has to become a problem.
  fs.makeDirectory("/c/FBB/mail.in");
  const Findings folder = check();
  EXPECT_EQ(count(folder, Level::problem,
                  "C:\\FBB\\MAIL.IN (/c/FBB/mail.in) is a directory, which the BBS cannot import; remove it: rmdir -- "
                  "'/c/FBB/mail.in'; until then every run's hand-off stops on it"),
            1u)
      << all(folder);
  // The directory must not be told a second time as a mail.in the BBS has not taken yet.
  EXPECT_EQ(count(folder, Level::warning, "C:\\FBB\\MAIL.IN"), 0u) << all(folder);
}

// A hand-off a stopped run left open (the record's last line "about to"):
// --check tells how the next run will decide it, from its witness, C:\FBB's
// mail.in and a lock of ours.
TEST_F(CheckTest, AHandOffLeftOpenIsToldAsTheNextRunWillDecideIt) {
  const std::string report = "SP EA4ABC\r\nReporte\r\n/EX\r\n";
  HandOff h;
  h.when = "2026-12-01T00:30:05+0100";
  h.title = "11/26";
  h.period = "01/11-30/11";
  // The record carries the length and the digest of `report`. The second case puts the same text
  // at C:\FBB, so that the mail.in there can be known as this hand-off's own and not some other.
  h.bytes = static_cast<std::int64_t>(report.size());
  h.state = HandOffState::aboutTo;
  h.digest = sha256Hex(report);
  h.witness = "/c/FBB/.corvelan-handoff.Ab12Cd";
  struct Case {
    bool witness;
    const char* mail;  // C:\FBB's mail.in; nullptr: none
    bool lock;
    const char* told;
  };
  // The witness is asked first: while it exists, nothing was placed. When it is gone, a mail.in of
  // the same content shows the copy arrived. With no mail.in, the lock decides: the BBS removes it
  // only over a mail.in, so a lock that is gone means the report was taken, and one still there
  // leaves the outcome open.
  const Case cases[] = {
      {true, nullptr, true, "is still there, so the copy was not placed: it is recorded as not reached"},
      {false, "report", true, "C:\\FBB holds its mail.in, so it is recorded as reached"},
      {false, nullptr, false, "its witness is gone and so is the lock, so it is recorded as reached"},
      {false, nullptr, true, "cannot be told"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    MemoryFileSystem fresh;
    // Swaps in an empty file system and sets the station up again by hand, as gtest calls SetUp
    // once per test and not once per case. The old files go with `fresh` at the end of the round,
    // so no witness, mail.in or lock carries over.
    std::swap(fs, fresh);
    SetUp();
    fs.write("/c/FBB/STATS/.corvelan/handoffs", handOffLine(h));
    if (c.witness) fs.write(h.witness, "");
    if (c.mail != nullptr) fs.write("/c/FBB/mail.in", report);
    // Typed out here, so it must keep the form by which a run's own lock is known. With foreign
    // content the station would get the warning of ALockInTheBbsFolderThatNoRunMade.
    if (c.lock) fs.write("/c/FBB/mail.lck", "corvelan run pid=1 start=1 boot=an-earlier-boot\n");
    const Findings findings = check();
    EXPECT_EQ(count(findings, Level::warning, "the hand-off of report 11/26 (01/11-30/11) that a run began at " +
                                                  h.when + " was stopped before its outcome was recorded"),
              1u)
        << all(findings);
    EXPECT_EQ(count(findings, Level::warning, c.told), 1u) << all(findings);
  }
}

TEST_F(CheckTest, TheBbsUserTakesWhatIsHandedOver) {
  // The BBS as nobody: C:\FBB must let it pass, make its lock, delete
  // mail.in there, and read mail.in (readable by C:\FBB's owner and group).
  fs.setOwner("/c/FBB/SYSTEM", kNobody, kNobody, 0755);
  struct Case {
    std::uint32_t rootMode, owner, group, mode;
    Level level;
    std::string part;
  };
  // The modes are octal. Under 0755 root:root nobody may not write in the folder; 02775 with its
  // group lets it, 02755 does not. 0777 lets anyone write, yet mail.in is readable by the folder's
  // owner and group alone, so the BBS could still not read it. For /c the bound lies between 0750
  // and 0751: passing through needs just the execute bit for others.
  const Case cases[] = {
      {0755, 0, 0, 0755, Level::problem, "who may not make its lock and delete mail.in in C:\\FBB (/c/FBB): it never "
                                         "takes the report; chgrp nogroup '/c/FBB' && chmod 2775 '/c/FBB'"},
      {0755, 0, kNobody, 02775, Level::ok, "the BBS runs as nobody and can take C:\\FBB\\MAIL.IN"},
      {0755, 0, kNobody, 02755, Level::problem, "who may not make its lock"},
      {0755, 0, 0, 0777, Level::problem, "who is neither the owner of C:\\FBB (/c/FBB) nor in its group"},
      {0755, kNobody, 0, 0755, Level::ok, "the BBS runs as nobody and can take"},
      {0750, 0, kNobody, 02775, Level::problem, "who may not pass /c: it never takes the report; chmod o+x '/c'"},
      {0751, 0, kNobody, 02775, Level::ok, "the BBS runs as nobody and can take"},
  };
  for (const Case& c : cases) {
    // Both owners and modes are set anew in each round, so the order of the cases does not matter.
    fs.setOwner("/c", 0, 0, c.rootMode);
    fs.setOwner("/c/FBB", c.owner, c.group, c.mode);
    const Findings findings = check();
    EXPECT_EQ(count(findings, c.level, c.part), 1u) << c.part << "\n" << all(findings);
  }
}

TEST_F(CheckTest, TheNextTitleAgainstTheRecordOfHandOffs) {
  // The period stands on the line, and --report-number makes the log report number the title from
  // it. November 2026 gives 11/26, whatever the last line (07) and the suffix (94) say, so the
  // test does not depend on today's date.
  batch("corvelan-logreport -c EA4BBS -f 2026-11-01 -l 2026-11-30 --report-number STATUS.BAT --report-suffix "
        "STATUS.2SA FBBLOG*.* > LOG.T");
  Findings findings = check();
  EXPECT_EQ(count(findings, Level::ok, "the next run sends report \"11/26\" (title \"Reporte N\\xA7 11/26 de CORVELAN\") "
                                       "for 01/11 to 30/11, numbered from that period by corvelan-logreport"),
            1u)
      << all(findings);
  struct Case {
    std::string when, title, period;
    std::size_t same, skipped;
    std::string sameText;  // how the same title is told
  };
  // The next report covers 01/11 to 30/11. A hand-off that ended on 31/10 joins it without a gap;
  // one that ended on 30/09 leaves October out. The period names no year: the one handed over on
  // 2026-01-01 ended on 31/12 of 2025, so the gap runs from January to October.
  const Case cases[] = {
      {"2026-11-01T00:30:00+0100", "10/26", "01/10-31/10", 0, 0, ""},  // the month before: as it should be
      // This one already: the same days, no new number to write.
      {"2026-12-01T00:30:00+0100", "11/26", "01/11-30/11", 1, 0, "of the same title for the same days, 01/11-30/11"},
      // The title of other days: the number was not changed.
      {"2026-11-01T00:30:00+0100", "11/26", "01/10-31/10", 1, 0,
       "of the same title; a new report needs the next number at the end of STATUS.BAT's last line"},
      {"2026-10-01T00:30:00+0200", "09/26", "01/09-30/09", 0, 1, ""},  // October missed
      {"2026-01-01T00:30:00+0100", "12/25", "01/12-31/12", 0, 1, ""},  // the year before's end, ten months missed
  };
  for (const Case& c : cases) {
    HandOff h;
    h.when = c.when;
    h.title = c.title;
    h.period = c.period;
    // Replaces the whole record, so each case is judged against a single earlier hand-off.
    fs.write("/c/FBB/STATS/.corvelan/handoffs", handOffLine(h));
    findings = check();
    EXPECT_EQ(count(findings, Level::warning, "report \"11/26\" was handed over already, on " + c.when), c.same)
        << c.period << "\n" << all(findings);
    if (c.same != 0) {
      EXPECT_EQ(count(findings, Level::warning, c.sameText), 1u) << c.period << "\n" << all(findings);
    }
    EXPECT_EQ(count(findings, Level::warning, "are in no report"), c.skipped) << c.period << "\n" << all(findings);
  }
  // Uses the findings of the last round, so the case with the year's end has to stay last. The day
  // after 2025-12-31 and the day before 2026-11-01 give the bounds named here.
  EXPECT_EQ(count(findings, Level::warning, "the days 01/01 to 31/10 are in no report (a run the timer missed?); their "
                                            "report is made by corvelan-logreport --first 2026-01-01 --last 2026-10-31"),
            1u)
      << all(findings);
}

// Each partner's report leaves the station only when forward.sys routes a
// private message to it (an F line) to a block whose BBS has a numbered
// row in bbs.sys, and that is not the station's own.
TEST_F(CheckTest, EveryPartnersReportLeavesTheStation) {
  std::string taken;
  // Fills the rows 01 to 80 with callsigns that are no partner's, the numbers below 10 with a
  // leading zero. With those taken there is no number left to suggest, and the advice has to write
  // NN.
  for (int n = 1; n <= 80; ++n) taken += (n < 10 ? "0" : "") + std::to_string(n) + " X" + std::to_string(n) + "\n";
  struct Case {
    std::string name;
    std::string forward;  // forward.sys; "-": none
    std::string rows;     // bbs.sys; "-": none
    std::vector<std::string> problems;
  };
  const std::string both = "A EA4ABC\nF EA4ABC\n--\nA EA1DEF\nF EA1DEF\n--\n";
  // When several partners lack a row, the advice gives each a different one: empty rows first, in
  // file order, then the lowest free number. With "01 AMSAT" and an empty "03", EA4ABC gets 03 and
  // EA1DEF the new row 02. In the relay case EA1DEF needs no row, since both partners go through
  // EA4ABC's block; there names match in any case and a row with "-1" counts for the callsign.
  const Case cases[] = {
      {"each routed to its own row", both, "01 EA4ABC\n02 EA1DEF\n", {}},
      {"one relayed by the other, a wildcard", "A EA4ABC\n  F EA4*\n  F ea1?ef\n--\n", "7 ea4abc-1\n", {}},
      {"a row missing",
       both,
       "# rows\n01 EA4ABC\n02\n",
       {"STATUS.2SA line 2: partner \"EA1DEF\": its report never leaves the station: forward.sys routes it to EA1DEF "
        "(/bbs/forward.sys line 4 \"A EA1DEF\"), which has no numbered row in /bbs/bbs.sys, so the BBS imports it, "
        "queues it for nobody and mails its sysop \"*** PING-PONG *** Duplicate reverse forward\"; write EA1DEF on "
        "its empty row 02 (/bbs/bbs.sys line 3):  02 EA1DEF  (remove no line), and restart the BBS"}},
      // The BBS's own bbs.sys: every row 01 to 80 written, the free ones
      // empty; each partner gets an empty row of its own, none a new line.
      {"empty rows of every number", both, "# Do not remove any line\n01 AMSAT \r\n02 \r\n3\r\n04 \r\n",
       {"write EA4ABC on its empty row 02 (/bbs/bbs.sys line 3):  02 EA4ABC  (remove no line), and restart the BBS",
        "write EA1DEF on its empty row 3 (/bbs/bbs.sys line 4):  3 EA1DEF  (remove no line), and restart the BBS"}},
      {"one empty row, then a new number", both, "01 AMSAT\n03 \n",
       {"write EA4ABC on its empty row 03 (/bbs/bbs.sys line 2):  03 EA4ABC  (remove no line)",
        "add the line  02 EA1DEF  to /bbs/bbs.sys (a new row: no line has its number), and restart the BBS"}},
      {"no bbs.sys", both, "-",
       {"STATUS.2SA line 1: partner \"EA4ABC\": its report never leaves the station: forward.sys routes it to EA4ABC "
        "(/bbs/forward.sys line 1 \"A EA4ABC\"), which has no numbered row in /bbs/bbs.sys (cannot be read: No such "
        "file or directory), so the BBS imports it",
        "add the line  02 EA1DEF  to /bbs/bbs.sys (a new row: no line has its number)"}},
      {"every row taken", both, taken + "02 EA4ABC\n",
       {"add the line  NN EA1DEF  to /bbs/bbs.sys (in a row of its own, NN a number no row has), and restart"}},
      {"no F line", "A EA4ABC\nF EA4ABC\n--\nA EA1DEF\nB EA1DEF\n--\n", "01 EA4ABC\n02 EA1DEF\n",
       {"STATUS.2SA line 2: partner \"EA1DEF\": its report never leaves the station: no F line of /bbs/forward.sys or "
        "its include files routes a private message to EA1DEF; add  F EA1DEF  to its block (A EA1DEF)"}},
      {"no block at all", "A EA4ABC\nF EA4ABC\n--\n", "01 EA4ABC\n",
       {"STATUS.2SA line 2: partner \"EA1DEF\": its report never leaves the station: no F line of /bbs/forward.sys or "
        "its include files routes a private message to EA1DEF; it has no block there: add one (A EA1DEF, its P line, "
        "F EA1DEF, as the other partners' blocks) and a numbered row for EA1DEF in /bbs/bbs.sys, then restart the BBS"}},
      {"the first block that routes it decides", "A EA4BBS\nF EA1DEF\n--\n" + both, "01 EA4ABC\n02 EA1DEF\n03 EA4BBS\n",
       {"partner \"EA1DEF\": its report never leaves the station: forward.sys routes it to the block of the station's "
        "own callsign EA4BBS (/bbs/forward.sys line 1 \"A EA4BBS\")"}},
      {"a block into a file", "A AMSAT\nP @\nF EA1DEF\n--\n" + both, "01 EA4ABC\n02 EA1DEF\n03 AMSAT\n",
       {"forward.sys routes it to a block that forwards into a file (/bbs/forward.sys line 1 \"A AMSAT\", P @)"}},
      {"no forward.sys", "-", "01 EA4ABC\n",
       {"/bbs/forward.sys (forward.sys of /bbs/fbb.conf) cannot be read: the BBS routes no private message to any "
        "partner, and no report leaves the station"}},
  };
  for (const Case& c : cases) {
    // Every round writes or removes both files, so a file missing in one case is back in the next.
    if (c.forward == "-") {
      fs.removeFile("/bbs/forward.sys");
    } else {
      fs.write("/bbs/forward.sys", c.forward);
    }
    if (c.rows == "-") {
      fs.removeFile("/bbs/bbs.sys");
    } else {
      fs.write("/bbs/bbs.sys", c.rows);
    }
    const Findings findings = check();
    // The number of all problems has to fit as well, so a case fails on an extra finding too.
    // Without forward.sys there is one problem for the whole station and not one per partner.
    EXPECT_EQ(count(findings, Level::problem, ""), c.problems.size()) << c.name << "\n" << all(findings);
    for (const std::string& problem : c.problems) {
      EXPECT_EQ(count(findings, Level::problem, problem), 1u) << c.name << "\n" << problem << "\n" << all(findings);
    }
    // The summary stands for all partners at once and must vanish as soon as one of them has a
    // problem. It counts 2, because the last line of STATUS.2SA, 94, is the suffix and no partner.
    EXPECT_EQ(count(findings, Level::ok, "the 2 partner(s) of STATUS.2SA are routed by /bbs/forward.sys to a BBS with "
                                         "a row in /bbs/bbs.sys: their reports leave the station"),
              c.problems.empty() ? 1u : 0u)
        << c.name << "\n" << all(findings);
  }
}

// xfbbd stops at its start with a data folder path longer than 45
// characters; a closing "/" does not count.
TEST_F(CheckTest, ADataFolderPathTheBbsCannotStartWith) {
  struct Case {
    std::size_t length;  // of the path without a closing /
    bool slash;
    bool warned;
  };
  for (const Case& c : {Case{45, false, false}, Case{46, false, true}, Case{45, true, false}, Case{46, true, true}}) {
    // "/c/FBB/SYSTEM/" has 14 characters, so the rest is filled up with "d": 31 of them for a path
    // of 45, 32 for one of 46.
    const std::string path = "/c/FBB/SYSTEM/" + std::string(c.length - 14, 'd');
    const std::string data = path + (c.slash ? "/" : "");
    config("callsign = EA4BBS\ndata = " + data + "\nimport = /c/FBB/mail.in\n");
    const Findings findings = check();
    // The warning quotes the value as written, with its closing "/", but counts the path without
    // it: 46 characters with or without the slash.
    EXPECT_EQ(count(findings, Level::warning, "\"data = " + data + "\" names a folder path of 46 characters: xfbbd "
                                              "7.0.11 stops at its start with \"*** buffer overflow detected ***\" "
                                              "when that path (without a closing /) is longer than 45; give the data "
                                              "folder a shorter path"),
              c.warned ? 1u : 0u)
        << c.length << c.slash << all(findings);
  }
}

// Between two runs: the title of the run at the timer's next elapse (from
// the renumbering, not STATUS.BAT as it stands), and what a run started now
// does with the report handed over last, by how the station's job runs.
TEST_F(CheckTest, BetweenRunsTheNextTitleAndWhatARunNowSends) {
  // No dates on this line, so the period follows from the day of the run: the month before it.
  // That lets the cases tell a run today from one at the timer's next elapse.
  batch("corvelan-logreport -c EA4BBS --report-number STATUS.BAT --report-suffix STATUS.2SA FBBLOG*.* > LOG.T");
  const std::string when = "2026-12-01T00:30:05+0100";
  HandOff h;
  h.when = when;
  h.title = "11/26";
  h.period = "01/11-30/11";
  h.year = "2026";
  // The line is made before the state is changed below, so the two records differ in nothing but
  // the state.
  const std::string reached = handOffLine(h);
  h.state = HandOffState::undecided;
  const std::string undecided = handOffLine(h);
  const std::string record = "/c/FBB/STATS/.corvelan/handoffs";
  // A run on 2027-01-01 reports December, 12/26, while a run on the 26 December used as today
  // reports November, 11/26. November is what the record already holds.
  const std::string elapse = "Fri 2027-01-01 00:30:00 CET";
  const std::string once = "30 0 1 * * cd /c && CORVELAN_DRIVE_C=/c corvelan --once >>log 2>&1";
  const std::string plain = "30 0 1 * * cd /c && CORVELAN_DRIVE_C=/c /usr/bin/corvelan >>log 2>&1";
  const std::string sendsNothing = "a run now sends nothing: \"11/26\" for 01/11-30/11 2026 ";
  // Without a timer the next title is itself the one already handed over, so this warning speaks
  // of the next run. With a timer the next title is December's and is fine; the second text then
  // warns only of a run started now.
  const std::string sameDays = "report \"11/26\" was handed over already, on " + when + " (" + record +
                               "): its partners get a second report of the same title for the same days, 01/11-30/11";
  const std::string sentAgain = "report \"11/26\" was handed over already, on " + when + " (" + record +
                                "): a run started now sends it again";
  struct Case {
    const char* what;
    bool timer, serviceOnce;
    std::vector<std::string> cron;
    std::string record;
    std::string next;  // the ok line's start
    std::string okPart, warningPart;  // empty: none of that level beyond the next title
  };
  const std::string nextNow = "the next run sends report \"11/26\" (title \"Reporte N\\xA7 11/26 de CORVELAN\") for "
                              "01/11 to 30/11, numbered from that period by corvelan-logreport";
  const std::string nextAtTimer = "the next run, at corvelan.timer's next elapse (" + elapse + "), sends report \"12/26\" "
                                  "(title \"Reporte N\\xA7 12/26 de CORVELAN\") for 01/12 to 31/12, numbered from that "
                                  "period by corvelan-logreport";
  const Case cases[] = {
      {"no job found: the warning stays", false, false, {}, reached, nextNow, "", sameDays},
      {"a cron line with --once", false, false, {once}, reached, nextNow,
       sendsNothing + "is handed over already, on " + when + " (line 1 of " + record +
           "), and the station's job runs corvelan --once",
       ""},
      {"a plain cron line", false, false, {plain}, reached, nextNow, "", sameDays},
      {"undecided counts as sent", false, false, {once}, undecided, nextNow,
       sendsNothing + "counts as handed over (its hand-off on " + when + " could not be decided, line 1 of " + record +
           ")",
       ""},
      {"nothing handed over yet", false, false, {once}, "", nextNow, "", ""},
      {"a line that does not read is passed over", false, false, {once}, "cut short\n" + reached, nextNow,
       sendsNothing + "is handed over already, on " + when + " (line 2 of",
       "1 line(s) of " + record + " do not read as hand-offs"},
      {"the shipped service", true, true, {}, reached, nextAtTimer, sendsNothing + "is handed over already", ""},
      {"a service without --once", true, false, {}, reached, nextAtTimer, "", sentAgain},
      {"the service, and a plain cron line beside it", true, true, {plain}, reached, nextAtTimer, "", sentAgain},
  };
  for (const Case& c : cases) {
    // Removed first, because an empty `record` means that no file is there, which is not the same
    // as an empty file.
    fs.removeFile(record);
    if (!c.record.empty()) fs.write(record, c.record);
    StationJob job;
    // A fixed day, so that the expected titles do not depend on when the test runs.
    job.today = logreport::Date{2026, 12, 26};
    // The elapse is told in the finding as text, while its day decides the period. Both come from
    // the same string and are set together; without a timer neither is.
    if (c.timer) {
      job.timerNextElapse = elapse;
      job.timerNextDay = dayOfSystemdTime(elapse);
    }
    job.serviceRunsOnce = c.serviceOnce;
    job.cronLines = c.cron;
    const Findings findings = checkStation(fs, {"CORVELAN_DRIVE_C=/c", "PATH=/usr/bin"}, "/c", "/bbs/fbb.conf", job);
    EXPECT_EQ(count(findings, Level::ok, c.next), 1u) << c.what << "\n" << all(findings);
    if (!c.okPart.empty()) {
      EXPECT_EQ(count(findings, Level::ok, c.okPart), 1u) << c.what << "\n" << all(findings);
    }
    EXPECT_EQ(count(findings, Level::ok, "a run now sends nothing"), c.okPart.empty() ? 0u : 1u) << c.what;
    if (!c.warningPart.empty()) {
      EXPECT_EQ(count(findings, Level::warning, c.warningPart), 1u) << c.what << "\n" << all(findings);
    }
    // Counts all warnings, so a case that expects none also fails on one with unexpected words.
    EXPECT_EQ(count(findings, Level::warning, ""), c.warningPart.empty() ? 0u : 1u) << c.what << "\n" << all(findings);
  }
  // A record that is no regular file: a run with --once would stop.
  fs.removeFile(record);
  // A directory under the record's name cannot be read as a record. How bad that is depends on the
  // job: a run with --once needs the record before it may hand over, so it is a problem; a plain
  // run hands over all the same and just cannot note it, a warning.
  fs.makeDirectory(record);
  StationJob job;
  job.today = logreport::Date{2026, 12, 26};
  job.cronLines = {once};
  const std::string problem = "the record of hand-offs " + record + " is a directory, not a regular file";
  Findings findings = checkStation(fs, {"CORVELAN_DRIVE_C=/c", "PATH=/usr/bin"}, "/c", "/bbs/fbb.conf", job);
  EXPECT_EQ(count(findings, Level::problem, problem + ": a run with --once stops before its hand-off, handing nothing "
                                                      "over"),
            1u)
      << all(findings);
  job.cronLines = {plain};
  findings = checkStation(fs, {"CORVELAN_DRIVE_C=/c", "PATH=/usr/bin"}, "/c", "/bbs/fbb.conf", job);
  EXPECT_EQ(count(findings, Level::warning, problem + ": a run cannot add its hand-off to it"), 1u) << all(findings);
}

// --check tells kept reports as a run does: the newest five, each with its
// advice, and the rest counted in one line.
TEST_F(CheckTest, KeptReportsAreToldAsARunTellsThem) {
  // Used again below for the digests. A kept report is matched to its hand-off by content, so both
  // places have to make the same bytes.
  const auto mail = [](int i) { return "SP EA4ABC\r\nReporte " + std::to_string(i) + "\r\n"; };
  // The folder names begin with the date, so they give the age. Of the days 1 to 7 the newest five
  // are 3 to 7; days 1 and 2 are left for the summary line, and the counts below ask on both sides
  // of that bound.
  for (int i = 1; i <= 7; ++i) {
    fs.write("/c/FBB/STATS/.corvelan/kept/2026-12-0" + std::to_string(i) + "-003005/MAIL.IN", mail(i));
  }
  Findings findings = check();
  EXPECT_EQ(count(findings, Level::warning, "a report kept from an earlier run is in"), 5u) << all(findings);
  EXPECT_EQ(count(findings, Level::warning, "kept/2026-12-03-003005:"), 1u) << all(findings);
  EXPECT_EQ(count(findings, Level::warning, "kept/2026-12-02-003005:"), 0u) << all(findings);
  EXPECT_EQ(count(findings, Level::warning, "2 older report(s) kept from earlier runs in /c/FBB/STATS/.corvelan/kept; "
                                            "2 of them not handed over, which corvelan --history lists"),
            1u)
      << all(findings);
  // The two older ones reached the BBS: nothing of them is to be sent.
  std::string record;
  // Records a hand-off for just the two reports in the summary line, with the digest of their
  // text. The line stays but changes its end: they are still kept, yet none is left to be sent.
  for (int i = 1; i <= 2; ++i) {
    HandOff h;
    h.when = "2026-12-0" + std::to_string(i) + "T00:30:05+0100";
    h.title = "Reporte " + std::to_string(i);
    h.period = "01/11-30/11";
    h.digest = sha256Hex(mail(i));
    record += handOffLine(h);
  }
  fs.write("/c/FBB/STATS/.corvelan/handoffs", record);
  findings = check();
  EXPECT_EQ(count(findings, Level::warning, "2 older report(s) kept from earlier runs in /c/FBB/STATS/.corvelan/kept, "
                                            "none of them to be sent (each reached the BBS, or another report did)"),
            1u)
      << all(findings);
  // Whole message files, told with their count against today's STATUS.2SA.
  fs.write("/c/FBB/STATS/.corvelan/kept/2026-12-09-003005/EA4ABC.PMI", "SP EA4ABC\r\nReporte 9\r\n/EX\r\n");
  findings = check();
  EXPECT_EQ(count(findings, Level::warning, "kept/2026-12-09-003005: no import file but 1 whole message file(s) "
                                            "\"Reporte 9\" (STATUS.2SA lists 2 partner(s) today); no run sends it. "
                                            "To join its message files into one MAIL.IN and hand it over: corvelan "
                                            "--hand-over '2026-12-09-003005' --join"),
            1u)
      << all(findings);
}

// A mapping one level off the station: the directories just below or just
// above CORVELAN_DRIVE_C that hold FBB\STATS, all of them, none chosen.
TEST(MappingOff, TheStationsOneLevelAway) {
  struct Case {
    std::string name;
    std::vector<std::string> stations;  // directories that hold FBB/STATS
    std::string root;
    std::vector<std::string> found;
  };
  // Only the level directly below and the one directly above are searched, and a root that holds
  // FBB\STATS itself gives nothing. Finds below come before the one above, and the parent is
  // looked at even when the root does not exist.
  const Case cases[] = {
      {"the root holds it", {"/srv/C"}, "/srv/C", {}},
      {"one too high", {"/srv/corvelan/C"}, "/srv/corvelan", {"/srv/corvelan/C"}},
      {"one too low", {"/srv/C"}, "/srv/C/FBB", {"/srv/C"}},
      {"two levels off", {"/srv/corvelan/x/C"}, "/srv/corvelan", {}},
      {"two below", {"/srv/a", "/srv/b"}, "/srv", {"/srv/a", "/srv/b"}},
      {"below and above", {"/srv/x/C", "/srv"}, "/srv/x", {"/srv/x/C", "/srv"}},
      {"a missing root", {"/srv"}, "/srv/gone", {"/srv"}},
      {"none", {"/other/C"}, "/srv", {}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    // Made in each case, so that /srv exists even where the only station lies elsewhere.
    fs.makeDirectory("/srv");
    // One case spells the folders "fbb/Stats" to show that they are found in any case. It is
    // picked by its name, so renaming that case would quietly drop this.
    for (const std::string& s : c.stations) fs.makeDirectory(s + (c.name == "one too low" ? "/fbb/Stats" : "/FBB/STATS"));
    EXPECT_EQ(stationsOneLevelOff(fs, c.root), c.found) << c.name;
  }
  // With one find the text can give the setting ready to copy and say in which direction the
  // mapping is off. With two it lists both and leaves the choice to the reader, and with none it
  // is empty.
  EXPECT_EQ(mappingOffText("/srv/corvelan", {"/srv/corvelan/C"}),
            "CORVELAN_DRIVE_C=/srv/corvelan holds no FBB\\STATS, but the directory one level below it does "
            "(/srv/corvelan/C): the mapping is one level too high; set CORVELAN_DRIVE_C='/srv/corvelan/C' (in "
            "/etc/default/corvelan or the crontab too), not a new station here");
  EXPECT_EQ(mappingOffText("/srv", {"/srv/a", "/srv/b"}),
            "CORVELAN_DRIVE_C=/srv holds no FBB\\STATS, but 2 directories one level away do (/srv/a, /srv/b): set "
            "CORVELAN_DRIVE_C to the one that is this station's; none is chosen here");
  EXPECT_EQ(mappingOffText("/srv", {}), "");
}

// --check at a mapping one level too high says so first and alone: none
// of the fixes that would make a second station at that place.
TEST_F(CheckTest, AMappingOneLevelOffIsSaidAlone) {
  // A second directory below "/" that holds no station, beside /c that does: the finding must name
  // /c alone.
  fs.makeDirectory("/srv");
  const Findings findings = checkStation(fs, {"CORVELAN_DRIVE_C=/", "PATH=/usr/bin"}, "/", "/bbs/fbb.conf");
  // ASSERT and not EXPECT, because front() on an empty list would be undefined. The size also
  // proves that no other advice follows, though nearly everything is missing when seen from "/".
  ASSERT_EQ(findings.size(), 1u) << all(findings);
  EXPECT_EQ(findings.front().level, Level::problem);
  // rfind with position 0 can match only at the start, so this asks that the text begins with
  // these words and leaves its end open.
  EXPECT_EQ(findings.front().text.rfind("CORVELAN_DRIVE_C=/ holds no FBB\\STATS, but the directory one level below it "
                                        "does (/c): the mapping is one level too high; set CORVELAN_DRIVE_C='/c'",
                                        0),
            0u)
      << all(findings);
}

// Advice names C:\FBB\MAIL.IN by its host path even before C:\FBB exists.
TEST(CheckAdvice, NoAdviceWithAnEmptyPath) {
  MemoryFileSystem fs;
  fs.makeDirectory("/c");
  // There is no "import =" line and no /c/FBB, so the advice has to build the host path from the
  // drive's directory and the name alone.
  fs.write("/bbs/fbb.conf", "callsign = EA4BBS\ndata = /var/fbb\n");
  const Findings findings = checkStation(fs, {"CORVELAN_DRIVE_C=/c", "PATH=/usr/bin"}, "/c", "/bbs/fbb.conf");
  std::size_t imports = 0;
  for (const Finding& f : findings) {
    // Looks at findings of any level that speak of the import line and passes over the rest, since
    // a bare station like this one raises others too.
    if (f.text.find("import =") == std::string::npos) continue;
    ++imports;
    EXPECT_NE(f.text.find("set the line  import = /c/FBB/mail.in"), std::string::npos) << f.text;
  }
  // Without this the loop would also pass when no finding spoke of the import line at all.
  EXPECT_EQ(imports, 1u);
}

}  // namespace
}  // namespace corvelan
