/*
 * Checks the channel table by what a caller and the disk can see: the lines and fields read, the
 * bytes left in files, the sizes of file system calls and the failure numbers raised. A typical
 * test puts bytes on a temporary drive, opens them by DOS name on a numbered channel and compares
 * what comes back; failureOf turns a raised failure into a number to compare. Written bytes wait
 * in the channel's buffer, so a file's final contents are read only after the channel is closed or
 * has failed. Tests that need a fresh call count, fault or disk limit build their own table over
 * the same drive.
 */
#include "textio/channels.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "testsupport/fake_filesystem.h"
#include "testsupport/failures.h"
#include "testsupport/temp_drive.h"

namespace corvelan {
namespace {

using testsupport::FaultyFileSystem;
using testsupport::Fault;
using testsupport::FsCall;
using testsupport::TempDrive;

constexpr int kNoFailure = 0;

class Channels : public ::testing::Test {
 protected:
  // The order of these members matters: table is built last because it refers to fs and to the
  // drives of drive, and it is destroyed first, while both still exist.
  TempDrive drive;
  FaultyFileSystem fs;
  ChannelTable table{fs, drive.drives()};

  // Opens `bytes` as C:\IN.TXT on channel 1.
  void openInput(std::string_view bytes) {
    // Channel 1 must be free at this point, since opening on a channel in use raises
    // fileAlreadyOpen. Tests that take several inputs therefore close it between them.
    drive.write("in.txt", bytes);
    table.openForReading(1, "IN.TXT");
  }
};

// Reads lines until the end of data, checking the end-of-file test before
// each line and after the last; or the same with nextLine.
std::vector<std::string> readAllLines(ChannelTable& table, int channel) {
  std::vector<std::string> lines;
  while (!table.atEndOfFile(channel)) lines.push_back(table.readLine(channel));
  return lines;
}

std::vector<std::string> nextLines(ChannelTable& table, int channel) {
  std::vector<std::string> lines;
  // The view may show the channel's own buffer or storage and is valid only until the next read,
  // so the loop copies each line into the vector before asking for another.
  std::string_view line;
  std::string storage;
  while (table.nextLine(channel, line, storage)) lines.emplace_back(line);
  // nextLine has its own end test built in; this makes sure the separate test agrees with it once
  // the loop stops.
  EXPECT_TRUE(table.atEndOfFile(channel));
  return lines;
}

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

// A 0x0D ends a line unless it directly follows a 0x0A, and a 0x0A right after such an ending
// belongs to it. In A, 0x0A, 0x0A, 0x0D, 0x0D, B the first 0x0D follows a 0x0A and stays in the
// line, while the second follows a 0x0D and ends it. Zero bytes are dropped, and 0x1A ends the
// data wherever it stands.
TEST_F(Channels, LinesEndAtCarriageReturnsThatDoNotFollowLineFeeds) {
  // With 511 bytes in front, the 0x0D is the 512th byte and fills the buffer, so the byte after it
  // arrives only with the next read. One byte fewer puts both line end bytes in the first buffer,
  // and 512 bytes put both in the second.
  const std::string nearBoundary(511, 'x');
  const std::vector<LineCase> cases = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      {"A\rB\r\n", {"A", "B"}},
      {"A\nB\r\n", {"A\nB"}},
      {"A\nB\nC\n", {"A\nB\nC\n"}},
      {"A\n\rB\r\n", {"A\n\rB"}},
      {"A\n\n\r\rB", {"A\n\n\r", "B"}},
      {std::string("A\0B\0\r\n", 6), {"AB"}},
      {"AB\x1A" "CD\r\n", {"AB"}},
      {"A\r\x1A" "B", {"A"}},
      {"\r\n\r\n", {"", ""}},
      {"\x80\xA7\t \r\n", {"\x80\xA7\t "}},
      {"\x8D\x8A\x9A\x80\xFF\xA7\x8D\x9A\x8A\rZ", {"\x8D\x8A\x9A\x80\xFF\xA7\x8D\x9A\x8A", "Z"}},
      {std::string("0123456789\0abcdefghij\n\rklmnopq\r", 31), {"0123456789abcdefghij\n\rklmnopq"}},
      {"", {}},
      {"\x1A" "A\r\n", {}},
      {"A\r\n\x1A" "B\r\n", {"A"}},
      // The 0x0A after a 0x0D that ends a buffer comes with the next read.
      {nearBoundary.substr(1) + "\r\nB", {nearBoundary.substr(1), "B"}},
      {nearBoundary + "\r\nB", {nearBoundary, "B"}},
      {nearBoundary + "\rB", {nearBoundary, "B"}},
      {std::string(512, 'y') + "\r\n", {std::string(512, 'y')}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 16)));
    // Every input is read twice, first with atEndOfFile and readLine and then with nextLine,
    // because the two ways must give the same lines.
    openInput(c.bytes);
    EXPECT_EQ(readAllLines(table, 1), c.lines);
    EXPECT_EQ(testsupport::failureOf([&] { table.readLine(1); }), failure::inputPastEndOfFile);
    table.closeChannels({1});
    table.openForReading(1, "IN.TXT");
    EXPECT_EQ(nextLines(table, 1), c.lines);
    table.closeChannels({1});
  }
}

