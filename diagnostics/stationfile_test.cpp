// The diagnostics' reading of a station file splits it into the same lines
// as the run's channels.
#include "diagnostics/stationfile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "testsupport/temp_drive.h"
#include "textio/channels.h"

namespace corvelan {
namespace {

TEST(StationFile, SameLinesAsTheChannels) {
  std::mt19937 random(7);
  // Mostly ordinary bytes, so that runs of them are long and many lines
  // hold nothing else; the end of data (0x1A) is rare, so that long files
  // are read on. Some files are long enough to have lines across the reads
  // of 64 KiB.
  const auto nextByte = [&]() -> char {
    const int pick = std::uniform_int_distribution<int>(0, 999)(random);
    if (pick < 80) return '\r';
    if (pick < 100) return ' ';
    if (pick < 110) return '\n';
    if (pick < 118) return '\0';
    if (pick < 119) return std::uniform_int_distribution<int>(0, 20)(random) == 0 ? '\x1A' : 'z';
    return 'x';
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(0, round % 10 == 0 ? 200000 : 1200)(random);
    for (int i = 0; i < length; ++i) text += nextByte();
    if (round % 3 == 0) text += round % 2 == 0 ? "\r" : "\r\n";
    testsupport::TempDrive drive;
    drive.write("in.txt", text);

    ChannelTable channels(dos::hostFileSystem(), drive.drives());
    channels.openForReading(1, "IN.TXT");
    std::vector<std::string> expected;
    while (!channels.atEndOfFile(1)) expected.push_back(channels.readLine(1));
    channels.closeAllChannels();

    std::vector<std::string> lines;
    const StationFile file = readStationFile(dos::hostFileSystem(), drive.drives(), "IN.TXT",
                                             [&](std::int64_t, std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(file.present);
    EXPECT_EQ(lines, expected) << testing::PrintToString(text);
    EXPECT_EQ(file.lines, static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(file.lastLine, expected.empty() ? std::string() : expected.back());
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(StationFile, CountsLineFeedsWithoutCarriageReturn) {
  testsupport::TempDrive drive;
  const std::pair<std::string, std::int64_t> cases[] = {
      {"A\r\nB\r\n", 0}, {"A\nB\n", 2}, {"A\n\rB\r\n", 1}, {"A\r\n\nB", 1}, {"A\n\x1A\n", 1},
  };
  for (const auto& [text, count] : cases) {
    drive.write("in.txt", text);
    const StationFile file = readStationFile(dos::hostFileSystem(), drive.drives(), "IN.TXT");
    EXPECT_EQ(file.bareLineFeeds, count) << testing::PrintToString(text);
  }
}

TEST(StationFile, MissingDirectoryAndByteOrderMark) {
  testsupport::TempDrive drive;
  StationFile f = readStationFile(dos::hostFileSystem(), drive.drives(), "NONE.TXT");
  EXPECT_FALSE(f.present);
  EXPECT_EQ(f.error, ENOENT);
  drive.makeDirectory("DIR.TXT");
  f = readStationFile(dos::hostFileSystem(), drive.drives(), "DIR.TXT");
  EXPECT_FALSE(f.present);
  EXPECT_EQ(f.error, EISDIR);
  drive.write("BOM.TXT", "\xEF\xBB\xBF" "EA4ABC\r\n");
  f = readStationFile(dos::hostFileSystem(), drive.drives(), "BOM.TXT");
  EXPECT_TRUE(f.byteOrderMark);
  EXPECT_EQ(f.lines, 1);
}

// Read on a thread of its own, a file gives what a reading at once gives,
// also when it is deleted meanwhile; a file that cannot be opened is
// known at once.
TEST(StationFile, ReadingWhileTheRunGoesOn) {
  testsupport::TempDrive drive;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += (i % 7 == 0 ? "SP EA4ABC" : "* row ") + std::to_string(i) + "\r\n";
  drive.write("mail.in", text + "\n\x1A" "after");
  const auto count = [](std::int64_t& n) {
    return [&n](std::int64_t, std::string_view line) { n += line.rfind("SP ", 0) == 0 ? 1 : 0; };
  };
  std::int64_t expected = 0;
  const StationFile once = readStationFile(dos::hostFileSystem(), drive.drives(), "MAIL.IN", count(expected));
  ASSERT_TRUE(once.present);
  for (const bool atOnce : {false, true}) {
    std::int64_t counted = 0;
    StationFileReading reading(dos::hostFileSystem(), drive.drives(), "MAIL.IN", count(counted), atOnce);
    ::unlink(drive.path("mail.in").c_str());
    const StationFile& file = reading.wait();
    EXPECT_TRUE(file.present);
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(file.lines, once.lines);
    EXPECT_EQ(file.size, once.size);
    EXPECT_EQ(file.bareLineFeeds, once.bareLineFeeds);
    EXPECT_EQ(file.lastLine, once.lastLine);
    drive.write("mail.in", text + "\n\x1A" "after");
  }
  StationFileReading missing(dos::hostFileSystem(), drive.drives(), "NONE.IN", {});
  EXPECT_FALSE(missing.wait().present);
  EXPECT_EQ(missing.wait().error, ENOENT);
}

TEST(StationFile, PrintableForm) {
  EXPECT_EQ(printable("EA4ABC"), "EA4ABC");
  EXPECT_EQ(printable("C:\\FBB \"x\"\r\n\t\x1B\xA7"), "C:\\FBB \\\"x\\\"\\r\\n\\t\\x1B\\xA7");
  EXPECT_EQ(printable("abcdef", 3), "abc...");
  EXPECT_EQ(quoted("7 "), "\"7 \"");
}

}  // namespace
}  // namespace corvelan
