// The reading loop's bound: as many attempts as bytes, the end of the file
// seen only when the file has fewer lines than bytes.
#include "stage/reading.h"

#include <gtest/gtest.h>

#include "testsupport/memory_run.h"

namespace corvelan {
namespace {

struct Bound {
  // Also serves as the test's name suffix, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* what;
  std::string bytes;
  ReadingEnd end;
  int linesRead;
};

// googletest finds this by argument-dependent lookup and shows the case's name in place of the
// struct's raw bytes.
void PrintTo(const Bound& b, std::ostream* os) { *os << b.what; }

class ReadingBound : public ::testing::TestWithParam<Bound> {};

TEST_P(ReadingBound, AttemptsAreTheFileSize) {
  const Bound& b = GetParam();
  testsupport::MemoryRun memory("/c/FILE.TXT", b.bytes, "/c");
  ChannelTable& channels = memory.channels;
  corvelan::Run& run = memory.run;
  channels.openForReading(1, "FILE.TXT");

  int lines = 0;
  const ReadingEnd end = readWithinFileSize(run, 1, step::PartnerScan::readLog, [&](std::int64_t n) {
    // Attempts count from 1 while `lines` holds those already finished, hence the one added.
    EXPECT_EQ(n, lines + 1);
    channels.readLine(1);
    ++lines;
    return true;
  });
  EXPECT_EQ(end, b.end);
  EXPECT_EQ(lines, b.linesRead);
  // An empty file allows no attempt, so no step is recorded and the place keeps its initial value.
  if (!b.bytes.empty()) {
    EXPECT_EQ(run.place.high, 3);  // each attempt recorded the step
    EXPECT_EQ(run.place.low, 5);
  }
  channels.closeAllChannels();
}

// "07\r" has 3 bytes and one line: attempt 1 reads it, attempt 2 sees the end. "\r\r\r" spends its
// 3 attempts on 3 lines, leaving none to test for the end.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReadingBound,
    ::testing::Values(Bound{"empty", "", ReadingEnd::attemptsSpent, 0},
                      Bound{"one_byte", "7", ReadingEnd::attemptsSpent, 1},
                      Bound{"lines_equal_bytes", "\r\r\r", ReadingEnd::attemptsSpent, 3},
                      Bound{"lines_one_fewer_than_bytes", "07\r", ReadingEnd::endOfFile, 1},
                      Bound{"two_lines", "A\r\nB\r\n", ReadingEnd::endOfFile, 2}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Reading, AnAttemptCanStopTheLoop) {
  testsupport::MemoryRun memory("/c/FILE.TXT", "A\r\nB\r\nC\r\n", "/c");
  ChannelTable& channels = memory.channels;
  corvelan::Run& run = memory.run;
  channels.openForReading(1, "FILE.TXT");
  Text last;
  // The 9 bytes would allow 9 attempts; the second reads "B" and returns false, so "C" stays
  // unread.
  EXPECT_EQ(readWithinFileSize(run, 1, step::PartnerScan::readList, [&](std::int64_t) {
              last = channels.readLine(1);
              return last != "B";
            }),
            ReadingEnd::stopped);
  EXPECT_EQ(last, "B");
  channels.closeAllChannels();
}

}  // namespace
}  // namespace corvelan
