// The safeguards on files in memory, with a clock that lets the waits pass
// in no time: every bound on each side, every re-check after a lock with
// the state changed in between, and the order in which what is moved aside
// reaches the disk; what a run decides of a hand-off a stop left open.
#include "safeguards/safeguards.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <functional>
#include <map>

#include "base/failure.h"
#include "base/sha256.h"
#include "base/stop.h"
#include "dos/uniquefd.h"
#include "logreport/hostfiles.h"
#include "safeguards/handoffs.h"
#include "safeguards/handover.h"
#include "safeguards/leftovers.h"
#include "safeguards/stationstate.h"
#include "testsupport/fake_filesystem.h"
#include "testsupport/memory_filesystem.h"
#include "textio/channels.h"

namespace corvelan {
namespace {

using namespace std::chrono_literals;
using testsupport::FsCall;
using testsupport::Fault;

// A clock whose sleeps pass at once; actions run when it reaches their time.
class FakeClock : public Clock {
 public:
  FakeClock(testsupport::MemoryFileSystem& fs, std::int64_t wall) : fs_(fs), wall_(wall) { fs_.setTime(wall); }
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point{} + elapsed_; }
  std::int64_t wallSeconds() override {
    return wall_ + std::chrono::duration_cast<std::chrono::seconds>(elapsed_).count();
  }
  void sleepFor(std::chrono::steady_clock::duration d) override {
    elapsed_ += d;
    fs_.setTime(wallSeconds());
    for (auto it = actions_.begin(); it != actions_.end();) {
      if (it->first > elapsed_) break;
      const std::function<void()> action = std::move(it->second);
      it = actions_.erase(it);
      action();
    }
  }
  void at(std::chrono::steady_clock::duration t, std::function<void()> action) {
    actions_.emplace(elapsed_ + t, std::move(action));
  }
  std::chrono::steady_clock::duration elapsed() const { return elapsed_; }
  void forgetActions() { actions_.clear(); }

 private:
  testsupport::MemoryFileSystem& fs_;
  std::int64_t wall_;
  std::chrono::steady_clock::duration elapsed_{};
  std::multimap<std::chrono::steady_clock::duration, std::function<void()>> actions_;
};

// Records every line with its added environment; `onLine` plays the
// interpreter.
class Commands : public CommandRunner {
 public:
  dos::CommandOutcome runCommand(std::string_view line) override { return runCommandWith(line, {}); }
  dos::CommandOutcome runCommandWith(std::string_view line, const std::vector<std::string>& environment) override {
    lines.emplace_back(line);
    environments.push_back(environment);
    return onLine ? onLine() : dos::CommandOutcome::completed();
  }
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> environments;
  std::function<dos::CommandOutcome()> onLine;
};

constexpr std::int64_t kWall = 1798000000;  // late December 2026
constexpr std::string_view kHandOffLine = "COPY *.IN C:\\FBB";
const std::string kStats = "/c/FBB/STATS";
const std::string kBbs = "/c/FBB";

// Before stage 1 on `fs`: the station's lock, the open hand-off decided
// and the leftovers; what the sysop is told goes to `told`. The failure it
// stops with, or 0; the place in `place`.
int startRun(dos::FileSystem& fs, const dos::Drives& d, CommandRunner& commands, Clock& clock, std::string& told,
             FailurePlace* place = nullptr) {
  ChannelTable channels(fs, d);
  corvelan::Run run{channels, commands};
  Safeguards safeguards(fs, d, 0, clock);
  ::testing::internal::CaptureStderr();
  int failed = 0;
  try {
    safeguards.lockStation(run);
  } catch (const RunError& e) {
    failed = e.failure().number;
  }
  told = ::testing::internal::GetCapturedStderr();
  if (place != nullptr) *place = run.place;
  return failed;
}

class SafeguardsTest : public ::testing::Test {
 protected:
  SafeguardsTest() {
    setenv("TZ", "UTC0", 1);
    tzset();
    memory.makeDirectory(kStats);
  }

  dos::Drives drives() { return dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, kStats, memory); }

  // The hand-off with this run's MAIL.IN in the stats directory; the
  // interpreter copies it into C:\FBB unless a mail.in is there. The
  // failure it stops with, or 0.
  int handOver(int waitSeconds) {
    memory.write(kStats + "/MAIL.IN", "this run's");
    commands.onLine = [&] {
      lockHeldDuringCopy = memory.exists(kBbs + "/mail.lck");
      lockDuringCopy = lockHeldDuringCopy ? memory.read(kBbs + "/mail.lck") : std::string();
      if (memory.exists(kBbs + "/mail.in")) return dos::CommandOutcome::failedWith(failure::pathFileAccessError, "");
      placeAsTheCopyDoes();
      return dos::CommandOutcome::completed();
    };
    const dos::Drives d = drives();
    ChannelTable channels(fs, d);
    corvelan::Run run{channels, commands};
    Safeguards safeguards(fs, d, waitSeconds, clock);
    ::testing::internal::CaptureStderr();
    int failed = 0;
    try {
      safeguards.handOver(run, kHandOffLine);
    } catch (const RunError& e) {
      failed = e.failure().number;
    }
    told = ::testing::internal::GetCapturedStderr();
    return failed;
  }

  // What the interpreter's COPY does with this run's MAIL.IN: written
  // through the witness the hand-off named for it, which then becomes
  // C:\FBB's mail.in.
  void placeAsTheCopyDoes() {
    const std::string key = "CORVELAN_DOS_WRITE_THROUGH=" + kBbs + "/mail.in/";
    for (const std::string& e : commands.environments.back()) {
      if (!e.starts_with(key)) continue;
      const std::string witness = kBbs + "/" + e.substr(key.size());
      ASSERT_TRUE(memory.exists(witness)) << witness;
      memory.write(witness, memory.read(kStats + "/MAIL.IN"));
      ASSERT_EQ(memory.renameNoReplace(witness, kBbs + "/mail.in"), 0);
      return;
    }
    memory.write(kBbs + "/mail.in", memory.read(kStats + "/MAIL.IN"));
  }

  // Before stage 1: the station's lock and the leftovers; what the sysop
  // is told goes to `told`. The failure it stops with, or 0; the place in
  // `place`.
  int lockStation() { return startRun(fs, drives(), commands, clock, told, &place); }

  testsupport::MemoryFileSystem memory;
  testsupport::FaultyFileSystem fs{memory};
  FailurePlace place;
  FakeClock clock{memory, kWall};
  Commands commands;
  bool lockHeldDuringCopy = false;
  std::string lockDuringCopy;
  std::string told;
};

