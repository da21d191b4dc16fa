// --once on files in memory: what the record of hand-offs makes of this
// run's report before its hand-off, for every state a line can be in, a
// line of an older version, another year, a record that cannot be read,
// and a clock set back.
#include "safeguards/once.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include "base/failure.h"
#include "safeguards/safeguards.h"
#include "safeguards/stationstate.h"
#include "testsupport/commands.h"
#include "testsupport/memory_filesystem.h"
#include "textio/channels.h"

namespace corvelan {
namespace {

constexpr std::int64_t kDecember2026 = 1796083200;  // 2026-12-01T00:00:00Z
constexpr std::int64_t kDecember2025 = 1764547200;  // 2025-12-01T00:00:00Z
const std::string kStats = "/c/FBB/STATS";
const std::string kRecord = kStats + "/.corvelan/handoffs";

// wallSeconds is the value that matters, since it places the report's year; the steady clock
// stands still and sleeping returns at once.
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::int64_t wall) : wall_(wall) {}
  std::chrono::steady_clock::time_point now() override { return {}; }
  std::int64_t wallSeconds() override { return wall_; }
  void sleepFor(std::chrono::steady_clock::duration) override {}

 private:
  std::int64_t wall_;
};

// With the default empty year the line's year has to be placed from `when`, as yearOf does; cases
// that pass "2026" use the line's own year instead. Messages, bytes, partners and digest are the
// same throughout because findInRecord does not compare them.
HandOff line(std::string when, std::string title, std::string period, HandOffState state = HandOffState::reached,
             std::string year = "", std::string digest = std::string(64, 'a')) {
  HandOff h;
  h.when = std::move(when);
  h.title = std::move(title);
  h.period = std::move(period);
  h.messages = 2;
  h.bytes = 4104;
  h.partners = {"EA4ABC", "EB1ZZZ"};
  h.state = state;
  h.year = std::move(year);
  h.digest = std::move(digest);
  return h;
}

// The line an older version wrote: six fields.
std::string sixFields(const std::string& when, const std::string& title, const std::string& period) {
  return when + "\t" + title + "\t" + period + "\t2\t4104\tEA4ABC EB1ZZZ\n";
}

class OnceTest : public ::testing::Test {
 protected:
  OnceTest() {
    // The local zone is pinned to UTC so that the clock's date does not depend on the machine:
    // west of UTC, midnight on 1 December is still 30 November. tzset makes the new value take
    // effect.
    setenv("TZ", "UTC0", 1);
    tzset();
    memory.makeDirectory(kStats + "/.corvelan");
    // Without a MAIL.IN, mayHandOver returns true before it looks at the record, and the cases
    // would test nothing.
    memory.write(kStats + "/MAIL.IN", "SP EA4ABC\r\n");
  }

  // This run's report 11/26 of 01/11-30/11 at the clock's time: whether
  // it may be handed over; the failure it stops with in `failed`, what it
  // told in `told`.
  bool mayHandOver(std::int64_t wall = kDecember2026, const std::string& number = "11",
                   const std::string& suffix = "26") {
    const dos::Drives drives = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, kStats, memory);
    ChannelTable channels(memory, drives);
    testsupport::NoCommands commands;
    corvelan::Run run{channels, commands};
    run.context.reportNumber = number;
    run.context.reportSuffix = suffix;
    run.context.periodStart = "01/11";
    run.context.periodEnd = "30/11";
    FixedClock clock(wall);
    Safeguards safeguards(memory, drives, 0, clock);
    // Without this call the hand-off is allowed before any check is made.
    safeguards.handOverOnce();
    failed = 0;
    // Stays false when mayHandOver throws, so a false result alone does not tell a skip from a
    // stop; `failed` does, being 0 for a skip.
    bool may = false;
    ::testing::internal::CaptureStderr();
    try {
      may = safeguards.mayHandOver(run);
    } catch (const RunError& e) {
      failed = e.failure().number;
    }
    // Taken after the try block so that the capture also ends when a RunError was caught, and the
    // message of a stop is kept.
    told = ::testing::internal::GetCapturedStderr();
    // A skip reason must be there exactly when the run was refused without a failure: a report
    // handed over leaves none, and neither does a stop.
    EXPECT_EQ(may || failed != 0, safeguards.handOffSkipped().empty()) << told;
    return may;
  }

  testsupport::MemoryFileSystem memory;
  int failed = 0;
  std::string told;
};

