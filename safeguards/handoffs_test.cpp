// The record of hand-offs: its lines of both versions written and read
// back, the record read through past lines that do not read, the last one
// found past a torn line, and what a MAIL.IN gives it.
#include "safeguards/handoffs.h"

#include <sys/stat.h>

#include <cstring>

#include <gtest/gtest.h>

#include "base/sha256.h"
#include "base/text.h"
#include "safeguards/stationstate.h"
#include "testsupport/memory_filesystem.h"
#include "testsupport/temp_directory.h"

namespace corvelan {
namespace {

using testsupport::MemoryFileSystem;

const std::string kDigest = sha256Hex("MAIL.IN");

HandOff sample() {
  HandOff h;
  h.when = "2026-12-01T08:00:05+0100";
  h.title = "11/26";
  h.period = "01/11-30/11";
  h.messages = 2;
  h.bytes = 1234;
  h.partners = {"EA4ABC", "EA1DEF"};
  h.year = "2026";
  h.digest = kDigest;
  return h;
}

TEST(HandOffRecord, LinesReadBackAsWritten) {
  EXPECT_EQ(handOffLine(sample()), "2026-12-01T08:00:05+0100\t11/26\t01/11-30/11\t2\t1234\tEA4ABC EA1DEF\treached\t2026\t" +
                                       kDigest + "\t\n");
  // Every state, with its witness, reads back as written.
  for (const HandOffState state :
       {HandOffState::aboutTo, HandOffState::reached, HandOffState::notReached, HandOffState::undecided}) {
    HandOff h = sample();
    h.state = state;
    h.year = "2025-2026";
    if (state == HandOffState::aboutTo) h.witness = ".corvelan-mail.in.Ab12 x";
    const std::string line = handOffLine(h);
    const auto back = parseHandOffLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(back->state, state);
    EXPECT_EQ(back->year, h.year);
    EXPECT_EQ(back->digest, kDigest);
    EXPECT_EQ(back->witness, h.witness);
    EXPECT_EQ(back->partners, h.partners);
  }
  // Blanks, tabs, backslashes and bytes above 0x7E are escaped, so a field
  // never holds the separators.
  HandOff odd = sample();
  odd.title = "7\t/ \xA7\\";
  odd.partners = {"EA 1", ""};
  odd.period = "";
  odd.year = "";
  odd.digest = "";
  const std::string line = handOffLine(odd);
  EXPECT_EQ(line, "2026-12-01T08:00:05+0100\t7\\x09/\\x20\\xA7\\x5C\t\t2\t1234\tEA\\x201 \treached\t\t\t\n");
  const auto back = parseHandOffLine(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, odd.title);
  EXPECT_EQ(back->period, "");
  EXPECT_EQ(back->partners, std::vector<std::string>{"EA 1"});
  // A line of the first version: six fields, a hand-off that reached the BBS.
  const auto old = parseHandOffLine("2026-11-01T08:00:05+0100\t10/26\t01/10-31/10\t2\t1234\tEA4ABC EA1DEF");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->state, HandOffState::reached);
  EXPECT_EQ(old->year, "");
  EXPECT_EQ(old->digest, "");
  const std::string v2 = "w\tt\tp\t2\t1\tEA\t";
  for (const std::string& bad :
       {std::string(), std::string("a\tb\tc\td\te"), std::string("w\tt\tp\t2\t1x\tEA4ABC"),
        std::string("w\tt\tp\t2\t1\tEA\\x2"), std::string("\tt\tp\t2\t1\t"), std::string("w\tt\\q\tp\t2\t1\t"),
        std::string("w\tt\tp\t2\t1\tA\tB"), v2 + "reached\t2026\t" + kDigest, v2 + "arrived\t2026\t" + kDigest + "\t",
        v2 + "reached\t26\t" + kDigest + "\t", v2 + "reached\t2026-27-28\t\t", v2 + "reached\t2026\tabc\t",
        v2 + "reached\t2026\t" + upperCased(kDigest) + "\t", v2 + "reached\t2026\t" + kDigest + "\t\t"}) {
    EXPECT_FALSE(parseHandOffLine(bad)) << bad;
  }
}

TEST(HandOffRecord, APeriodsYearIsPlacedFromTheHandOffsDate) {
  const struct {
    const char* period;
    const char* when;
    const char* year;
  } cases[] = {
      {"01/11-30/11", "2026-12-01T08:00:05+0100", "2026"},
      {"01/12-31/12", "2027-01-01T00:30:00+0100", "2026"},       // handed over in the next year
      {"15/12-14/01", "2027-01-15T00:30:00+0100", "2026-2027"},  // across the year end
      {"01/12-26/12", "2026-12-26T10:00:00+0100", "2026"},       // ends on the day it is handed over
      {"01/12-27/12", "2026-12-26T10:00:00+0100", "2025"},       // no period ends after its hand-off
      {"01/11-30/11", "2026-1", ""},
      {"1/11-30/11", "2026-12-01T08:00:05+0100", ""},
      {"01/13-30/11", "2026-12-01T08:00:05+0100", ""},
      {"", "2026-12-01T08:00:05+0100", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(periodYear(c.period, c.when), c.year) << c.period << " " << c.when;
}

TEST(HandOffRecord, AppendedAndTheLastWholeLineFound) {
  MemoryFileSystem fs;
  fs.makeDirectory("/c/FBB/STATS");
  EXPECT_FALSE(lastHandOff(fs, "/c/FBB/STATS"));
  ASSERT_EQ(appendHandOff(fs, "/c/FBB/STATS", sample()), 0);
  HandOff next = sample();
  next.title = "12/26";
  next.state = HandOffState::aboutTo;
  ASSERT_EQ(appendHandOff(fs, "/c/FBB/STATS", next), 0);
  const std::string path = station::handoffRecordPath("/c/FBB/STATS");
  EXPECT_EQ(fs.read(path), handOffLine(sample()) + handOffLine(next));
  // The last report the BBS got, and the last line whatever it says.
  EXPECT_EQ(lastHandOff(fs, "/c/FBB/STATS")->title, "11/26");
  EXPECT_EQ(lastRecordLine(fs, "/c/FBB/STATS")->state, HandOffState::aboutTo);
  // A line a crash cut short is passed over, also when it reads as a line.
  fs.write(path, fs.read(path) + handOffLine(sample()).substr(0, 40));
  fs.write(path, fs.read(path) + "2026-12-02T08:00:05+0100\t01/27\t01/12-31/12\t2\t1234\tEA4ABC EA1");
  EXPECT_EQ(lastRecordLine(fs, "/c/FBB/STATS")->title, "12/26");
  // No stats directory: the append fails and says why.
  EXPECT_EQ(appendHandOff(fs, "/c/none", sample()), -ENOENT);
}

TEST(HandOffRecord, ReadThroughCountingTheLinesThatDoNotRead) {
  MemoryFileSystem fs;
  fs.makeDirectory("/c/FBB/STATS/.corvelan");
  const std::string stats = "/c/FBB/STATS";
  std::vector<std::pair<std::int64_t, std::string>> seen;
  const auto visit = [&](const HandOff& h, std::int64_t line) { seen.emplace_back(line, h.title); };
  // No record: nothing handed over yet, which reads through.
  RecordReading none = readHandOffRecord(fs, stats, visit);
  EXPECT_EQ(none.error, -ENOENT);
  EXPECT_TRUE(none.read());
  HandOff old = sample();
  old.title = "10/26";
  const std::string oldLine = "2026-11-01T08:00:05+0100\t10/26\t01/10-31/10\t2\t1234\tEA4ABC EA1DEF\n";
  fs.write(station::handoffRecordPath(stats), oldLine + "a line of something else\n\n" +
                                                  std::string(kLongestRecordLine + 10, 'x') + "\n" +
                                                  handOffLine(sample()) + handOffLine(sample()).substr(0, 30));
  const RecordReading reading = readHandOffRecord(fs, stats, visit);
  EXPECT_TRUE(reading.read());
  EXPECT_EQ(reading.lines, 2);
  EXPECT_EQ(reading.unread, 4);  // the foreign line, the empty one, the one too long, the torn last one
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::string>>{{1, "10/26"}, {5, "11/26"}}));

  // A record that is no regular file is refused, naming what it is.
  MemoryFileSystem folder;
  folder.makeDirectory(station::handoffRecordPath(stats));
  const RecordReading directory = readHandOffRecord(folder, stats, visit);
  EXPECT_FALSE(directory.read());
  EXPECT_EQ(recordProblem(directory, stats),
            "the record of hand-offs /c/FBB/STATS/.corvelan/handoffs is a directory, not a regular file");
  testsupport::TempDirectory disk;
  testsupport::writeFile(disk.path(".corvelan/x"), "");
  ASSERT_EQ(::mkfifo(station::handoffRecordPath(disk.path()).c_str(), 0600), 0);
  const RecordReading fifo = readHandOffRecord(dos::hostFileSystem(), disk.path(), visit);
  EXPECT_EQ(fifo.notRegular, "a FIFO");
  EXPECT_EQ(recordProblem(fifo, disk.path()), "the record of hand-offs " + station::handoffRecordPath(disk.path()) +
                                                   " is a FIFO, not a regular file");
  // Nor is a line written to it, and the refusal names what it is.
  const int written = appendHandOff(dos::hostFileSystem(), disk.path(), sample());
  EXPECT_LT(written, 0);
  EXPECT_EQ(recordWriteError(dos::hostFileSystem(), disk.path(), written), "it is a FIFO, not a regular file");
  EXPECT_EQ(recordWriteError(folder, stats, -EISDIR), "it is a directory, not a regular file");
  EXPECT_EQ(recordWriteError(fs, stats, -ENOSPC), std::strerror(ENOSPC));
  // In the words of recordProblem.
  EXPECT_EQ(recordWriteProblem(dos::hostFileSystem(), disk.path(), written), recordProblem(fifo, disk.path()));
  EXPECT_EQ(recordWriteProblem(fs, stats, -ENOSPC),
            "the record of hand-offs /c/FBB/STATS/.corvelan/handoffs cannot be written: " + std::string(std::strerror(ENOSPC)));
}

TEST(HandOffRecord, MailInGivesItsPartnersMessagesSizeAndIdentity) {
  MemoryFileSystem fs;
  const std::string report =
      "\r\n    ****************************************\r\n    *--------------------------------------*\r\n"
      "    *    Fwd entre el: 01/11 y el 30/11      *\r\n/EX\r\n";
  const std::string mail = "SP EA4ABC  \r\nReporte N\xA7 11/26 de CORVELAN\r\n" + report +
                           "SP in the body\r\n/EX\r\nSP EA1DEF\r\nReporte N\xA7 11/26 de CORVELAN\r\n"
                           "    *    Fwd entre el: 01/12 y el 31/12      *\r\n/EX\r\n";
  fs.write("/MAIL.IN", mail);
  MailContents contents;
  ASSERT_EQ(readMailContents(fs, "/MAIL.IN", contents), 0);
  // Every line that starts "SP " is counted, as the run's summary counts them.
  EXPECT_EQ(contents.partners, (std::vector<std::string>{"EA4ABC", "in the body", "EA1DEF"}));
  EXPECT_EQ(contents.messages, 3);
  EXPECT_EQ(contents.bytes, static_cast<std::int64_t>(mail.size()));
  EXPECT_EQ(contents.digest, sha256Hex(mail));
  // The identity is the first message's.
  EXPECT_EQ(contents.subject, "Reporte N\xA7 11/26 de CORVELAN");
  EXPECT_EQ(contents.title, "11/26");
  EXPECT_EQ(contents.period, "01/11-30/11");
  // LF alone ends lines too; a message without a period line gives none.
  fs.write("/LF.IN", "SP EA4ABC\nReporte N\xA7 03/27 de CORVELAN\nno table\n/EX\n");
  ASSERT_EQ(readMailContents(fs, "/LF.IN", contents), 0);
  EXPECT_EQ(contents.title, "03/27");
  EXPECT_EQ(contents.period, "");
  EXPECT_EQ(readMailContents(fs, "/NONE.IN", contents), -ENOENT);
}

TEST(HandOffRecord, AMailInReadMeanwhileGivesTheSame) {
  testsupport::TempDirectory disk;
  std::string mail;
  for (int i = 0; i < 3000; ++i) mail += "SP EA" + std::to_string(i) + "\r\nReporte N\xA7 11/26 de CORVELAN\r\nbody\r\n/EX\r\n";
  testsupport::writeFile(disk.path("MAIL.IN"), mail);
  MemoryFileSystem memory;
  memory.write("/MAIL.IN", mail);
  // On a thread of its own on the disk; in wait() where handles serve one thread.
  for (dos::FileSystem* fs : {&dos::hostFileSystem(), static_cast<dos::FileSystem*>(&memory)}) {
    const std::string path = fs == &memory ? "/MAIL.IN" : disk.path("MAIL.IN");
    MailReading reading(*fs, path);
    MailContents contents, again;
    ASSERT_EQ(reading.wait(contents), 0);
    EXPECT_EQ(contents.digest, sha256Hex(mail));
    EXPECT_EQ(contents.messages, 3000);
    EXPECT_EQ(contents.title, "11/26");
    ASSERT_EQ(reading.wait(again), 0);
    EXPECT_EQ(again.digest, contents.digest);
    MailReading none(*fs, path + ".none");
    EXPECT_EQ(none.wait(contents), -ENOENT);
  }
}

TEST(HandOffRecord, TitleAndPeriodOfAReportsLines) {
  EXPECT_EQ(mailTitle("Reporte N\xA7 11/26 de CORVELAN"), "11/26");
  EXPECT_EQ(mailTitle("Reporte N\xA7  7/ABC de CORVELAN"), " 7/ABC");
  EXPECT_EQ(mailTitle("Something else"), "Something else");
  const struct {
    const char* line;
    std::optional<std::string> period;
  } cases[] = {
      {"    *    Fwd entre el: 01/11 y el 30/11      *", "01/11-30/11"},
      {"    *    Fwd entre el: 01/11 y el 30/11*", "01/11-30/11"},
      {"    *    Fwd entre el: 01/11 y el 30/11", "01/11-30/11"},
      {"    *    Fwd entre el:  y el       *", std::nullopt},
      {"    *    Fwd entre el: 01/11", std::nullopt},
      {"* BBS/PMS  : Mensajes  :   Bytes   :   Rate    *", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mailPeriod(c.line), c.period) << c.line;
}

}  // namespace
}  // namespace corvelan