TEST(HandoffWait, TheVariableWithinItsBounds) {
  struct Case {
    std::vector<std::string> environment;
    int seconds;
  };
  const Case cases[] = {
      {{}, kDefaultHandoffWait},
      {{"CORVELAN_HANDOFF_WAIT=0"}, 0},
      {{"CORVELAN_HANDOFF_WAIT=999999"}, 999999},
      {{"CORVELAN_HANDOFF_WAIT=1000000"}, kDefaultHandoffWait},
      {{"CORVELAN_HANDOFF_WAIT="}, kDefaultHandoffWait},
      {{"CORVELAN_HANDOFF_WAIT=-1"}, kDefaultHandoffWait},
      {{"CORVELAN_HANDOFF_WAIT=12s"}, kDefaultHandoffWait},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(handoffWaitSeconds(c.environment), c.seconds) << (c.environment.empty() ? "" : c.environment[0]);
    ::testing::internal::GetCapturedStderr();
  }
}

// Each side of each bound, and what the sysop is told of a value outside.
TEST(CommandTimeout, TheVariableWithinItsBounds) {
  const std::string outside =
      " is no whole number of seconds (1 to 999999); each command line may take 900 s\n";
  struct Case {
    std::vector<std::string> environment;
    int seconds;
    std::string told;  // after "corvelan: " and the setting
  };
  const Case cases[] = {
      {{}, kDefaultCommandTimeout, ""},
      {{"CORVELAN_COMMAND_TIMEOUT="}, kDefaultCommandTimeout, ""},
      {{"CORVELAN_COMMAND_TIMEOUT=0"}, kDefaultCommandTimeout, outside},
      {{"CORVELAN_COMMAND_TIMEOUT=1"}, 1, ""},
      {{"CORVELAN_COMMAND_TIMEOUT=999999"}, 999999, ""},
      {{"CORVELAN_COMMAND_TIMEOUT=1000000"}, kDefaultCommandTimeout, outside},
      {{"CORVELAN_COMMAND_TIMEOUT=-1"}, kDefaultCommandTimeout, outside},
      {{"CORVELAN_COMMAND_TIMEOUT=60s"}, kDefaultCommandTimeout, outside},
      {{"CORVELAN_COMMAND_TIMEOUT= 60"}, kDefaultCommandTimeout, outside},
      {{"CORVELAN_COMMAND_TIMEOUTX=60"}, kDefaultCommandTimeout, ""},  // another name
  };
  for (const Case& c : cases) {
    const std::string setting = c.environment.empty() ? "" : c.environment[0];
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(commandTimeoutSeconds(c.environment), c.seconds) << setting;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.told.empty() ? "" : "corvelan: " + setting + c.told)
        << setting;
  }
}

TEST_F(SafeguardsTest, TheWaitForTheBbsEndsAtItsBound) {
  struct Case {
    int wait;        // seconds
    int takenAfter;  // milliseconds; -1: never
    bool handedOver;
  };
  const Case cases[] = {
      {0, -1, false},    // no wait at all
      {5, 4750, true},   // the last look before the bound
      {5, 5000, true},   // taken at the bound itself
      {5, 5001, false},  // too late
      {5, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wait) + " s, taken after " + std::to_string(c.takenAfter) + " ms");
    memory.write(kBbs + "/mail.in", "the BBS's, not yet taken");
    clock.forgetActions();
    if (c.takenAfter >= 0) clock.at(std::chrono::milliseconds(c.takenAfter), [&] { memory.removeFile(kBbs + "/mail.in"); });
    const auto started = clock.elapsed();
    const int failed = handOver(c.wait);
    if (c.handedOver) {
      EXPECT_EQ(failed, 0) << told;
      EXPECT_EQ(memory.read(kBbs + "/mail.in"), "this run's");
      EXPECT_TRUE(lockHeldDuringCopy);
    } else {
      EXPECT_EQ(failed, failure::permissionDenied) << told;
      EXPECT_EQ(clock.elapsed() - started, std::chrono::seconds(c.wait));
      EXPECT_NE(told.find("has not taken the previous"), std::string::npos) << told;
      if (c.takenAfter < 0) {
        EXPECT_EQ(memory.read(kBbs + "/mail.in"), "the BBS's, not yet taken");
      }
    }
    EXPECT_FALSE(memory.exists(kBbs + "/mail.lck"));
    memory.removeFile(kBbs + "/mail.in");
  }
}

TEST_F(SafeguardsTest, ALockOfTheBbsIsStaleAfterAnHour) {
  for (const std::int64_t age : {3600, 3601}) {
    SCOPED_TRACE(age);
    memory.setTime(clock.wallSeconds() - age);
    memory.write(kBbs + "/mail.lck", "");
    memory.setTime(clock.wallSeconds());
    const int failed = handOver(0);
    if (age > 3600) {
      EXPECT_EQ(failed, 0) << told;
      EXPECT_NE(told.find("a lock older than an hour"), std::string::npos) << told;
      EXPECT_FALSE(memory.exists(kBbs + "/mail.lck"));
    } else {
      EXPECT_EQ(failed, failure::permissionDenied) << told;
      EXPECT_NE(told.find("mail.lck has been held for 0 s"), std::string::npos) << told;
      EXPECT_TRUE(memory.exists(kBbs + "/mail.lck"));  // the BBS's: left alone
      memory.removeFile(kBbs + "/mail.lck");
    }
    memory.removeFile(kBbs + "/mail.in");
  }
}

// A lock the disk will not let go: a stale one is waited on as the BBS's
// own, up to the bound; ours, at the end of the hand-off, is told.
TEST_F(SafeguardsTest, ALockThatCannotBeRemoved) {
  testsupport::Fault fault = testsupport::Fault::refusing(FsCall::removeFile, EACCES);
  fault.pathEnding = "/mail.lck";
  fault.times = -1;
  fs.inject(fault);
  for (const bool stale : {true, false}) {
    SCOPED_TRACE(stale);
    if (stale) {
      memory.setTime(clock.wallSeconds() - 3601);
      memory.write(kBbs + "/mail.lck", "");
      memory.setTime(clock.wallSeconds());
    }
    const int failed = handOver(2);
    EXPECT_TRUE(memory.exists(kBbs + "/mail.lck"));
    if (stale) {
      EXPECT_EQ(failed, failure::permissionDenied) << told;
      EXPECT_NE(told.find("mail.lck has been held for 2 s"), std::string::npos) << told;
      EXPECT_TRUE(commands.lines.empty());
    } else {
      EXPECT_EQ(failed, 0) << told;
      EXPECT_EQ(memory.read(kBbs + "/mail.in"), "this run's");
      EXPECT_NE(told.find("mail.lck cannot be removed (Permission denied): the BBS imports nothing until it is gone; the "
                          "BBS removes it about five minutes after it finds it over a mail.in, when it may, and a next "
                          "run of corvelan once it is over an hour old"),
                std::string::npos)
          << told;
    }
    memory.removeFile(kBbs + "/mail.lck");
    memory.removeFile(kBbs + "/mail.in");
  }
}

