// corvelan --hand-over on a station in memory: what it hands over, what it
// refuses and why, the order of many, and the record it leaves.
#include "run/handover.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/sha256.h"
#include "safeguards/handoffs.h"
#include "safeguards/stationstate.h"
#include "shell/copy.h"
#include "testsupport/command_unit.h"
#include "testsupport/memory_filesystem.h"

namespace corvelan {
namespace {

// Host paths under /c, because handOver below maps C: to /c. The mapping there and these constants
// have to change together.
const std::string kStats = "/c/FBB/STATS";
const std::string kBbs = "/c/FBB";
const std::string kKept = kStats + "/.corvelan/kept";
constexpr std::int64_t kWall = 1798000000;  // late December 2026

// Sleeps pass at once; the BBS takes C:\FBB's mail.in at each one.
class BbsClock : public Clock {
 public:
  // The file system's time and the clock's wall time start at the same second, so file times and
  // the clock agree from the outset.
  explicit BbsClock(testsupport::MemoryFileSystem& fs) : fs_(fs) { fs_.setTime(kWall); }
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point{} + elapsed_; }
  std::int64_t wallSeconds() override { return kWall + std::chrono::duration_cast<std::chrono::seconds>(elapsed_).count(); }
  // Moving elapsed_ moves now() and wallSeconds() together, so a wait with a deadline runs out
  // without real time passing. The bytes are saved in taken before the file is removed, since
  // afterwards they could not be read.
  void sleepFor(std::chrono::steady_clock::duration d) override {
    elapsed_ += d;
    ++sleeps;
    if (bbsTakes && fs_.exists(kBbs + "/mail.in")) {
      taken.push_back(fs_.read(kBbs + "/mail.in"));
      fs_.removeFile(kBbs + "/mail.in");
    }
  }
  // Set to false by tests that read mail.in afterwards, so that no sleep during the hand-off can
  // remove it.
  bool bbsTakes = true;
  int sleeps = 0;
  std::vector<std::string> taken;

 private:
  testsupport::MemoryFileSystem& fs_;
  std::chrono::steady_clock::duration elapsed_{};
};

// For the period "01/11-30/11", substr(0, 5) gives "01/11" and substr(6) gives "30/11", skipping
// the dash at index 5. Changing row alters the bytes, and so the digest, while title and period
// stay the same; that is how a test makes a different report of the same period.
std::string report(const std::string& title, const std::string& period, char row = '1') {
  return "SP EA4ABC\r\nReporte N\xA7 " + title + " de CORVELAN\r\n    *    Fwd entre el: " + period.substr(0, 5) +
         " y el " + period.substr(6) + "      *\r\n* EA4ABC " + std::string(1, row) + " *\r\n/EX\r\n";
}

// A record line for a report that reached the BBS, with state left at HandOff's default. The
// digest ties the line to exactly these bytes: a kept MAIL.IN with the same bytes counts as handed
// over, while one with other bytes but the same title and period counts as superseded.
std::string reachedLine(const std::string& bytes, const std::string& title, const std::string& period) {
  HandOff h;
  h.when = "2026-12-01T00:30:05+0000";
  h.title = title;
  h.period = period;
  h.messages = 1;
  h.bytes = static_cast<std::int64_t>(bytes.size());
  h.partners = {"EA4ABC"};
  h.year = "2026";
  h.digest = sha256Hex(bytes);
  return handOffLine(h);
}

struct Station {
  Station() {
    memory.makeDirectory(kStats);
    // Two partner lines, which is where the "lists 2 partner(s) today" in the refusal further down
    // comes from.
    memory.write(kStats + "/STATUS.2SA", "EA4ABC\r\nEA1DEF\r\n");
  }
  // Every call is a new run over the same memory, clock and record, so a second call sees what the
  // first one left. told holds the notices of the latest call, not of all of them.
  int handOver(const std::string& kept = "", bool join = false) {
    // Started at C:'s root, as the service and the advice start it.
    const dos::Drives drives = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, "/c", memory);
    ::testing::internal::CaptureStderr();
    // A null RunAs skips the refusal of root, so the result does not depend on the user who runs
    // the tests. The 10 seconds reappear in the notice about waiting for the BBS.
    const int status = handOverKept(memory, drives, {"CORVELAN_HANDOFF_WAIT=10"}, nullptr, {kept, join}, clock);
    told = ::testing::internal::GetCapturedStderr();
    return status;
  }
  std::vector<HandOff> record() {
    std::vector<HandOff> lines;
    readHandOffRecord(memory, kStats, [&](const HandOff& h, std::int64_t) { lines.push_back(h); });
    return lines;
  }
  // Must stay declared before clock: members are built in this order, and the clock's constructor
  // already uses the file system.
  testsupport::MemoryFileSystem memory;
  BbsClock clock{memory};
  std::string told;
};

