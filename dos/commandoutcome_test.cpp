/*
 * Checks that outcomes survive being written and read back, that malformed lines give an untold
 * outcome, and that a report splits into its state and its outcome.
 */
#include "dos/commandoutcome.h"

#include <gtest/gtest.h>

namespace corvelan::dos {
namespace {

using End = CommandOutcome::End;

TEST(CommandOutcome, LinesReadBackAsWritten) {
  // The empty cause matters here: it is written as "FAILED 53" with no blank after the number, and
  // must still be read as a failure.
  for (const CommandOutcome& o : {CommandOutcome::completed(), CommandOutcome::failedWith(61, "Disk full - C:\\FBB\\MAIL.IN"),
                                  CommandOutcome::failedWith(53, "")}) {
    const CommandOutcome back = parseOutcomeLine(outcomeLine(o));
    EXPECT_EQ(back.end, o.end);
    EXPECT_EQ(back.failure, o.failure);
    EXPECT_EQ(back.cause, o.cause);
  }
  // Each control byte becomes its own blank, so CR LF leaves two blanks and the final \x1A one.
  EXPECT_EQ(outcomeLine(CommandOutcome::failedWith(75, "two\r\nlines\x1A")), "FAILED 75 two  lines ");
  EXPECT_EQ(outcomeLine(CommandOutcome{}), "");
}

TEST(CommandOutcome, AnythingElseTellsNothing) {
  // These fail at different steps: "COMPLETED now" at the exact comparison, "FAILED" for want of
  // the blank after it, "FAILED x" at the number, 0, 256 and -5 at the range, "61x" at the byte
  // after the number.
  for (const char* line : {"", "completed", "COMPLETED now", "FAILED", "FAILED x", "FAILED 0 none", "FAILED 256 big",
                           "FAILED 61x", "FAILED -5 minus"}) {
    EXPECT_EQ(parseOutcomeLine(line).end, End::untold) << line;
  }
  EXPECT_EQ(parseOutcomeLine("COMPLETED\r").end, End::completed);
}

TEST(CommandOutcome, ReportIsTheStateThenTheOutcome) {
  struct Case {
    std::string report;
    std::string state;
    End end;
    int failure;
  };
  // In the last case COMPLETED stands on the third line, too late to be taken as the outcome.
  const Case cases[] = {
      {"C;C=FBB\\STATS", "C;C=FBB\\STATS", End::untold, 0},  // an interpreter that tells only its state
      {"", "", End::untold, 0},
      {"C;C=\nCOMPLETED\n", "C;C=", End::completed, 0},
      {"C;C=FBB\nFAILED 70 Access denied - C:\\FBB\\MAIL.IN\n", "C;C=FBB", End::failed, 70},
      {"C;C=FBB\njunk\nCOMPLETED\n", "C;C=FBB", End::untold, 0},
  };
  for (const Case& c : cases) {
    std::string state;
    CommandOutcome outcome;
    splitReport(c.report, state, outcome);
    EXPECT_EQ(state, c.state) << c.report;
    EXPECT_EQ(outcome.end, c.end) << c.report;
    EXPECT_EQ(outcome.failure, c.failure) << c.report;
  }
  EXPECT_EQ(reportText("C;C=", CommandOutcome::failedWith(53, "File not found")), "C;C=\nFAILED 53 File not found\n");
  EXPECT_EQ(reportText("C;C=", CommandOutcome{}), "C;C=");
}

}  // namespace
}  // namespace corvelan::dos
