/*
 * Checks the exact bytes that output statements leave in a file, and the print position the
 * channel table reports between them. The fixture opens channel 1 on an in-memory drive; tests
 * write through short-lived statements on it, then compare the file's content. Reading the content
 * closes the channels, so positions have to be checked before that.
 */
#include "textio/print.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "dos/filesystem.h"
#include "testsupport/failures.h"
#include "testsupport/memory_filesystem.h"

namespace corvelan {
namespace {

using testsupport::MemoryFileSystem;

// Drive C: in memory: print layout needs no disk.
struct MemoryDrive {
  // Must stay declared before drives, whose initializer uses fs; the directory has to be made in
  // this initializer for the same reason.
  MemoryFileSystem fs = [] {
    MemoryFileSystem f;
    f.makeDirectory("/c");
    return f;
  }();
  dos::Drives drives = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, "/c", fs);
  std::string read(const std::string& name) const { return fs.read("/c/" + name); }
  void write(const std::string& name, std::string_view bytes) { fs.write("/c/" + name, bytes); }
};

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

class Print : public ::testing::Test {
 protected:
  MemoryDrive drive;
  // Built from the members of drive, so it has to be declared after it.
  ChannelTable table{drive.fs, drive.drives};

  void SetUp() override { table.openForWriting(1, "OUT.TXT"); }

  // Each call makes a new statement on channel 1, so a field format does not carry over, while the
  // print position does.
  OutputStatement out() { return OutputStatement(table, 1); }

  // The bytes written on channel 1 so far; the channel is closed.
  std::string written() {
    // Closes every channel, not just channel 1, so a test calls this after its last write and may
    // then read its other files too.
    table.closeAllChannels();
    return drive.read("out.txt");
  }
};

TEST_F(Print, PartnerRecordFallsIntoZones) {
  out().printText("EA4ABC", ItemSeparator::zone)
      .printNumber(12, ItemSeparator::zone)
      .printNumber(3456, ItemSeparator::zone)
      .printNumber(789, ItemSeparator::lineEnd);
  // The items are 6, 4 and 6 bytes long with their sign positions and trailing blanks, which
  // leaves 8, 10 and 8 blanks to fill each 14-column zone.
  EXPECT_EQ(written(), "EA4ABC" + blanks(8) + " 12 " + blanks(10) + " 3456 " + blanks(8) + " 789 \r\n");
}

TEST_F(Print, ZoneSeparatorFillsToTheNextZone) {
  struct Case {
    std::string item;
    int blanks;
  };
  // The blanks are 14 minus the length modulo 14: 27 leaves remainder 13 and one blank, while 0,
  // 14 and 28 leave remainder 0 and a full zone.
  const std::vector<Case> cases = {
      {"", 14},
      {"A", 13},
      {std::string(13, 'a'), 1},
      {std::string(14, 'b'), 14},
      {std::string(27, 'c'), 1},
      {std::string(28, 'd'), 14},
  };
  std::string expected;
  for (const Case& c : cases) {
    out().printText(c.item, ItemSeparator::zone).printText("|", ItemSeparator::lineEnd);
    expected += c.item + blanks(c.blanks) + "|\r\n";
  }
  // A number item of 14 characters at the start of a zone: a whole zone follows.
  out().printNumber(123456789012, ItemSeparator::zone).printText("|");
  expected += " 123456789012 " + blanks(14) + "|";
  EXPECT_EQ(written(), expected);
}

TEST_F(Print, NumberItemsHaveASignPositionAndATrailingBlank) {
  // Negative zero prints as plain zero with a blank sign position, and 0.25 loses its leading
  // zero. The double blanks expected below are one item's trailing blank followed by the next
  // one's sign position.
  out().printNumber(12).printNumber(-3.5).printNumber(-0.0).printNumber(0.25);
  EXPECT_EQ(written(), " 12 -3.5  0  .25 ");
}

TEST_F(Print, ColumnMoves) {
  struct Case {
    int at;  // print position before the move
    int n;
    std::string bytes;
  };
  // Columns count from 1 and positions from 0, so column 44 is reached from position 39 with 4
  // blanks. Columns 0, 1 and negative ones all mean the line start. Above 255 the column is taken
  // modulo 255: 300 acts as 45, 256 as 1 and 510 as 0.
  const std::vector<Case> cases = {
      {39, 44, blanks(4)},
      {43, 44, ""},
      {45, 44, "\r\n" + blanks(43)},
      {0, 1, ""},
      {0, 0, ""},
      {5, 0, "\r\n"},
      {5, 1, "\r\n"},
      {0, -7, ""},
      {5, -7, "\r\n"},
      {0, 256, ""},
      {0, 300, blanks(44)},
      {50, 300, "\r\n" + blanks(44)},
      {0, 510, ""},
      {0, 255, blanks(254)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " at " + std::to_string(c.at));
    // A fresh drive and table for each case, so the position before the move is exactly c.at.
    MemoryDrive d;
    ChannelTable t(d.fs, d.drives);
    t.openForWriting(1, "OUT.TXT");
    t.writeBytes(1, blanks(c.at));
    OutputStatement(t, 1).moveToColumn(c.n);
    t.closeAllChannels();
    EXPECT_EQ(d.read("out.txt"), blanks(c.at) + c.bytes);
  }
}

TEST_F(Print, PrintPositionCountsBytesFrom0x20AfterTheLastCarriageReturn) {
  struct Case {
    std::string text;
    int position;
  };
  // Bytes below 0x20 do not advance the position and a line feed does not reset it, so "A\nB" ends
  // at 2. Bytes from 0x80 up count like letters. The count wraps at 256, which takes 300 bytes to
  // 44.
  const std::vector<Case> cases = {
      {"\tAB", 2},
      {"A\nB", 2},
      {"\x01\x1A\x1B", 0},
      {"ABC\rDE", 2},
      {"ABC\r", 0},
      {"\r\n", 0},
      {"\xA7\xFF", 2},
      {std::string(255, 'x'), 255},
      {std::string(256, 'x'), 0},
      {std::string(300, 'x'), 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text.substr(0, 8)));
    // The leading carriage return clears the position left by the previous case, since all cases
    // share channel 1.
    OutputStatement(table, 1).printText("\r").printText(c.text);
    EXPECT_EQ(table.printPosition(1), c.position);
  }
}