TEST_F(SafeguardsTest, AMailInThatAppearsOnceTheLockIsTakenIsWaitedFor) {
  // Between the look for a mail.in and the lock, another writer puts one
  // there: the run lets its lock go and waits for that one to be taken.
  for (const bool takenLater : {false, true}) {
    SCOPED_TRACE(takenLater);
    fs.beforeCall(FsCall::createTemporary, ".corvelan-copy.XXXXXX",
                  [&] { memory.write(kBbs + "/mail.in", "another writer's"); });
    if (takenLater) clock.at(1s, [&] { memory.removeFile(kBbs + "/mail.in"); });
    const int failed = handOver(takenLater ? 10 : 0);
    EXPECT_FALSE(memory.exists(kBbs + "/mail.lck"));
    if (takenLater) {
      EXPECT_EQ(failed, 0) << told;
      EXPECT_EQ(memory.read(kBbs + "/mail.in"), "this run's");
    } else {
      EXPECT_EQ(failed, failure::permissionDenied) << told;
      EXPECT_EQ(memory.read(kBbs + "/mail.in"), "another writer's");
      EXPECT_TRUE(commands.lines.empty());
    }
    memory.removeFile(kBbs + "/mail.in");
    commands.lines.clear();
  }
}

TEST_F(SafeguardsTest, OurLockIsNeverEmptyAndAFailedWriteTakesNone) {
  // The lock has its name only once its content is written and synced:
  // while the copy runs, mail.lck names this run.
  EXPECT_EQ(handOver(0), 0) << told;
  station::LockOwner owner;
  EXPECT_TRUE(station::parseLockContent(lockDuringCopy, owner)) << lockDuringCopy;
  EXPECT_EQ(owner.pid, ::getpid());
  EXPECT_FALSE(memory.exists(kBbs + "/mail.lck"));
  memory.removeFile(kBbs + "/mail.in");

  // A temporary a killed run left in C:\FBB goes; a lock whose content
  // cannot be written, or synced, is not taken, and nothing is handed over.
  memory.write(kBbs + "/.corvelan-copy.Left01", "corvelan run pid=");
  commands.lines.clear();
  for (const Fault& fault : {Fault::refusing(FsCall::createTemporary, EACCES), Fault::refusing(FsCall::write, ENOSPC),
                             Fault::shortWrite(0), Fault::refusing(FsCall::sync, EIO)}) {
    SCOPED_TRACE(static_cast<int>(fault.call));
    fs.inject(fault);
    EXPECT_NE(handOver(0), 0) << told;
    EXPECT_NE(told.find("mail.lck cannot be created"), std::string::npos) << told;
    EXPECT_TRUE(commands.lines.empty());
    std::vector<dos::HostEntry> left;
    EXPECT_EQ(memory.listDirectory(kBbs, left), 0);
    for (const dos::HostEntry& e : left) {
      if (e.name != "STATS") ADD_FAILURE() << e.name << " is left in C:\\FBB";
    }
  }
}

TEST_F(SafeguardsTest, TheCopyIsToldToReplaceNothingAndAMailInThatAppearedIsKept) {
  EXPECT_EQ(handOver(0), 0) << told;
  ASSERT_EQ(commands.environments.size(), 1u);
  ASSERT_EQ(commands.environments[0].size(), 2u);
  EXPECT_EQ(commands.environments[0][0], "CORVELAN_DOS_NO_REPLACE=" + kBbs);
  EXPECT_EQ(commands.environments[0][1].rfind("CORVELAN_DOS_WRITE_THROUGH=" + kBbs + "/mail.in/.corvelan-handoff.", 0),
            0u);

  // The interpreter finds a mail.in another tool put there without the lock.
  memory.removeFile(kBbs + "/mail.in");
  memory.write(kStats + "/MAIL.IN", "this run's");
  const dos::Drives d = drives();
  ChannelTable channels(fs, d);
  corvelan::Run run{channels, commands};
  commands.onLine = [&] {
    memory.write(kBbs + "/mail.in", "another tool's");
    return dos::CommandOutcome::failedWith(failure::pathFileAccessError, "File creation error - C:\\FBB\\MAIL.IN");
  };
  Safeguards safeguards(fs, d, 0, clock);
  ::testing::internal::CaptureStderr();
  try {
    safeguards.handOver(run, kHandOffLine);
    ADD_FAILURE() << "handed over";
  } catch (const RunError& e) {
    EXPECT_EQ(e.failure().number, failure::permissionDenied);
  }
  told = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("a mail.in appeared in " + kBbs), std::string::npos) << told;
  EXPECT_EQ(memory.read(kBbs + "/mail.in"), "another tool's");
  EXPECT_EQ(memory.read(kStats + "/MAIL.IN"), "this run's");
  EXPECT_FALSE(memory.exists(kBbs + "/mail.lck"));
  // Recorded as not reached, its witness gone with the lock.
  const std::optional<HandOff> last = lastRecordLine(memory, kStats);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->state, HandOffState::notReached);
  std::vector<dos::HostEntry> entries;
  ASSERT_EQ(memory.listDirectory(kBbs, entries), 0);
  EXPECT_EQ(entries.size(), 2u);  // STATS and the other tool's mail.in
}

TEST_F(SafeguardsTest, OneRunAtATime) {
  const dos::Drives d = drives();
  ChannelTable channels(fs, d);
  corvelan::Run first{channels, commands}, second{channels, commands};
  Safeguards a(fs, d, 0, clock), b(fs, d, 0, clock);
  a.lockStation(first);
  ::testing::internal::CaptureStderr();
  try {
    b.lockStation(second);
    ADD_FAILURE() << "a second run took the station";
  } catch (const RunError& e) {
    EXPECT_EQ(e.failure().number, failure::permissionDenied);
    EXPECT_EQ(second.place.high, 1);
    EXPECT_EQ(second.place.low, 0);
  }
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("another run holds the station"), std::string::npos);
}