TEST(HandOverKept, AReportTheBbsDidNotGetIsHandedOverAndRecorded) {
  Station s;
  const std::string mail = report("11/26", "01/11-30/11");
  // The folder's suffix decides nothing. With no record of a hand-off, the report is still judged
  // as one the BBS did not get.
  s.memory.write(kKept + "/2026-12-01-003005-handed-over/MAIL.IN", mail);  // an earlier version's label
  s.memory.write(kKept + "/2026-12-01-003005-handed-over/EA4ABC.PMI", mail);
  s.clock.bbsTakes = false;
  ASSERT_EQ(s.handOver("2026-12-01-003005-handed-over"), 0) << s.told;
  EXPECT_EQ(s.memory.read(kBbs + "/mail.in"), mail);
  EXPECT_FALSE(s.memory.exists(kBbs + "/mail.lck"));
  // The witness is gone with the rename; the record says about-to, then reached.
  std::vector<dos::HostEntry> bbs;
  ASSERT_EQ(s.memory.listDirectory(kBbs, bbs), 0);
  EXPECT_EQ(bbs.size(), 2u);  // STATS and mail.in
  const std::vector<HandOff> lines = s.record();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].state, HandOffState::aboutTo);
  EXPECT_TRUE(lines[0].witness.starts_with(kBbs + "/.corvelan-handoff.")) << lines[0].witness;
  EXPECT_EQ(lines[1].state, HandOffState::reached);
  EXPECT_EQ(lines[1].digest, sha256Hex(mail));
  EXPECT_EQ(lines[1].title, "11/26");
  EXPECT_EQ(lines[1].period, "01/11-30/11");
  EXPECT_EQ(lines[1].year, "2026");
  // The folder already bears the name labelHandedOver would give it, so it is not renamed.
  EXPECT_TRUE(s.memory.exists(kKept + "/2026-12-01-003005-handed-over/MAIL.IN"));
  EXPECT_NE(s.told.find("reached /c/FBB/mail.in and is recorded"), std::string::npos) << s.told;
  // Asked again: refused, naming the record's line.
  EXPECT_EQ(s.handOver("2026-12-01-003005"), 1);
  EXPECT_NE(s.told.find("it was handed over already (line 2 of the record of hand-offs"), std::string::npos)
      << s.told;
}

