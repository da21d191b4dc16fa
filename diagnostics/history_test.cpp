// --history on a station in memory: a record of every kind of line, read
// as text and as JSON, and the records it refuses.
#include "diagnostics/history.h"

#include <gtest/gtest.h>

#include "base/sha256.h"
#include "safeguards/handoffs.h"
#include "testsupport/memory_filesystem.h"

namespace corvelan {
namespace {

// Host paths below /c, which history() maps as drive C:, so they lie in C:\FBB\STATS\.corvelan;
// the expected texts repeat them unchanged.
const std::string kRecord = "/c/FBB/STATS/.corvelan/handoffs";
const std::string kKept = "/c/FBB/STATS/.corvelan/kept";
// Three kept reports: one handed over (the record's 09/26 is its digest), one
// not, one of the title and period of the record's undecided 11/26.
const std::string kKeptHandedOver = "SP EA4ABC\r\nReporte N\xA7 09/26 de CORVELAN\r\n";
const std::string kKeptNot = "SP EA4ABC\r\nReporte N\xA7 12/26 de CORVELAN\r\n";
// The record's 11/26 lines carry invented digests of repeated c and d, so this text has to be
// matched by its title and the period in its Fwd line, 01/11-30/11.
const std::string kKeptUndecided =
    "SP EA4ABC\r\nReporte N\xA7 11/26 de CORVELAN\r\n    *    Fwd entre el: 01/11 y el 30/11      *\r\n/EX\r\n";

// Counts, partners and year are fixed, so the lines built here differ just in what decides how a
// hand-off is listed: time, title, period, state and digest.
HandOff line(std::string when, std::string title, std::string period, HandOffState state, std::string digest) {
  HandOff h;
  h.when = std::move(when);
  h.title = std::move(title);
  h.period = std::move(period);
  h.messages = 2;
  h.bytes = 4104;
  h.partners = {"EA4ABC", "EB1ZZZ"};
  h.state = state;
  h.year = "2026";
  h.digest = std::move(digest);
  return h;
}

// Holds the station and what the last history() call gave: `output` is what went through the
// writer, `told` what went to standard error.
class HistoryTest : public ::testing::Test {
 protected:
  HistoryTest() {
    fs.makeDirectory("/c/FBB/STATS");
    // An older version's line, one that does not read, a hand-off and its
    // "about to", an "about to" nothing followed, an undecided one.
    fs.write(kRecord,
             "2026-08-01T00:30:05+0000\t07/26\t01/07-31/07\t2\t4104\tEA4ABC EB1ZZZ\n"
             "not a line of the record\n" +
                 handOffLine(line("2026-10-01T00:30:05+0000", "09/26", "01/09-30/09", HandOffState::aboutTo, sha256Hex(kKeptHandedOver))) +
                 handOffLine(line("2026-10-01T00:30:06+0000", "09/26", "01/09-30/09", HandOffState::reached, sha256Hex(kKeptHandedOver))) +
                 handOffLine(line("2026-11-01T00:30:05+0000", "10/26", "01/10-31/10", HandOffState::aboutTo, std::string(64, 'b'))) +
                 handOffLine(line("2026-12-01T00:30:05+0000", "11/26", "01/11-30/11", HandOffState::undecided, std::string(64, 'c'))) +
                 handOffLine(line("2026-12-02T10:00:00+0000", "11/26", "01/11-30/11", HandOffState::notReached, std::string(64, 'd'))));
    fs.setTime(1796083200);  // 2026-12-01
    fs.write(kKept + "/2026-12-01-003005-undecided/MAIL.IN", kKeptUndecided);
    fs.write(kKept + "/2026-12-26-083512/MAIL.IN", kKeptNot);
    // The reached 09/26 line carries the digest of this very text, so neither listing may show
    // this folder.
    fs.write(kKept + "/2026-10-01-003005/MAIL.IN", kKeptHandedOver);
  }
  // The writer appends piece by piece, so `output` is emptied first; a test can then change the
  // station and call this again.
  int history(bool json) {
    output.clear();
    ::testing::internal::CaptureStderr();
    // With today at 2027-02-10, gaps are looked for up to the end of the month before, 2027-01-31.
    const int status = writeHistory(fs, {"CORVELAN_DRIVE_C=/c"}, "/c", json, logreport::Date{2027, 2, 10},
                                    [&](std::string_view text) { output += text; });
    told = ::testing::internal::GetCapturedStderr();
    return status;
  }
  testsupport::MemoryFileSystem fs;
  std::string output, told;
};

// September to November merge into one covered span: the unanswered "about to" 10/26 and the
// undecided 11/26 count, while the 11/26 not handed over adds nothing. With July covered too, the
// gaps left are August and 2026-12-01 to 2027-01-31. The older first line has no year field, yet
// its year is printed as 2026.
TEST_F(HistoryTest, TheRecordAsASysopReadsIt) {
  ASSERT_EQ(history(false), 0);
  const std::string partners = "  2 message(s)  4104 bytes  ";
  EXPECT_EQ(output,
            "the record of hand-offs " + kRecord + ":\n"
            "2026-08-01T00:30:05+0000  07/26  01/07-31/07 2026" + partners + "EA4ABC EB1ZZZ\n"
            "2026-10-01T00:30:06+0000  09/26  01/09-30/09 2026" + partners + "EA4ABC EB1ZZZ\n"
            "2026-11-01T00:30:05+0000  10/26  01/10-31/10 2026" + partners +
                "[about to be handed over, nothing recorded after it: counts as handed over] EA4ABC EB1ZZZ\n"
                "2026-12-01T00:30:05+0000  11/26  01/11-30/11 2026" + partners +
                "[undecided: it may have reached the BBS, and counts as handed over] EA4ABC EB1ZZZ\n"
                "2026-12-02T10:00:00+0000  11/26  01/11-30/11 2026" + partners + "[not handed over] EA4ABC EB1ZZZ\n"
                "kept, undecided (look for its title in the BBS's message list first, line 6 of the record): " +
                kKept + "/2026-12-01-003005-undecided: MAIL.IN with 1 message(s) \"Reporte N\\xA7 11/26 de "
                "CORVELAN\", 1 file(s)\n"
                "kept, not handed over: " + kKept + "/2026-12-26-083512: MAIL.IN with 1 message(s) "
                "\"Reporte N\\xA7 12/26 de CORVELAN\", 1 file(s)\n"
                "no report: 2026-08-01 to 2026-08-31 (corvelan-logreport --first 2026-08-01 --last 2026-08-31 makes it)\n"
                "no report: 2026-12-01 to 2027-01-31 (corvelan-logreport --first 2026-12-01 --last 2027-01-31 makes it)\n");
  // The passed-over line goes to standard error, so the listing itself stays free of it and the
  // status is still 0.
  EXPECT_EQ(told, "corvelan: 1 line(s) of " + kRecord + " do not read as hand-offs and are passed over\n");
  // A folder's name cannot drive the terminal or forge a line.
  fs.write(kKept + "/odd\nname\x1B[31m/MAIL.IN", kKeptNot);
  ASSERT_EQ(history(false), 0);
  // The line feed and the escape byte in the folder's name must come out as the visible texts \x0A
  // and \x1B.
  EXPECT_NE(output.find("kept, not handed over: " + kKept + "/odd\\x0Aname\\x1B[31m: MAIL.IN"), std::string::npos)
      << output;
  EXPECT_EQ(output.find('\x1B'), std::string::npos) << output;
}

TEST_F(HistoryTest, TheSameAsJson) {
  ASSERT_EQ(history(true), 0);
  // Cuts before the first October entry, leaving the header and one report. The closing comma
  // belongs to the next entry, which writes its separator before itself. The older line has no
  // digest, hence the empty string.
  EXPECT_EQ(output.substr(0, output.find("\n  {\"when\": \"2026-10")),
            "{\"record\": \"" + kRecord + "\",\n \"reports\": [\n"
            "  {\"when\": \"2026-08-01T00:30:05+0000\", \"state\": \"reached\", \"title\": \"07/26\", \"period\": "
            "\"01/07-31/07\", \"year\": \"2026\", \"messages\": 2, \"bytes\": 4104, \"digest\": \"\", \"partners\": "
            "[\"EA4ABC\", \"EB1ZZZ\"]},");
  // Nothing followed the 10/26 "about to" line, so it is listed; the one for 09/26 was dropped
  // when its reached line with the same title, period and digest came.
  EXPECT_NE(output.find("\"state\": \"about-to\", \"title\": \"10/26\""), std::string::npos) << output;
  EXPECT_EQ(output.find("\"state\": \"about-to\", \"title\": \"09/26\""), std::string::npos) << output;
  // Runs from the end of the first kept entry to the end of the object, so it also checks the
  // commas between entries and how the arrays close.
  EXPECT_NE(output.find("\"undecided\": true},\n  {\"folder\": \"" + kKept + "/2026-12-26-083512\", \"importFile\": "
                        "\"MAIL.IN\", \"messages\": 1, \"subject\": \"Reporte N\\u00a7 12/26 de CORVELAN\", "
                        "\"files\": 1, \"undecided\": false}\n ],\n \"noReport\": [\n  {\"first\": \"2026-08-01\", \"last\": \"2026-08-31\"},\n"
                        "  {\"first\": \"2026-12-01\", \"last\": \"2027-01-31\"}\n ],\n \"unreadLines\": 1}\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("\n ],\n \"kept\": [\n  {\"folder\": \"" + kKept + "/2026-12-01-003005-undecided\", \"importFile\": \"MAIL.IN\", \"messages\": 1, "
                        "\"subject\": \"Reporte N\\u00a7 11/26 de CORVELAN\", \"files\": 1, \"undecided\": true}"),
            std::string::npos)
      << output;
  // Quote and backslash get a backslash; the tab (09) and the byte A7 become four-digit escapes
  // with lower-case hex.
  EXPECT_EQ(jsonString("a\"b\\c\td\xA7"), "\"a\\\"b\\\\c\\u0009d\\u00a7\"");
}

// A record that does not exist is an empty history with status 0; a directory in its place, or a
// drive C: without the stats folder, is a failure with status 1.
TEST_F(HistoryTest, ARecordItCannotReadAndNoRecord) {
  fs.removeFile(kRecord);
  ASSERT_EQ(history(false), 0);
  EXPECT_EQ(output.substr(0, output.find("kept,")),
            "the record of hand-offs " + kRecord + ":\nno report handed over yet\n");
  ASSERT_EQ(history(true), 0);
  // An empty array closes on the same line, as the line break before the bracket is written only
  // after an entry.
  EXPECT_EQ(output.substr(0, output.find("\n  {\"folder")),
            "{\"record\": \"" + kRecord + "\",\n \"reports\": [],\n \"kept\": [");

  // The refusal comes before a hand-off is read, so not even the header may be written.
  fs.makeDirectory(kRecord);
  EXPECT_EQ(history(false), 1);
  EXPECT_EQ(output, "");
  EXPECT_EQ(told, "corvelan: the record of hand-offs " + kRecord + " is a directory, not a regular file\n");
  EXPECT_EQ(writeHistory(fs, {"CORVELAN_DRIVE_C=/none"}, "/", false, logreport::Date{2027, 2, 10},
                         [&](std::string_view) {}),
            1);
}

}  // namespace
}  // namespace corvelan