TEST_F(Channels, EndOfDataByteHidesTheRestButNotFromTheSize) {
  // The literal is split after 0x1A because C and D are hexadecimal digits and would otherwise be
  // taken into the escape. The size of 7 counts two letters, the 0x1A, two more letters and the
  // two line end bytes.
  openInput("AB\x1A" "CD\r\n");
  EXPECT_EQ(table.readLine(1), "AB");
  EXPECT_TRUE(table.atEndOfFile(1));
  EXPECT_EQ(table.fileSize(1), 7);
}

TEST_F(Channels, LinesAndFieldsHoldAtMost32766Bytes) {
  // The line end does not count toward the limit: 32766 letters followed by 0x0D 0x0A still fit,
  // and one letter more is refused.
  openInput(std::string(32766, 'a') + "\r\n" + std::string(32767, 'b') + "\r\n");
  EXPECT_EQ(table.readLine(1).size(), 32766u);
  EXPECT_EQ(testsupport::failureOf([&] { table.readLine(1); }), failure::illegalFunctionCall);
  table.closeChannels({1});

  // The opening quote counts toward the limit of a quoted field.
  openInput(std::string(1, '"').append(32765, 'c').append("\",\"").append(32766, 'd').append("\""));
  // The quote and 32765 letters make 32766 bytes, which just fit. The second field has a quote and
  // 32766 letters, 32767 in all, and is refused.
  EXPECT_EQ(table.readField(1).size(), 32765u);
  EXPECT_EQ(testsupport::failureOf([&] { table.readField(1); }), failure::illegalFunctionCall);
  table.closeChannels({1});

  // The blanks and tabs that trimming removes count as well.
  openInput(std::string(1, '\t').append(32766, 'e'));
  // Trimmed, the field would be 32766 bytes and fit, but with the leading tab 32767 bytes are
  // taken in, so the limit is passed first.
  EXPECT_EQ(testsupport::failureOf([&] { table.readField(1); }), failure::illegalFunctionCall);
}

struct FieldCase {
  std::string bytes;
  std::vector<std::string> fields;
};