TEST_F(OnceTest, AReportTheRecordHoldsAsSentIsNotHandedOverAgain) {
  const std::string when = "2026-12-01T00:30:05+0000";
  struct Case {
    const char* what;
    std::string record;
    bool handsOver;
    std::string toldPart;
  };
  const Case cases[] = {
      {"no record: the first hand-off", "", true, ""},
      {"reached", handOffLine(line(when, "11/26", "01/11-30/11", HandOffState::reached, "2026")), false,
       "corvelan: --once: report \"11/26\" for 01/11-30/11 2026 was handed over already, on " + when + " (line 1 of " +
           kRecord + "): this run hands nothing over, and its MAIL.IN and message files are deleted as after a "
                     "hand-off\n"},
      {"undecided counts as sent", handOffLine(line(when, "11/26", "01/11-30/11", HandOffState::undecided, "2026")),
       false, "may have reached the BBS on " + when + " (its hand-off could not be decided, line 1 of"},
      {"an about-to line that nothing followed",
       handOffLine(line("2026-10-01T00:30:05+0000", "09/26", "01/09-30/09")) +
           handOffLine(line(when, "11/26", "01/11-30/11", HandOffState::aboutTo, "2026")),
       false, "(its hand-off could not be decided, line 2 of"},
      {"about to, then not reached",
       handOffLine(line(when, "11/26", "01/11-30/11", HandOffState::aboutTo, "2026")) +
           handOffLine(line(when, "11/26", "01/11-30/11", HandOffState::notReached, "2026")),
       true, ""},
      {"reached, then a later attempt not reached",
       handOffLine(line(when, "11/26", "01/11-30/11", HandOffState::reached, "2026")) +
           handOffLine(line(when, "11/26", "01/11-30/11", HandOffState::notReached, "2026")),
       false, "was handed over already, on " + when + " (line 1 of"},
      {"an older version's line, its year placed from its date", sixFields(when, "11/26", "01/11-30/11"), false,
       "report \"11/26\" for 01/11-30/11 2026 was handed over already"},
      {"the same title and days a year before", sixFields("2025-12-01T00:30:05+0000", "11/26", "01/11-30/11"), true,
       ""},
      {"another title for the same days", handOffLine(line(when, "12/26", "01/11-30/11")), true, ""},
      {"other days under the same title", handOffLine(line("2026-11-01T00:30:05+0000", "11/26", "01/10-31/10")), true,
       ""},
      {"lines that do not read are passed over",
       "garbage\n" + handOffLine(line(when, "11/26", "01/11-30/11")) + "cut short\t11/26", false,
       "corvelan: 2 line(s) of " + kRecord + " do not read as hand-offs and are passed over\n"
       "corvelan: --once: report \"11/26\" for 01/11-30/11 2026 was handed over already, on " + when + " (line 2 of"},
  };
  for (const Case& c : cases) {
    // Each case starts without a record, so nothing is left from the one before; the empty case
    // then tests a record that does not exist, not an empty file.
    memory.removeFile(kRecord);
    if (!c.record.empty()) memory.write(kRecord, c.record);
    EXPECT_EQ(mayHandOver(), c.handsOver) << c.what << "\n" << told;
    // A report sent before is skipped without failing the run, so even the refusing cases expect 0
    // here.
    EXPECT_EQ(failed, 0) << c.what << "\n" << told;
    if (c.handsOver) {
      // A hand-off that is allowed says nothing at all, so any stray notice fails the case.
      EXPECT_EQ(told, "") << c.what;
    } else {
      EXPECT_NE(told.find(c.toldPart), std::string::npos) << c.what << "\n" << told;
    }
  }
}

TEST_F(OnceTest, ARecordThatCannotBeReadOrAClockSetBackHandsNothingOver) {
  // The record a directory: refused, naming what it is.
  memory.makeDirectory(kRecord);
  EXPECT_FALSE(mayHandOver());
  EXPECT_EQ(failed, failure::permissionDenied);
  EXPECT_NE(told.find("corvelan: the hand-off to the BBS stops: the record of hand-offs " + kRecord +
                      " is a directory, not a regular file: --once cannot tell whether report \"11/26\" for "
                      "01/11-30/11 2026 was handed over already, and hands nothing over\n"),
            std::string::npos)
      << told;
  // Nothing of this run's making to hand over: the line runs as it did.
  memory.removeFile(kStats + "/MAIL.IN");
  // The record is still a directory here: the missing MAIL.IN has to be noticed before the record
  // is read, or this run would stop too.
  EXPECT_TRUE(mayHandOver());
  EXPECT_EQ(failed, 0);
  memory.write(kStats + "/MAIL.IN", "SP EA4ABC\r\n");
  memory.removeDirectory(kRecord);

  // The clock a year back: November 2025's report after November 2026's.
  memory.write(kRecord, handOffLine(line("2026-12-01T00:30:05+0000", "11/26", "01/11-30/11")));
  // The title "11/25" matches no line, so the already-sent check lets it by and the end days
  // decide. The recorded line has no year of its own and is placed in 2026 from its date; 30
  // November 2025 is before 30 November 2026, so the run stops.
  EXPECT_FALSE(mayHandOver(kDecember2025, "11", "25"));
  EXPECT_EQ(failed, failure::permissionDenied);
  EXPECT_NE(told.find("this run's report \"11/25\" for 01/11-30/11 2025 ends before report \"11/26\" for 01/11-30/11 "
                      "2026, handed over on 2026-12-01T00:30:05+0000 (line 1 of " + kRecord +
                      "): is the clock set back? --once hands nothing over\n"),
            std::string::npos)
      << told;
  // The next month's report is no clock set back.
  memory.write(kRecord, handOffLine(line("2026-11-01T00:30:05+0000", "10/26", "01/10-31/10")));
  // The ordinary monthly order: the recorded period ends on 31 October 2026, before this run's 30
  // November, so the end-day check must not stop it.
  EXPECT_TRUE(mayHandOver());
  EXPECT_EQ(failed, 0) << told;
}

}  // namespace
}  // namespace corvelan