TEST_F(Print, ZonesAndMovesCountFromColumnOneAgainAfterAWrap) {
  const std::string line(256, 'x');
  // After 256 bytes the position is 0 again, so column 3 takes 2 blanks and no line end; "A" then
  // ends at position 3, 11 short of the next zone.
  out().printText(line).moveToColumn(3).printText("A", ItemSeparator::zone).printText("B");
  EXPECT_EQ(written(), line + blanks(2) + "A" + blanks(11) + "B");
}

TEST_F(Print, StatementsContinueTheSameLine) {
  out().printText("    *     -*<<< B B S");
  EXPECT_EQ(table.printPosition(1), 21);
  // Column 22 is position 21, where the text just ended, so the move writes nothing.
  out().moveToColumn(22).printText("*", ItemSeparator::lineEnd);
  out().printText("", ItemSeparator::lineEnd);
  EXPECT_EQ(table.printPosition(1), 0);
  EXPECT_EQ(written(), "    *     -*<<< B B S*\r\n\r\n");
}

TEST_F(Print, ChannelsKeepTheirOwnPositions) {
  table.openForWriting(2, "TWO.TXT");
  out().printText("ABCDE");
  OutputStatement(table, 2).printText("XY", ItemSeparator::zone).printText("Z");
  out().printText("F", ItemSeparator::zone).printText("G");
  // On channel 1 "F" ends at position 6 and 8 blanks follow; on channel 2 "XY" ends at 2 and 12
  // follow. Both reach 14 before their last letter.
  EXPECT_EQ(table.printPosition(1), 15);
  EXPECT_EQ(table.printPosition(2), 15);
  EXPECT_EQ(written(), "ABCDEF" + blanks(8) + "G");
  EXPECT_EQ(drive.read("two.txt"), "XY" + blanks(12) + "Z");
}

TEST_F(Print, FixedFieldLastsOneStatement) {
  out().setFieldFormat("######").moveToColumn(10).printNumber(42);
  out().printNumber(42);
  // The field is nine bytes wide, so "2.68" gets 5 blanks in front; the tie in 2.675 is rounded up
  // on its decimal digits.
  out().setFieldFormat("######.##").printNumber(2.675, ItemSeparator::lineEnd);
  EXPECT_EQ(written(), blanks(9) + "    42" + " 42 " + blanks(5) + "2.68\r\n");
}

TEST_F(Print, FixedFieldRefusesTextAndBadFormats) {
  EXPECT_EQ(testsupport::failureOf([&] { out().setFieldFormat("######").printText("A"); }), failure::typeMismatch);
  // A bad format shows at the number item, after the column move is written.
  EXPECT_EQ(testsupport::failureOf([&] { out().setFieldFormat("").moveToColumn(4).printNumber(1); }),
            failure::illegalFunctionCall);
  // Only the column move shows: the refused text fails before any of its bytes are written.
  EXPECT_EQ(written(), blanks(3));
}

TEST_F(Print, StatementChecksItsChannelFirst) {
  drive.write("in.txt", "x");
  table.openForReading(2, "IN.TXT");
  // None of these numbers is an open channel, and the constructor alone raises the failure, before
  // any item is printed.
  for (int channel : {0, 3, 256, -1}) {
    EXPECT_EQ(testsupport::failureOf([&] { OutputStatement(table, channel); }), failure::badFileNameOrNumber) << channel;
  }
  // Channel 2 is open, but for reading, so the mode is what fails.
  EXPECT_EQ(testsupport::failureOf([&] { OutputStatement(table, 2); }), failure::badFileMode);
}

}  // namespace
}  // namespace corvelan