// Blanks and tabs before a field are skipped, but only blanks are trimmed after an unquoted one:
// in the case with x, a blank and a tab, the final tab stays and so keeps the blank before it.
// Inside quotes commas, blanks and line ends are kept, and a missing closing quote is accepted at
// the end of the data. A comma followed by a line end gives an empty field, so A, comma, line end,
// B makes three fields.
TEST_F(Channels, FieldsAreSplitAtCommasAndLineEnds) {
  const std::vector<FieldCase> cases = {
      {"   EA4ABC        12   \r\n", {"EA4ABC        12"}},
      {"  AB  ,CD", {"AB", "CD"}},
      {"\"A,B\" , C", {"A,B", "C"}},
      {"\"A\r\nB\"\r\nC\r\n", {"A\r\nB", "C"}},
      {"\"AB\" CD", {"AB", "CD"}},
      {"\"AB", {"AB"}},
      {"\" AB \"", {" AB "}},
      {"A,\r\nB", {"A", "", "B"}},
      {"A\n\rB,C", {"AB", "C"}},
      {std::string("A\0B\r\n", 5), {"AB"}},
      {"\t x \t,y", {"x \t", "y"}},
      {"\t\"A B \"x,Y", {"A B ", "Y"}},
      {"\t\"A B ", {"A B "}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"AB\x1A,CD", {"AB"}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    openInput(c.bytes);
    std::vector<std::string> fields;
    while (!table.atEndOfFile(1)) fields.push_back(table.readField(1));
    EXPECT_EQ(fields, c.fields);
    table.closeChannels({1});
  }
}

TEST_F(Channels, FieldOfBlanksBeforeTheEndIsPastTheEnd) {
  // Three bytes are left, so the end test says there is data. Reading then skips them as leading
  // blanks and meets the end before a field has begun.
  openInput("   ");
  EXPECT_FALSE(table.atEndOfFile(1));
  EXPECT_EQ(testsupport::failureOf([&] { table.readField(1); }), failure::inputPastEndOfFile);
}

TEST_F(Channels, ReadingTakesOneReadPer512BytesAndTheEndTestNoneInBetween) {
  // Each line takes 68 + 2 = 70 bytes. After 18 lines there are 1260, still under 1300, so a 19th
  // is added and the file has 1330 bytes: 512, 512 and 306.
  std::string bytes;
  while (bytes.size() < 1300) bytes += std::string(68, 'z') + "\r\n";
  openInput(bytes);
  int lines = 0;
  while (!table.atEndOfFile(1)) {
    table.readLine(1);
    ++lines;
  }
  EXPECT_EQ(lines, 19);
  // Three reads of data and the one that finds the end, the same for nextLine.
  EXPECT_EQ(fs.readSizes(), (std::vector<std::size_t>{512, 512, 512, 512}));
  table.closeChannels({1});
  table.openForReading(1, "IN.TXT");
  EXPECT_EQ(nextLines(table, 1).size(), 19u);
  // The log of fs runs on over both passes, so it now holds the four reads of the first and four
  // more. It records the sizes asked for, hence 512 even where only 306 bytes were left.
  EXPECT_EQ(fs.readSizes(), (std::vector<std::size_t>(8, 512)));
}

TEST_F(Channels, SizeLeavesTheReadingPositionAlone) {
  openInput("ONE\r\nTWO\r\n");
  EXPECT_EQ(table.readLine(1), "ONE");
  EXPECT_EQ(table.fileSize(1), 10);
  EXPECT_EQ(table.readLine(1), "TWO");
}

TEST_F(Channels, OpeningChecksComeInTheirOrder) {
  drive.write("a.txt", "x");
  table.openForReading(1, "A.TXT");
  struct Case {
    int channel;
    std::string name;
    bool writing;
    int failure;
  };
  // Many cases break more than one rule, so the failure raised shows which check comes first.
  // Channel 0 with a malformed name reports the name, and with a good name reports the channel. On
  // channel 1, which is in use, a malformed name or an unknown drive is reported before the busy
  // channel, and the busy channel before the missing OTHER.TXT.
  const std::vector<Case> cases = {
      {256, "", false, failure::badFileNameOrNumber},
      {-1, "A.TXT", false, failure::badFileNameOrNumber},
      {2, "", true, failure::badFileNameOrNumber},
      {0, "*.TXT", false, failure::badFileName},
      {0, "A.B.C", true, failure::badFileName},
      {0, "A.TXT", false, failure::badFileNameOrNumber},
      {1, "A.B.C", false, failure::badFileName},
      {1, "Q:X.TXT", false, failure::deviceUnavailable},
      {1, "OTHER.TXT", false, failure::fileAlreadyOpen},
      {2, "a.txt", true, failure::fileAlreadyOpen},
      {2, "NODIR\\X.TXT", false, failure::pathNotFound},
      {2, "NODIR\\X.TXT", true, failure::pathNotFound},
      {2, "MISSING.TXT", false, failure::fileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " on " + std::to_string(c.channel));
    EXPECT_EQ(testsupport::failureOf([&] {
                c.writing ? table.openForWriting(c.channel, c.name) : table.openForReading(c.channel, c.name);
              }),
              c.failure);
    // A refused open must leave channel 2 free, also because later cases open on it again and
    // would otherwise fail for being in use.
    EXPECT_FALSE(table.isOpen(2));
  }
  // The one handle left belongs to A.TXT on channel 1; a refused open that kept its handle would
  // raise the count.
  EXPECT_EQ(fs.openHandles(), 1);
}

TEST_F(Channels, OneFileHasManyReadersOrOneWriter) {
  drive.write("MSG.TXT", "L1\r\nL2\r\n");
  table.openForReading(1, "MSG.TXT");
  EXPECT_EQ(table.readLine(1), "L1");
  table.openForReading(2, "msg.txt");
  // Each reader has its own position, so channel 2 starts at the first line although channel 1 has
  // already passed it.
  EXPECT_EQ(table.readLine(2), "L1");
  EXPECT_EQ(table.readLine(1), "L2");
  EXPECT_EQ(testsupport::failureOf([&] { table.openForWriting(3, "msg.txt"); }), failure::fileAlreadyOpen);
  EXPECT_EQ(testsupport::failureOf([&] { table.openForWriting(3, "C:\\MSG.TXT"); }), failure::fileAlreadyOpen);

  // Channel 7 was never opened, and closing it is no failure. Both readers have to go before the
  // file can be opened for writing.
  table.closeChannels({1, 2, 7});
  table.openForWriting(3, "MSG.TXT");
  EXPECT_EQ(testsupport::failureOf([&] { table.openForReading(1, "MSG.TXT"); }), failure::fileAlreadyOpen);
  // Blanks at the end of the name part name the same file.
  EXPECT_EQ(testsupport::failureOf([&] { table.openForWriting(1, "MSG  .TXT"); }), failure::fileAlreadyOpen);
}

TEST_F(Channels, BlanksAtTheEndOfANamePartNameTheSameFile) {
  drive.write("EA4ABC.PMI", "old");
  table.openForWriting(1, "EA4ABC  .PMI");
  table.writeBytes(1, "new");
  table.closeAllChannels();
  EXPECT_EQ(drive.read("EA4ABC.PMI"), "new");

  // A name without a dot that is longer than eight characters spills into the extension: the ten
  // letters become ABCDEFGH and IJ.
  table.openForWriting(1, "ABCDEFGHIJ");
  table.closeAllChannels();
  EXPECT_TRUE(drive.exists("abcdefgh.ij"));
}

TEST_F(Channels, ChannelWithoutFileOrOfTheOtherDirection) {
  drive.write("in.txt", "x");
  table.openForReading(1, "IN.TXT");
  table.openForWriting(2, "OUT.TXT");
  EXPECT_EQ(testsupport::failureOf([&] { table.readLine(3); }), failure::badFileNameOrNumber);
  EXPECT_EQ(testsupport::failureOf([&] { table.readField(0); }), failure::badFileNameOrNumber);
  EXPECT_EQ(testsupport::failureOf([&] { table.atEndOfFile(3); }), failure::badFileNameOrNumber);
  EXPECT_EQ(testsupport::failureOf([&] { table.fileSize(256); }), failure::badFileNameOrNumber);
  EXPECT_EQ(testsupport::failureOf([&] { table.checkForOutput(3); }), failure::badFileNameOrNumber);
  // Reading from a writing channel counts as being past the end, but the end test on the same
  // channel raises badFileMode instead. The two must not be folded into one check.
  EXPECT_EQ(testsupport::failureOf([&] { table.readLine(2); }), failure::inputPastEndOfFile);
  EXPECT_EQ(testsupport::failureOf([&] { table.readField(2); }), failure::inputPastEndOfFile);
  EXPECT_EQ(testsupport::failureOf([&] { table.atEndOfFile(2); }), failure::badFileMode);
  EXPECT_EQ(testsupport::failureOf([&] { table.checkForOutput(1); }), failure::badFileMode);
  EXPECT_EQ(testsupport::failureOf([&] { table.writeBytes(1, "x"); }), failure::badFileMode);
}

TEST_F(Channels, OldContentsGoAtTheFirstWriteOutEvenWithNothingWritten) {
  drive.write("old.txt", std::string(100, 'o'));
  table.openForWriting(1, "OLD.TXT");
  EXPECT_EQ(drive.read("old.txt").size(), 100u);  // nothing cut before the first write-out
  // The size of a writing channel is what has been written through it, not what the disk shows: 0
  // here, while the 100 old bytes are still there.
  EXPECT_EQ(table.fileSize(1), 0);
  table.closeAllChannels();
  EXPECT_EQ(drive.read("old.txt"), "");

  drive.write("old.txt", std::string(100, 'o'));
  table.openForWriting(1, "OLD.TXT");
  table.closeChannels({1});
  EXPECT_EQ(drive.read("old.txt"), "");

  drive.write("old.txt", "prior");
  table.openForWriting(1, "OLD.TXT");
  table.writeBytes(1, "abc");
  EXPECT_EQ(drive.read("old.txt"), "prior");  // waiting in the buffer
  // The three bytes still in the buffer count, while the five of the old contents do not.
  EXPECT_EQ(table.fileSize(1), 3);
  // On output 0x1A is a byte like the others, and closing adds none of its own, so the file ends
  // with the d.
  table.writeBytes(1, "\x1A" "d");
  table.closeAllChannels();
  EXPECT_EQ(drive.read("old.txt"), "abc\x1A" "d");
}

TEST_F(Channels, BytesReachTheFileInWholeBuffersOrInOneDirectWrite) {
  struct Case {
    std::vector<std::size_t> calls;
    std::vector<std::size_t> writes;  // at close included
  };
  // The buffer is filled up first, and a remainder too large for it goes out in one write. For 100
  // and then 1000 bytes, 412 complete the buffer and the other 588 go out together; for 100 and
  // then 500, the 88 left over fit in the buffer and wait for the close.
  const std::vector<Case> cases = {
      {{}, {}},
      {{511, 1}, {512}},
      {{512, 1}, {512, 1}},
      {{513}, {512, 1}},
      {{1200}, {512, 688}},
      {{100, 1000}, {512, 588}},
      {{100, 500}, {512, 88}},
      {{512, 512, 512}, {512, 512, 512}},
  };
  char next = 'a';
  for (const Case& c : cases) {
    // A file system of its own for each case keeps the write sizes of earlier cases out of the
    // comparison.
    FaultyFileSystem counting;
    ChannelTable channels(counting, drive.drives());
    channels.openForWriting(1, "OUT.TXT");
    std::string expected;
    for (std::size_t size : c.calls) {
      // Each call writes a different letter, so bytes that are lost, doubled or out of order show
      // up in the file's contents.
      const std::string bytes(size, next++);
      channels.writeBytes(1, bytes);
      expected += bytes;
    }
    channels.closeAllChannels();
    EXPECT_EQ(counting.writeSizes(), c.writes) << ::testing::PrintToString(c.calls);
    EXPECT_EQ(drive.read("out.txt"), expected);
  }
}

// A disk that holds `capacity` bytes: a write past it falls short.
class SmallDisk : public FaultyFileSystem {
 public:
  explicit SmallDisk(std::size_t capacity) : capacity_(capacity) {}
  long writeBytes(int handle, const char* bytes, std::size_t count) override {
    // used_ never passes capacity_, so the subtraction cannot wrap around. With a capacity of 600,
    // two writes of 512 bytes store 512 and then 88, and a third returns 0. Cutting a file gives
    // no room back.
    const std::size_t part = std::min(count, capacity_ - used_);
    used_ += part;
    return part == 0 ? 0 : FaultyFileSystem::writeBytes(handle, bytes, part);
  }

 private:
  std::size_t capacity_;
  std::size_t used_ = 0;
};

TEST_F(Channels, PiecesWrittenInTurnAreEachPieceWritten) {
  // Pieces of every size around the buffer's, line ends among them, written
  // after heads of any length (the same pieces after several, a fill met
  // before among them); on a disk that holds everything or fills somewhere.
  std::mt19937 random(5);
  // The generator has a fixed seed, so a failing round comes back when the test is run again with
  // the same library.
  const auto pick = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  };
  for (int round = 0; round < 150; ++round) {
    std::vector<std::string> texts;
    PiecesInTurn inTurn;
    std::size_t total = 0;
    const std::size_t count = pick(0, 20);
    for (std::size_t k = 0; k < count; ++k) {
      // About one piece in five is 500 to 1600 bytes long, enough to fill or overrun the buffer;
      // the others have at most 60 and gather in it.
      const std::size_t size = pick(0, 4) == 0 ? pick(500, 1600) : pick(0, 60);
      std::string text(size, static_cast<char>('a' + k));
      // A 0x0D sets the print position back to the start of the line, and a tab, being below 0x20,
      // does not add to it. Both are put in so that the counted position is tested along with the
      // bytes.
      if (size > 2 && pick(0, 2) == 0) text[pick(0, size - 1)] = '\r';
      if (size > 2 && pick(0, 4) == 0) text[pick(0, size - 1)] = '\t';
      texts.push_back(text);
      inTurn.append(text);
      total += size;
    }
    const std::size_t firstHead = pick(0, 700);
    // The first head comes round again last, so inTurn meets a buffer fill it has already worked
    // out and must give the same result from what it kept.
    for (const std::size_t headSize : {firstHead, pick(0, 700), firstHead}) {
      const std::string head(headSize, 'h');
      // Half of the disks have one byte more than is needed; the others may run full at some point
      // in the head, in the pieces or at the close.
      const std::size_t capacity = pick(0, 1) == 0 ? total + head.size() + 1 : pick(0, total + head.size());
      std::string written[2];
      int failures[2];  // while writing
      int atClose[2] = {kNoFailure, kNoFailure};
      // A real position lies between 0 and 255, so -1 remains only where writing failed before the
      // position was asked for.
      int positions[2] = {-1, -1};
      // Pass 0 writes the pieces one by one and sets the standard; pass 1 writes them in turn.
      // Both start from the same old file and an equally large empty disk, so their results can be
      // compared directly.
      for (int piecesInTurn = 0; piecesInTurn < 2; ++piecesInTurn) {
        drive.write("out.txt", "prior");
        SmallDisk disk(capacity);
        ChannelTable channels(disk, drive.drives());
        channels.openForWriting(1, "OUT.TXT");
        failures[piecesInTurn] = testsupport::failureOf([&] {
          channels.writeBytes(1, head);
          if (piecesInTurn == 1) {
            channels.writeBytesInTurn(1, inTurn);
          } else {
            for (std::string_view piece : texts) channels.writeBytes(1, piece);
          }
          positions[piecesInTurn] = channels.printPosition(1);
        });
        // When the writing itself failed, the channel is already free and this has nothing to
        // write. Otherwise the last bytes go out here, and a full disk may show only now.
        atClose[piecesInTurn] = testsupport::failureOf([&] { channels.closeAllChannels(); });
        written[piecesInTurn] = drive.read("out.txt");
      }
      EXPECT_EQ(written[1], written[0]) << round;
      EXPECT_EQ(failures[1], failures[0]) << round;
      EXPECT_EQ(atClose[1], atClose[0]) << round;
      EXPECT_EQ(positions[1], positions[0]) << round;
    }
    if (::testing::Test::HasFailure()) break;
  }
}