// The leftovers: moved aside into a folder named for when they were found
// (a second folder of the same second gets its own name), and labelled
// handed over when C:\FBB holds the same bytes.
TEST_F(SafeguardsTest, LeftoversAreMovedAsideTogether) {
  struct Case {
    std::string mail;     // the MAIL.IN left in the stats directory
    bool waiting;         // C:\FBB holds the same bytes
    std::string folder;
  };
  const std::string name = keptFolderName(kWall);
  EXPECT_EQ(name, "2026-12-23-042640");
  const Case cases[] = {
      {"SP EB0001\r\nold 1\r\n/EX\r\n", false, name},
      {"SP EB0001\r\nold 2\r\n/EX\r\n", false, name + "-2"},
      {"SP EB0001\r\nold 3\r\n/EX\r\n", true, name + "-3-handed-over"},
  };
  const std::string kept = station::keptDirectory(kStats);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    memory.write(kStats + "/MAIL.IN", c.mail);
    memory.write(kStats + "/EB0001.PMI", "SP EB0001\r\nold\r\n/EX\r\n");
    memory.write(kStats + "/eb0009.pmi", "SP EB0009\r\nhalf");
    memory.write(kStats + "/STATUS.BAT", "REM 07\r\n");
    if (c.waiting) memory.write(kBbs + "/mail.in", c.mail);
    EXPECT_EQ(lockStation(), 0) << told;
    EXPECT_EQ(memory.read(kept + "/" + c.folder + "/MAIL.IN"), c.mail);
    EXPECT_EQ(memory.read(kept + "/" + c.folder + "/eb0009.pmi"), "SP EB0009\r\nhalf");
    EXPECT_FALSE(memory.exists(kStats + "/MAIL.IN"));
    EXPECT_FALSE(memory.exists(kStats + "/EB0001.PMI"));
    EXPECT_EQ(memory.read(kStats + "/STATUS.BAT"), "REM 07\r\n");
    EXPECT_NE(told.find("is in " + kept + "/" + c.folder + ": MAIL.IN with 1 message(s)"), std::string::npos) << told;
    memory.removeFile(kBbs + "/mail.in");
  }
  // The one C:\FBB held is in the record now: still handed over once the BBS took it.
  const std::vector<KeptReport> reports = keptReports(memory, kStats, kBbs);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2].judgement.verdict, KeptVerdict::handedOver);
  EXPECT_EQ(reports[2].judgement.recordLine, 1);
  EXPECT_EQ(reports[0].judgement.verdict, KeptVerdict::notHandedOver);
  EXPECT_EQ(reports[0].complete, std::vector<std::string>{"EB0001.PMI"});
  EXPECT_EQ(reports[0].incomplete, std::vector<std::string>{"eb0009.pmi"});
  EXPECT_EQ(keptReportAdvice(reports[2], kBbs).find("hand it over"), std::string::npos);
  EXPECT_NE(keptReportAdvice(reports[0], kBbs).find("To hand it over: corvelan --hand-over '" + name + "'"),
            std::string::npos);
}