TEST(HandOverKept, WhatIsRefusedAndWhy) {
  const std::string mail = report("11/26", "01/11-30/11");
  const std::string whole = "SP EA4ABC\r\nReporte\r\n/EX\r\n";
  struct Case {
    std::string what;
    std::map<std::string, std::string> files;  // below the kept folder
    std::string record;
    std::string kept;
    // A part of the expected notice, searched for in everything the run told.
    std::string told;
  };
  // In the superseded case the recorded report has row '2' and the kept one row '1', so the
  // digests differ and title and period make the match. In the line feed case the folder already
  // carries its suffix when the refusal is told, and the feed is written as \x0A, which keeps the
  // notice on one line.
  const Case cases[] = {
      {"handed over", {{"2026-12-01-003005/MAIL.IN", mail}}, reachedLine(mail, "11/26", "01/11-30/11"),
       "2026-12-01-003005", "handed over already (line 1 of the record of hand-offs, 2026-12-01T00:30:05+0000)"},
      {"superseded", {{"2026-12-01-003005/MAIL.IN", mail}},
       reachedLine(report("11/26", "01/11-30/11", '2'), "11/26", "01/11-30/11"), "2026-12-01-003005",
       "another report of the same title and period, 11/26 for 01/11-30/11, reached the BBS (line 1"},
      {"an older copy", {{"2026-12-01-003005/MAIL.IN", mail}, {"2026-12-02-003005/MAIL.IN", mail}}, "",
       "2026-12-01-003005", "a newer kept report of the same report, 2026-12-02-003005, is the one to hand over"},
      {"an older report of the same title and period",
       {{"2026-12-01-003005/MAIL.IN", mail}, {"2026-12-02-003005/MAIL.IN", report("11/26", "01/11-30/11", '3')}}, "",
       "2026-12-01-003005", "a newer kept report of the same report, 2026-12-02-003005"},
      {"whole message files without --join", {{"2026-12-01-003005/EA4ABC.PMI", whole}, {"2026-12-01-003005/EA1DEF.PMI", whole}},
       "", "2026-12-01-003005",
       "it holds no MAIL.IN but 2 whole message file(s) (STATUS.2SA lists 2 partner(s) today); with --join"},
      // Judged as the MAIL.IN they join into: refused before they are joined.
      {"whole message files of a report handed over", {{"2026-12-01-003005/EA4ABC.PMI", mail}},
       reachedLine(mail, "11/26", "01/11-30/11"), "2026-12-01-003005", "it was handed over already (line 1"},
      {"a name with a line feed", {{"odd\nname/MAIL.IN", mail}}, reachedLine(mail, "11/26", "01/11-30/11"),
       "odd\nname", "/c/FBB/STATS/.corvelan/kept/odd\\x0Aname-handed-over is not handed over: it was handed over already"},
      {"a half message file", {{"2026-12-01-003005/EA4ABC.PMI", whole}, {"2026-12-01-003005/EA1DEF.PMI", "SP EA1DEF\r\nRe"}},
       "", "2026-12-01-003005", "a message file without its closing /EX, which is never sent"},
      {"no such folder", {{"2026-12-01-003005/MAIL.IN", mail}}, "", "2026-11-01-003005", "no kept report '2026-11-01-003005'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new station per case, so that no record or kept folder of one case can influence the
    // verdict of the next.
    Station s;
    for (const auto& [name, bytes] : c.files) s.memory.write(kKept + "/" + name, bytes);
    if (!c.record.empty()) s.memory.write(station::handoffRecordPath(kStats), c.record);
    EXPECT_EQ(s.handOver(c.kept), 1) << s.told;
    EXPECT_NE(s.told.find(c.told), std::string::npos) << s.told;
    EXPECT_FALSE(s.memory.exists(kBbs + "/mail.in"));
  }
}

TEST(HandOverKept, WholeMessageFilesAreJoinedOnlyWithJoin) {
  Station s;
  const std::string one = "SP EA1DEF\r\nReporte\r\n/EX\r\n", two = "SP EA4ABC\r\nReporte\r\n/EX\r\n";
  // Written in the opposite order to the one expected, so that one + two below shows sorting by
  // name and not the order of creation.
  s.memory.write(kKept + "/2026-12-01-003005/EA4ABC.PMI", two);
  s.memory.write(kKept + "/2026-12-01-003005/EA1DEF.PMI", one);
  // Without a named report, one that needs --join is told and passed over, and an empty choice
  // ends with 0. Naming the same folder without --join ends with 1, as in the table above.
  EXPECT_EQ(s.handOver(), 0) << s.told;  // without --join: told, nothing sent
  EXPECT_NE(s.told.find("corvelan --hand-over '2026-12-01-003005' --join"), std::string::npos) << s.told;
  EXPECT_NE(s.told.find("nothing to hand over"), std::string::npos) << s.told;
  s.clock.bbsTakes = false;
  ASSERT_EQ(s.handOver("2026-12-01-003005", true), 0) << s.told;
  EXPECT_EQ(s.memory.read(kBbs + "/mail.in"), one + two);
  EXPECT_EQ(s.record().back().digest, sha256Hex(one + two));
}

// --join joins what the run's COPY *.PMI MAIL.IN joins, in its order: by
// the upper-case DOS name (so a lower-case name comes before ^, _ and `),
// one file per DOS name, none whose name DOS cannot see.
TEST(HandOverKept, JoinTakesTheFilesAndOrderOfTheRunsCopy) {
  Station s;
  testsupport::CommandUnit unit;
  // The text of each message is its own file name, so the joined bytes show which files were taken
  // and in what order.
  const auto message = [](const std::string& name) { return "SP EA4ABC\r\n" + name + "\r\n/EX\r\n"; };
  // By upper-case name the order is B, C, ^, _, `; by raw bytes the lower-case b.pmi would come
  // last. LONGNAME9 has nine characters, one more than a DOS name allows, so both joins leave it
  // out.
  for (const std::string name : {"C.PMI", "^Y.PMI", "_X.PMI", "`Z.PMI", "b.pmi", "LONGNAME9.PMI"}) {
    s.memory.write(kKept + "/2026-12-01-003005/" + name, message(name));
    unit.fs.write("/c/FBB/STATS/" + name, message(name));
  }
  // The real COPY command, run on the same files, supplies the result to compare with. The literal
  // order checked last also catches a mistake that both sides share.
  unit.run(shell::copyFiles, "COPY *.PMI MAIL.IN");
  s.clock.bbsTakes = false;
  ASSERT_EQ(s.handOver("2026-12-01-003005", true), 0) << s.told;
  EXPECT_EQ(s.memory.read(kBbs + "/mail.in"), unit.fs.read("/c/FBB/STATS/mail.in"));
  EXPECT_EQ(s.memory.read(kBbs + "/mail.in"),
            message("b.pmi") + message("C.PMI") + message("^Y.PMI") + message("_X.PMI") + message("`Z.PMI"));
}

TEST(HandOverKept, EveryReportOldestPeriodFirstEachAfterTheBbsTookTheOneBefore) {
  Station s;
  const std::string october = report("10/26", "01/10-31/10"), september = report("09/26", "01/09-30/09");
  // Kept in the other order; November was handed over.
  s.memory.write(kKept + "/2026-12-01-003005/MAIL.IN", october);
  // periodOrder makes 20260901 of September's start and 20261001 of October's, so September goes
  // first although its folder is the later one.
  s.memory.write(kKept + "/2026-12-02-003005/MAIL.IN", september);
  const std::string november = report("11/26", "01/11-30/11");
  s.memory.write(kKept + "/2026-12-03-003005/MAIL.IN", november);
  s.memory.write(station::handoffRecordPath(kStats), reachedLine(november, "11/26", "01/11-30/11"));
  ASSERT_EQ(s.handOver(), 0) << s.told;
  // September's mail.in is still there when October's turn comes, so the hand-off sleeps and the
  // clock takes it. No sleep follows October's arrival, which is why October is missing from taken
  // and still lies in C:\FBB.
  EXPECT_EQ(s.clock.taken, std::vector<std::string>{september});  // the BBS took it before October went
  EXPECT_EQ(s.memory.read(kBbs + "/mail.in"), october);
  EXPECT_LT(s.told.find("handing over 2026-12-02-003005"), s.told.find("handing over 2026-12-01-003005")) << s.told;
  EXPECT_NE(s.told.find("waits up to 10 s for the BBS to take the previous"), std::string::npos) << s.told;
  EXPECT_TRUE(s.memory.exists(kKept + "/2026-12-01-003005-handed-over/MAIL.IN"));
  EXPECT_TRUE(s.memory.exists(kKept + "/2026-12-02-003005-handed-over/MAIL.IN"));
  // Then nothing is left to hand over.
  EXPECT_EQ(s.handOver(), 0) << s.told;
  EXPECT_NE(s.told.find("nothing to hand over"), std::string::npos) << s.told;
}

TEST(HandOverKept, RefusedWhileARunHoldsTheStation) {
  Station s;
  s.memory.write(kKept + "/2026-12-01-003005/MAIL.IN", report("11/26", "01/11-30/11"));
  // Takes the lock on C:'s root as another run would. lockStation then fails, and handOverKept
  // returns 1 before it has looked for reports to choose from.
  const int held = s.memory.lockExclusive("/c");
  ASSERT_GE(held, 0);
  EXPECT_EQ(s.handOver(), 1);
  EXPECT_NE(s.told.find("another run holds the station"), std::string::npos) << s.told;
  EXPECT_FALSE(s.memory.exists(kBbs + "/mail.in"));
  s.memory.closeFile(held);
}

}  // namespace
}  // namespace corvelan