TEST_F(Channels, FailedWriteOutFreesTheChannelAndLosesItsBytes) {
  struct Case {
    Fault fault;
    int failure;
    std::size_t kept;  // bytes in the file afterwards
  };
  // The old contents are cut before the first bytes are written, so a refused write leaves an
  // empty file and a short one leaves its 100 bytes. Only when the cut itself is refused do the 5
  // bytes of the old text survive.
  const std::vector<Case> cases = {
      {Fault::shortWrite(100), failure::diskFull, 100},
      {Fault::shortWrite(0), failure::diskFull, 0},
      {Fault::refusing(FsCall::write, ENOSPC), failure::diskFull, 0},
      {Fault::refusing(FsCall::write, EACCES), failure::pathFileAccessError, 0},
      {Fault::refusing(FsCall::cut, EACCES), failure::pathFileAccessError, 5},
  };
  for (const Case& c : cases) {
    drive.write("out.txt", "prior");
    FaultyFileSystem faulty;
    faulty.inject(c.fault);
    ChannelTable channels(faulty, drive.drives());
    channels.openForWriting(1, "OUT.TXT");
    // Exactly 512 bytes fill the buffer without writing it out. The next call needs room, so the
    // failure belongs to that call and not to this one.
    channels.writeBytes(1, std::string(512, 'w'));
    EXPECT_EQ(testsupport::failureOf([&] { channels.writeBytes(1, "more"); }), c.failure);
    EXPECT_FALSE(channels.isOpen(1));
    EXPECT_EQ(faulty.openHandles(), 0);
    channels.closeAllChannels();  // nothing is written again
    EXPECT_EQ(drive.read("out.txt").size(), c.kept);
  }
}

