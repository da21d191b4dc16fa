// The diagnostics' view of a partner name must be stage 5's: the partner
// field of the SP line and whether the name gets a message at all.
#include "diagnostics/diagnose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "dos/filesystem.h"
#include "stats/records.h"
#include "testsupport/memory_filesystem.h"
#include "testsupport/temp_drive.h"
#include "textio/channels.h"

namespace corvelan {
namespace {

// The field stage 5 reads back from a record written for `name`.
std::string stageField(testsupport::TempDrive& drive, const std::string& name) {
  // The field comes from a real round trip instead of a copy of the rule: the record goes out
  // through channel 2 as stage 5's input, and the first field of it is read back through channel
  // 1.
  ChannelTable channels(dos::hostFileSystem(), drive.drives());
  channels.openForWriting(2, "STATUS.SYS");
  writePartnerRecord(channels, 2, PartnerRecord{name, 7, 3456, 789});
  // The writing channel is closed before the same file is opened for reading, so the record is
  // complete on disk when it is read.
  channels.closeAllChannels();
  channels.openForReading(1, "STATUS.SYS");
  // The cut to 8 characters comes before the trimming, so a blank still leading at that point
  // would shorten the field, not let a ninth character in.
  const std::string field = trimLeadingBlanks(leftPart(channels.readField(1), 8));
  channels.closeAllChannels();
  return field;
}

TEST(MessageField, SameAsThePartnerMessages) {
  testsupport::TempDrive drive;
  std::mt19937 random(3);
  // The alphabet holds the characters the field's rules turn on: a blank (leading, or as the 4th
  // character), a comma, which ends the field, and a dash, among letters and digits. The
  // generator's seed is fixed, so a failing name comes up again on the next run.
  const std::string bytes = "EA4 ,-7b";
  for (int round = 0; round < 300; ++round) {
    std::string name;
    // Lengths of 1 to 16 fall on both sides of the 8 characters the field can hold.
    const int length = std::uniform_int_distribution<int>(1, 16)(random);
    for (int i = 0; i < length; ++i) name += bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)];
    if (name.find_first_not_of(' ') == std::string::npos) continue;  // stage 5 reads no field from a blank line
    const std::string field = stageField(drive, name);
    const MessageField m = messageFieldOf(name);
    EXPECT_EQ(m.field, field) << '"' << name << '"';
    // A field shorter than 4 characters counts as getting a message, and the size test also keeps
    // the index in range. "A,B" gives "A", which has no 4th character and passes; "F6A" is padded
    // to "F6A" and five blanks, so its 4th character is a blank and it gets none.
    EXPECT_EQ(m.getsMessage, field.size() < 4 || field[3] != ' ') << '"' << name << '"';
  }
}

TEST(MessageField, WhatBecomesOfAName) {
  struct Case {
    std::string name, field;
    bool getsMessage, refused;
  };
  // "EA4ABC-12" is cut to the 8 characters "EA4ABC-1", still more than 6, so it is refused though
  // it gets a message. The leading blank of " EA4ABC" is dropped before the padding, which leaves
  // a full 8 characters. The comma in "A,B" ends the field, and no padding follows it.
  const Case cases[] = {
      {"EA4ABC", "EA4ABC  ", true, false},   {"F6A", "F6A     ", false, false},
      {"EA4ABC-12", "EA4ABC-1", true, true}, {" EA4ABC", "EA4ABC  ", true, false},
      {"A,B", "A", true, false},             {"EA1BBS-7", "EA1BBS-7", true, true},
  };
  for (const Case& c : cases) {
    const MessageField m = messageFieldOf(c.name);
    EXPECT_EQ(m.field, c.field) << c.name;
    EXPECT_EQ(m.getsMessage, c.getsMessage) << c.name;
    EXPECT_EQ(m.refusedByBbs, c.refused) << c.name;
  }
}

// The station's files in memory, in C:\FBB\STATS, read as the warnings of
// a run read them.
class MemoryStation {
 public:
  // The comma expression makes the folder before the drives are set up on the same file system,
  // with C: mapped to /c.
  MemoryStation()
      : drives_((fs_.makeDirectory("/c/FBB/STATS"),
                 dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, "/c/FBB/STATS", fs_))) {}

  void put(const std::string& name, std::string_view bytes) { fs_.write("/c/FBB/STATS/" + name, bytes); }
  BatchFile batch() { return readBatch(fs_, drives_); }
  PartnerList list() { return readPartnerList(fs_, drives_); }
  // The list passed here must be the one later given to assessLog, because the scan's matches
  // correspond to its lines by position.
  LogScan log(const PartnerList& list) { return scanLog(fs_, drives_, list); }

 private:
  // Must stay declared before drives_: members are initialised in declaration order, and the
  // initialiser of drives_ uses fs_.
  testsupport::MemoryFileSystem fs_;
  dos::Drives drives_;
};