// Every kept set is judged again from what its MAIL.IN is, against the
// record and C:\FBB's mail.in; its folder's label follows the judgement.
// The reports are fixed-width: each has the size and the partners of the
// others, so only the identity can tell them apart.
TEST(KeptJudgement, EveryKeptSetIsJudgedFromItsIdentity) {
  const auto report = [](std::string title, std::string period, char row) {
    return "SP EA4ABC\r\nReporte N\xA7 " + title + " de CORVELAN\r\n    *    Fwd entre el: " + period.substr(0, 5) +
           " y el " + period.substr(6) + "      *\r\n* EA4ABC " + std::string(1, row) + " *\r\n/EX\r\n";
  };
  const std::string mail = report("11/26", "01/11-30/11", '1');
  const auto line = [&](std::string title, std::string period, const std::string& bytes, HandOffState state,
                        bool digest) {
    HandOff h;
    h.when = "2026-12-01T00:30:05+0000";
    h.title = std::move(title);
    h.period = std::move(period);
    h.messages = 1;
    h.bytes = static_cast<std::int64_t>(bytes.size());
    h.partners = {"EA4ABC"};
    h.state = state;
    if (digest) {
      h.year = "2026";
      h.digest = sha256Hex(bytes);
    }
    return handOffLine(h);
  };
  const std::string whole = "SP EA4ABC\r\nReporte\r\n/EX\r\n";
  struct Case {
    std::string what;
    std::string folder;                    // the kept folder's name before the run
    std::map<std::string, std::string> files;
    std::string record;                    // the record of hand-offs; "/": a directory
    std::string waiting;                   // C:\FBB's mail.in
    KeptVerdict verdict;
    std::string after;                     // the folder's name after the run
    std::string told;
  };
  const std::string base = "2026-11-30-083000";
  const Case cases[] = {
      {"in the record as reached", base, {{"MAIL.IN", mail}},
       line("10/26", "01/10-31/10", report("10/26", "01/10-31/10", '1'), HandOffState::reached, true) +
           line("11/26", "01/11-30/11", mail, HandOffState::reached, true),
       "", KeptVerdict::handedOver, base + "-handed-over", "handed over to the BBS already (line 2 of the record"},
      // Judged waiting, and recorded as reached: handed over once the BBS takes it.
      {"in C:\\FBB's mail.in", base, {{"MAIL.IN", mail}}, "", mail, KeptVerdict::handedOver, base + "-handed-over",
       "it is the mail.in /c/FBB holds"},
      {"in neither", base, {{"MAIL.IN", mail}}, line("10/26", "01/10-31/10", mail, HandOffState::reached, false), "",
       KeptVerdict::notHandedOver, base, "no run sends it"},
      {"the same size and partners under another title", base, {{"MAIL.IN", mail}},
       line("12/26", "01/11-30/11", mail, HandOffState::reached, false), "", KeptVerdict::notHandedOver, base, "no run sends it"},
      {"the same size and partners for another period", base, {{"MAIL.IN", mail}},
       line("11/26", "01/10-31/10", mail, HandOffState::reached, false), "", KeptVerdict::notHandedOver, base, "no run sends it"},
      {"an older line that agrees in everything", base, {{"MAIL.IN", mail}},
       line("11/26", "01/11-30/11", mail, HandOffState::reached, false), "", KeptVerdict::handedOver, base + "-handed-over",
       "handed over to the BBS already (line 1"},
      {"another report of its title and period reached", base, {{"MAIL.IN", mail}},
       line("11/26", "01/11-30/11", report("11/26", "01/11-30/11", '2'), HandOffState::reached, true), "",
       KeptVerdict::superseded, base + "-superseded", "another report of the same title and period, 11/26 for 01/11-30/11"},
      {"an undecided hand-off", base, {{"MAIL.IN", mail}}, line("11/26", "01/11-30/11", mail, HandOffState::undecided, true), "",
       KeptVerdict::undecided, base + "-undecided", "look for the title \"11/26\" in the BBS's message list"},
      // --once counts that one as sent: this one is as undecided.
      {"an undecided hand-off of another report of its title and period", base, {{"MAIL.IN", mail}},
       line("11/26", "01/11-30/11", report("11/26", "01/11-30/11", '2'), HandOffState::undecided, true), "",
       KeptVerdict::undecided, base + "-undecided",
       "another report of the same title and period, 11/26 for 01/11-30/11, may have reached the BBS, which --once "
       "counts as handed over (its hand-off could not be decided, line 1 of the record of hand-offs, "
       "2026-12-01T00:30:05+0000): look for the title \"11/26\" in the BBS's message list first; when it is not "
       "there, hand it over: corvelan --hand-over '" + base + "-undecided'. Else drop it"},
      // Shown escaped; pasted in $'...', which names the real folder.
      {"a name with a line feed and an escape", "odd\nname\x1B[31m", {{"MAIL.IN", mail}}, "", "",
       KeptVerdict::notHandedOver, "odd\nname\x1B[31m",
       "is in /c/FBB/STATS/.corvelan/kept/odd\\x0Aname\\x1B[31m: MAIL.IN with 1 message(s) \"Reporte N? 11/26 de "
       "CORVELAN\" for 01/11-30/11 2026; no run sends it. To hand it over: corvelan --hand-over $'odd\\x0Aname\\x1B[31m'. "
       "To drop it: rm -r -- $'/c/FBB/STATS/.corvelan/kept/odd\\x0Aname\\x1B[31m'"},
      // Its own lines give no title nor period: the "about to" line of its bytes does.
      {"no title and period of its own, superseded", base, {{"MAIL.IN", "SP EA4ABC\r\nOdd\r\n/EX\r\n"}},
       line("11/26", "01/11-30/11", "SP EA4ABC\r\nOdd\r\n/EX\r\n", HandOffState::aboutTo, true) +
           line("11/26", "01/11-30/11", "SP EA4ABC\r\nOdd\r\n/EX\r\n", HandOffState::notReached, true) +
           line("11/26", "01/11-30/11", mail, HandOffState::reached, true),
       "", KeptVerdict::superseded, base + "-superseded",
       "MAIL.IN with 1 message(s) \"Odd\" for 01/11-30/11 2026; another report of the same title and period, 11/26 "
       "for 01/11-30/11, reached the BBS (line 3"},
      {"an old -handed-over name, in neither", base + "-handed-over", {{"MAIL.IN", mail}}, "", "",
       KeptVerdict::notHandedOver, base, "no run sends it"},
      {"whole message files without MAIL.IN", base, {{"EA4ABC.PMI", whole}, {"EA1DEF.PMI", whole}}, "", "",
       KeptVerdict::wholeMessages, base,
       "no import file but 2 whole message file(s) \"Reporte\" (STATUS.2SA lists 2 partner(s) today); no run sends it"},
      // Judged as the MAIL.IN they join into, by the name order --join joins them in.
      {"whole message files of a report in the record as reached", base,
       {{"EA4ABC.PMI", report("11/26", "01/11-30/11", '4')}, {"EA1DEF.PMI", report("11/26", "01/11-30/11", '1')}},
       line("11/26", "01/11-30/11", report("11/26", "01/11-30/11", '1') + report("11/26", "01/11-30/11", '4'),
            HandOffState::reached, true),
       "", KeptVerdict::handedOver, base + "-handed-over",
       "no import file but 2 whole message file(s) \"Reporte N? 11/26 de CORVELAN\" for 01/11-30/11 2026 (STATUS.2SA "
       "lists 2 partner(s) today); it was handed over to the BBS already (line 1"},
      {"whole message files of a title and period another report reached", base,
       {{"EA4ABC.PMI", report("11/26", "01/11-30/11", '4')}}, line("11/26", "01/11-30/11", mail, HandOffState::reached, true),
       "", KeptVerdict::superseded, base + "-superseded", "reached the BBS (line 1 of the record of hand-offs, "
       "2026-12-01T00:30:05+0000): this one is not to be sent. Drop it"},
      {"a half message file", base, {{"EA4ABC.PMI", whole}, {"EA1DEF.PMI", "SP EA1DEF\r\nRepo"}}, "", "",
       KeptVerdict::halfMessages, base, "EA1DEF.PMI: no whole message"},
      {"a record that is no regular file", base + "-handed-over", {{"MAIL.IN", mail}}, "/", "",
       KeptVerdict::unreadable, base + "-handed-over", "is a directory, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MemoryFileSystem memory;
    FakeClock clock(memory, kWall);  // the kept files were made this December
    memory.makeDirectory(kStats);
    const std::string kept = station::keptDirectory(kStats);
    for (const auto& [name, bytes] : c.files) memory.write(kept + "/" + c.folder + "/" + name, bytes);
    if (c.record == "/") {
      memory.makeDirectory(station::handoffRecordPath(kStats));
    } else if (!c.record.empty()) {
      memory.write(station::handoffRecordPath(kStats), c.record);
    }
    if (!c.waiting.empty()) memory.write(kBbs + "/mail.in", c.waiting);
    const dos::Drives d = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, kStats, memory);
    ChannelTable channels(memory, d);
    Commands commands;
    corvelan::Run run{channels, commands};
    Safeguards safeguards(memory, d, 0, clock);
    safeguards.countPartnersWith([] { return 2; });  // as STATUS.2SA counts them today
    ::testing::internal::CaptureStderr();
    safeguards.lockStation(run);
    const std::string told = ::testing::internal::GetCapturedStderr();
    const std::vector<KeptReport> reports = keptReports(memory, kStats, kBbs);
    ASSERT_EQ(reports.size(), 1u) << told;
    EXPECT_EQ(reports[0].judgement.verdict, c.verdict) << told;
    EXPECT_EQ(reports[0].name, c.after) << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    if (!c.waiting.empty()) {
      memory.removeFile(kBbs + "/mail.in");
      EXPECT_EQ(keptReports(memory, kStats, kBbs)[0].judgement.verdict, KeptVerdict::handedOver);
    }
  }
}

// A kept folder that cannot be listed is still a kept report: told, not
// passed over.
TEST_F(SafeguardsTest, AKeptFolderThatCannotBeReadIsTold) {
  const std::string folder = station::keptDirectory(kStats) + "/2026-01-01-080000";
  memory.write(folder + "/MAIL.IN", "SP X\r\n");
  fs.inject(testsupport::Fault::refusing(FsCall::listDirectory, EACCES).on("2026-01-01-080000").forCalls(-1));
  ASSERT_EQ(lockStation(), 0) << told;
  EXPECT_NE(told.find("warning: a report kept from an earlier run is in " + folder + ": it cannot be read (Permission "
                      "denied), so what it holds is not known; to read it: chmod -R u+rwX '" + folder +
                      "'. To drop it: rm -r -- '" + folder + "'"),
            std::string::npos)
      << told;
}

TEST_F(SafeguardsTest, ARunTellsTheFiveNewestKeptReportsAndCountsTheRest) {
  const std::string kept = station::keptDirectory(kStats);
  for (const int count : {5, 6}) {
    SCOPED_TRACE(count);
    for (int i = 1; i <= count; ++i) memory.write(kept + "/2026-0" + std::to_string(i) + "-01-080000/MAIL.IN", "SP X\r\n");
    ASSERT_EQ(lockStation(), 0) << told;
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = told.find("a report kept from an earlier run", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 5u) << told;
    // With six, the oldest is counted, not named.
    EXPECT_EQ(told.find("kept/2026-01-01-080000") != std::string::npos, count == 5) << told;
    EXPECT_EQ(told.find("1 older report(s) kept") != std::string::npos, count == 6) << told;
  }
}