TEST_F(Channels, WriteOutAtCloseFailsAfterFreeingTheChannel) {
  fs.inject(Fault::shortWrite(1).on("b.txt"));
  table.openForWriting(1, "A.TXT");
  table.openForWriting(2, "B.TXT");
  table.openForWriting(3, "C.TXT");
  for (int ch : {1, 2, 3}) table.writeBytes(ch, "data");
  // Channels are closed in the order of their numbers: the first is written whole, the second
  // stores one byte and fails, and the third is not reached. Its data is still in the buffer,
  // which is why a second call is needed to finish the run.
  EXPECT_EQ(testsupport::failureOf([&] { table.closeAllChannels(); }), failure::diskFull);
  EXPECT_FALSE(table.isOpen(1));
  EXPECT_FALSE(table.isOpen(2));
  EXPECT_TRUE(table.isOpen(3));
  table.closeAllChannels();
  EXPECT_EQ(drive.read("a.txt"), "data");
  EXPECT_EQ(drive.read("b.txt"), "d");
  EXPECT_EQ(drive.read("c.txt"), "data");
}

TEST_F(Channels, RefusedOpensLeaveTheChannelFree) {
  // A file that does not exist yet and one that does are opened through different file system
  // calls, so each gets the fault for its own call.
  fs.inject(Fault::refusing(FsCall::openForOutput, EACCES).on("new.txt"));
  fs.inject(Fault::refusing(FsCall::openForWriting, EACCES).on("old.txt"));
  fs.inject(Fault::refusing(FsCall::openForReading, EMFILE));
  drive.write("in.txt", "x");
  drive.write("old.txt", "kept");
  EXPECT_EQ(testsupport::failureOf([&] { table.openForWriting(1, "NEW.TXT"); }), failure::pathFileAccessError);
  EXPECT_FALSE(table.isOpen(1));
  EXPECT_FALSE(drive.exists("new.txt"));
  EXPECT_EQ(testsupport::failureOf([&] { table.openForWriting(1, "OLD.TXT"); }), failure::pathFileAccessError);
  EXPECT_FALSE(table.isOpen(1));
  // Opening for writing does not cut the file, so a refused open leaves the old contents whole.
  EXPECT_EQ(drive.read("old.txt"), "kept");
  EXPECT_EQ(testsupport::failureOf([&] { table.openForReading(1, "IN.TXT"); }), failure::tooManyFiles);
  EXPECT_FALSE(table.isOpen(1));
  EXPECT_EQ(fs.openHandles(), 0);
}