// A LOG.T whose header gives a callsign and a period, then `lines`.
std::string logWithHeader(const std::string& lines) {
  return "FORWARDING\r\n" + std::string(25, ' ') + "EA4BBS\r\n\r\n\r\n\r\n" + std::string(39, ' ') + "01/12    31/12\r\n" +
         lines;
}

std::string texts(const Findings& findings) {
  std::string out;
  for (const Finding& f : findings) out += f.text + "\n";
  return out;
}

// No finding when `part` is null; else one, holding `part` (at its end
// where `atEnd`).
void expectFinding(const Findings& findings, const char* part, const std::string& label, bool atEnd = false) {
  if (part == nullptr) {
    EXPECT_EQ(texts(findings), "") << label;
    return;
  }
  // A fatal assertion leaves only this helper, not the calling test. It protects the index below,
  // but a caller that looks at findings[0] itself has to check the size again.
  ASSERT_EQ(findings.size(), 1u) << label << ": " << texts(findings);
  const std::string& text = findings[0].text;
  // The last occurrence is taken, so that with `atEnd` an earlier copy of the same words in the
  // text cannot hide the one at its end.
  const std::size_t at = text.rfind(part);
  EXPECT_TRUE(at != std::string::npos && (!atEnd || at + std::strlen(part) == text.size())) << label << ": " << text;
}

TEST(Diagnose, PartnerNamesAtTheBoundsOfLengthAndSsid) {
  struct Case {
    const char* name;
    const char* finding;  // a part of the one finding, or nothing
  };
  // One finding at most is expected for each name, so the cases also fix which cause wins.
  // "EA4ABC-1" has more than 6 characters and "E-1" fewer than 4, yet both are reported for their
  // SSID alone. In "EA4-1A" the dash and digit are not at the end, so it is a plain name of 6
  // characters.
  const Case cases[] = {
      {"F6A", "has fewer than 4 characters: it gets no message"},
      {"F6AB", nullptr},
      {"EA4 B", "has fewer than 4 characters"},  // its 4th character a blank
      {"EA4ABC", nullptr},
      {"EA4ABCD", "its message begins \"SP EA4ABCD \", and the BBS refuses callsigns of more than 6 characters"},
      {"EA4ABCDE", "its message begins \"SP EA4ABCDE\""},
      {"EA4ABCDEF", "its message begins \"SP EA4ABCDE\""},  // the field holds 8
      {"EA4ABC-", "more than 6 characters"},  // a dash and no digit: no SSID
      {"EA4ABC-1", "has an SSID"},
      {"EA4ABC-12", "has an SSID"},
      {"EA4ABC-123", "more than 6 characters"},  // three digits: no SSID
      {"EA4-1A", nullptr},
      {"E-1", "has an SSID"},
      {"-1", "has fewer than 4 characters"},  // a dash first: no SSID
  };
  for (const Case& c : cases) {
    MemoryStation station;
    // The closing "#" takes the place of the report suffix. Without it a name of 4 characters or
    // fewer, such as "F6A", would be the last line and be taken for the suffix, and no partner
    // would be left to check.
    station.put("STATUS.2SA", std::string(c.name) + "\r\n#\r\n");
    Findings findings;
    assessPartnerNames(station.list(), findings);
    expectFinding(findings, c.finding, c.name);
    // The size is tested again because a failed expectFinding returns here and the test goes on.
    if (c.finding != nullptr && findings.size() == 1) {
      EXPECT_EQ(findings[0].level, Level::problem) << c.name;
    }
  }
}

TEST(Diagnose, ReportSuffixAtItsLength) {
  struct Case {
    const char* last;
    bool suffix;  // the last line is the suffix (or "#"), no partner
  };
  // Length alone decides: "EA4A", with 4 characters, is the suffix though it could be a callsign,
  // while "EA4AB", with 5, is a partner. The count is then 2 - 1 = 1 for the former and 2 for the
  // latter.
  const Case cases[] = {{"#", true}, {"94", true}, {"EA4A", true}, {"EA4AB", false}, {"EA1DEF", false}};
  for (const Case& c : cases) {
    MemoryStation station;
    station.put("STATUS.2SA", "EA4ABC\r\n" + std::string(c.last) + "\r\n");
    const PartnerList list = station.list();
    EXPECT_EQ(list.lastLineIsSuffix, c.suffix) << c.last;
    EXPECT_EQ(list.partnerCount(), c.suffix ? 1 : 2) << c.last;
    Findings findings;
    assessPartnerList(list, "07", findings);
    // Checked in both directions: the finding must be there when the last line is too long for a
    // suffix and absent when it is one. Other findings on the list would not disturb this test.
    EXPECT_EQ(texts(findings).find("has 5 or more characters, so the report has no suffix (the title shows \"07/\")") !=
                  std::string::npos,
              !c.suffix)
        << c.last << ": " << texts(findings);
  }
}