// The temporary of a renumbering of STATUS.BAT or STATUS.2SA that was
// stopped (kill -9) is removed before stage 1; one whose writer still holds
// its lock is left to it.
TEST_F(SafeguardsTest, ARenumberingThatWasStoppedLeavesNoTemporary) {
  const std::string left = kStats + "/" + std::string(logreport::kTitleTemporaryPrefix) + "Ab12Cd";
  const std::string live = kStats + "/" + std::string(logreport::kTitleTemporaryPrefix) + "Ef34Gh";
  const std::string copy = kStats + "/.corvelan-copy.Ij56Kl";
  memory.write(kStats + "/STATUS.BAT", "@ECHO OFF\r\nREM 07\r\n");
  memory.write(left, "@ECHO OFF\r\nREM 0");
  memory.write(live, "@ECHO OFF\r\nREM 08\r\n");
  memory.write(copy, "not a title's");
  const dos::UniqueFd held(memory, memory.lockExclusive(live));
  ASSERT_TRUE(held);
  ASSERT_EQ(lockStation(), 0) << told;
  EXPECT_FALSE(memory.exists(left));
  EXPECT_TRUE(memory.exists(live));
  EXPECT_TRUE(memory.exists(copy));
  EXPECT_EQ(memory.read(kStats + "/STATUS.BAT"), "@ECHO OFF\r\nREM 07\r\n");
}

TEST_F(SafeguardsTest, LeftoversReachTheDiskBeforeTheRunGoesOn) {
  memory.write(kStats + "/MAIL.IN", "old");
  memory.write(kStats + "/EB0001.PMI", "old");
  ASSERT_EQ(lockStation(), 0) << told;
  const std::string folder = station::keptDirectory(kStats) + "/" + keptFolderName(kWall);
  std::vector<testsupport::FaultyFileSystem::Call> order;
  for (const auto& call : fs.trail()) {
    if (call.call == FsCall::sync || call.call == FsCall::renameNoReplace || call.call == FsCall::createDirectory) {
      order.push_back(call);
    }
  }
  using C = testsupport::FaultyFileSystem::Call;
  EXPECT_EQ(order, (std::vector<C>{
                       {FsCall::createDirectory, station::stateDirectory(kStats)},
                       {FsCall::createDirectory, station::keptDirectory(kStats)},
                       {FsCall::createDirectory, folder},
                       {FsCall::sync, station::keptDirectory(kStats)},
                       {FsCall::renameNoReplace, kStats + "/EB0001.PMI"},
                       {FsCall::renameNoReplace, kStats + "/MAIL.IN"},
                       {FsCall::sync, folder},
                       {FsCall::sync, kStats},
                   }));
}

TEST_F(SafeguardsTest, LeftoversThatCannotBeMovedStopTheRun) {
  memory.write(kStats + "/MAIL.IN", "old");
  fs.inject(testsupport::Fault::refusing(FsCall::renameNoReplace, EXDEV));
  EXPECT_EQ(lockStation(), failure::pathFileAccessError);
  EXPECT_NE(told.find("cannot be moved aside"), std::string::npos) << told;
  EXPECT_EQ(memory.read(kStats + "/MAIL.IN"), "old");
  EXPECT_EQ(place.high, 1);
  EXPECT_EQ(place.low, 0);
}

// A sync of the leftovers' move that the disk refuses stops the run before
// it changes anything more; the files are where they were or kept, whole.
class LeftoverSync : public SafeguardsTest, public ::testing::WithParamInterface<int> {};

TEST_P(LeftoverSync, RefusedStopsTheRun) {
  const std::string kept = station::keptDirectory(kStats);
  const std::string folder = kept + "/" + keptFolderName(kWall);
  const std::string synced = std::vector<std::string>{kept, folder, kStats}[static_cast<std::size_t>(GetParam())];
  memory.write(kStats + "/MAIL.IN", "old");
  testsupport::Fault fault = testsupport::Fault::refusing(FsCall::sync, EIO);
  fault.pathEnding = synced;
  fs.inject(fault);
  EXPECT_NE(lockStation(), 0);
  EXPECT_NE(told.find("cannot be moved aside into " + kept + " (" + synced + ": "), std::string::npos) << told;
  EXPECT_EQ(memory.exists(kStats + "/MAIL.IN") ? memory.read(kStats + "/MAIL.IN") : memory.read(folder + "/MAIL.IN"),
            "old");
}

// The kept directory before the move, the folder and the stats directory after it.
INSTANTIATE_TEST_SUITE_P(EachSync, LeftoverSync, ::testing::Values(0, 1, 2));

// Where the run must stand: after CD C:\FBB, C:'s directory is FBB; after
// CD C:\FBB\STATS and before the deletes, C: and FBB\STATS.
TEST_F(SafeguardsTest, TheRunStopsWhereItDoesNotStandInTheStatsDirectory) {
  memory.makeDirectory("/d");
  struct Case {
    char drive;
    std::string directory;  // of C:
    std::uint16_t line;
    bool after;
    bool stops;
  };
  const Case cases[] = {
      {'C', "FBB", 1, true, false},
      {'C', "", 1, true, true},
      {'D', "FBB", 1, true, false},        // CD does not change the drive: looked at before the deletes
      {'C', "FBB\\STATS", 2, true, false},
      {'C', "FBB", 2, true, true},
      {'C', "FBB\\STATS", 3, false, false},
      {'D', "FBB\\STATS", 3, false, true},
      {'C', "FBB\\STATS", 7, false, false},
      {'C', "FBB", 7, false, true},
      {'D', "FBB\\STATS", 7, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.drive) + ": C:\\" + c.directory + " line " + std::to_string(c.line));
    dos::Drives d = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c", "CORVELAN_DRIVE_D=/d"}, kStats, memory);
    d.setCurrentDrive(c.drive);
    d.setCurrentDirectory('C', c.directory);
    ChannelTable channels(fs, d);
    corvelan::Run run{channels, commands};
    Safeguards safeguards(fs, d, 0, clock);
    ::testing::internal::CaptureStderr();
    bool stopped = false;
    try {
      safeguards.checkWhereTheRunIs(run, c.line, c.after);
    } catch (const RunError& e) {
      stopped = true;
      EXPECT_EQ(e.failure().number, failure::pathNotFound);
      EXPECT_EQ(run.place.high, 1);
      EXPECT_EQ(run.place.low, 0x10 + c.line);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stopped, c.stops) << said;
    if (stopped) {
      EXPECT_NE(said.find("CORVELAN_DRIVE_C=/c"), std::string::npos) << said;
    }
  }
}