TEST_F(Channels, DeletingMatchesNormalFilesInNameOrder) {
  drive.write("b.pmi", "");
  drive.write("A.PMI", "");
  drive.write("c.pmi", "");
  drive.write("keep.txt", "");
  drive.makeDirectory("dir.pmi");
  table.deleteFiles("*.PMI");
  EXPECT_FALSE(drive.exists("A.PMI"));
  EXPECT_FALSE(drive.exists("b.pmi"));
  EXPECT_FALSE(drive.exists("c.pmi"));
  EXPECT_TRUE(drive.exists("keep.txt"));
  EXPECT_TRUE(drive.exists("dir.pmi"));

  // Only the directory still matches the pattern, and directories do not count as files to delete.
  EXPECT_EQ(testsupport::failureOf([&] { table.deleteFiles("*.PMI"); }), failure::fileNotFound);
  EXPECT_EQ(testsupport::failureOf([&] { table.deleteFiles("NOTHERE.TXT"); }), failure::fileNotFound);
  // A missing directory is reported as a missing file here, unlike in opening, where it raises
  // pathNotFound.
  EXPECT_EQ(testsupport::failureOf([&] { table.deleteFiles("NODIR\\*.*"); }), failure::fileNotFound);
  EXPECT_EQ(testsupport::failureOf([&] { table.deleteFiles("A.B.C"); }), failure::badFileName);
}