TEST(Diagnose, ReportNumberFromTheLastTwoCharacters) {
  struct Case {
    std::string batch;
    std::string number;
    const char* finding;  // a part of the one finding, or nothing
  };
  // A last line of one character is taken whole, and a blank at its end counts as one of the two.
  // In "REM 07" followed by an empty line the empty line is the last, so the number is empty,
  // which is reported differently from a file without lines. The literal "\x01" "7" is split
  // because a hex escape takes in every hex digit after it: "\x017" would be one character.
  const Case cases[] = {
      {"REM Reporte 07\r\n", "07", nullptr},
      {"07\r\n", "07", nullptr},
      {"7\r\n", "7", nullptr},
      {"REM 07\r\n\r\n", "", "is empty, so the report number is empty"},
      {"REM 0 \r\n", "0 ", "the report number, its last two characters, is \"0 \""},
      {"REM \x01" "7\r\n", "\x01" "7", "which breaks the title line"},
      {"", "", "holds no line: there is no report number to take"},
  };
  for (const Case& c : cases) {
    MemoryStation station;
    station.put("STATUS.BAT", c.batch);
    const BatchFile batch = station.batch();
    EXPECT_EQ(reportNumberOf(batch), c.number) << c.batch;
    Findings findings;
    assessBatch(batch, findings);
    expectFinding(findings, c.finding, c.batch);
  }
}

TEST(Diagnose, LogHeaderAtItsColumns) {
  const std::string line2 = std::string(25, ' ') + "EA4BBS";
  const std::string line6 = std::string(39, ' ') + "01/12    31/12";
  struct Case {
    std::string line2, line6;
    const char* finding;  // a part of the one finding, or nothing
  };
  // Each case moves one line and leaves the other good, so a single finding shows which window was
  // missed. With 32 blanks the callsign starts in column 33, the last that counts; with 33 it
  // starts in column 34 and is not seen.
  const Case cases[] = {
      {line2, line6, nullptr},
      {std::string(32, ' ') + "E", line6, nullptr},                 // the callsign from column 33
      {std::string(33, ' ') + "E", line6, "line 2 holds no station callsign in columns 26-33"},
      {std::string(24, ' ') + "E", line6, "line 2 holds no station callsign"},  // column 25
      {line2, std::string(43, ' ') + "1", nullptr},                 // the period from column 44
      {line2, std::string(44, ' ') + "01/12", "line 6 holds no period in columns 40-44"},
      {line2, std::string(38, ' ') + "0", "line 6 holds no period"},  // column 39
  };
  for (const Case& c : cases) {
    MemoryStation station;
    // A list of "#" alone has no partner, so no finding about partners can mix with those on the
    // header.
    station.put("STATUS.2SA", "#\r\n");
    station.put("LOG.T", "FORWARDING\r\n" + c.line2 + "\r\n\r\n\r\n\r\n" + c.line6 + "\r\n");
    const PartnerList list = station.list();
    Findings findings;
    assessLog(station.log(list), list, findings);
    expectFinding(findings, c.finding, "[" + c.line2 + "] [" + c.line6 + "]");
  }
}

