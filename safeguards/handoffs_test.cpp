// The record of hand-offs: its lines written and read back, the last one
// found past a torn line, and what a MAIL.IN gives it.
#include "safeguards/handoffs.h"

#include <gtest/gtest.h>

#include "safeguards/stationstate.h"
#include "testsupport/memory_filesystem.h"

namespace corvelan {
namespace {

using testsupport::MemoryFileSystem;

HandOff sample() {
  HandOff h;
  h.when = "2026-12-01T08:00:05+0100";
  h.title = "11/26";
  h.period = "01/11-30/11";
  h.messages = 2;
  h.bytes = 1234;
  h.partners = {"EA4ABC", "EA1DEF"};
  return h;
}

TEST(HandOffRecord, LinesReadBackAsWritten) {
  EXPECT_EQ(handOffLine(sample()), "2026-12-01T08:00:05+0100\t11/26\t01/11-30/11\t2\t1234\tEA4ABC EA1DEF\n");
  // Blanks, tabs, backslashes and bytes above 0x7E are escaped, so a field
  // never holds the separators.
  HandOff odd = sample();
  odd.title = "7\t/ \xA7\\";
  odd.partners = {"EA 1", ""};
  odd.period = "";
  const std::string line = handOffLine(odd);
  EXPECT_EQ(line, "2026-12-01T08:00:05+0100\t7\\x09/\\x20\\xA7\\x5C\t\t2\t1234\tEA\\x201 \n");
  const auto back = parseHandOffLine(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, odd.title);
  EXPECT_EQ(back->period, "");
  EXPECT_EQ(back->partners, std::vector<std::string>{"EA 1"});
  for (const char* bad : {"", "a\tb\tc\td\te", "w\tt\tp\t2\t1x\tEA4ABC", "w\tt\tp\t2\t1\tEA\\x2", "\tt\tp\t2\t1\t",
                          "w\tt\\q\tp\t2\t1\t", "w\tt\tp\t2\t1\tA\tB"}) {
    EXPECT_FALSE(parseHandOffLine(bad)) << bad;
  }
}

TEST(HandOffRecord, AppendedAndTheLastWholeLineFound) {
  MemoryFileSystem fs;
  fs.makeDirectory("/c/FBB/STATS");
  EXPECT_FALSE(lastHandOff(fs, "/c/FBB/STATS"));
  ASSERT_EQ(appendHandOff(fs, "/c/FBB/STATS", sample()), 0);
  HandOff next = sample();
  next.title = "12/26";
  ASSERT_EQ(appendHandOff(fs, "/c/FBB/STATS", next), 0);
  const std::string path = station::handoffRecordPath("/c/FBB/STATS");
  EXPECT_EQ(fs.read(path), handOffLine(sample()) + handOffLine(next));
  EXPECT_EQ(lastHandOff(fs, "/c/FBB/STATS")->title, "12/26");
  // A line a crash cut short is passed over.
  fs.write(path, fs.read(path) + "2026-12-02T08:00:05+0100\t01/2");
  EXPECT_EQ(lastHandOff(fs, "/c/FBB/STATS")->title, "12/26");
  // No stats directory: the append fails and says why.
  EXPECT_EQ(appendHandOff(fs, "/c/none", sample()), -ENOENT);
}

TEST(HandOffRecord, MailInGivesItsPartnersMessagesAndSize) {
  MemoryFileSystem fs;
  const std::string mail = "SP EA4ABC  \r\nReporte\r\nSP in the body\r\n/EX\r\nSP EA1DEF\r\nReporte\r\n/EX\r\n";
  fs.write("/MAIL.IN", mail);
  MailContents contents;
  ASSERT_EQ(readMailContents(fs, "/MAIL.IN", contents), 0);
  // Every line that starts "SP " is counted, as the run's summary counts them.
  EXPECT_EQ(contents.partners, (std::vector<std::string>{"EA4ABC", "in the body", "EA1DEF"}));
  EXPECT_EQ(contents.messages, 3);
  EXPECT_EQ(contents.bytes, static_cast<std::int64_t>(mail.size()));
  EXPECT_EQ(readMailContents(fs, "/NONE.IN", contents), -ENOENT);
}

}  // namespace
}  // namespace corvelan