// What a run decides of a hand-off an earlier run left open (the
// record's last line "about to", nothing after it), for each state the
// witness, C:\FBB's mail.in and the BBS's lock can be found in; and the
// order in which a hand-off stopped while its copy is placed is settled.
const std::string kWitness = kBbs + "/.corvelan-handoff.Ab12Cd";
const std::string kReport = "SP EA4ABC\r\nReporte N\xA7 11/26 de CORVELAN\r\n/EX\r\n";

HandOff aboutTo() {
  HandOff h;
  h.when = "2026-12-01T00:30:05+0000";
  h.title = "11/26";
  h.period = "01/11-30/11";
  h.messages = 1;
  h.bytes = static_cast<std::int64_t>(kReport.size());
  h.partners = {"EA4ABC"};
  h.state = HandOffState::aboutTo;
  h.year = "2026";
  h.digest = sha256Hex(kReport);
  h.witness = kWitness;
  return h;
}

// A lock of ours whose run is gone (it ran in another boot).
std::string deadRunsLock() {
  station::LockOwner owner;
  owner.pid = 4242;
  owner.start = 17;
  owner.boot = "an-earlier-boot";
  return station::lockContent(owner);
}

TEST(HandOverJudgement, FromWhatIsFound) {
  struct Case {
    bool witnessThere, mailIsTheReport, lockOfOurs;
    HandOffState outcome;
  };
  const Case cases[] = {
      {false, true, true, HandOffState::reached},      // renamed, not yet taken
      {false, true, false, HandOffState::reached},
      {true, true, true, HandOffState::reached},       // a second link of the mail.in placed
      {true, true, false, HandOffState::reached},
      {true, false, true, HandOffState::notReached},   // the copy not placed
      {true, false, false, HandOffState::notReached},
      {false, false, false, HandOffState::reached},    // the BBS passed an old lock and took it
      {false, false, true, HandOffState::undecided},   // something else removed the witness or the mail.in
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judgeHandOff({c.witnessThere, c.mailIsTheReport, c.lockOfOurs}), c.outcome)
        << c.witnessThere << c.mailIsTheReport << c.lockOfOurs;
  }
}

// A station in memory whose next run starts.
struct Station {
  Station() {
    setenv("TZ", "UTC0", 1);
    tzset();
    memory.makeDirectory(kStats);
  }

  // The next run's start: the station's lock, then the open hand-off
  // decided. The failure it stops with, or 0.
  int startNextRun() {
    return startRun(fs, dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, kStats, memory), commands, clock, told);
  }

  void writeRecord(const std::vector<HandOff>& lines) {
    std::string text;
    for (const HandOff& h : lines) text += handOffLine(h);
    memory.makeDirectory(kStats + "/.corvelan");
    memory.write(kStats + "/.corvelan/handoffs", text);
  }

  std::optional<HandOff> last() { return lastRecordLine(memory, kStats); }

  testsupport::MemoryFileSystem memory;
  testsupport::FaultyFileSystem fs{memory};
  FakeClock clock{memory, kWall};
  Commands commands;
  std::string told;
};

// Each state a dead run's hand-off can be found in, and what the next run
// records, keeps and removes. The run's own MAIL.IN is in the stats
// directory in each (it is kept aside afterwards, as any leftover).
TEST(OpenHandOff, TheNextRunDecidesFromTheWitnessBeforeItRemovesAnything) {
  enum class Mail { none, report, another };
  enum class Lock { none, deadRuns, theBbss };
  struct Case {
    const char* what;
    bool witness;
    Mail mail;
    Lock lock;
    HandOffState recorded;
    bool lockAfter;  // mail.lck still there afterwards
    const char* said;
  };
  const Case cases[] = {
      {"killed before the copy began", true, Mail::none, Lock::deadRuns, HandOffState::notReached, false,
       "it had not reached the BBS"},
      {"killed after the rename", false, Mail::report, Lock::deadRuns, HandOffState::reached, false,
       "it had reached the BBS"},
      {"placed by other means, the witness left", true, Mail::report, Lock::deadRuns, HandOffState::reached, false,
       "recorded as reached"},
      {"an hour later, the BBS took it", false, Mail::none, Lock::none, HandOffState::reached, false,
       "recorded as reached"},
      {"an hour later, the BBS took it and another came", false, Mail::another, Lock::none, HandOffState::reached,
       false, "recorded as reached"},
      {"an hour later, not placed", true, Mail::none, Lock::none, HandOffState::notReached, false,
       "recorded as not reached"},
      {"not placed, the BBS importing another", true, Mail::another, Lock::theBbss, HandOffState::notReached, true,
       "recorded as not reached"},
      {"the witness removed by hand", false, Mail::none, Lock::deadRuns, HandOffState::undecided, false,
       "cannot be told"},
      {"the mail.in replaced by hand", false, Mail::another, Lock::deadRuns, HandOffState::undecided, false,
       "Look in the BBS's message list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station s;
    s.memory.write(kStats + "/MAIL.IN", kReport);
    s.writeRecord({aboutTo()});
    if (c.witness) s.memory.write(kWitness, c.mail == Mail::none ? "half a rep" : kReport);
    if (c.mail == Mail::report) s.memory.write(kBbs + "/mail.in", kReport);
    if (c.mail == Mail::another) s.memory.write(kBbs + "/mail.in", "SP EA1DEF\r\nanother tool's\r\n/EX\r\n");
    if (c.lock == Lock::deadRuns) s.memory.write(kBbs + "/mail.lck", deadRunsLock());
    if (c.lock == Lock::theBbss) s.memory.write(kBbs + "/mail.lck", "");
    const std::string mailBefore = s.memory.read(kBbs + "/mail.in");

    EXPECT_EQ(s.startNextRun(), 0) << s.told;
    const std::optional<HandOff> line = s.last();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->state, c.recorded);
    EXPECT_EQ(line->digest, aboutTo().digest);
    EXPECT_EQ(line->witness, "");
    EXPECT_NE(s.told.find(c.said), std::string::npos) << s.told;
    EXPECT_FALSE(s.memory.exists(kWitness));
    EXPECT_EQ(s.memory.exists(kBbs + "/mail.lck"), c.lockAfter);
    EXPECT_EQ(s.memory.read(kBbs + "/mail.in"), mailBefore);
    // The decision comes before the leftovers are kept aside.
    const std::size_t decided = s.told.find("the hand-off of report 11/26 (01/11-30/11 2026)");
    EXPECT_NE(decided, std::string::npos) << s.told;
    EXPECT_LT(decided, s.told.find("kept from an earlier run")) << s.told;
  }
}