TEST_F(Channels, DeletingStopsAtAFileOpenOnAChannel) {
  for (const char* name : {"a.pmi", "b.pmi", "c.pmi"}) drive.write(name, "");
  table.openForReading(1, "B.PMI");
  // Files are taken in name order and each is checked just before its turn: a.pmi is gone, b.pmi
  // is held by channel 1 and stops the run, and c.pmi is never tried.
  EXPECT_EQ(testsupport::failureOf([&] { table.deleteFiles("*.PMI"); }), failure::fileAlreadyOpen);
  EXPECT_FALSE(drive.exists("a.pmi"));  // deleted before stays deleted
  EXPECT_TRUE(drive.exists("b.pmi"));
  EXPECT_TRUE(drive.exists("c.pmi"));
}

TEST_F(Channels, DeleteRefusalsAreNamed) {
  drive.write("a.pmi", "");
  drive.write("b.pmi", "");
  fs.inject(Fault::refusing(FsCall::removeFile, EACCES).on("a.pmi"));
  // The failure raised depends on the system's error: a refusal of access is named as such, while
  // ELOOP is reported as a file that was not found.
  fs.inject(Fault::refusing(FsCall::removeFile, ELOOP).on("b.pmi"));
  EXPECT_EQ(testsupport::failureOf([&] { table.deleteFiles("A.PMI"); }), failure::pathFileAccessError);
  EXPECT_EQ(testsupport::failureOf([&] { table.deleteFiles("B.PMI"); }), failure::fileNotFound);
}

}  // namespace
}  // namespace corvelan