TEST(Diagnose, PartnersInLogTAtTheBoundsOfTheWindowAndTheSsid) {
  struct Case {
    const char* partner;
    const char* line;
    const char* ending;  // how the one finding ends, or nothing
  };
  // The comparison starts at column 3 and is as long as the partner line: "EA4AB" matches the
  // first 5 columns of "EA4ABC" and takes that station's figures. In " EA4ABC" the callsign starts
  // in column 2, so column 3 on reads "A4ABC" and only the looser comparison finds it. That one
  // drops an SSID of one or two digits, so "EA4ABC-12" gets a hint and "EA4ABC-123" does not.
  const Case cases[] = {
      {"EA4ABC", "  EA4ABC 1", nullptr},
      {"EA4AB", "  EA4ABC 1",
       "took the figures of LOG.T line 7 \"EA4ABC\" (the scan compares only as many columns as the partner line has)"},
      {"EA4ABC", "  EA4AB", "is not in LOG.T, so it gets no message"},
      {"EA4ABC", " EA4ABC", "(the same callsign but for case, SSID or blanks): write the partner line as \"EA4ABC\""},
      {"EA4ABC-12", "  EA4ABC", "write the partner line as \"EA4ABC\""},
      {"EA4ABC-123", "  EA4ABC", "is not in LOG.T, so it gets no message"},
  };
  for (const Case& c : cases) {
    MemoryStation station;
    station.put("STATUS.2SA", std::string(c.partner) + "\r\n#\r\n");
    station.put("LOG.T", logWithHeader(std::string(c.line) + "\r\n"));
    const PartnerList list = station.list();
    Findings findings;
    assessLog(station.log(list), list, findings);
    // Matching at the end matters for the partners that are simply absent: the same words also
    // open the longer finding with a hint, and here no hint may follow them.
    expectFinding(findings, c.ending, std::string(c.partner) + " in [" + c.line + "]", true);
  }
}

// Two partners or more that a LOG.T leaves without a message for one cause
// get one warning; one partner has its own.
TEST(Diagnose, OneWarningForEveryPartnerLeftOutByOneCause) {
  struct Case {
    const char* list;
    const char* rows;  // LOG.T after its header
    const char* finding;
  };
  // The rows have their figure in column 19, inside columns 16-20, so they count as stations.
  // Without rows the text turns to the period instead, and it names no FBBLOG file because the
  // test puts none in the scan's logFiles.
  const Case cases[] = {
      {"EA4ABC\r\n#\r\n", "", "STATUS.2SA line 1: partner \"EA4ABC\" is not in LOG.T, so it gets no message\n"},
      {"EA4ABC\r\nEA1DEF\r\n#\r\n", "",
       "LOG.T lists no station for its period \"01/12\" to \"31/12\", made from no FBBLOG file in "
       "C:\\FBB\\SYSTEM\\LOG: no forwarding in that period (the logs of another period?), so no partner gets a "
       "message\n"},
      {"EA4ABC\r\nEA1DEF\r\n#\r\n", "  EB3XYZ          7\r\n",
       "LOG.T lists 1 station(s) (EB3XYZ) but none of the 2 partner(s) of STATUS.2SA (EA4ABC, EA1DEF), so no partner "
       "gets a message; are they the partners of this station?\n"},
      // A partner written otherwise than LOG.T has it keeps its own hint.
      {"EA4ABC\r\nea1def\r\n#\r\n", "  EA1DEF          7\r\n",
       "LOG.T lists 1 station(s) (EA1DEF) but none of the 2 partner(s) of STATUS.2SA (EA4ABC, ea1def), so no partner "
       "gets a message; are they the partners of this station?\n"
       "STATUS.2SA line 2: partner \"ea1def\" is not in LOG.T, so it gets no message; LOG.T line 7 has \"EA1DEF\" (the "
       "same callsign but for case, SSID or blanks): write the partner line as \"EA1DEF\"\n"},
  };
  for (const Case& c : cases) {
    MemoryStation station;
    station.put("STATUS.2SA", c.list);
    station.put("LOG.T", logWithHeader(c.rows));
    const PartnerList list = station.list();
    Findings findings;
    assessLog(station.log(list), list, findings);
    // The whole text is compared, so a second warning for the same cause, or the hint placed
    // before the common warning, fails the test.
    EXPECT_EQ(texts(findings), c.finding) << c.list;
  }
}

TEST(Diagnose, PartnerLinesCheckedOneByOneUpToTheirBound) {
  // With the closing "#" the two lists have 10000 and 10001 lines: the first just fits the bound
  // and gives no finding, the second is one over and reports 1.
  for (const std::size_t partners : {kPartnersChecked - 1, kPartnersChecked}) {
    MemoryStation station;
    std::string list;
    // The same callsign can be repeated because the bound counts lines, not different partners.
    for (std::size_t i = 0; i < partners; ++i) list += "EA4ABC\r\n";
    station.put("STATUS.2SA", list + "#\r\n");  // "#" is a line of the list too
    Findings findings;
    notePartnersUnchecked(station.list(), findings);
    EXPECT_EQ(texts(findings), partners < kPartnersChecked
                                   ? ""
                                   : "1 partner line(s) after the first 10000 are not checked one by one\n");
  }
}

}  // namespace
}  // namespace corvelan