// Where the next run cannot look, or cannot write what it decided, it
// stops before it changes anything: the witness and the lock stay for the
// run after it.
TEST(OpenHandOff, WhatCannotBeDecidedOrRecordedStopsTheRunWithNothingChanged) {
  struct Case {
    const char* what;
    FsCall call;
    const char* path;
  };
  const Case cases[] = {
      {"the witness cannot be looked at", FsCall::entryStatus, ".corvelan-handoff.Ab12Cd"},
      {"the record cannot be written", FsCall::openForOutput, "handoffs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station s;
    s.memory.write(kStats + "/MAIL.IN", kReport);
    s.writeRecord({aboutTo()});
    s.memory.write(kWitness, "half");
    s.memory.write(kBbs + "/mail.lck", deadRunsLock());
    s.fs.inject(testsupport::Fault::refusing(c.call, EIO).on(c.path));
    EXPECT_EQ(s.startNextRun(), failure::permissionDenied) << s.told;
    EXPECT_EQ(s.last()->state, HandOffState::aboutTo);
    EXPECT_TRUE(s.memory.exists(kWitness));
    EXPECT_TRUE(s.memory.exists(kBbs + "/mail.lck"));
    EXPECT_TRUE(s.memory.exists(kStats + "/MAIL.IN"));  // not kept aside yet
    EXPECT_NE(s.told.find("stops before it changes anything"), std::string::npos) << s.told;
  }
}

// A record whose last line is no open hand-off leaves the outcome alone;
// what stopped hand-offs left in C:\FBB goes: a witness no open line
// names, and a lock of a run that was killed. The BBS's lock stays.
TEST(OpenHandOff, WithNoOpenHandOffOnlyWhatStoppedOnesLeftIsRemoved) {
  HandOff reached = aboutTo();
  reached.state = HandOffState::reached;
  reached.witness.clear();
  for (const bool bbsLock : {false, true}) {
    SCOPED_TRACE(bbsLock);
    Station s;
    s.writeRecord({aboutTo(), reached});
    s.memory.write(kWitness, "left after the line");
    s.memory.write(kBbs + "/.corvelan-handoff.Zz99Yy", "");
    s.memory.write(kBbs + "/mail.lck", bbsLock ? "" : deadRunsLock());
    EXPECT_EQ(s.startNextRun(), 0) << s.told;
    EXPECT_EQ(s.memory.read(kStats + "/.corvelan/handoffs"), handOffLine(aboutTo()) + handOffLine(reached));
    EXPECT_FALSE(s.memory.exists(kWitness));
    EXPECT_FALSE(s.memory.exists(kBbs + "/.corvelan-handoff.Zz99Yy"));
    EXPECT_EQ(s.memory.exists(kBbs + "/mail.lck"), bbsLock);
  }
}

// The witness is looked for by its name in the C:\FBB the station maps
// now: a dry run's copy of the station, whose record names the real
// station's witness, decides from its own files and touches nothing else.
TEST(OpenHandOff, TheWitnessIsTheStationsOwnWhereverTheLineSaysItWas) {
  Station s;
  HandOff elsewhere = aboutTo();
  elsewhere.witness = "/real/FBB/.corvelan-handoff.Ab12Cd";
  s.memory.write(elsewhere.witness, "");
  s.writeRecord({elsewhere});
  s.memory.write(kWitness, "");
  EXPECT_EQ(s.startNextRun(), 0) << s.told;
  EXPECT_EQ(s.last()->state, HandOffState::notReached);
  EXPECT_FALSE(s.memory.exists(kWitness));
  EXPECT_TRUE(s.memory.exists(elsewhere.witness));
  EXPECT_NE(s.told.find("its witness was still in /c/FBB"), std::string::npos) << s.told;
}

// An about-to line whose sync is refused may be in the record all the
// same: nothing is placed, and the witness stays to say so to the next run.
TEST(OpenHandOff, AnAboutToLineNotSyncedLeavesTheWitnessToSayNotPlaced) {
  Station s;
  s.memory.write(kStats + "/MAIL.IN", kReport);
  const dos::Drives d = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, kStats, s.memory);
  Safeguards safeguards(s.fs, d, 0, s.clock);
  s.fs.inject(testsupport::Fault::refusing(FsCall::sync, EIO).on("handoffs"));
  bool placed = false;
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(safeguards.handOverChecked(
                   kStats + "/MAIL.IN",
                   [](HandOff& h) {
                     h = aboutTo();
                     return 0;
                   },
                   [&](const std::string&, const std::string&) {
                     placed = true;
                     return dos::CommandOutcome::completed();
                   }),
               RunError);
  s.told = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(placed);
  EXPECT_NE(s.told.find("cannot be written before the copy"), std::string::npos) << s.told;
  ASSERT_EQ(s.last()->state, HandOffState::aboutTo);
  EXPECT_TRUE(s.memory.exists(s.last()->witness));
  EXPECT_FALSE(s.memory.exists(kBbs + "/mail.lck"));
  EXPECT_EQ(s.startNextRun(), 0) << s.told;
  EXPECT_EQ(s.last()->state, HandOffState::notReached);
}

// A run stopped while its copy is placed settles its hand-off before it
// lets go of the BBS's lock: the outcome is on the disk first.
TEST(OpenHandOff, AStopWhilePlacingIsRecordedBeforeTheLockGoes) {
  for (const bool placed : {false, true}) {
    SCOPED_TRACE(placed);
    Station s;
    s.memory.write(kStats + "/MAIL.IN", kReport);
    const dos::Drives d = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, kStats, s.memory);
    Safeguards safeguards(s.fs, d, 0, s.clock);
    const Safeguards::Identify identify = [](HandOff& h) {
      h = aboutTo();
      h.witness.clear();
      return 0;
    };
    std::string witness;
    const Safeguards::Place place = [&](const std::string& target, const std::string& w) -> dos::CommandOutcome {
      witness = w;
      EXPECT_EQ(s.last()->state, HandOffState::aboutTo);
      EXPECT_EQ(s.last()->witness, w);
      EXPECT_TRUE(s.memory.exists(kBbs + "/mail.lck"));
      if (placed) {
        s.memory.write(w, kReport);
        EXPECT_EQ(s.memory.renameNoReplace(w, target), 0);
      }
      throw RunStopped(SIGTERM, RunStopped::When::commandEnded);
    };
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(safeguards.handOverChecked(kStats + "/MAIL.IN", identify, place), RunStopped);
    s.told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.last()->state, placed ? HandOffState::reached : HandOffState::notReached);
    EXPECT_FALSE(s.memory.exists(witness));
    EXPECT_FALSE(s.memory.exists(kBbs + "/mail.lck"));
    EXPECT_EQ(s.memory.exists(kBbs + "/mail.in"), placed);
    // The outcome's line is synced before the lock is removed.
    std::size_t synced = 0, removed = 0, n = 0;
    for (const auto& call : s.fs.trail()) {
      ++n;
      if (call.call == FsCall::sync && call.path.ends_with("handoffs")) synced = n;
      if (call.call == FsCall::removeFile && call.path.ends_with("mail.lck")) removed = n;
    }
    EXPECT_GT(synced, 0u);
    EXPECT_GT(removed, synced);
  }
}

}  // namespace
}  // namespace corvelan
